#pragma once

#include <array>
#include <cstdint>

#include <QRect>

#include "PageSource.h"

/// The intensity statistics of a page or of a rectangle of it. Values are displayed levels
/// (PageSource::level): a packed page counts its 0 pixels as 0 and its 1 pixels as 255.
struct PageStatistics
{
    /// The measured rectangle: the one asked for, clipped to the page; empty when no pixel is in
    /// it.
    QRect area;
    std::int64_t pixels = 0;
    int minimum = 0; ///< 0 when there are no pixels, as every value below
    int maximum = 0;
    double mean = 0;
    double stdDev = 0; ///< population standard deviation
    std::int64_t atZero = 0; ///< pixels at level 0
    std::int64_t atFull = 0; ///< pixels at level 255
    std::array<std::int64_t, 256> histogram {}; ///< pixels per level

    bool isEmpty() const { return pixels == 0; }
};

/// The statistics of the whole page.
PageStatistics pageStatistics(const PageSource& page);
/// The statistics of `rect` (image coordinates) clipped to the page. A rectangle outside the page,
/// an empty rectangle (also one of negative size) or an empty page gives an empty result.
PageStatistics pageStatistics(const PageSource& page, const QRect& rect);
