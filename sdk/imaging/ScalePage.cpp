#include "ScalePage.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Pixel = quint32;

constexpr std::array<Pixel, 256> kGrayToRgb = [] {
    std::array<Pixel, 256> t {};
    for (Pixel g = 0; g < 256; ++g)
        t[g] = 0xff000000u | (g * 0x010101u);
    return t;
}();

void convertGrayRow(const std::uint8_t* __restrict s, const int* __restrict cols, int n,
                    Pixel* __restrict d)
{
    if (n > 0 && cols[n - 1] - cols[0] == n - 1) {
        // 1:1 columns: a straight run that vectorises.
        s += cols[0];
        for (int i = 0; i < n; ++i)
            d[i] = kGrayToRgb[s[i]];
        return;
    }
    for (int i = 0; i < n; ++i)
        d[i] = kGrayToRgb[s[cols[i]]];
}

void convertPackedRow(const std::uint8_t* __restrict s, const int* __restrict cols, int n,
                      Pixel* __restrict d)
{
    for (int i = 0; i < n; ++i) {
        const int c = cols[i];
        const unsigned bit = (s[c >> 3] >> (7 - (c & 7))) & 1u;
        d[i] = 0xff000000u | (0x00ffffffu * bit);
    }
}

} // namespace

int scaledIndex(int viewPos, int scroll, double mag)
{
    const double v = std::floor((double(viewPos) + double(scroll)) / mag);
    if (!(v > double(INT_MIN)))
        return INT_MIN;
    if (!(v < double(INT_MAX)))
        return INT_MAX;
    return int(v);
}

int scaledExtent(int size, double mag)
{
    if (size <= 0 || !(mag > 0) || !std::isfinite(mag))
        return 0;
    const double estimate = std::ceil(double(size) * mag);
    if (!(estimate < double(INT_MAX / 2)))
        return INT_MAX / 2;
    int n = int(estimate);
    // The estimate may be off by one where size * mag rounds; settle it on the mapping itself.
    while (n > 0 && scaledIndex(n - 1, 0, mag) >= size)
        --n;
    while (scaledIndex(n, 0, mag) < size)
        ++n;
    return n;
}

void scalePage(const PageSource& src, double mag, QPoint scroll, QImage& dst, const QRect& rect,
               QRgb background)
{
    if (dst.format() != QImage::Format_RGB32)
        return;
    const QRect area = rect & dst.rect();
    if (area.isEmpty())
        return;

    uchar* const base = dst.bits();
    const qsizetype bytesPerLine = dst.bytesPerLine();
    const int left = area.left();
    const int width = area.width();
    auto rowAt = [&](int y) {
        return reinterpret_cast<Pixel*>(base + y * bytesPerLine) + left;
    };

    const bool drawable = !src.isEmpty() && mag > 0 && std::isfinite(mag);

    // Source column of each destination column that shows the page; they form one run.
    std::vector<int> cols;
    int lead = width;
    if (drawable) {
        cols.reserve(std::size_t(width));
        for (int i = 0; i < width; ++i) {
            const int sx = scaledIndex(left + i, scroll.x(), mag);
            if (sx >= 0 && sx < src.width) {
                if (cols.empty())
                    lead = i;
                cols.push_back(sx);
            } else if (!cols.empty()) {
                break;
            }
        }
    }
    const int inside = int(cols.size());
    const int trail = width - lead - inside;
    const std::size_t rowBytes = std::size_t(width) * sizeof(Pixel);

    int prevSy = -1;
    const Pixel* prevRow = nullptr;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        Pixel* d = rowAt(y);
        const int sy = inside > 0 ? scaledIndex(y, scroll.y(), mag) : -1;
        if (sy < 0 || sy >= src.height) {
            std::fill_n(d, width, background);
            prevSy = -1;
            continue;
        }
        if (sy == prevSy) {
            std::memcpy(d, prevRow, rowBytes);
            continue;
        }
        std::fill_n(d, lead, background);
        const std::uint8_t* s = src.bits + std::ptrdiff_t(sy) * src.stride;
        if (src.type == QelImageType::Bin1)
            convertPackedRow(s, cols.data(), inside, d + lead);
        else
            convertGrayRow(s, cols.data(), inside, d + lead);
        std::fill_n(d + lead + inside, trail, background);
        prevSy = sy;
        prevRow = d;
    }
}
