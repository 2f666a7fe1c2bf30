#pragma once

#include <QPoint>
#include <QPolygonF>
#include <QSize>

#include "PageSource.h"

/// The scan line of the A-scope: the middle row of a page, the same in every view.
inline int aScopeRow(int imageHeight)
{
    return imageHeight / 2;
}

/// The vertical view position of an intensity: 0 at the centre of the bottom view row,
/// 255 at the centre of the top one.
double aScopeLevelY(int level, int viewHeight);

/// The intensity profile of page row `row` of `src` as a polyline in view coordinates, for a page
/// drawn at `mag` and scrolled to `scroll` in a view of `view` pixels (see scalePage): one point
/// per view column that shows the page, at the column's centre, merged where the level stays the
/// same. Empty for an empty source or view, or a row the page does not have.
QPolygonF aScopeWaveform(const PageSource& src, int row, double mag, QPoint scroll, QSize view);

/// The profile of the page's scan line, its middle row (aScopeRow).
inline QPolygonF aScopeWaveform(const PageSource& src, double mag, QPoint scroll, QSize view)
{
    return aScopeWaveform(src, aScopeRow(src.height), mag, scroll, view);
}
