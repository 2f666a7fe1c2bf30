#include "Binarize.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace binarize {
namespace {

// How far ahead of the pass the frame is asked for: a captured frame comes from main memory,
// and the hardware prefetcher alone leaves the pass short of copy speed.
constexpr std::size_t kPrefetchAhead = 2048;

inline void prefetch(const std::uint8_t* p)
{
    __builtin_prefetch(p + kPrefetchAhead);
}

#ifdef __SSE2__
// 0xff where p >= t, as unsigned bytes.
inline __m128i atOrAbove(__m128i p, __m128i t)
{
    return _mm_cmpeq_epi8(_mm_max_epu8(p, t), p);
}

// Bit k of a byte mask stands for pixel k; a packed byte holds its first pixel in the top bit.
constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> t {};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int k = 0; k < 8; ++k)
            r |= ((b >> k) & 1) << (7 - k);
        t[std::size_t(b)] = std::uint8_t(r);
    }
    return t;
}();
#endif

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QEL_BIN1_AVX2 1
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Packs groups of 64 pixels, 8 bytes each, and returns the bytes written: the pixels of each
// 8-pixel group turned around in the register, so that the mask comes out first pixel highest.
// It looks like toBin1's SSE2 loop, but only alike: that one turns the bits around after the
// masks are taken, and only this function may use AVX2, chosen when the processor has it.
__attribute__((target("avx2"))) std::size_t packAvx2(const std::uint8_t* __restrict in,
                                                     std::size_t bytes, std::uint8_t t,
                                                     std::uint8_t* __restrict out)
{
    const __m256i tv = _mm256_set1_epi8(char(t));
    const __m256i turn = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7,
                                          6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        __builtin_prefetch(in + 8 * i + kPrefetchAhead);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8 * i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8 * i + 32));
        const __m256i ga = _mm256_cmpeq_epi8(_mm256_max_epu8(a, tv), a);
        const __m256i gb = _mm256_cmpeq_epi8(_mm256_max_epu8(b, tv), b);
        const std::uint64_t bits
            = std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_shuffle_epi8(ga, turn))))
            | std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_shuffle_epi8(gb, turn)))) << 32;
        std::memcpy(out + i, &bits, 8);
    }
    return i;
}
#else
#define QEL_BIN1_AVX2 0
#endif

// One byte per pixel: 0xff at or above the threshold, 0 below; with keepGray, the pixel's own
// value instead of 0xff.
template<bool keepGray>
void binarizeBytes(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, int threshold)
{
    const auto t = std::uint8_t(threshold);
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i tv = _mm_set1_epi8(char(t));
    for (; i + 64 <= n; i += 64) {
        prefetch(src + i);
        for (std::size_t k = i; k < i + 64; k += 16) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
            const __m128i above = atOrAbove(p, tv);
            if constexpr (keepGray)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_and_si128(p, above));
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), above);
        }
    }
#endif
    for (; i < n; ++i) {
        const auto above = std::uint8_t(-std::uint8_t(src[i] >= t));
        dst[i] = keepGray ? std::uint8_t(src[i] & above) : above;
    }
}

std::uint8_t packEight(const std::uint8_t* p, std::uint8_t t)
{
    return std::uint8_t(((p[0] >= t) << 7) | ((p[1] >= t) << 6) | ((p[2] >= t) << 5)
                        | ((p[3] >= t) << 4) | ((p[4] >= t) << 3) | ((p[5] >= t) << 2)
                        | ((p[6] >= t) << 1) | (p[7] >= t));
}

} // namespace

void copyGray(const std::uint8_t* src, std::uint8_t* dst, std::size_t n)
{
    if (src != dst)
        std::memcpy(dst, src, n);
}

void toBin1(const std::uint8_t* src, int width, int height, int threshold, std::uint8_t* dst)
{
    const std::size_t fullBytes = std::size_t(width) / 8;
    const int rest = width % 8;
    const std::size_t stride = (std::size_t(width) + 7) / 8;
    const auto t = std::uint8_t(threshold);
#ifdef __SSE2__
    const __m128i tv = _mm_set1_epi8(char(t));
#endif
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* __restrict in = src + std::size_t(y) * std::size_t(width);
        std::uint8_t* __restrict out = dst + std::size_t(y) * stride;
        std::size_t i = 0;
#if QEL_BIN1_AVX2
        if (hasAvx2())
            i = packAvx2(in, fullBytes, t, out);
#endif
#ifdef __SSE2__
        for (; i + 8 <= fullBytes; i += 8) {
            prefetch(in + 8 * i);
            std::uint64_t bits = 0;
            for (int k = 0; k < 4; ++k) {
                const __m128i p
                    = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * i + 16 * k));
                bits |= std::uint64_t(unsigned(_mm_movemask_epi8(atOrAbove(p, tv)))) << (16 * k);
            }
            // Byte j holds pixels 8j..8j+7 from its lowest bit up; turn each byte around.
            bits = ((bits >> 1) & 0x5555555555555555ull) | ((bits & 0x5555555555555555ull) << 1);
            bits = ((bits >> 2) & 0x3333333333333333ull) | ((bits & 0x3333333333333333ull) << 2);
            bits = ((bits >> 4) & 0x0f0f0f0f0f0f0f0full) | ((bits & 0x0f0f0f0f0f0f0f0full) << 4);
            std::memcpy(out + i, &bits, 8);
        }
        for (; i + 2 <= fullBytes; i += 2) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * i));
            const auto bits = unsigned(_mm_movemask_epi8(atOrAbove(p, tv)));
            out[i] = kReversed[bits & 0xff];
            out[i + 1] = kReversed[bits >> 8];
        }
#endif
        for (; i < fullBytes; ++i)
            out[i] = packEight(in + 8 * i, t);
        if (rest) {
            const std::uint8_t* p = in + 8 * fullBytes;
            unsigned bits = 0;
            for (int k = 0; k < rest; ++k)
                bits |= unsigned(p[k] >= t) << (7 - k);
            out[fullBytes] = std::uint8_t(bits);
        }
    }
}

void toBin8(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, int threshold)
{
    binarizeBytes<false>(src, dst, n, threshold);
}

void toBin8Threshold(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, int threshold)
{
    binarizeBytes<true>(src, dst, n, threshold);
}

void convertPage(QelImageType type, const std::uint8_t* gray, int width, int height, int threshold,
                 std::uint8_t* dst)
{
    const std::size_t n = std::size_t(width) * std::size_t(height);
    switch (imageTypeInfo(type).rule) {
    case BinarizeRule::None:
        copyGray(gray, dst, n);
        break;
    case BinarizeRule::Bit:
        toBin1(gray, width, height, threshold, dst);
        break;
    case BinarizeRule::Full:
        toBin8(gray, dst, n, threshold);
        break;
    case BinarizeRule::KeepGray:
        toBin8Threshold(gray, dst, n, threshold);
        break;
    }
}

} // namespace binarize
