#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QtGlobal>

// The scaler's pixel loops: source bytes of one row turned into opaque RGB32 pixels. Each runs
// once per drawn row over that row's columns; the walk over the columns is planned by the caller.
namespace scaling {

using Pixel = quint32;

/// Gray bytes to opaque RGB32 pixels.
void expandGray(const std::uint8_t* __restrict s, int n, Pixel* __restrict d);

/// Pixels of the gray bytes read at the given offsets of `s`.
void gatherGray(const std::uint8_t* __restrict s, const int* __restrict offsets, int n,
                Pixel* __restrict d);

/// Runs of repeated pixels: run j writes `lengths[j]` copies of `pixels[j]`. The first `fastRuns`
/// runs may write up to 3 pixels beyond themselves, which the next run or the row still holds.
void fillRuns(const Pixel* __restrict pixels, const int* __restrict lengths, int runs, int fastRuns,
              Pixel* __restrict d);

/// Packed 1-bit bytes to one byte per pixel, 0 or 255, most significant bit first: `count`
/// bytes in, 8 * count out.
void unpackBytes(const std::uint8_t* __restrict s, int count, std::uint8_t* __restrict out);

/// Packed pixels read bit by bit: pixel i is white where `s[bytes[i]] & masks[i]` is set.
void convertPackedRow(const std::uint8_t* __restrict s, const int* __restrict bytes,
                      const std::uint8_t* __restrict masks, int n, Pixel* __restrict d);

/// One group of 16 gathered columns for ShufflePlan.
struct ShuffleGroup
{
    int base; ///< the first column's offset in the row
    int windows; ///< 16-byte windows read from base: 1 or 2
};

/// Gathered columns converted 16 at a time: each group of 16 reads one or two 16-byte windows of
/// the row and picks its bytes out of them with a byte shuffle. Empty where the processor has no
/// byte shuffle, and from the first group whose windows would be too wide or leave the row.
class ShufflePlan
{
public:
    ShufflePlan() = default;
    /// `offsets` from the row's first shown byte; `readable` bytes may be read from there.
    ShufflePlan(const std::vector<int>& offsets, int readable);

    /// The leading columns that convert() writes: a multiple of 16, 0 for an empty plan.
    int columns() const { return 16 * int(groups_.size()); }
    void convert(const std::uint8_t* __restrict s, Pixel* __restrict d) const;

private:
    std::vector<ShuffleGroup> groups_;
    std::vector<std::array<std::uint8_t, 16>> masks_; // two per group
};

} // namespace scaling
