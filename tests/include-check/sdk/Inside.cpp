// clang-format off
// The SDK includes its own headers: not the check's business.
#include "sdk/board/IniFile.h"
// clang-format on
