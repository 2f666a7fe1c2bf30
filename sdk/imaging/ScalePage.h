#pragma once

#include <memory>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "PageSource.h"

/// The source index that view position `viewPos` shows: floor((viewPos + scroll) / mag).
/// The same mapping serves columns and rows.
int scaledIndex(int viewPos, int scroll, double mag);

/// How far above a whole number size * mag may lie, relative to it, and still count as that
/// number in scaledExtent: four times the rounding of a single-precision number, which is how a
/// view's size in twips is held.
inline constexpr double kExtentRounding = 1.0 / (1 << 22);

/// The number of view pixels that `size` source pixels cover at `mag`: the count of view
/// positions p >= 0 with scaledIndex(p, 0, mag) < size, less a last position that the page
/// covers only by a rounding, where size * mag lies less than kExtentRounding (relative) above
/// that position. So a magnification that fits a page into n pixels, n / size with the roundings
/// of its division and of n held in twips, gives an extent of n, not n + 1. 0 for a size or mag
/// at or below 0.
int scaledExtent(int size, double mag);

/// Whether scalePage draws into images of `format`: the 32-bit formats whose opaque pixels are
/// the same bytes, Format_RGB32, Format_ARGB32 and Format_ARGB32_Premultiplied.
bool scalePageWrites(QImage::Format format);

/// Draws `src` nearest neighbour into `rect` of `dst`, an image of a format that
/// scalePageWrites, whose pixel (0, 0) shows the scaled page at `scroll`: destination pixel
/// (x, y) takes source pixel (scaledIndex(x, scroll.x(), mag), scaledIndex(y, scroll.y(), mag)).
/// Destination pixels that fall outside the page (x + scroll.x() outside 0 up to
/// scaledExtent(src.width, mag), likewise y), and the whole rect for an empty source, get
/// `background`; the page's pixels are opaque. The cost follows the rect's area only, not the
/// page's size or the magnification. An image of any other format is left untouched.
void scalePage(const PageSource& src, double mag, QPoint scroll, QImage& dst, const QRect& rect,
               QRgb background);

/// The scaler set up for one drawing of the columns `left` up to `left + width - 1` of a view
/// whose pixel (0, 0) shows the scaled page at `scroll`: which source column each one shows is
/// worked out once, then any band of rows is drawn from it as scalePage would draw them.
class PageScaler
{
public:
    PageScaler(const PageSource& src, double mag, QPoint scroll, int left, int width,
               QRgb background);
    ~PageScaler();
    PageScaler(const PageScaler&) = delete;
    PageScaler& operator=(const PageScaler&) = delete;

    /// Draws the view's rows `top` up to `top + rows - 1` of the columns into `dst`, an image of
    /// a format that scalePageWrites, with the view's pixel (left, top) at `at`. A band that does
    /// not lie wholly within `dst`, and an image of any other format, are left untouched.
    void drawRows(int top, int rows, QImage& dst, QPoint at);

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};
