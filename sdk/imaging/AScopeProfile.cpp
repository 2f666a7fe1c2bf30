/*
 * Samples a page row through the scaler's scaledIndex and scaledExtent, so that the trace lines up
 * with the drawn page.
 */
#include "AScopeProfile.h"

#include "ScalePage.h"

double aScopeLevelY(int level, int viewHeight)
{
    // In a view 101 high, level 255 gives 0.5 and level 0 gives 100.5.
    return 0.5 + double(viewHeight - 1) * double(255 - level) / 255.0;
}

QPolygonF aScopeWaveform(const PageSource& src, int row, double mag, QPoint scroll, QSize view)
{
    QPolygonF line;
    if (src.isEmpty() || view.isEmpty() || row < 0 || row >= src.height)
        return line;
    const qint64 extent = scaledExtent(src.width, mag);
    for (int x = 0; x < view.width(); ++x) {
        const int sx = scaledIndex(x, scroll.x(), mag);
        if (sx < 0)
            continue;
        // For a positive mag, sx never falls as x grows, so no later column can show the page.
        if (sx >= src.width || qint64(x) + scroll.x() >= extent)
            break;
        const QPointF p(x + 0.5, aScopeLevelY(src.level(sx, row), view.height()));
        const qsizetype n = line.size();
        // A flat stretch needs only its two ends.
        if (n >= 2 && line[n - 1].y() == p.y() && line[n - 2].y() == p.y())
            line[n - 1] = p;
        else
            line.append(p);
    }
    return line;
}
