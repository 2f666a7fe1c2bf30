#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/ImageData.h"

/// The pixel conversions of the capture device: every backend delivers 8-bit gray pages, and
/// these turn one into the image type in force (formats and rules in ImageTypes.h).
namespace binarize {

/// Copies a gray page of n bytes; nothing to do where src is dst.
void copyGray(const std::uint8_t* src, std::uint8_t* dst, std::size_t n);

/// Bin1: one bit per pixel, most significant bit first, 1 = at or above threshold; each row of
/// dst holds (width + 7) / 8 bytes, the padding bits 0.
void toBin1(const std::uint8_t* src, int width, int height, int threshold, std::uint8_t* dst);

/// Bin8: 255 at or above threshold, 0 below. src may be dst.
void toBin8(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, int threshold);

/// Bin8Threshold: the gray value at or above threshold, 0 below. src may be dst.
void toBin8Threshold(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, int threshold);

/// Writes a gray page of width x height into dst in the format and by the rule of type.
/// threshold is 0..255.
/// For the 8-bit types src may be dst: the page converts in place.
void convertPage(QelImageType type, const std::uint8_t* gray, int width, int height, int threshold,
                 std::uint8_t* dst);

} // namespace binarize
