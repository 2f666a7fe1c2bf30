// clang-format off
#include <QWidget>
#include "sdk/QelDisplayEx.h"
#include "sdk/display/QelDisplayView.h"
// clang-format on
