// The entry points of the GenICam plug-in (sdk/backends/BackendPlugin.h).

#include <QtGlobal>

#include "AravisCamera.h"
#include "GenicamBoard.h"
#include "sdk/backends/BackendPlugin.h"

extern "C" {

Q_DECL_EXPORT int qelBackendInterfaceVersion()
{
    return backendplugin::kInterfaceVersion;
}

// This file's own identity, compiled in (sdk/CMakeLists.txt): the core library's could differ.
Q_DECL_EXPORT const char* qelBackendBuildId()
{
    return QEL_BACKEND_BUILD_ID;
}

Q_DECL_EXPORT BoardBackend* qelCreateBoardBackend()
{
    // Nothing here keeps the pointer, so the caller owns the board. It runs with the default
    // opener and note sink.
    return new GenicamBoard();
}

Q_DECL_EXPORT void qelListGenicamDevices(const AravisInterfaces* interfaces,
                                         std::vector<AravisDeviceInfo>* out)
{
    // Appends to out and keeps what it already holds; interfaces must point to a valid object.
    for (AravisDeviceInfo& device : listAravisDevices(*interfaces))
        out->push_back(std::move(device));
}
}
