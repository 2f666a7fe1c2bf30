// The one place that names every backend: each registers its Source name and its factory from
// its own folder. The order of the calls is the order of the Source key's choices, the first
// being the default. Adding a backend: its folder provides register<Name>Backend, and one line
// here calls it.

#include "sdk/board/BoardBackendFactory.h"
#include "sdk/genicam/GenicamBackend.h"
#include "sdk/gst/LiveBackend.h"
#include "sdk/sim/SimulatedBackend.h"

void registerBoardBackends(BackendRegistry& registry)
{
    registerSimulatedBackend(registry);
    registerLiveBackend(registry);
    registerGenicamBackend(registry);
}
