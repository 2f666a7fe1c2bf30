#include "GenicamPixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "GenicamCamera.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QEL_GENICAM_X86 1
#include <immintrin.h>
#endif

namespace {

using P = GenicamPacking;
using F = GenicamFamily;

// The camera formats, by the codes of the pixel format naming convention. The unpacked mono
// rows come first, in the order a camera's formats are preferred in. Older names that cameras
// still offer (RGB8Packed, YUV422Packed, ...) are rows of their own with the same code.
constexpr GenicamPixelFormat kFormats[] = {
    {"Mono8", 0x01080001, 8, 8, P::Bytes, F::Mono},
    {"Mono10", 0x01100003, 16, 10, P::Bytes, F::Mono},
    {"Mono12", 0x01100005, 16, 12, P::Bytes, F::Mono},
    {"Mono14", 0x01100025, 16, 14, P::Bytes, F::Mono},
    {"Mono16", 0x01100007, 16, 16, P::Bytes, F::Mono},
    {"Mono10p", 0x010A0046, 10, 10, P::LsbFirst, F::Mono},
    {"Mono12p", 0x010C0047, 12, 12, P::LsbFirst, F::Mono},
    {"Mono10Packed", 0x010C0004, 12, 10, P::Pairs, F::Mono},
    {"Mono12Packed", 0x010C0006, 12, 12, P::Pairs, F::Mono},

    {"BayerRG8", 0x01080009, 8, 8, P::Bytes, F::BayerRG},
    {"BayerGR8", 0x01080008, 8, 8, P::Bytes, F::BayerGR},
    {"BayerGB8", 0x0108000A, 8, 8, P::Bytes, F::BayerGB},
    {"BayerBG8", 0x0108000B, 8, 8, P::Bytes, F::BayerBG},
    {"BayerRG10", 0x0110000D, 16, 10, P::Bytes, F::BayerRG},
    {"BayerGR10", 0x0110000C, 16, 10, P::Bytes, F::BayerGR},
    {"BayerGB10", 0x0110000E, 16, 10, P::Bytes, F::BayerGB},
    {"BayerBG10", 0x0110000F, 16, 10, P::Bytes, F::BayerBG},
    {"BayerRG12", 0x01100011, 16, 12, P::Bytes, F::BayerRG},
    {"BayerGR12", 0x01100010, 16, 12, P::Bytes, F::BayerGR},
    {"BayerGB12", 0x01100012, 16, 12, P::Bytes, F::BayerGB},
    {"BayerBG12", 0x01100013, 16, 12, P::Bytes, F::BayerBG},
    {"BayerRG16", 0x0110002F, 16, 16, P::Bytes, F::BayerRG},
    {"BayerGR16", 0x0110002E, 16, 16, P::Bytes, F::BayerGR},
    {"BayerGB16", 0x01100030, 16, 16, P::Bytes, F::BayerGB},
    {"BayerBG16", 0x01100031, 16, 16, P::Bytes, F::BayerBG},
    {"BayerRG10p", 0x010A0058, 10, 10, P::LsbFirst, F::BayerRG},
    {"BayerGR10p", 0x010A0056, 10, 10, P::LsbFirst, F::BayerGR},
    {"BayerGB10p", 0x010A0054, 10, 10, P::LsbFirst, F::BayerGB},
    {"BayerBG10p", 0x010A0052, 10, 10, P::LsbFirst, F::BayerBG},
    {"BayerRG12p", 0x010C0059, 12, 12, P::LsbFirst, F::BayerRG},
    {"BayerGR12p", 0x010C0057, 12, 12, P::LsbFirst, F::BayerGR},
    {"BayerGB12p", 0x010C0055, 12, 12, P::LsbFirst, F::BayerGB},
    {"BayerBG12p", 0x010C0053, 12, 12, P::LsbFirst, F::BayerBG},
    {"BayerRG10Packed", 0x010C0027, 12, 10, P::Pairs, F::BayerRG},
    {"BayerGR10Packed", 0x010C0026, 12, 10, P::Pairs, F::BayerGR},
    {"BayerGB10Packed", 0x010C0028, 12, 10, P::Pairs, F::BayerGB},
    {"BayerBG10Packed", 0x010C0029, 12, 10, P::Pairs, F::BayerBG},
    {"BayerRG12Packed", 0x010C002B, 12, 12, P::Pairs, F::BayerRG},
    {"BayerGR12Packed", 0x010C002A, 12, 12, P::Pairs, F::BayerGR},
    {"BayerGB12Packed", 0x010C002C, 12, 12, P::Pairs, F::BayerGB},
    {"BayerBG12Packed", 0x010C002D, 12, 12, P::Pairs, F::BayerBG},

    {"RGB8", 0x02180014, 24, 8, P::Bytes, F::Rgb},
    {"RGB8Packed", 0x02180014, 24, 8, P::Bytes, F::Rgb},
    {"BGR8", 0x02180015, 24, 8, P::Bytes, F::Bgr},
    {"BGR8Packed", 0x02180015, 24, 8, P::Bytes, F::Bgr},
    {"YUV422_8", 0x02100032, 16, 8, P::Bytes, F::YuvYFirst},
    {"YUV422_YUYV_Packed", 0x02100032, 16, 8, P::Bytes, F::YuvYFirst},
    {"YCbCr422_8", 0x0210003B, 16, 8, P::Bytes, F::YuvYFirst},
    {"YUV422_8_UYVY", 0x0210001F, 16, 8, P::Bytes, F::YuvUFirst},
    {"YUV422Packed", 0x0210001F, 16, 8, P::Bytes, F::YuvUFirst},
    {"YCbCr422_8_CbYCrY", 0x02100043, 16, 8, P::Bytes, F::YuvUFirst},
};

// A code carries its format's bits per pixel in its third byte.
constexpr bool codesCarryTheirBits()
{
    for (const GenicamPixelFormat& f : kFormats) {
        if (int((f.code >> 16) & 0xff) != f.bitsPerPixel)
            return false;
    }
    return true;
}
static_assert(codesCarryTheirBits());

bool isPreferred(const GenicamPixelFormat& f)
{
    return f.family == F::Mono && f.packing == P::Bytes;
}

// ITU-R BT.601 luma in eighths of 256: the weights of R, G and B sum to 256, so that white stays
// 255.
constexpr unsigned kRed = 77;
constexpr unsigned kGreen = 150;
constexpr unsigned kBlue = 29;

inline std::uint8_t luma(unsigned r, unsigned g, unsigned b)
{
    return std::uint8_t((kRed * r + kGreen * g + kBlue * b + 128) >> 8);
}

// The weights of a Bayer cell's samples: top left, top right, bottom left, bottom right; each
// green takes half of the green weight.
struct CellWeights
{
    unsigned w[4];
};

CellWeights cellWeights(GenicamFamily family)
{
    constexpr unsigned g = kGreen / 2;
    switch (family) {
    case F::BayerRG:
        return {{kRed, g, g, kBlue}};
    case F::BayerGR:
        return {{g, kRed, kBlue, g}};
    case F::BayerGB:
        return {{g, kBlue, kRed, g}};
    case F::BayerBG:
        return {{kBlue, g, g, kRed}};
    default:
        return {{0, 0, 0, 0}};
    }
}

// Vector forms of the line kernels on x86: each does what it can in whole blocks and returns how
// many samples (or cells) it did; the plain loops after it do the rest, and all of it elsewhere.
// SSE2 is in every x86-64 processor; the byte shuffles need SSSE3, and the widest forms AVX2,
// each chosen when the processor has it.
#ifdef QEL_GENICAM_X86

bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

inline __m128i load(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store(std::uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Shifted down by 2 or more, a 16-bit sample fits a signed one, which the pack saturates.
int unpack16Vector(const std::uint8_t* src, int shift, int n, std::uint8_t* out)
{
    const __m128i count = _mm_cvtsi32_si128(shift);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_srl_epi16(load(src + 2 * i), count);
        const __m128i b = _mm_srl_epi16(load(src + 2 * i + 16), count);
        store(out + i, _mm_packus_epi16(a, b));
    }
    return i;
}

// 8 cells of 16 samples of each line: the pairs of each line weighted and summed by madd.
inline __m128i eightCells(__m128i top, __m128i bottom, __m128i wTop, __m128i wBottom)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(128);
    __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(top, zero), wTop),
                               _mm_madd_epi16(_mm_unpacklo_epi8(bottom, zero), wBottom));
    __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(top, zero), wTop),
                               _mm_madd_epi16(_mm_unpackhi_epi8(bottom, zero), wBottom));
    lo = _mm_srli_epi32(_mm_add_epi32(lo, half), 8);
    hi = _mm_srli_epi32(_mm_add_epi32(hi, half), 8);
    return _mm_packs_epi32(lo, hi);
}

int cellLineVector(const std::uint8_t* top, const std::uint8_t* bottom, const unsigned* w,
                   int cells, std::uint8_t* out)
{
    const __m128i wTop = _mm_set1_epi32(int(w[0] | (w[1] << 16)));
    const __m128i wBottom = _mm_set1_epi32(int(w[2] | (w[3] << 16)));
    int i = 0;
    for (; i + 16 <= cells; i += 16) {
        const __m128i a = eightCells(load(top + 2 * i), load(bottom + 2 * i), wTop, wBottom);
        const __m128i b
            = eightCells(load(top + 2 * i + 16), load(bottom + 2 * i + 16), wTop, wBottom);
        store(out + i, _mm_packus_epi16(a, b));
    }
    return i;
}

// Cells k .. k + 15 onto pixel pairs: each byte twice.
int spreadVector(const std::uint8_t* cells, int pairs, std::uint8_t* dst)
{
    int k = 0;
    for (; k + 16 <= pairs; k += 16) {
        const __m128i c = load(cells + k);
        store(dst + 2 * k, _mm_unpacklo_epi8(c, c));
        store(dst + 2 * k + 16, _mm_unpackhi_epi8(c, c));
    }
    return k;
}

// The shuffle that takes byte 3 k + channel of 48 bytes from the 16 at base, for k = 0 .. 15.
__m128i channelMask(int channel, int base)
{
    alignas(16) std::uint8_t m[16];
    for (int k = 0; k < 16; ++k) {
        const int at = 3 * k + channel - base;
        m[k] = at >= 0 && at < 16 ? std::uint8_t(at) : 0x80;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

__attribute__((target("ssse3"))) int rgbLineVector(const std::uint8_t* src, unsigned wFirst,
                                                   unsigned wLast, int n, std::uint8_t* dst)
{
    static const __m128i masks[3][3] = {
        {channelMask(0, 0), channelMask(0, 16), channelMask(0, 32)},
        {channelMask(1, 0), channelMask(1, 16), channelMask(1, 32)},
        {channelMask(2, 0), channelMask(2, 16), channelMask(2, 32)},
    };
    const __m128i weights[3] = {_mm_set1_epi16(short(wFirst)), _mm_set1_epi16(short(kGreen)),
                                _mm_set1_epi16(short(wLast))};
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i v[3] = {load(src + 3 * x), load(src + 3 * x + 16), load(src + 3 * x + 32)};
        __m128i lo = _mm_set1_epi16(128);
        __m128i hi = lo;
        for (int c = 0; c < 3; ++c) {
            const __m128i plane = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], masks[c][0]),
                                                            _mm_shuffle_epi8(v[1], masks[c][1])),
                                               _mm_shuffle_epi8(v[2], masks[c][2]));
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(plane, zero), weights[c]));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(plane, zero), weights[c]));
        }
        store(dst + x, _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
    return x;
}

// Pairs from their 3 bytes: 8 pairs a step, 4 from each of two overlapping loads.
__attribute__((target("ssse3"))) int pairsVector(const std::uint8_t* p, int pairs,
                                                 std::uint8_t* out)
{
    const __m128i take
        = _mm_setr_epi8(0, 2, 3, 5, 6, 8, 9, 11, -128, -128, -128, -128, -128, -128, -128, -128);
    int k = 0;
    // Both loads stay within the bytes of the pairs done.
    for (; k + 10 <= pairs; k += 8) {
        const __m128i a = _mm_shuffle_epi8(load(p + 3 * k), take);
        const __m128i b = _mm_shuffle_epi8(load(p + 3 * k + 12), take);
        store(out + 2 * k, _mm_unpacklo_epi64(a, b));
    }
    return k;
}

// For 8 samples of a bit stream from its first byte, the two bytes that hold each one's top 8
// bits (10 bits: 4 samples in 5 bytes, sample j's at bit 2 + 2 j of bytes j, j + 1; 12 bits: 2
// in 3, at bit 4 + 4 j), and the multiplier whose high half of the product shifts them down.
inline __m128i lsbGather(int bits)
{
    return bits == 10 ? _mm_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9)
                      : _mm_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11);
}

inline __m128i lsbScale(int bits)
{
    return bits == 10
        ? _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 14, 1 << 12, 1 << 10, 1 << 8)
        : _mm_setr_epi16(1 << 12, 1 << 8, 1 << 12, 1 << 8, 1 << 12, 1 << 8, 1 << 12, 1 << 8);
}

// Whole groups of a bit stream that starts on a byte: each sample's 16 bits that hold its top 8
// gathered by a shuffle, shifted down by a multiply, masked and packed; 16 samples a step.
__attribute__((target("ssse3"))) int lsbFirstVector(const std::uint8_t* p, int bits, int n,
                                                    std::uint8_t* out)
{
    const __m128i g = lsbGather(bits);
    const __m128i s = lsbScale(bits);
    const __m128i low = _mm_set1_epi16(0xff);
    // Bytes of 8 samples, and the 16 that each load reads from its start.
    const int step = 8 * bits / 8;
    const std::size_t bytes = std::size_t(n) * std::size_t(bits) / 8;
    int i = 0;
    for (; std::size_t(2 * step + 16) <= bytes - std::size_t(i / 8 * step) && i + 16 <= n;
         i += 16) {
        const std::uint8_t* q = p + std::size_t(i / 8 * step);
        const __m128i a = _mm_and_si128(_mm_mulhi_epu16(_mm_shuffle_epi8(load(q), g), s), low);
        const __m128i b
            = _mm_and_si128(_mm_mulhi_epu16(_mm_shuffle_epi8(load(q + step), g), s), low);
        store(out + i, _mm_packus_epi16(a, b));
    }
    return i;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Cells of 8-bit samples straight onto the pixel pairs of a page line, and of its twin (the next
// line of the same cells) unless null: a cell's two samples of a line are one 16-bit lane, its
// luminance fits 16 bits, and the byte of it twice is the pair.
__attribute__((target("avx2"))) int cellPairsAvx2(const std::uint8_t* top,
                                                  const std::uint8_t* bottom, const unsigned* w,
                                                  int cells, std::uint8_t* dst, std::uint8_t* twin)
{
    const __m256i low = _mm256_set1_epi16(0xff);
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i w0 = _mm256_set1_epi16(short(w[0]));
    const __m256i w1 = _mm256_set1_epi16(short(w[1]));
    const __m256i w2 = _mm256_set1_epi16(short(w[2]));
    const __m256i w3 = _mm256_set1_epi16(short(w[3]));
    int i = 0;
    for (; i + 16 <= cells; i += 16) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 2 * i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 2 * i));
        __m256i s = _mm256_add_epi16(half, _mm256_mullo_epi16(_mm256_and_si256(t, low), w0));
        s = _mm256_add_epi16(s, _mm256_mullo_epi16(_mm256_srli_epi16(t, 8), w1));
        s = _mm256_add_epi16(s, _mm256_mullo_epi16(_mm256_and_si256(b, low), w2));
        s = _mm256_add_epi16(s, _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), w3));
        const __m256i v = _mm256_srli_epi16(s, 8);
        const __m256i pairs = _mm256_or_si256(v, _mm256_slli_epi16(v, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), pairs);
        if (twin)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(twin + 2 * i), pairs);
    }
    return i;
}

// Two loads of 16 bytes as the two halves of one register.
__attribute__((target("avx2"))) inline __m256i loadHalves(const std::uint8_t* lo,
                                                          const std::uint8_t* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load(lo)), load(hi), 1);
}

// rgbLineVector's work on 32 pixels a step, 16 in each half of the registers.
__attribute__((target("avx2"))) int rgbLineAvx2(const std::uint8_t* src, unsigned wFirst,
                                                unsigned wLast, int n, std::uint8_t* dst)
{
    __m256i masks[3][3];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            masks[c][k] = _mm256_broadcastsi128_si256(channelMask(c, 16 * k));
    const __m256i weights[3] = {_mm256_set1_epi16(short(wFirst)), _mm256_set1_epi16(short(kGreen)),
                                _mm256_set1_epi16(short(wLast))};
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const std::uint8_t* p = src + 3 * x;
        const __m256i v[3]
            = {loadHalves(p, p + 48), loadHalves(p + 16, p + 64), loadHalves(p + 32, p + 80)};
        __m256i lo = _mm256_set1_epi16(128);
        __m256i hi = lo;
        for (int c = 0; c < 3; ++c) {
            const __m256i plane
                = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v[0], masks[c][0]),
                                                  _mm256_shuffle_epi8(v[1], masks[c][1])),
                                  _mm256_shuffle_epi8(v[2], masks[c][2]));
            lo = _mm256_add_epi16(
                lo, _mm256_mullo_epi16(_mm256_unpacklo_epi8(plane, zero), weights[c]));
            hi = _mm256_add_epi16(
                hi, _mm256_mullo_epi16(_mm256_unpackhi_epi8(plane, zero), weights[c]));
        }
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(dst + x),
            _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
    }
    return x;
}

// lsbFirstVector's work on 32 samples a step: 8 samples in each half of two registers.
__attribute__((target("avx2"))) int lsbFirstAvx2(const std::uint8_t* p, int bits, int n,
                                                 std::uint8_t* out)
{
    const __m256i g = _mm256_broadcastsi128_si256(lsbGather(bits));
    const __m256i s = _mm256_broadcastsi128_si256(lsbScale(bits));
    const __m256i low = _mm256_set1_epi16(0xff);
    const int step = bits; // bytes of 8 samples
    const std::size_t bytes = std::size_t(n) * std::size_t(bits) / 8;
    int i = 0;
    for (; i + 32 <= n && std::size_t(i / 8 * step + 3 * step + 16) <= bytes; i += 32) {
        const std::uint8_t* q = p + std::size_t(i / 8 * step);
        const __m256i a = _mm256_and_si256(
            _mm256_mulhi_epu16(_mm256_shuffle_epi8(loadHalves(q, q + step), g), s), low);
        const __m256i b = _mm256_and_si256(
            _mm256_mulhi_epu16(_mm256_shuffle_epi8(loadHalves(q + 2 * step, q + 3 * step), g), s),
            low);
        // The pack takes the halves in turn: samples 0-7, 16-23, 8-15, 24-31 put in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    return i;
}

#endif

// A line of 8-bit samples. The C library's copy of a line of a frame from main memory took
// twice as long here as these plain vector loads and stores (bench/, the Bayer8 rows).
void copyLine(const std::uint8_t* __restrict src, int n, std::uint8_t* __restrict out)
{
    int i = 0;
#ifdef QEL_GENICAM_X86
    for (; i + 32 <= n; i += 32) {
        store(out + i, load(src + i));
        store(out + i + 16, load(src + i + 16));
    }
#endif
    std::memcpy(out + i, src + i, std::size_t(n - i));
}

// The top 8 bits of n samples of 16 bits, little-endian; stray bits above the depth saturate.
void unpack16(const std::uint8_t* __restrict src, int shift, int n, std::uint8_t* __restrict out)
{
    int i = 0;
#ifdef QEL_GENICAM_X86
    i = unpack16Vector(src, shift, n, out);
#endif
    for (; i < n; ++i) {
        const unsigned value = unsigned(src[2 * i]) | (unsigned(src[2 * i + 1]) << 8);
        const unsigned gray = value >> shift;
        out[i] = std::uint8_t(gray > 255 ? 255 : gray);
    }
}

// The top 8 bits of one sample of a least-significant-bit-first stream, read from the bytes it
// touches only.
inline std::uint8_t lsbSample(const std::uint8_t* data, std::size_t bit, int bits)
{
    const std::uint8_t* p = data + bit / 8;
    const int skip = int(bit % 8);
    unsigned word = p[0];
    if (skip + bits > 8)
        word |= unsigned(p[1]) << 8;
    if (skip + bits > 16)
        word |= unsigned(p[2]) << 16;
    return std::uint8_t((word >> (skip + bits - 8)) & 0xff);
}

// Samples first .. first + n - 1 of a line that starts at bit `bit` of data.
void unpackLsbFirst(const std::uint8_t* data, std::size_t bit, int bits, int first, int n,
                    std::uint8_t* __restrict out)
{
    std::size_t at = bit + std::size_t(first) * std::size_t(bits);
    int i = 0;
    // Whole groups from the first sample that starts on a byte: 4 samples in 5 bytes (10 bits),
    // 2 in 3 (12 bits); each sample's top 8 bits straddle two bytes at fixed places.
    const int group = bits == 10 ? 4 : 2;
    while (i < n && at % 8 != 0) {
        out[i++] = lsbSample(data, at, bits);
        at += std::size_t(bits);
    }
    const std::uint8_t* p = data + at / 8;
#ifdef QEL_GENICAM_X86
    for (const auto kernel : {&lsbFirstAvx2, &lsbFirstVector}) {
        if (kernel == &lsbFirstAvx2 ? !hasAvx2() : !hasSsse3())
            continue;
        const int done = kernel(p, bits, n - i, out + i);
        p += std::size_t(done) * std::size_t(bits) / 8;
        at += std::size_t(done) * std::size_t(bits);
        i += done;
    }
#endif
    const int groups = (n - i) / group;
    if (bits == 10) {
        for (int g = 0; g < groups; ++g, p += 5) {
            std::uint8_t* o = out + i + 4 * g;
            o[0] = std::uint8_t((p[0] >> 2) | (p[1] << 6));
            o[1] = std::uint8_t((p[1] >> 4) | (p[2] << 4));
            o[2] = std::uint8_t((p[2] >> 6) | (p[3] << 2));
            o[3] = p[4];
        }
    } else {
        for (int g = 0; g < groups; ++g, p += 3) {
            std::uint8_t* o = out + i + 2 * g;
            o[0] = std::uint8_t((p[0] >> 4) | (p[1] << 4));
            o[1] = p[2];
        }
    }
    i += groups * group;
    at += std::size_t(groups) * std::size_t(group) * std::size_t(bits);
    for (; i < n; ++i, at += std::size_t(bits))
        out[i] = lsbSample(data, at, bits);
}

// Two samples in three bytes: the first's high 8 bits, the low bits of both, the second's high
// 8 bits; whatever the depth, the top 8 bits of a sample are its byte.
void unpackPairs(const std::uint8_t* __restrict line, int first, int n,
                 std::uint8_t* __restrict out)
{
    int i = 0;
    int x = first;
    if (x % 2 != 0 && n > 0) {
        out[i++] = line[3 * (x / 2) + 2];
        ++x;
    }
    const std::uint8_t* p = line + 3 * (x / 2);
    const int pairs = (n - i) / 2;
    int k = 0;
#ifdef QEL_GENICAM_X86
    if (hasSsse3())
        k = pairsVector(p, pairs, out + i);
#endif
    for (; k < pairs; ++k) {
        out[i + 2 * k] = p[3 * k];
        out[i + 2 * k + 1] = p[3 * k + 2];
    }
    i += 2 * pairs;
    if (i < n)
        out[i] = p[3 * pairs];
}

// The 8-bit samples first .. first + n - 1 of the line of a one-sample-a-pixel format that
// starts at bit `bit` of data.
void unpack(const GenicamPixelFormat& f, const std::uint8_t* data, std::size_t bit, int first,
            int n, std::uint8_t* out)
{
    switch (f.packing) {
    case P::Bytes: {
        const std::uint8_t* line = data + bit / 8;
        if (f.bitsPerPixel == 8)
            copyLine(line + first, n, out);
        else
            unpack16(line + 2 * std::size_t(first), f.shift(), n, out);
        return;
    }
    case P::LsbFirst:
        unpackLsbFirst(data, bit, f.bitsPerPixel, first, n, out);
        return;
    case P::Pairs:
        unpackPairs(data + bit / 8, first, n, out);
        return;
    }
}

void rgbLine(const std::uint8_t* __restrict src, bool bgr, int n, std::uint8_t* __restrict dst)
{
    const unsigned wFirst = bgr ? kBlue : kRed;
    const unsigned wLast = bgr ? kRed : kBlue;
    int x = 0;
#ifdef QEL_GENICAM_X86
    if (hasAvx2())
        x = rgbLineAvx2(src, wFirst, wLast, n, dst);
    if (hasSsse3())
        x += rgbLineVector(src + 3 * x, wFirst, wLast, n - x, dst + x);
#endif
    for (; x < n; ++x)
        dst[x] = std::uint8_t(
            (wFirst * src[3 * x] + kGreen * src[3 * x + 1] + wLast * src[3 * x + 2] + 128) >> 8);
}

void yLine(const std::uint8_t* __restrict src, int n, std::uint8_t* __restrict dst)
{
    for (int x = 0; x < n; ++x)
        dst[x] = src[2 * x];
}

// The luminance of cells cells of two lines of 8-bit samples.
void cellLine(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom,
              const CellWeights& cw, int cells, std::uint8_t* __restrict out)
{
    const unsigned a = cw.w[0], b = cw.w[1], c = cw.w[2], d = cw.w[3];
    int i = 0;
#ifdef QEL_GENICAM_X86
    i = cellLineVector(top, bottom, cw.w, cells, out);
#endif
    for (; i < cells; ++i)
        out[i] = std::uint8_t(
            (a * top[2 * i] + b * top[2 * i + 1] + c * bottom[2 * i] + d * bottom[2 * i + 1] + 128)
            >> 8);
}

// Each cell's value on both of its pixels, the first pixel the cell's right one when odd.
void spreadCells(const std::uint8_t* __restrict cells, bool odd, int n,
                 std::uint8_t* __restrict dst)
{
    int x = 0;
    if (odd && n > 0) {
        dst[x++] = *cells++;
    }
    const int pairs = (n - x) / 2;
    int k = 0;
#ifdef QEL_GENICAM_X86
    k = spreadVector(cells, pairs, dst + x);
#endif
    for (; k < pairs; ++k) {
        dst[x + 2 * k] = cells[k];
        dst[x + 2 * k + 1] = cells[k];
    }
    if (x + 2 * pairs < n)
        dst[n - 1] = cells[pairs];
}

// The Bayer frame's centre as the luminance of its cells, each on the four pixels of its cell.
// A pixel of a last line or column of an odd size takes the cell before it, which has the same
// colours at the same places.
void bayerToGray(const GenicamFrame& frame, const GenicamPixelFormat& f,
                 const genicampixels::LineLayout& l, int width, int height, std::uint8_t* page)
{
    const int left = (frame.width - width) / 2;
    const int top = (frame.height - height) / 2;
    const int lastCellX = frame.width / 2 - 1;
    const int lastCellY = frame.height / 2 - 1;
    const int firstCell = left / 2;
    const int cells = (left + width - 1) / 2 - firstCell + 1;
    const int whole = std::min((left + width - 1) / 2, lastCellX) - firstCell + 1;
    std::vector<std::uint8_t> upper(std::size_t(2 * whole));
    std::vector<std::uint8_t> lower(std::size_t(2 * whole));
    std::vector<std::uint8_t> luminance(static_cast<std::size_t>(cells));
    const CellWeights weights = cellWeights(f.family);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst = page + std::size_t(y) * std::size_t(width);
        const int cy = std::min((top + y) / 2, lastCellY);
        // The next page line of the same cells is the same.
        std::uint8_t* twin = y + 1 < height && std::min((top + y + 1) / 2, lastCellY) == cy
            ? dst + width
            : nullptr;
        unpack(f, frame.data, std::size_t(2 * cy) * l.strideBits, 2 * firstCell, 2 * whole,
               upper.data());
        unpack(f, frame.data, std::size_t(2 * cy + 1) * l.strideBits, 2 * firstCell, 2 * whole,
               lower.data());
        const std::uint8_t* rows[2] = {upper.data(), lower.data()};
        // Cells whose pixels both lie in the page line go there at once where they can.
        int done = 0;
#ifdef QEL_GENICAM_X86
        if (left % 2 == 0 && hasAvx2())
            done
                = cellPairsAvx2(rows[0], rows[1], weights.w, std::min(whole, width / 2), dst, twin);
#endif
        cellLine(rows[0] + 2 * done, rows[1] + 2 * done, weights, whole - done,
                 luminance.data() + done);
        if (cells > whole)
            luminance[std::size_t(whole)] = luminance[std::size_t(whole) - 1];
        spreadCells(luminance.data() + done, left % 2 != 0, width - 2 * done, dst + 2 * done);
        if (twin) {
            std::memcpy(twin + 2 * done, dst + 2 * done, std::size_t(width - 2 * done));
            ++y;
        }
    }
}

QString doesNotHold(const GenicamFrame& frame, int width, int height)
{
    return QStringLiteral("a frame of %1 x %2 pixels (%3 bytes) does not hold the page of %4 x %5")
        .arg(frame.width)
        .arg(frame.height)
        .arg(frame.size)
        .arg(width)
        .arg(height);
}

} // namespace

bool GenicamPixelFormat::isBayer() const
{
    switch (family) {
    case F::BayerRG:
    case F::BayerGR:
    case F::BayerGB:
    case F::BayerBG:
        return true;
    default:
        return false;
    }
}

namespace genicampixels {

const GenicamPixelFormat* find(const QString& name)
{
    for (const GenicamPixelFormat& f : kFormats) {
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

QStringList formatNames()
{
    QStringList names;
    for (const GenicamPixelFormat& f : kFormats)
        names.append(QLatin1String(f.name));
    return names;
}

QStringList preferredNames()
{
    QStringList names;
    for (const GenicamPixelFormat& f : kFormats) {
        if (isPreferred(f))
            names.append(QLatin1String(f.name));
    }
    return names;
}

const GenicamPixelFormat* firstPreferred(const QStringList& offered)
{
    for (const GenicamPixelFormat& f : kFormats) {
        if (isPreferred(f) && offered.contains(QLatin1String(f.name)))
            return &f;
    }
    return nullptr;
}

bool layout(const GenicamFrame& frame, const GenicamPixelFormat& format, LineLayout& out,
            QString& why)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.linePadding < 0 || !frame.data) {
        why = QStringLiteral("a frame of %1 x %2 pixels with %3 bytes of line padding holds no "
                             "picture")
                  .arg(frame.width)
                  .arg(frame.height)
                  .arg(frame.linePadding);
        return false;
    }
    const std::size_t lineBits = std::size_t(frame.width) * std::size_t(format.bitsPerPixel);
    const std::size_t stride = (lineBits + 7) / 8 + std::size_t(frame.linePadding);
    const std::size_t lines = std::size_t(frame.height);
    out.lineBits = lineBits;
    if (frame.size >= (lines - 1) * stride + (lineBits + 7) / 8) {
        out.strideBits = 8 * stride;
        return true;
    }
    // A bit stream without padding may run on from one line into the next.
    if (format.packing == P::LsbFirst && frame.linePadding == 0
        && frame.size >= (lines * lineBits + 7) / 8) {
        out.strideBits = lineBits;
        return true;
    }
    why = QStringLiteral("a frame of %1 x %2 pixels in %3 needs %4 bytes, it has %5")
              .arg(frame.width)
              .arg(frame.height)
              .arg(QLatin1String(format.name))
              .arg((lines - 1) * stride + (lineBits + 7) / 8)
              .arg(frame.size);
    return false;
}

bool fits(const GenicamFrame& frame, const GenicamPixelFormat& format, int width, int height,
          QString& why)
{
    if (frame.pixelFormat != format.code) {
        why = QStringLiteral("a frame came in pixel format 0x%1 instead of %2")
                  .arg(frame.pixelFormat, 8, 16, QLatin1Char('0'))
                  .arg(QLatin1String(format.name));
        return false;
    }
    if (frame.width < width || frame.height < height) {
        why = doesNotHold(frame, width, height);
        return false;
    }
    LineLayout l;
    if (!layout(frame, format, l, why))
        return false;
    if (format.isBayer() && (frame.width < 2 || frame.height < 2)) {
        why = QStringLiteral("a frame of %1 x %2 pixels in %3 has no whole 2 x 2 cell of its "
                             "colour filter")
                  .arg(frame.width)
                  .arg(frame.height)
                  .arg(QLatin1String(format.name));
        return false;
    }
    return true;
}

bool toGray(const GenicamFrame& frame, const GenicamPixelFormat& format, int width, int height,
            std::uint8_t* page, QString& why)
{
    if (!fits(frame, format, width, height, why))
        return false;
    LineLayout l;
    layout(frame, format, l, why);
    if (format.isBayer()) {
        bayerToGray(frame, format, l, width, height, page);
        return true;
    }
    // A camera whose region steps are coarser than the page delivers a little more: the centre.
    const int left = (frame.width - width) / 2;
    const int top = (frame.height - height) / 2;
    const std::size_t pixelBytes = std::size_t(format.bitsPerPixel / 8);
    // A frame that is the page, line for line, is copied at once.
    if (format.bitsPerPixel == 8 && format.family == F::Mono && left == 0 && top == 0
        && frame.width == width && l.strideBits == 8 * std::size_t(width)) {
        std::memcpy(page, frame.data, std::size_t(width) * std::size_t(height));
        return true;
    }
    for (int y = 0; y < height; ++y) {
        const std::size_t bit = std::size_t(top + y) * l.strideBits;
        const std::uint8_t* line = frame.data + bit / 8;
        std::uint8_t* dst = page + std::size_t(y) * std::size_t(width);
        switch (format.family) {
        case F::Mono:
            unpack(format, frame.data, bit, left, width, dst);
            break;
        case F::Rgb:
        case F::Bgr:
            rgbLine(line + pixelBytes * std::size_t(left), format.family == F::Bgr, width, dst);
            break;
        case F::YuvYFirst:
        case F::YuvUFirst:
            yLine(line + pixelBytes * std::size_t(left) + (format.family == F::YuvUFirst ? 1 : 0),
                  width, dst);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace genicampixels
