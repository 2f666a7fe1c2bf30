#pragma once

#include <vector>

#include <QStringList>

#include "sdk/board/BoardBackendFactory.h"

struct AravisInterfaces;
struct AravisDeviceInfo;

/// Where the code of the backends on outside libraries (live video on GStreamer, GenICam on
/// Aravis) comes from. A program either links it in (the tests and tools) or loads it from a
/// plug-in on first use (the application, so that a session on the simulated board neither loads
/// nor initialises those libraries); its link decides which (sdk/CMakeLists.txt).
namespace backendmodules {

/// The factory of Source "live"; empty when the build has no live-video backend.
BackendRegistry::Factory liveBoards();
/// The factory of Source "genicam"; empty when the build has no GenICam backend.
BackendRegistry::Factory genicamBoards();
/// The GenICam cameras that the interfaces find now. A backend that cannot be reached adds to
/// notes why none were searched.
std::vector<AravisDeviceInfo> genicamDevices(const AravisInterfaces& interfaces,
                                             QStringList& notes);

} // namespace backendmodules
