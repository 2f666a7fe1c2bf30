#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QRect>

class ImageData;

/// The intensity statistics of a page or of a rectangle of it. Values are displayed levels: a
/// page of the packed 1-bit type counts its 0 pixels as 0 and its 1 pixels as 255.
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

/// The statistics of page `page` of `image`; nothing when the image has no such page or its
/// pages hold no pixel.
std::optional<PageStatistics> statisticsOfPage(const ImageData& image, int page);
/// The statistics of `rect` (image coordinates) of page `page`, clipped to it: an empty result
/// for a rectangle outside the page or an empty one (also one of negative size); nothing when
/// the image has no such page or its pages hold no pixel.
std::optional<PageStatistics> statisticsOfPage(const ImageData& image, int page, const QRect& rect);
