#include "ScaleRows.h"

#include <cstdint>
#include <cstring>

namespace scaling {
namespace {

// Whether a copy runs at full speed: with the destination a few bytes past the source, modulo
// 4096, every load waits for the store before it, which makes a copy many times slower.
bool copiesFast(const void* from, const void* to)
{
    const std::uintptr_t ahead
        = (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) % 4096;
    return ahead == 0 || ahead >= 64;
}

} // namespace

RowTarget::RowTarget(QImage& dst, const QRect& area)
    : base_(dst.bits()),
      bytesPerLine_(dst.bytesPerLine()),
      left_(area.left()),
      width_(area.width()),
      buffered_(!copiesFast(base_, base_ + bytesPerLine_))
{
    if (buffered_) {
        const std::size_t n = std::size_t(width_);
        const std::size_t gap = (4096 + 2048 - (n * sizeof(Pixel)) % 4096) % 4096 / sizeof(Pixel);
        scratch_.resize(2 * n + gap);
        made_ = scratch_.data();
        spare_ = made_ + n + gap;
    }
}

void RowTarget::copyMade(Pixel* d)
{
    const Pixel* from = made_;
    if (!copiesFast(made_, d)) {
        if (!spareHoldsRow_)
            std::memcpy(spare_, made_, std::size_t(width_) * sizeof(Pixel));
        spareHoldsRow_ = true;
        from = spare_;
    }
    std::memcpy(d, from, std::size_t(width_) * sizeof(Pixel));
}

} // namespace scaling
