#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "PageSource.h"
#include "ScalePixels.h"

// The scaler's horizontal half: which source column each drawn column shows, and how a row of
// the source is turned into the drawn row's pixels. Both are the same for every row of a drawing,
// so they are worked out once per drawing.
namespace scaling {

/// The drawn columns of a rect: `lead` columns off the page, then one per entry of `cols` (the
/// source column it shows; consecutive, one run), then the rest of the width off the page.
struct ColumnMap
{
    std::vector<int> cols;
    int lead = 0;
    int width = 0;

    int inside() const { return int(cols.size()); }
    int trail() const { return width - lead - inside(); }
};

/// The columns from `left` to `left + width - 1`, scrolled by `scroll`, of `src` at `mag`: a
/// column shows the page where its source column lies in the page and its position lies below
/// `extent` (see scaledExtent). No columns for an empty `src`.
ColumnMap mapColumns(const PageSource& src, double mag, int scroll, int left, int width,
                     qint64 extent);

/// Turns a source row into the pixels of the mapped columns, for every image type.
class RowConverter
{
public:
    RowConverter(const PageSource& src, const ColumnMap& map, double mag);

    /// Writes the map's inside() pixels for the source row starting at `row`.
    void convert(const std::uint8_t* __restrict row, Pixel* __restrict d);

private:
    // How the columns of gray bytes are read.
    class Walk
    {
    public:
        Walk() = default;
        // readable: the bytes of a source row that may be read, from its column 0.
        Walk(const std::vector<int>& cols, double mag, int readable);
        void convert(const std::uint8_t* __restrict s, Pixel* __restrict d);

    private:
        enum class Kind {
            Contiguous, // 1:1, a straight run
            Gathered, // each column read on its own, then converted together
            Runs, // large magnifications: each source pixel fills its run of columns
        };
        int n_ = 0;
        int first_ = 0;
        Kind kind_ = Kind::Contiguous;
        std::vector<int> offsets_;
        ShufflePlan shuffles_;
        std::vector<int> runLength_;
        int fastRuns_ = 0;
        std::vector<Pixel> pixels_;
    };

    int inside_ = 0;
    bool packed_ = false;
    Walk gray_;
    // Packed rows: the bytes the columns span unpacked to one byte per pixel and walked as gray,
    // or each column's bit read on its own.
    int firstByte_ = 0;
    int byteCount_ = 0;
    std::vector<std::uint8_t> unpacked_;
    std::optional<Walk> unpackedWalk_;
    std::vector<int> bitBytes_;
    std::vector<std::uint8_t> bitMasks_;
};

} // namespace scaling
