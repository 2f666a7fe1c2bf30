#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

/// Image type codes of the capture device; the code is SetImageType's argument and the position
/// of the type in the application's image-type list.
enum class QelImageType : int { Gray = 0, Bin1 = 1, Bin8 = 2, Bin8Threshold = 3 };

/// What the device stores for a captured gray value g against the threshold t.
enum class BinarizeRule {
    None, ///< g itself
    Bit, ///< 1 where g >= t, else 0
    Full, ///< 255 where g >= t, else 0
    KeepGray, ///< g where g >= t, else 0
};

/// Everything the SDK knows of one image type. Every component that stores, converts, shows or
/// writes pixels reads its decision from here.
struct ImageTypeInfo
{
    QelImageType type;
    int code;
    std::string_view listText; ///< the entry of the application's image-type list
    int bitsPerPixel; ///< 8, or 1 for a packed type
    /// Eight pixels a byte, the first in the most significant bit, each row padded to whole
    /// bytes with 0 bits. Packed means one bit a pixel to every reader of pixels.
    bool packed;
    BinarizeRule rule;
    /// Displayed intensity = stored value x levelScale: a packed 1 is white.
    int levelScale;
    /// File formats that cannot hold the type's own pixel form; they get 8-bit gray instead. The
    /// 8-bit types are 8-bit gray in every format.
    std::span<const std::string_view> widenedIn;

    /// Bytes of one row of width pixels.
    constexpr std::size_t rowBytes(int width) const
    {
        return (std::size_t(width) * std::size_t(bitsPerPixel) + 7) / 8;
    }
    /// Whether a file of this format (the image writer's lower-case name, "png", "jpeg") holds
    /// the pixels in the type's own form.
    constexpr bool heldAsIsBy(std::string_view format) const
    {
        for (std::string_view widened : widenedIn) {
            if (widened == format)
                return false;
        }
        return true;
    }
};

namespace imagetypes_detail {
inline constexpr std::string_view kNoOneBitForm[] = {"jpeg"};
} // namespace imagetypes_detail

/// The image types by code.
// clang-format off
inline constexpr ImageTypeInfo kImageTypes[] = {
//   type                         code  list text                       bits  packed  rule                    level  widened in
    {QelImageType::Gray,          0,    "Gray",                         8,    false,  BinarizeRule::None,     1,     {}},
    {QelImageType::Bin1,          1,    "1 pixel 1 bit Binarization.",  1,    true,   BinarizeRule::Bit,      255,   imagetypes_detail::kNoOneBitForm},
    {QelImageType::Bin8,          2,    "1 pixel 8 bit Binarization.",  8,    false,  BinarizeRule::Full,     1,     {}},
    {QelImageType::Bin8Threshold, 3,    "1 pixel 8 bit and threshold.", 8,    false,  BinarizeRule::KeepGray, 1,     {}},
};
// clang-format on
inline constexpr int kImageTypeCount = int(std::size(kImageTypes));

/// The row of a type.
constexpr const ImageTypeInfo& imageTypeInfo(QelImageType type)
{
    return kImageTypes[std::size_t(type)];
}

/// The type of a code; nothing for a code that names none.
constexpr std::optional<QelImageType> imageTypeFromCode(int code)
{
    if (code < 0 || code >= kImageTypeCount)
        return std::nullopt;
    return QelImageType(code);
}

static_assert(
    [] {
        for (int i = 0; i < kImageTypeCount; ++i) {
            const ImageTypeInfo& row = kImageTypes[i];
            if (row.code != i || int(row.type) != i)
                return false;
        }
        return true;
    }(),
    "image types listed by code");
// The pixel readers (PageSource, the statistics, the file writer, the scaler) know two forms: one
// byte a pixel and one bit a pixel. A type of another width needs a form of its own in each.
static_assert(
    [] {
        for (const ImageTypeInfo& row : kImageTypes) {
            if (row.bitsPerPixel != (row.packed ? 1 : 8))
                return false;
        }
        return true;
    }(),
    "a packed image type has exactly 1 bit a pixel, every other type 8");
