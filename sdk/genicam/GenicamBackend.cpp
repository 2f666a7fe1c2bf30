/*
 * Puts the GenICam boards of the backend module into the registry under "genicam".
 */
#include "GenicamBackend.h"

#include "sdk/backends/BackendModules.h"
#include "sdk/board/BoardBackendFactory.h"

void registerGenicamBackend(BackendRegistry& registry)
{
    registry.add(QStringLiteral("genicam"), QStringLiteral("GenICam"),
                 backendmodules::genicamBoards());
}
