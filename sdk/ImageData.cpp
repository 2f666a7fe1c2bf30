/*
 * Keeps all pages in one block, which a new shape or page count rebuilds zeroed, under a fresh
 * serial.
 */
#include "ImageData.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<quint64> lastSerial {0};

} // namespace

ImageData::ImageData()
{
    reallocate();
}

void ImageData::shape(int width, int height, QelImageType type)
{
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    type_ = type;
    // Set before reallocate(), which sizes the block from it; a Bin1 row 10 pixels wide takes 2
    // bytes.
    stride_ = int(imageTypeInfo(type_).rowBytes(width_));
    reallocate();
}

void ImageData::setPageCount(int count)
{
    pageCount_ = std::clamp(count, 1, kMaxPages);
    if (currentPage_ >= pageCount_)
        currentPage_ = 0;
    // Clears the pixels even when the count stays the same.
    reallocate();
}

void ImageData::setCurrentPage(int page)
{
    currentPage_ = std::clamp(page, 0, pageCount_ - 1);
}

void ImageData::touch()
{
    serial_ = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ImageData::reallocate()
{
    bytes_.assign(pageBytes() * std::size_t(pageCount_), 0);
    touch();
}
