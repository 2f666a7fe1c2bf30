/*
 * Registers whatever backendmodules::liveBoards() returns under the source name "live", without
 * inspecting it here.
 */
#include "LiveBackend.h"

#include "sdk/backends/BackendModules.h"
#include "sdk/board/BoardBackendFactory.h"

void registerLiveBackend(BackendRegistry& registry)
{
    registry.add(QStringLiteral("live"), QStringLiteral("live-video"),
                 backendmodules::liveBoards());
}
