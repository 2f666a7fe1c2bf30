#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include <QImage>
#include <QRect>

#include "ScalePixels.h"

// The scaler's vertical half: the drawn rows of a rect, where a row that shows the same source
// row as the one above is a copy of it.
namespace scaling {

/// The rows of `area` of an RGB32 image, written one after another from the top.
class RowTarget
{
public:
    RowTarget(QImage& dst, const QRect& area);

    // These run once per drawn row, so they are inline.

    /// Row y made of background; the next row is made anew.
    void fill(int y, QRgb background)
    {
        std::fill_n(rowAt(y), width_, Pixel(background));
        prevSy_ = -1;
    }

    /// Whether row y shows source row `sy` like the row made before it; if so, it is copied.
    bool repeat(int y, int sy)
    {
        if (sy != prevSy_)
            return false;
        Pixel* d = rowAt(y);
        if (buffered_)
            copyMade(d);
        else
            std::memcpy(d, prevRow_, std::size_t(width_) * sizeof(Pixel));
        return true;
    }

    /// Where row y, showing source row `sy`, is to be made; finish(y) once it is.
    Pixel* start(int y, int sy)
    {
        prevSy_ = sy;
        return buffered_ ? made_ : rowAt(y);
    }

    void finish(int y)
    {
        Pixel* d = rowAt(y);
        if (buffered_) {
            spareHoldsRow_ = false;
            copyMade(d);
        }
        prevRow_ = d;
    }

private:
    Pixel* rowAt(int y) const
    {
        return reinterpret_cast<Pixel*>(base_ + y * bytesPerLine_) + left_;
    }
    void copyMade(Pixel* d);

    uchar* base_;
    qsizetype bytesPerLine_;
    int left_;
    int width_;
    int prevSy_ = -1;
    const Pixel* prevRow_ = nullptr;

    // Rows standing too close modulo 4096 to copy fast are made in a buffer and copied from
    // there, or from a spare copy 2048 bytes away where the buffer itself stands too close.
    bool buffered_;
    std::vector<Pixel> scratch_;
    Pixel* made_ = nullptr;
    Pixel* spare_ = nullptr;
    bool spareHoldsRow_ = false;
};

} // namespace scaling
