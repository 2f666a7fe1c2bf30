#include "ScalePage.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Pixel = quint32;

constexpr Pixel grayPixel(Pixel g)
{
    return 0xff000000u | g | (g << 8) | (g << 16);
}

constexpr std::array<Pixel, 256> kGrayToRgb = [] {
    std::array<Pixel, 256> t {};
    for (Pixel g = 0; g < 256; ++g)
        t[g] = grayPixel(g);
    return t;
}();

// The eight pixels of a packed byte as 0 or 255, most significant bit first.
constexpr auto kUnpacked = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t {};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            t[std::size_t(b)][std::size_t(k)] = ((b >> (7 - k)) & 1) ? 255 : 0;
    return t;
}();

// How the destination columns of a row walk the source columns.
enum class Walk {
    Contiguous, // 1:1, a straight run that vectorises
    Spread, // below 1: every column a new source pixel
    Repeated, // above 1: neighbours share a source pixel
};

Walk walkOf(const std::vector<int>& cols, double mag)
{
    const int n = int(cols.size());
    if (n > 0 && cols[std::size_t(n - 1)] - cols[0] == n - 1)
        return Walk::Contiguous;
    return mag < 1 ? Walk::Spread : Walk::Repeated;
}

void convertGrayRow(const std::uint8_t* __restrict s, const int* __restrict cols, int n, Walk walk,
                    Pixel* __restrict d)
{
    switch (walk) {
    case Walk::Contiguous:
        s += cols[0];
        for (int i = 0; i < n; ++i)
            d[i] = grayPixel(s[i]);
        break;
    case Walk::Spread:
        for (int i = 0; i < n; ++i)
            d[i] = grayPixel(s[cols[i]]);
        break;
    case Walk::Repeated:
        // The table beats the arithmetic when the same source byte is read again and again.
        for (int i = 0; i < n; ++i)
            d[i] = kGrayToRgb[s[cols[i]]];
        break;
    }
}

void unpackBytes(const std::uint8_t* __restrict s, int count, std::uint8_t* __restrict out)
{
    for (int i = 0; i < count; ++i)
        std::memcpy(out + 8 * i, kUnpacked[s[i]].data(), 8);
}

void convertPackedRow(const std::uint8_t* __restrict s, const int* __restrict bytes,
                      const std::uint8_t* __restrict masks, int n, Pixel* __restrict d)
{
    for (int i = 0; i < n; ++i) {
        const Pixel white = -Pixel((s[bytes[i]] & masks[i]) != 0);
        d[i] = 0xff000000u | (white & 0x00ffffffu);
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
    const Walk walk = walkOf(cols, mag);

    // Packed rows: unpack the bytes the columns span when that stays within twice the columns,
    // else read each column's bit.
    const bool packed = src.type == QelImageType::Bin1;
    int firstByte = 0;
    int byteCount = 0;
    std::vector<std::uint8_t> unpacked;
    std::vector<int> unpackedCols;
    std::vector<int> bitBytes;
    std::vector<std::uint8_t> bitMasks;
    if (packed && inside > 0) {
        firstByte = cols.front() >> 3;
        byteCount = (cols.back() >> 3) - firstByte + 1;
        if (std::size_t(byteCount) * 8 <= 2 * cols.size() + 16) {
            unpacked.resize(std::size_t(byteCount) * 8);
            unpackedCols.resize(cols.size());
            for (std::size_t i = 0; i < cols.size(); ++i)
                unpackedCols[i] = cols[i] - 8 * firstByte;
        } else {
            bitBytes.resize(cols.size());
            bitMasks.resize(cols.size());
            for (std::size_t i = 0; i < cols.size(); ++i) {
                bitBytes[i] = cols[i] >> 3;
                bitMasks[i] = std::uint8_t(0x80u >> (cols[i] & 7));
            }
        }
    }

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
        if (!packed) {
            convertGrayRow(s, cols.data(), inside, walk, d + lead);
        } else if (!unpacked.empty()) {
            unpackBytes(s + firstByte, byteCount, unpacked.data());
            convertGrayRow(unpacked.data(), unpackedCols.data(), inside, walk, d + lead);
        } else {
            convertPackedRow(s, bitBytes.data(), bitMasks.data(), inside, d + lead);
        }
        std::fill_n(d + lead + inside, trail, background);
        prevSy = sy;
        prevRow = d;
    }
}
