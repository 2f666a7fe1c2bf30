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

/// The intensity profile of the scan line of `src` as a polyline in view coordinates, for a page
/// drawn at `mag` and scrolled to `scroll` in a view of `view` pixels (see scalePage): one point
/// per view column that shows the page, at the column's centre, merged where the level stays the
/// same. Empty for an empty source or view.
QPolygonF aScopeWaveform(const PageSource& src, double mag, QPoint scroll, QSize view);
