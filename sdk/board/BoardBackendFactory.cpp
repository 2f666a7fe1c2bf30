#include "BoardBackendFactory.h"

#include "SimulatedBoard.h"

QStringList boardSourceNames()
{
    return {QStringLiteral("simulated")};
}

std::unique_ptr<BoardBackend> makeBoardBackend(const QString& source)
{
    if (source.compare(QLatin1String("simulated"), Qt::CaseInsensitive) == 0)
        return std::make_unique<SimulatedBoard>();
    return nullptr;
}
