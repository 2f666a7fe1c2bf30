#include "GenicamBackend.h"

#include "sdk/board/BoardBackendFactory.h"

#ifdef QEL_HAVE_ARAVIS
#include "GenicamBoard.h"
#endif

void registerGenicamBackend(BackendRegistry& registry)
{
    BackendRegistry::Factory factory;
#ifdef QEL_HAVE_ARAVIS
    factory = [] {
        return std::make_unique<GenicamBoard>();
    };
#endif
    registry.add(QStringLiteral("genicam"), QStringLiteral("GenICam"), std::move(factory));
}
