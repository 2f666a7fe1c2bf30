// The entry points of the live-video plug-in (sdk/backends/BackendPlugin.h).

#include <QtGlobal>

#include "GstBoard.h"
#include "sdk/backends/BackendPlugin.h"

extern "C" {

Q_DECL_EXPORT int qelBackendInterfaceVersion()
{
    return backendplugin::kInterfaceVersion;
}

Q_DECL_EXPORT BoardBackend* qelCreateBoardBackend()
{
    return new GstBoard();
}
}
