#include "Binarize.h"

#include <cstring>

namespace binarize {

void copyGray(const std::uint8_t* src, std::uint8_t* dst, std::size_t n)
{
    std::memcpy(dst, src, n);
}

void toBin1(const std::uint8_t* src, int width, int height, int threshold, std::uint8_t* dst)
{
    const std::size_t fullBytes = std::size_t(width) / 8;
    const int rest = width % 8;
    const std::size_t stride = (std::size_t(width) + 7) / 8;
    const auto t = std::uint8_t(threshold);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* __restrict in = src + std::size_t(y) * std::size_t(width);
        std::uint8_t* __restrict out = dst + std::size_t(y) * stride;
        for (std::size_t i = 0; i < fullBytes; ++i) {
            const std::uint8_t* p = in + 8 * i;
            out[i] = std::uint8_t(((p[0] >= t) << 7) | ((p[1] >= t) << 6) | ((p[2] >= t) << 5)
                                  | ((p[3] >= t) << 4) | ((p[4] >= t) << 3) | ((p[5] >= t) << 2)
                                  | ((p[6] >= t) << 1) | (p[7] >= t));
        }
        if (rest) {
            const std::uint8_t* p = in + 8 * fullBytes;
            unsigned bits = 0;
            for (int k = 0; k < rest; ++k)
                bits |= unsigned(p[k] >= t) << (7 - k);
            out[fullBytes] = std::uint8_t(bits);
        }
    }
}

void toBin8(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, std::size_t n,
            int threshold)
{
    const auto t = std::uint8_t(threshold);
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = std::uint8_t(-std::uint8_t(src[i] >= t));
}

void toBin8Threshold(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst,
                     std::size_t n, int threshold)
{
    const auto t = std::uint8_t(threshold);
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = std::uint8_t(src[i] & -std::uint8_t(src[i] >= t));
}

void convertPage(QelImageType type, const std::uint8_t* gray, int width, int height, int threshold,
                 std::uint8_t* dst)
{
    const std::size_t n = std::size_t(width) * std::size_t(height);
    switch (type) {
    case QelImageType::Gray:
        copyGray(gray, dst, n);
        break;
    case QelImageType::Bin1:
        toBin1(gray, width, height, threshold, dst);
        break;
    case QelImageType::Bin8:
        toBin8(gray, dst, n, threshold);
        break;
    case QelImageType::Bin8Threshold:
        toBin8Threshold(gray, dst, n, threshold);
        break;
    }
}

} // namespace binarize
