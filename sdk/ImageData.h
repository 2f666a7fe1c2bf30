#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QtGlobal>

#include "ImageTypes.h"

/// The pixel memory of an image: pages of equal shape, one after another in one block.
class ImageData
{
public:
    static constexpr int kDefaultWidth = 640;
    static constexpr int kDefaultHeight = 480;
    static constexpr int kMaxPages = 16;

    ImageData();

    int width() const { return width_; }
    int height() const { return height_; }
    QelImageType type() const { return type_; }
    bool isPacked() const { return imageTypeInfo(type_).packed; }
    /// Bytes per row: whole bytes of the type's bits per pixel (ImageTypes.h).
    int stride() const { return stride_; }
    std::size_t pageBytes() const { return std::size_t(stride_) * std::size_t(height_); }
    int pageCount() const { return pageCount_; }
    int currentPage() const { return currentPage_; }

    std::uint8_t* page(int p) { return bytes_.data() + std::size_t(p) * pageBytes(); }
    const std::uint8_t* page(int p) const { return bytes_.data() + std::size_t(p) * pageBytes(); }

    /// Gives every page a new shape and format, keeping the page count. Pages start black.
    void shape(int width, int height, QelImageType type);
    /// 1..kMaxPages; the current page is kept when it still exists, else 0.
    void setPageCount(int count);
    void setCurrentPage(int page);

    /// Changes with every content change, so that a view knows when to redraw from the pixels.
    /// The values are unique in the process: no two images, and no image at two times, share
    /// one, so that an equal serial proves the pixels the same as when it was read.
    quint64 serial() const { return serial_; }
    void touch();

private:
    void reallocate();

    int width_ = kDefaultWidth;
    int height_ = kDefaultHeight;
    QelImageType type_ = QelImageType::Gray;
    int stride_ = kDefaultWidth;
    int pageCount_ = 2; // a two-channel buffer from the start, so page 1 exists before any grab
    int currentPage_ = 0;
    quint64 serial_ = 0;
    std::vector<std::uint8_t> bytes_;
};
