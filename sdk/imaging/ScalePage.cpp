#include "ScalePage.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace {

using Pixel = quint32;

constexpr Pixel grayPixel(Pixel g)
{
    return 0xff000000u | g | (g << 8) | (g << 16);
}

// The eight pixels of a packed byte as 0 or 255, most significant bit first.
constexpr auto kUnpacked = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t {};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            t[std::size_t(b)][std::size_t(k)] = ((b >> (7 - k)) & 1) ? 255 : 0;
    return t;
}();

#ifdef __SSE2__
// Sixteen gray bytes to sixteen opaque RGB32 pixels: interleaving g with itself and with 0xff
// gives the bytes g, g, g, 0xff of each pixel.
inline void storeExpanded(__m128i g, Pixel* d)
{
    const __m128i opaque = _mm_set1_epi8(char(0xff));
    const __m128i ggLow = _mm_unpacklo_epi8(g, g);
    const __m128i ggHigh = _mm_unpackhi_epi8(g, g);
    const __m128i gaLow = _mm_unpacklo_epi8(g, opaque);
    const __m128i gaHigh = _mm_unpackhi_epi8(g, opaque);
    __m128i* out = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(ggLow, gaLow));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(ggLow, gaLow));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(ggHigh, gaHigh));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(ggHigh, gaHigh));
}
#endif

// Gray bytes to opaque RGB32 pixels.
void expandGray(const std::uint8_t* __restrict s, int n, Pixel* __restrict d)
{
    int i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16)
        storeExpanded(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), d + i);
#endif
    for (; i < n; ++i)
        d[i] = grayPixel(s[i]);
}

// Eight gray bytes read at the given offsets, the first in the lowest byte.
inline std::uint64_t gather8(const std::uint8_t* __restrict s, const int* __restrict o)
{
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k)
        v = (v << 8) | s[o[k]];
    return v;
}

// Pixels of the gray bytes read at the given offsets. The bytes are gathered in registers:
// storing them one by one stalls on the loads around the stores.
void gatherGray(const std::uint8_t* __restrict s, const int* __restrict o, int n,
                Pixel* __restrict d)
{
    int i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        const __m128i low = _mm_cvtsi64_si128(static_cast<long long>(gather8(s, o + i)));
        const __m128i high = _mm_cvtsi64_si128(static_cast<long long>(gather8(s, o + i + 8)));
        storeExpanded(_mm_unpacklo_epi64(low, high), d + i);
    }
#endif
    for (; i < n; ++i)
        d[i] = grayPixel(s[o[i]]);
}

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QEL_SCALE_SHUFFLES 1

struct ShuffleGroup
{
    int base; // the first column's offset in the row
    int windows; // 16-byte windows read from base: 1 or 2
};

bool hasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// The pixels of 16-column groups: each group's bytes picked out of its windows.
__attribute__((target("ssse3"))) void shuffleGray(const std::uint8_t* __restrict s,
                                                  const ShuffleGroup* groups,
                                                  const std::array<std::uint8_t, 16>* masks,
                                                  int count, Pixel* __restrict d)
{
    for (int g = 0; g < count; ++g, d += 16, masks += 2) {
        const ShuffleGroup& group = groups[g];
        const std::uint8_t* at = s + group.base;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[0].data()));
        __m128i bytes
            = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), first);
        if (group.windows == 2) {
            const __m128i second
                = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[1].data()));
            bytes = _mm_or_si128(
                bytes,
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)),
                                 second));
        }
        storeExpanded(bytes, d);
    }
}
#else
#define QEL_SCALE_SHUFFLES 0
#endif

// Magnifications from which a row is filled run by run, one source pixel at a time.
constexpr double kRunMagnification = 3.0;

// How every drawn row turns the source bytes its columns show into pixels; the columns are the
// same for every row of a drawing, so the walk over them is worked out once.
class RowPlan
{
public:
    // readable: the bytes of a source row that may be read, from its column 0.
    RowPlan(const std::vector<int>& cols, double mag, int readable) : n_(int(cols.size()))
    {
        if (n_ == 0)
            return;
        first_ = cols.front();
        if (cols.back() - first_ == n_ - 1) {
            walk_ = Walk::Contiguous;
        } else if (mag >= kRunMagnification) {
            walk_ = Walk::Runs;
            // Above 1 the columns step by 0 or 1: run j shows source pixel first_ + j.
            for (int i = 0; i < n_; ++i) {
                if (i == 0 || cols[std::size_t(i)] != cols[std::size_t(i - 1)])
                    runLength_.push_back(0);
                ++runLength_.back();
            }
            pixels_.resize(runLength_.size());
            // A run may write up to 3 pixels beyond itself; the ones that could leave the row
            // are filled exactly.
            int end = 0;
            fastRuns_ = 0;
            for (std::size_t j = 0; j < runLength_.size(); ++j) {
                end += runLength_[j];
                if (end + 3 > n_)
                    break;
                fastRuns_ = int(j + 1);
            }
        } else {
            walk_ = Walk::Gathered;
            offsets_.reserve(cols.size());
            for (int c : cols)
                offsets_.push_back(c - first_);
            planShuffles(readable - first_);
        }
    }

    // Writes the row's pixels for the source row s (indexed by source column).
    void convert(const std::uint8_t* __restrict s, Pixel* __restrict d)
    {
        if (n_ == 0)
            return;
        s += first_;
        switch (walk_) {
        case Walk::Contiguous:
            expandGray(s, n_, d);
            break;
        case Walk::Gathered:
#if QEL_SCALE_SHUFFLES
            if (!groups_.empty()) {
                shuffleGray(s, groups_.data(), masks_.data(), int(groups_.size()), d);
                const int done = 16 * int(groups_.size());
                gatherGray(s, offsets_.data() + done, n_ - done, d + done);
                break;
            }
#endif
            gatherGray(s, offsets_.data(), n_, d);
            break;
        case Walk::Runs:
            fillRuns(s, d);
            break;
        }
    }

private:
    enum class Walk {
        Contiguous, // 1:1, a straight run
        Gathered, // each column read on its own, then converted together
        Runs, // large magnifications: each source pixel fills its run of columns
    };

#if QEL_SCALE_SHUFFLES
    // Each group of 16 columns reads one or two 16-byte windows of the row and picks its bytes
    // from them with a shuffle; only where the processor has the byte shuffle.
    void planShuffles(int readable)
    {
        if (!hasByteShuffle())
            return;
        // The groups up to the first one whose windows would be too wide or leave the row; the
        // columns after them are read one by one.
        for (int g = 0; g < n_ / 16; ++g) {
            const int* o = offsets_.data() + 16 * g;
            const int span = o[15] - o[0];
            const int windows = span < 16 && o[0] + 16 <= readable ? 1
                : span < 32 && o[0] + 32 <= readable               ? 2
                                                                   : 0;
            if (windows == 0)
                break;
            groups_.push_back({o[0], windows});
            std::array<std::uint8_t, 16> first {};
            std::array<std::uint8_t, 16> second {};
            for (int k = 0; k < 16; ++k) {
                const int at = o[k] - o[0];
                first[std::size_t(k)] = std::uint8_t(at < 16 ? at : 0x80);
                second[std::size_t(k)] = std::uint8_t(at >= 16 ? at - 16 : 0x80);
            }
            masks_.push_back(first);
            masks_.push_back(second);
        }
    }
#else
    void planShuffles(int) { }
#endif

    void fillRuns(const std::uint8_t* __restrict s, Pixel* __restrict d)
    {
        expandGray(s, int(pixels_.size()), pixels_.data());
        const int runs = int(runLength_.size());
        int j = 0;
#ifdef __SSE2__
        const Pixel* __restrict p = pixels_.data();
        const int* __restrict lengths = runLength_.data();
        for (; j < fastRuns_; ++j) {
            const __m128i v = _mm_set1_epi32(int(p[j]));
            const int length = lengths[j];
            for (int k = 0; k < length; k += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), v);
            d += length;
        }
#endif
        for (; j < runs; ++j) {
            const int length = runLength_[std::size_t(j)];
            std::fill_n(d, length, pixels_[std::size_t(j)]);
            d += length;
        }
    }

#if QEL_SCALE_SHUFFLES
    std::vector<ShuffleGroup> groups_;
    std::vector<std::array<std::uint8_t, 16>> masks_;
#endif
    int n_;
    int first_ = 0;
    Walk walk_ = Walk::Contiguous;
    std::vector<int> offsets_;
    std::vector<int> runLength_;
    int fastRuns_ = 0;
    std::vector<Pixel> pixels_;
};

// Whether a copy runs at full speed: with the destination a few bytes past the source, modulo
// 4096, every load waits for the store before it, which makes a copy many times slower.
bool copiesFast(const void* from, const void* to)
{
    const std::uintptr_t ahead
        = (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) % 4096;
    return ahead == 0 || ahead >= 64;
}

void unpackBytes(const std::uint8_t* __restrict s, int count, std::uint8_t* __restrict out)
{
    int i = 0;
#ifdef __SSE2__
    // Eight packed bytes at a time: each byte spread over 8 lanes, each lane testing its bit.
    const __m128i bit = _mm_setr_epi8(char(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1, char(0x80), 0x40,
                                      0x20, 0x10, 8, 4, 2, 1);
    auto store = [&](__m128i spread, std::uint8_t* to) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit));
    };
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
        const __m128i pairs = _mm_unpacklo_epi8(v, v);
        const __m128i low = _mm_unpacklo_epi16(pairs, pairs);
        const __m128i high = _mm_unpackhi_epi16(pairs, pairs);
        std::uint8_t* to = out + 8 * i;
        store(_mm_unpacklo_epi32(low, low), to);
        store(_mm_unpackhi_epi32(low, low), to + 16);
        store(_mm_unpacklo_epi32(high, high), to + 32);
        store(_mm_unpackhi_epi32(high, high), to + 48);
    }
#endif
    for (; i < count; ++i)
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
    const double v = (double(viewPos) + double(scroll)) / mag;
    if (!(v > double(INT_MIN)))
        return INT_MIN;
    if (!(v < double(INT_MAX)))
        return INT_MAX;
    // floor() by truncation: a library call where the processor lacks a rounding instruction,
    // and this runs for every column and row of a drawing.
    const int t = int(v);
    return double(t) > v ? t - 1 : t;
}

int scaledExtent(int size, double mag)
{
    if (size <= 0 || !(mag > 0) || !std::isfinite(mag))
        return 0;
    const double product = double(size) * mag;
    const double estimate = std::ceil(product);
    if (!(estimate < double(INT_MAX / 2)))
        return INT_MAX / 2;
    int n = int(estimate);
    // The estimate may be off by one where size * mag rounds; settle it on the mapping itself.
    while (n > 0 && scaledIndex(n - 1, 0, mag) >= size)
        --n;
    while (scaledIndex(n, 0, mag) < size)
        ++n;
    // A last position that only a rounding of mag reaches is not part of the page.
    if (n > 0 && double(n - 1) >= product * (1.0 - kExtentRounding))
        --n;
    return n;
}

bool scalePageWrites(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

void scalePage(const PageSource& src, double mag, QPoint scroll, QImage& dst, const QRect& rect,
               QRgb background)
{
    if (!scalePageWrites(dst.format()))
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
    // The page ends where its extent does, which may be a position before the mapping's end.
    const qint64 extentX = drawable ? scaledExtent(src.width, mag) : 0;
    const qint64 extentY = drawable ? scaledExtent(src.height, mag) : 0;
    auto onPage = [](int pos, int scroll, qint64 extent) {
        const qint64 p = qint64(pos) + scroll;
        return p >= 0 && p < extent;
    };

    // Source column of each destination column that shows the page; they form one run.
    std::vector<int> cols;
    int lead = width;
    if (drawable) {
        cols.reserve(std::size_t(width));
        for (int i = 0; i < width; ++i) {
            const int sx = scaledIndex(left + i, scroll.x(), mag);
            if (sx >= 0 && sx < src.width && onPage(left + i, scroll.x(), extentX)) {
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
    const bool packed = src.type == QelImageType::Bin1;
    RowPlan plan(packed ? std::vector<int>() : cols, mag, src.width);

    // Packed rows: unpack the bytes the columns span when that stays within twice the columns,
    // else read each column's bit.
    int firstByte = 0;
    int byteCount = 0;
    std::vector<std::uint8_t> unpacked;
    std::vector<int> unpackedCols;
    std::vector<int> bitBytes;
    std::vector<std::uint8_t> bitMasks;
    std::optional<RowPlan> unpackedPlan;
    if (packed && inside > 0) {
        firstByte = cols.front() >> 3;
        byteCount = (cols.back() >> 3) - firstByte + 1;
        if (std::size_t(byteCount) * 8 <= 2 * cols.size() + 16) {
            unpacked.resize(std::size_t(byteCount) * 8);
            unpackedCols.resize(cols.size());
            for (std::size_t i = 0; i < cols.size(); ++i)
                unpackedCols[i] = cols[i] - 8 * firstByte;
            unpackedPlan.emplace(unpackedCols, mag, int(unpacked.size()));
        } else {
            bitBytes.resize(cols.size());
            bitMasks.resize(cols.size());
            for (std::size_t i = 0; i < cols.size(); ++i) {
                bitBytes[i] = cols[i] >> 3;
                bitMasks[i] = std::uint8_t(0x80u >> (cols[i] & 7));
            }
        }
    }

    // A row that repeats is copied from the one above, unless the rows stand too close modulo
    // 4096: then each row is made in a buffer and copied from there, or from a spare copy 2048
    // bytes away where the buffer itself stands too close to the row.
    const bool buffered = !copiesFast(base, base + bytesPerLine);
    std::vector<Pixel> scratch;
    Pixel* made = nullptr;
    Pixel* spare = nullptr;
    if (buffered) {
        const std::size_t n = std::size_t(width);
        const std::size_t gap = (4096 + 2048 - (n * sizeof(Pixel)) % 4096) % 4096 / sizeof(Pixel);
        scratch.resize(2 * n + gap);
        made = scratch.data();
        spare = made + n + gap;
    }
    bool spareHoldsRow = false;
    auto copyMade = [&](Pixel* d) {
        const Pixel* from = made;
        if (!copiesFast(made, d)) {
            if (!spareHoldsRow)
                std::memcpy(spare, made, std::size_t(width) * sizeof(Pixel));
            spareHoldsRow = true;
            from = spare;
        }
        std::memcpy(d, from, std::size_t(width) * sizeof(Pixel));
    };

    int prevSy = -1;
    const Pixel* prevRow = nullptr;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        Pixel* d = rowAt(y);
        const int sy
            = inside > 0 && onPage(y, scroll.y(), extentY) ? scaledIndex(y, scroll.y(), mag) : -1;
        if (sy < 0 || sy >= src.height) {
            std::fill_n(d, width, background);
            prevSy = -1;
            continue;
        }
        if (sy == prevSy) {
            if (buffered)
                copyMade(d);
            else
                std::memcpy(d, prevRow, std::size_t(width) * sizeof(Pixel));
            continue;
        }
        Pixel* out = buffered ? made : d;
        std::fill_n(out, lead, background);
        const std::uint8_t* s = src.bits + std::ptrdiff_t(sy) * src.stride;
        if (!packed) {
            plan.convert(s, out + lead);
        } else if (unpackedPlan) {
            unpackBytes(s + firstByte, byteCount, unpacked.data());
            unpackedPlan->convert(unpacked.data(), out + lead);
        } else {
            convertPackedRow(s, bitBytes.data(), bitMasks.data(), inside, out + lead);
        }
        std::fill_n(out + lead + inside, trail, background);
        if (buffered) {
            spareHoldsRow = false;
            copyMade(d);
        }
        prevSy = sy;
        prevRow = d;
    }
}
