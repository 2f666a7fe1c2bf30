#include "LiveBackend.h"

#include "sdk/board/BoardBackendFactory.h"

#ifdef QEL_HAVE_GSTREAMER
#include "GstBoard.h"
#endif

void registerLiveBackend(BackendRegistry& registry)
{
    BackendRegistry::Factory factory;
#ifdef QEL_HAVE_GSTREAMER
    factory = [] {
        return std::make_unique<GstBoard>();
    };
#endif
    registry.add(QStringLiteral("live"), QStringLiteral("live-video"), std::move(factory));
}
