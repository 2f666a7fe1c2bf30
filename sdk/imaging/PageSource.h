#pragma once

#include <cstdint>

#include "sdk/ImageData.h"

/// A read-only look at one page of an image: what the scaler and the A-scope read.
struct PageSource
{
    const std::uint8_t* bits = nullptr; ///< first byte of the page; null for no page
    int width = 0;
    int height = 0;
    int stride = 0; ///< bytes per row
    QelImageType type = QelImageType::Gray;

    /// Page `page` of `data`, or an empty source when that page does not exist.
    static PageSource of(const ImageData& data, int page)
    {
        if (page < 0 || page >= data.pageCount())
            return {};
        return {data.page(page), data.width(), data.height(), data.stride(), data.type()};
    }

    bool isEmpty() const { return !bits || width <= 0 || height <= 0; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    /// The stored value at (x, y): 0..255, or 0/1 for the packed 1-bit type.
    int rawValue(int x, int y) const
    {
        const std::uint8_t* row = bits + std::ptrdiff_t(y) * stride;
        if (imageTypeInfo(type).packed)
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        return row[x];
    }

    /// The displayed intensity at (x, y), 0..255: a packed 1 is white.
    int level(int x, int y) const
    {
        const int v = rawValue(x, y);
        return v * imageTypeInfo(type).levelScale;
    }
};
