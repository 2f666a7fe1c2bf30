/*
 * Turns the source bytes of one row into opaque 32-bit pixels: in step, through offsets, as
 * repeated runs or from single bits. Gray bytes are widened sixteen at a time by one shared helper
 * where SSE2 is there, and a scalar loop makes the remaining pixels with the same values. The
 * shuffle path is split in two: the plan's constructor turns offsets into groups and masks once,
 * and convert() replays them for any row read from the same start. The columns from columns() on
 * are left to the caller.
 */
#include "ScalePixels.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The shuffle loop needs the per-function target attribute and the processor query of GCC-style
// compilers, besides an x86 processor. With 0 here a plan stays empty and convert() writes
// nothing.
#define QEL_SCALE_SHUFFLES 1
#else
#define QEL_SCALE_SHUFFLES 0
#endif

namespace scaling {
namespace {

// g must lie in 0 to 255, or it would spill into the neighbouring channels: 0x80 gives 0xff808080.
constexpr Pixel grayPixel(Pixel g)
{
    return 0xff000000u | g | (g << 8) | (g << 16);
}

// The eight pixels of a packed byte as 0 or 255, most significant bit first.
constexpr auto kUnpacked = [] {
    // Worked out at compile time; entry 0xA0, for example, is 255, 0, 255, 0, 0, 0, 0, 0.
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
    // x86 stores the low byte first, so g, g, g, 0xff in memory is the pixel 0xffgggggg that
    // grayPixel makes.
    const __m128i gaLow = _mm_unpacklo_epi8(g, opaque);
    const __m128i gaHigh = _mm_unpackhi_epi8(g, opaque);
    __m128i* out = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(ggLow, gaLow));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(ggLow, gaLow));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(ggHigh, gaHigh));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(ggHigh, gaHigh));
}
#endif

// Eight gray bytes read at the given offsets, the first in the lowest byte.
inline std::uint64_t gather8(const std::uint8_t* __restrict s, const int* __restrict o)
{
    std::uint64_t v = 0;
    // Runs from the last offset to the first, since each shift pushes the earlier bytes up: o[0]
    // comes last and stays lowest, which is column order once the register is stored.
    for (int k = 7; k >= 0; --k)
        v = (v << 8) | s[o[k]];
    return v;
}

#if QEL_SCALE_SHUFFLES
bool hasByteShuffle()
{
    // Asked at run time, because a build for plain SSE2 may run on a processor without SSSE3. The
    // static keeps the answer after the first call.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// The pixels of 16-column groups: each group's bytes picked out of its windows.
__attribute__((target("ssse3"))) void shuffleGray(const std::uint8_t* __restrict s,
                                                  const ShuffleGroup* groups,
                                                  const std::array<std::uint8_t, 16>* masks,
                                                  int count, Pixel* __restrict d)
{
    // Masks advance by two even for a group of one window, as the plan stores a pair for each
    // group.
    for (int g = 0; g < count; ++g, d += 16, masks += 2) {
        const ShuffleGroup& group = groups[g];
        const std::uint8_t* at = s + group.base;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[0].data()));
        __m128i bytes
            = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), first);
        // The second window is read only where it was planned: for a single window the plan has
        // checked just base + 16 against the readable bytes.
        if (group.windows == 2) {
            const __m128i second
                = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[1].data()));
            // A mask byte of 0x80 makes its lane 0, and each lane is picked by one of the two
            // masks, so the OR merges them without mixing.
            bytes = _mm_or_si128(
                bytes,
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)),
                                 second));
        }
        storeExpanded(bytes, d);
    }
}
#endif

} // namespace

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

// The bytes are gathered in registers: storing them one by one stalls on the loads around the
// stores.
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

void fillRuns(const Pixel* __restrict pixels, const int* __restrict lengths, int runs, int fastRuns,
              Pixel* __restrict d)
{
    int j = 0;
#ifdef __SSE2__
    // Whole vectors are stored, so a run of 5 writes 8 pixels. The next run starts at d + 5 and
    // overwrites the 3 extra ones, which is why runs must go left to right.
    for (; j < fastRuns; ++j) {
        const __m128i v = _mm_set1_epi32(int(pixels[j]));
        const int length = lengths[j];
        for (int k = 0; k < length; k += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), v);
        d += length;
    }
#endif
    // These runs are written to their exact length, so the last of them may end right at the end
    // of the row.
    for (; j < runs; ++j) {
        std::fill_n(d, lengths[j], pixels[j]);
        d += lengths[j];
    }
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
    // Three unpacking steps double each byte to 2, 4 and then 8 copies, so 8 bytes in give 64
    // bytes out.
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
        // Negating 1 as an unsigned number sets all bits and negating 0 leaves none, so white or
        // black is chosen without a branch.
        const Pixel white = -Pixel((s[bytes[i]] & masks[i]) != 0);
        d[i] = 0xff000000u | (white & 0x00ffffffu);
    }
}

ShufflePlan::ShufflePlan([[maybe_unused]] const std::vector<int>& offsets,
                         [[maybe_unused]] int readable)
{
#if QEL_SCALE_SHUFFLES
    if (!hasByteShuffle())
        return;
    // The groups up to the first one whose windows would be too wide or leave the row; the
    // columns after them are read one by one.
    const int n = int(offsets.size());
    // Only whole groups are planned; with 40 offsets the last 8 stay outside the plan.
    for (int g = 0; g < n / 16; ++g) {
        const int* o = offsets.data() + 16 * g;
        // This is the group's full reach only if the offsets never decrease, which the caller must
        // ensure.
        const int span = o[15] - o[0];
        // Offsets 0, 1, 3, 4 and so on up to 22 need two windows and 32 readable bytes from the
        // first. A span of 45 fits neither case and gives 0.
        const int windows = span < 16 && o[0] + 16 <= readable ? 1
            : span < 32 && o[0] + 32 <= readable               ? 2
                                                               : 0;
        // Stops instead of skipping the group, because convert() writes groups back to back and
        // columns() counts them as one leading stretch.
        if (windows == 0)
            break;
        groups_.push_back({o[0], windows});
        std::array<std::uint8_t, 16> first {};
        std::array<std::uint8_t, 16> second {};
        for (int k = 0; k < 16; ++k) {
            // An offset of 20 from the base becomes 0x80 in the first mask and 4 in the second.
            const int at = o[k] - o[0];
            first[std::size_t(k)] = std::uint8_t(at < 16 ? at : 0x80);
            second[std::size_t(k)] = std::uint8_t(at >= 16 ? at - 16 : 0x80);
        }
        masks_.push_back(first);
        masks_.push_back(second);
    }
#endif
}

void ShufflePlan::convert([[maybe_unused]] const std::uint8_t* __restrict s,
                          [[maybe_unused]] Pixel* __restrict d) const
{
#if QEL_SCALE_SHUFFLES
    if (!groups_.empty())
        shuffleGray(s, groups_.data(), masks_.data(), int(groups_.size()), d);
#endif
}

} // namespace scaling
