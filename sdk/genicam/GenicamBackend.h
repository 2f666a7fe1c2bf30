#pragma once

class BackendRegistry;

/// Registers the Source "genicam": the GenICam board, opening its cameras through Aravis. A
/// build without Aravis names the source all the same, without a backend, so that opening it
/// says why it cannot.
void registerGenicamBackend(BackendRegistry& registry);
