/*
 * Keeps the latest file name and, at a save, hands the image to imagefile::writeImageFile; a
 * reason that comes back becomes one warning line and a QelRefused with the same text.
 */
#include "QelImageFileWriter.h"

#include "ImageFileEncoding.h"
#include "platform/Logging.h"
#include "sdk/QelImage.h"
#include "sdk/QelRefused.h"
#include "sdk/file/FileLogging.h"

namespace {

// Refuses the save with one line on standard error, since the application reports every failed
// save with the same message.
[[noreturn]] void refuse(const QString& path, const QString& reason)
{
    const QString line = qellog::oneLine(
        path.isEmpty() ? QStringLiteral("cannot save: %1").arg(reason)
                       : QStringLiteral("cannot save \"%1\": %2").arg(path, reason));
    qCWarning(lcSdkFile).noquote() << line;
    throw QelRefused(line.toStdString());
}

} // namespace

void QelImageFileWriter::doFileName(const QString& path)
{
    path_ = path;
}

void QelImageFileWriter::doSaveImage(QelImage& image)
{
    if (path_.isEmpty())
        refuse(path_, QStringLiteral("no FileName given"));
    // For "a.png" description() is called; for "a.bmp", or a name without an extension, which
    // formatOf() takes as BMP, the fields stay empty.
    const imagefile::Fields fields
        = imagefile::holdsText(imagefile::formatOf(path_)) ? description() : imagefile::Fields();
    const QString failure
        = imagefile::writeImageFile(image.data(), path_, fields, imagefile::WriteMode::Replace);
    if (!failure.isEmpty())
        refuse(path_, failure);
}
