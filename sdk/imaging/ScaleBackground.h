#pragma once

#include <algorithm>

#include <QImage>
#include <QRect>

#include "ScalePixels.h"

// Where the scaled page ends and the view's background begins.
namespace scaling {

/// The positions along one axis that show the page: p + scroll from 0 up to `extent`
/// (scaledExtent of the page's size), 0 for nothing drawable.
struct PageSpan
{
    qint64 extent = 0;

    bool contains(int pos, int scroll) const
    {
        const qint64 p = qint64(pos) + scroll;
        return p >= 0 && p < extent;
    }
};

/// The page's span along an axis of `size` source pixels at `mag`; empty for a page that cannot
/// be drawn (no pixels, or a magnification that is not a positive finite number).
PageSpan pageSpan(bool drawable, int size, double mag);

/// `n` pixels of background.
inline void fillBackground(Pixel* d, int n, QRgb background)
{
    std::fill_n(d, n, Pixel(background));
}

} // namespace scaling
