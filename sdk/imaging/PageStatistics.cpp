#include "PageStatistics.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Four interleaved tables, so that runs of equal pixels do not wait on one counter; 32-bit
// counters are flushed into the result before they could overflow.
struct Counters
{
    std::array<std::array<std::uint32_t, 256>, 4> bins {};
    std::int64_t sinceFlush = 0;

    void flushInto(std::array<std::int64_t, 256>& histogram)
    {
        for (int v = 0; v < 256; ++v) {
            histogram[v] += std::int64_t(bins[0][v]) + bins[1][v] + bins[2][v] + bins[3][v];
            bins[0][v] = bins[1][v] = bins[2][v] = bins[3][v] = 0;
        }
        sinceFlush = 0;
    }
};

void countBytes(const PageSource& page, const QRect& area, std::array<std::int64_t, 256>& histogram)
{
    Counters c;
    const int w = area.width();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (c.sinceFlush + w > std::int64_t(UINT32_MAX / 2))
            c.flushInto(histogram);
        const std::uint8_t* p = page.bits + std::ptrdiff_t(y) * page.stride + area.left();
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            ++c.bins[0][p[x]];
            ++c.bins[1][p[x + 1]];
            ++c.bins[2][p[x + 2]];
            ++c.bins[3][p[x + 3]];
        }
        for (; x < w; ++x)
            ++c.bins[0][p[x]];
        c.sinceFlush += w;
    }
    c.flushInto(histogram);
}

// A packed row holds its first pixel in the most significant bit: the ones of the columns
// [left, right] are counted byte by byte, the two end bytes masked.
std::int64_t countOnes(const std::uint8_t* row, int left, int right)
{
    const int first = left >> 3;
    const int last = right >> 3;
    const std::uint8_t headMask = std::uint8_t(0xFFu >> (left & 7));
    const std::uint8_t tailMask = std::uint8_t(0xFFu << (7 - (right & 7)));
    if (first == last)
        return std::popcount(unsigned(row[first] & headMask & tailMask));
    std::int64_t ones = std::popcount(unsigned(row[first] & headMask))
        + std::popcount(unsigned(row[last] & tailMask));
    // The bytes in between count whole, eight at a time in whatever order they load.
    int i = first + 1;
    for (; i + 8 <= last; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, row + i, sizeof word);
        ones += std::popcount(word);
    }
    for (; i < last; ++i)
        ones += std::popcount(unsigned(row[i]));
    return ones;
}

void countBits(const PageSource& page, const QRect& area, std::array<std::int64_t, 256>& histogram)
{
    std::int64_t ones = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        ones += countOnes(page.bits + std::ptrdiff_t(y) * page.stride, area.left(), area.right());
    const std::int64_t pixels = std::int64_t(area.width()) * area.height();
    histogram[0] += pixels - ones;
    histogram[imageTypeInfo(page.type).levelScale] += ones;
}

} // namespace

PageStatistics pageStatistics(const PageSource& page)
{
    return pageStatistics(page, QRect(0, 0, page.width, page.height));
}

PageStatistics pageStatistics(const PageSource& page, const QRect& rect)
{
    PageStatistics s;
    // QRect::intersected turns a rectangle of negative size round; here it holds no pixel.
    if (page.isEmpty() || rect.isEmpty())
        return s;
    const QRect area = rect.intersected(QRect(0, 0, page.width, page.height));
    if (area.isEmpty())
        return s;
    s.area = area;
    s.pixels = std::int64_t(area.width()) * area.height();
    if (imageTypeInfo(page.type).packed)
        countBits(page, area, s.histogram);
    else
        countBytes(page, area, s.histogram);

    // Everything else follows from the histogram, exactly and without a second look at the pixels.
    std::int64_t sum = 0;
    s.minimum = 255;
    for (int v = 0; v < 256; ++v) {
        const std::int64_t n = s.histogram[v];
        if (n == 0)
            continue;
        s.minimum = std::min(s.minimum, v);
        s.maximum = v;
        sum += n * v;
    }
    s.mean = double(sum) / double(s.pixels);
    double squares = 0;
    for (int v = s.minimum; v <= s.maximum; ++v) {
        const double d = v - s.mean;
        squares += double(s.histogram[v]) * d * d;
    }
    s.stdDev = std::sqrt(squares / double(s.pixels));
    s.atZero = s.histogram[0];
    s.atFull = s.histogram[255];
    return s;
}

std::optional<PageStatistics> statisticsOfPage(const ImageData& image, int page)
{
    const PageSource source = PageSource::of(image, page);
    if (source.isEmpty())
        return std::nullopt;
    return pageStatistics(source);
}

std::optional<PageStatistics> statisticsOfPage(const ImageData& image, int page, const QRect& rect)
{
    const PageSource source = PageSource::of(image, page);
    if (source.isEmpty())
        return std::nullopt;
    return pageStatistics(source, rect);
}
