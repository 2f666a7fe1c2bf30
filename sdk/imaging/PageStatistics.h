#pragma once

#include <QRect>

#include "PageSource.h"
#include "sdk/PageStatistics.h"

/// The statistics of the whole page.
PageStatistics pageStatistics(const PageSource& page);
/// The statistics of `rect` (image coordinates) clipped to the page. A rectangle outside the page,
/// an empty rectangle (also one of negative size) or an empty page gives an empty result.
PageStatistics pageStatistics(const PageSource& page, const QRect& rect);
