#include "BoardBackendFactory.h"

#include "SimulatedBoard.h"

#ifdef QEL_HAVE_GSTREAMER
#include "GstBoard.h"
#endif

QStringList boardSourceNames()
{
    return {QStringLiteral("simulated"), QStringLiteral("live")};
}

std::unique_ptr<BoardBackend> makeBoardBackend(const QString& source)
{
    if (source.compare(QLatin1String("simulated"), Qt::CaseInsensitive) == 0)
        return std::make_unique<SimulatedBoard>();
#ifdef QEL_HAVE_GSTREAMER
    if (source.compare(QLatin1String("live"), Qt::CaseInsensitive) == 0)
        return makeGstBoard();
#endif
    return nullptr;
}
