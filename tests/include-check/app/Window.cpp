// clang-format off
// Each include form the check must see, and what it must pass over; the expectations are in
// tests/include-check/run.cmake.
#include "Window.h"
#include "sdk/QelVideo.h"
#include "sdk/QelDisplayOverlay.h" // public before it exists
#include "sdk/board/IniFile.h"
#  include <sdk/genicam/CameraList.h>
	#include"sdk/imaging/PageSource.h"
#include "../sdk/file/ImageFileEncoding.h"
#include "platform/Logging.h"
#include "views/sdk/Helper.h"
// #include "sdk/board/BoardConfig.h"
/* #include "sdk/board/BoardError.h" */
const char* text = "#include \"sdk/board/QelVideoBoard.h\"";
#include "sdk/QelImage.h"
// clang-format on
