/*
 * Answers the size calls from the image buffer and guards its page state.
 */
#include "QelImage.h"

qint32 QelImage::ImageWidth()
{
    return tracedGet<qint32>("ImageWidth", [&] { return qint32(data_.width()); });
}

qint32 QelImage::ImageHeight()
{
    return tracedGet<qint32>("ImageHeight", [&] { return qint32(data_.height()); });
}

void QelImage::PageCount(qint32 count)
{
    tracedPut("PageCount", count, [&] {
        if (count < 1 || count > ImageData::kMaxPages)
            throw QelRefused("PageCount out of range");
        data_.setPageCount(count);
    });
}

void QelImage::CurrentPage(qint32 page)
{
    // Pages count from 0: with a page count of 2, pages 0 and 1 pass and 2 is refused before data_
    // changes.
    tracedPut("CurrentPage", page, [&] {
        if (page < 0 || page >= data_.pageCount())
            throw QelRefused("no such page");
        data_.setCurrentPage(page);
    });
}
