#include "QelImageFileWriter.h"

#include <climits>
#include <cstring>
#include <string_view>

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>

#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "sdk/ImageData.h"
#include "sdk/ImageTypes.h"
#include "sdk/QelImage.h"
#include "sdk/QelRefused.h"

namespace {

// Extensions that name an image format, with the format the writer encodes them in. An extension
// that an installed image reader or writer names counts as well.
struct ImageExtension
{
    const char* extension;
    const char* format;
};
constexpr ImageExtension kImageExtensions[] = {
    {"bmp", "bmp"},   {"dib", "bmp"},   {"png", "png"},   {"jpg", "jpeg"},  {"jpeg", "jpeg"},
    {"jpe", "jpeg"},  {"jfif", "jpeg"}, {"tif", "tiff"},  {"tiff", "tiff"}, {"webp", "webp"},
    {"gif", "gif"},   {"ico", "ico"},   {"cur", "cur"},   {"icns", "icns"}, {"pbm", "pbm"},
    {"pgm", "pgm"},   {"ppm", "ppm"},   {"pnm", "ppm"},   {"xbm", "xbm"},   {"xpm", "xpm"},
    {"wbmp", "wbmp"}, {"tga", "tga"},   {"mng", "mng"},   {"svg", "svg"},   {"svgz", "svgz"},
    {"jp2", "jp2"},   {"j2k", "jp2"},   {"heic", "heic"}, {"heif", "heif"}, {"avif", "avif"},
    {"jxl", "jxl"},   {"psd", "psd"},   {"exr", "exr"},   {"hdr", "hdr"},   {"dds", "dds"},
    {"pcx", "pcx"},   {"qoi", "qoi"},
};

// The format that the file's extension names; empty when it names none, and BMP is written.
QByteArray namedFormat(const QString& path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toUtf8();
    if (suffix.isEmpty())
        return {};
    for (const ImageExtension& known : kImageExtensions) {
        if (suffix == known.extension)
            return known.format;
    }
    if (QImageReader::supportedImageFormats().contains(suffix)
        || QImageWriter::supportedImageFormats().contains(suffix))
        return suffix;
    return {};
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

    const ImageTypeInfo& type = imageTypeInfo(data.type());
    const bool packed = type.packed;
    const bool mono
        = packed && type.heldAsIsBy(std::string_view(format.constData(), format.size()));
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
                dst[x] = uchar(((src[x >> 3] >> (7 - (x & 7))) & 1) * type.levelScale);
        }
    }
    return out;
}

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
    // Before anything is opened: opening a FIFO would wait for a reader, and renaming over a
    // device node or a socket would destroy it.
    const QString kind = regularfile::otherKind(path_);
    if (!kind.isEmpty())
        refuse(path_, QStringLiteral("is %1, not a regular file").arg(kind));

    const QByteArray named = namedFormat(path_);
    const QByteArray format = named.isEmpty() ? QByteArray("bmp") : named;
    if (!QImageWriter::supportedImageFormats().contains(format))
        refuse(path_,
               QStringLiteral("no writer for %1 images").arg(QString::fromUtf8(format).toUpper()));

    const QImage picture = stackPages(image.data(), format);
    if (picture.isNull())
        refuse(path_, QStringLiteral("image too large"));

    // Encoded in memory first, so that an encoder's failure leaves no file behind.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (format == "jpeg")
            writer.setQuality(95);
        else if (format == "webp")
            writer.setQuality(100); // lossless
        if (!writer.write(picture))
            refuse(path_, writer.errorString());
    }
    const QString failure = regularfile::replace(path_, bytes);
    if (!failure.isEmpty())
        refuse(path_, failure);
}
