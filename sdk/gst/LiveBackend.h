#pragma once

class BackendRegistry;

/// Registers the Source "live": the live-video board on GStreamer. A build without GStreamer
/// names the source all the same, without a backend, so that opening it says why it cannot.
void registerLiveBackend(BackendRegistry& registry);
