#include "BoardBackendFactory.h"

#include "sdk/sim/SimulatedBoard.h"

#ifdef QEL_HAVE_GSTREAMER
#include "sdk/gst/GstBoard.h"
#endif
#ifdef QEL_HAVE_ARAVIS
#include "sdk/genicam/GenicamBoard.h"
#endif

QStringList boardSourceNames()
{
    return {QStringLiteral("simulated"), QStringLiteral("live"), QStringLiteral("genicam")};
}

QString boardSourceSupport(const QString& source)
{
    return source.compare(QLatin1String("genicam"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("GenICam")
        : QStringLiteral("live-video");
}

std::unique_ptr<BoardBackend> makeBoardBackend(const QString& source)
{
    if (source.compare(QLatin1String("simulated"), Qt::CaseInsensitive) == 0)
        return std::make_unique<SimulatedBoard>();
#ifdef QEL_HAVE_GSTREAMER
    if (source.compare(QLatin1String("live"), Qt::CaseInsensitive) == 0)
        return makeGstBoard();
#endif
#ifdef QEL_HAVE_ARAVIS
    if (source.compare(QLatin1String("genicam"), Qt::CaseInsensitive) == 0)
        return makeGenicamBoard();
#endif
    return nullptr;
}
