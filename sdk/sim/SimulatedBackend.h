#pragma once

class BackendRegistry;

/// Registers the Source "simulated": the simulated board, offered by every build.
void registerSimulatedBackend(BackendRegistry& registry);
