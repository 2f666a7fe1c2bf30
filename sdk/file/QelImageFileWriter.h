#pragma once

#include <QString>

#include "QelFileAccess.h"

/// The SDK's image file writer.
///
/// SaveImage writes every page of the image into one picture, page 0 on top and the others below
/// it in order, so that no channel of a simultaneous grab is lost. The file's extension chooses
/// the encoding, whatever its case: ".png" PNG, ".tif" and ".tiff" TIFF, ".jpg" and ".jpeg" JPEG
/// (quality 95, the only lossy one); ".bmp", any other extension and no extension give BMP.
/// The 8-bit image types are written as 8-bit gray (BMP: 8-bit with a gray palette), the packed
/// binary type as 1 bit per pixel, black and white (JPEG, which has no such form: 8-bit gray).
///
/// The file is written under a temporary name in the same folder and renamed into place once it
/// is complete: a failed save leaves an existing file of that name as it was and no temporary
/// file behind. A failed save (also without a FileName, or for an encoding that this
/// installation cannot write) is refused (QelRefused).
class QelImageFileWriter : public QelFileAccess
{
public:
    using QelFileAccess::QelFileAccess;

protected:
    void doFileName(const QString& path) override;
    void doSaveImage(QelImage& image) override;

private:
    QString path_;
};
