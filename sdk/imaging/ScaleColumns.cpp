#include "ScaleColumns.h"

#include <climits>

#include "ScalePage.h"

namespace {

// Magnifications from which a row is filled run by run, one source pixel at a time.
constexpr double kRunMagnification = 3.0;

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

namespace scaling {

ColumnMap mapColumns(const PageSource& src, double mag, int scroll, int left, int width,
                     qint64 extent)
{
    ColumnMap map;
    map.width = width;
    map.lead = width;
    if (src.isEmpty())
        return map;
    map.cols.reserve(std::size_t(width));
    for (int i = 0; i < width; ++i) {
        const int sx = scaledIndex(left + i, scroll, mag);
        const qint64 p = qint64(left + i) + scroll;
        if (sx >= 0 && sx < src.width && p >= 0 && p < extent) {
            if (map.cols.empty())
                map.lead = i;
            map.cols.push_back(sx);
        } else if (!map.cols.empty()) {
            break;
        }
    }
    return map;
}

RowConverter::Walk::Walk(const std::vector<int>& cols, double mag, int readable)
    : n_(int(cols.size()))
{
    if (n_ == 0)
        return;
    first_ = cols.front();
    if (cols.back() - first_ == n_ - 1) {
        kind_ = Kind::Contiguous;
    } else if (mag >= kRunMagnification) {
        kind_ = Kind::Runs;
        // Above 1 the columns step by 0 or 1: run j shows source pixel first_ + j.
        for (int i = 0; i < n_; ++i) {
            if (i == 0 || cols[std::size_t(i)] != cols[std::size_t(i - 1)])
                runLength_.push_back(0);
            ++runLength_.back();
        }
        pixels_.resize(runLength_.size());
        // A run may write up to 3 pixels beyond itself; the ones that could leave the row are
        // filled exactly.
        int end = 0;
        for (std::size_t j = 0; j < runLength_.size(); ++j) {
            end += runLength_[j];
            if (end + 3 > n_)
                break;
            fastRuns_ = int(j + 1);
        }
    } else {
        kind_ = Kind::Gathered;
        offsets_.reserve(cols.size());
        for (int c : cols)
            offsets_.push_back(c - first_);
        shuffles_ = ShufflePlan(offsets_, readable - first_);
    }
}

void RowConverter::Walk::convert(const std::uint8_t* __restrict s, Pixel* __restrict d)
{
    if (n_ == 0)
        return;
    s += first_;
    switch (kind_) {
    case Kind::Contiguous:
        expandGray(s, n_, d);
        break;
    case Kind::Gathered: {
        const int done = shuffles_.columns();
        shuffles_.convert(s, d);
        gatherGray(s, offsets_.data() + done, n_ - done, d + done);
        break;
    }
    case Kind::Runs:
        expandGray(s, int(pixels_.size()), pixels_.data());
        fillRuns(pixels_.data(), runLength_.data(), int(runLength_.size()), fastRuns_, d);
        break;
    }
}

RowConverter::RowConverter(const PageSource& src, const ColumnMap& map, double mag)
    : inside_(map.inside()), packed_(imageTypeInfo(src.type).packed)
{
    if (!packed_) {
        gray_ = Walk(map.cols, mag, src.width);
        return;
    }
    if (inside_ == 0)
        return;
    const std::vector<int>& cols = map.cols;
    firstByte_ = cols.front() >> 3;
    byteCount_ = (cols.back() >> 3) - firstByte_ + 1;
    // Unpacking pays where the bytes the columns span stay within twice the columns.
    if (std::size_t(byteCount_) * 8 <= 2 * cols.size() + 16) {
        unpacked_.resize(std::size_t(byteCount_) * 8);
        std::vector<int> unpackedCols(cols.size());
        for (std::size_t i = 0; i < cols.size(); ++i)
            unpackedCols[i] = cols[i] - 8 * firstByte_;
        unpackedWalk_.emplace(unpackedCols, mag, int(unpacked_.size()));
    } else {
        bitBytes_.resize(cols.size());
        bitMasks_.resize(cols.size());
        for (std::size_t i = 0; i < cols.size(); ++i) {
            bitBytes_[i] = cols[i] >> 3;
            bitMasks_[i] = std::uint8_t(0x80u >> (cols[i] & 7));
        }
    }
}

void RowConverter::convert(const std::uint8_t* __restrict row, Pixel* __restrict d)
{
    if (!packed_) {
        gray_.convert(row, d);
    } else if (unpackedWalk_) {
        unpackBytes(row + firstByte_, byteCount_, unpacked_.data());
        unpackedWalk_->convert(unpacked_.data(), d);
    } else {
        convertPackedRow(row, bitBytes_.data(), bitMasks_.data(), inside_, d);
    }
}

} // namespace scaling
