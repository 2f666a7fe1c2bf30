/*
 * Hands the registry a factory that makes a new SimulatedBoard for each call.
 */
#include "SimulatedBackend.h"

#include "SimulatedBoard.h"
#include "sdk/board/BoardBackendFactory.h"

void registerSimulatedBackend(BackendRegistry& registry)
{
    registry.add(QStringLiteral("simulated"), QStringLiteral("simulation"),
                 [] { return std::make_unique<SimulatedBoard>(); });
}
