#pragma once

#include <QString>

#include "sdk/QelFileAccess.h"

/// The SDK's image file writer.
///
/// SaveImage writes every page of the image into one picture, page 0 on top and the others below
/// it in order, so that no channel of a simultaneous grab is lost. The file's extension chooses
/// the encoding, whatever its case:
/// - no extension, or one that names no image format (".001", ".raw"): BMP;
/// - one that names an image format that this installation can write: that format, for example
///   ".bmp", ".png", ".tif"/".tiff", ".jpg"/".jpeg" (quality 95, lossy) or ".webp" (lossless);
/// - one that names an image format that this installation cannot write (".gif"): refused.
/// An extension names an image format when it is one of the well-known image extensions or an
/// installed image reader or writer knows it. The 8-bit image types are written as 8-bit gray
/// (BMP: 8-bit with a gray palette), the packed binary type as 1 bit per pixel, black and white
/// (JPEG, which has no such form: 8-bit gray), wherever the format has such forms.
///
/// A PNG, TIFF or JPEG file carries the description that the description source gives at that
/// save (setDescriptionSource): PNG as text chunks (tEXt, iTXt for text beyond Latin-1), TIFF as
/// one ImageDescription tag of "name: value" lines, JPEG as one comment "name: value" per field.
/// The source is asked only for those formats; BMP, WebP and the others are written as without a
/// source, byte for byte. Encoding and writing are those of imagefile::writeImageFile.
///
/// The picture is encoded in memory and written under a temporary name in the same folder, flushed
/// to the disk and renamed into place: a failed save leaves an existing file of that name as it
/// was and no temporary file behind. A FileName that names something other than a regular file (a
/// FIFO, a device, a socket, a folder) is refused before anything is opened, and stays as it was;
/// a symbolic link to a regular file is followed, and the file it leads to is replaced.
///
/// A failed save is refused (QelRefused), also without a FileName; its reason, with the system's
/// description of a failed write ("File too large", "No space left on device"), is also written
/// as one line to standard error.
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
