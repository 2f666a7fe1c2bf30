#pragma once

#include "QelComponent.h"

class QelImage;

/// The image file writer.
class QelFileAccess : public QelComponent
{
public:
    using QelComponent::QelComponent;

    /// Full path of the file to write.
    void FileName(const QString& path)
    {
        tracedPut("FileName", path, [&] { doFileName(path); });
    }
    /// Writes the image to FileName; a failed write makes the call fail (QelRefused).
    void SaveImage(QelImage& image);

protected:
    virtual void doFileName(const QString& path) = 0;
    virtual void doSaveImage(QelImage& image) = 0;
};
