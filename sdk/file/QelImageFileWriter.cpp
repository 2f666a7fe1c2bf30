#include "QelImageFileWriter.h"

#include <climits>
#include <cstring>

#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QSaveFile>

#include "ImageData.h"
#include "QelImage.h"

namespace {

QByteArray formatForPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"png")
        return "png";
    if (suffix == u"tif" || suffix == u"tiff")
        return "tiff";
    if (suffix == u"jpg" || suffix == u"jpeg")
        return "jpeg";
    return "bmp";
}

QList<QRgb> grayTable()
{
    QList<QRgb> table;
    table.reserve(256);
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, i, i));
    return table;
}

// One picture of all pages, page 0 at the top. A null image when the pages are too large for one.
QImage stackPages(const ImageData& data, const QByteArray& format)
{
    const int width = data.width();
    const int height = data.height();
    const qint64 rows = qint64(height) * data.pageCount();
    if (rows > INT_MAX)
        return {};

    const bool packed = data.isPacked();
    const bool mono = packed && format != "jpeg";
    // An explicit gray palette keeps the BMP 8-bit paletted, whatever the writer does with gray.
    const QImage::Format qtFormat = mono ? QImage::Format_Mono
        : format == "bmp"                ? QImage::Format_Indexed8
                                         : QImage::Format_Grayscale8;
    QImage out(width, int(rows), qtFormat);
    if (out.isNull())
        return out;
    if (mono)
        out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    else if (qtFormat == QImage::Format_Indexed8)
        out.setColorTable(grayTable());

    const int stride = data.stride();
    for (int p = 0; p < data.pageCount(); ++p) {
        const std::uint8_t* page = data.page(p);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* src = page + std::size_t(y) * std::size_t(stride);
            uchar* dst = out.scanLine(p * height + y);
            if (!packed || mono) {
                // Format_Mono packs most significant bit first, as the packed pages do.
                std::memcpy(dst, src, std::size_t(stride));
                continue;
            }
            for (int x = 0; x < width; ++x)
                dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        }
    }
    return out;
}

QString describe(const QString& path, const QString& reason)
{
    return QStringLiteral("cannot save \"%1\": %2").arg(path, reason);
}

} // namespace

void QelImageFileWriter::doFileName(const QString& path)
{
    path_ = path;
}

void QelImageFileWriter::doSaveImage(QelImage& image)
{
    if (path_.isEmpty())
        throw QelRefused("no FileName given");

    const QByteArray format = formatForPath(path_);
    // Checked before any file is opened, so that a missing plugin leaves nothing behind.
    if (!QImageWriter::supportedImageFormats().contains(format))
        throw QelRefused(
            describe(path_, QStringLiteral("no writer for %1").arg(QString::fromLatin1(format)))
                .toStdString());

    const QImage picture = stackPages(image.data(), format);
    if (picture.isNull())
        throw QelRefused(describe(path_, QStringLiteral("image too large")).toStdString());

    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw QelRefused(describe(path_, file.errorString()).toStdString());

    QImageWriter writer(&file, format);
    if (format == "jpeg")
        writer.setQuality(95);
    if (!writer.write(picture)) {
        const QString reason
            = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        throw QelRefused(describe(path_, reason).toStdString());
    }
    // The destructor of an uncommitted QSaveFile removes the temporary file.
    if (!file.commit())
        throw QelRefused(describe(path_, file.errorString()).toStdString());
}
