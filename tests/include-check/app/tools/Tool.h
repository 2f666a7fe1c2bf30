// clang-format off
#pragma once
#include "sdk/ImageData.h"
#include "sdk/sim/SimulatedBoard.h"
// clang-format on
