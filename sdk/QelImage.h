#pragma once

#include "ImageData.h"
#include "QelComponent.h"

/// The image buffer shared by the capture device, the display views and the file writer.
class QelImage : public QelComponent
{
public:
    explicit QelImage(QString name) : QelComponent(std::move(name)) { }

    /// Width of a page in pixels, above 0 (also before any AllocImage).
    qint32 ImageWidth();
    /// Height of a page in pixels, above 0.
    qint32 ImageHeight();
    /// Number of pages, 1..16; other values are refused.
    void PageCount(qint32 count);
    /// The page that ShowImage and RefreshWindow draw; a page that does not exist is refused.
    void CurrentPage(qint32 page);

    /// Untraced access for the SDK's components.
    ImageData& data() { return data_; }
    const ImageData& data() const { return data_; }

private:
    ImageData data_;
};
