#include "ImageFileEncoding.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "sdk/ImageData.h"
#include "sdk/ImageTypes.h"
#include "sdk/file/FileLogging.h"

namespace imagefile {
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

// The format that the file's extension names; empty when it names none.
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

// The fields as one text of "name: value" lines, each field on one line.
QByteArray fieldLines(const Fields& fields)
{
    QStringList lines;
    for (const auto& [name, value] : fields) {
        QString flat = value;
        flat.replace(u'\r', u' ').replace(u'\n', u' ').remove(QChar(0));
        lines << name + QStringLiteral(": ") + flat;
    }
    return lines.join(u'\n').toUtf8();
}

// The TIFF Qt wrote, with an ImageDescription tag (270) in its first directory. The directory is
// written anew at the end of the file, with the text before it, and the header points at it; the
// old one stays unused where it was, so that no offset of the file changes. Empty when the bytes
// are not a TIFF of the form expected.
class TiffEditor
{
public:
    explicit TiffEditor(QByteArray bytes) : bytes_(std::move(bytes)) { }

    QByteArray withDescription(const QByteArray& text)
    {
        if (bytes_.size() < 8 || bytes_.size() > 0x7fff0000)
            return {};
        if (bytes_.startsWith("II"))
            little_ = true;
        else if (bytes_.startsWith("MM"))
            little_ = false;
        else
            return {};
        if (read(2, 2) != 42)
            return {};

        const quint32 ifd = read(4, 4);
        if (ifd < 8 || qint64(ifd) + 2 > bytes_.size())
            return {};
        const quint32 count = read(ifd, 2);
        if (qint64(ifd) + 2 + 12 * qint64(count) + 4 > bytes_.size())
            return {};
        struct Entry
        {
            quint32 tag;
            QByteArray raw; // the 12 bytes as written
        };
        std::vector<Entry> entries;
        for (quint32 i = 0; i < count; ++i) {
            const quint32 at = ifd + 2 + 12 * i;
            const quint32 tag = read(at, 2);
            if (tag != kImageDescription)
                entries.push_back({tag, bytes_.mid(at, 12)});
        }
        const quint32 next = read(ifd + 2 + 12 * count, 4);

        QByteArray out = bytes_;
        const QByteArray value = text + '\0';
        QByteArray entry;
        put(entry, kImageDescription, 2);
        put(entry, 2, 2); // ASCII
        put(entry, quint32(value.size()), 4);
        if (value.size() <= 4) {
            entry += value.leftJustified(4, '\0');
        } else {
            padToWord(out);
            put(entry, quint32(out.size()), 4);
            out += value;
        }
        entries.push_back({kImageDescription, entry});
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

        padToWord(out);
        const quint32 newIfd = quint32(out.size());
        put(out, quint32(entries.size()), 2);
        for (const Entry& e : entries)
            out += e.raw;
        put(out, next, 4);
        QByteArray header;
        put(header, newIfd, 4);
        out.replace(4, 4, header);
        return out;
    }

private:
    static constexpr quint32 kImageDescription = 270;

    quint32 read(quint32 at, int size) const
    {
        quint32 v = 0;
        for (int i = 0; i < size; ++i) {
            const quint32 byte = quint8(bytes_.at(at + (little_ ? size - 1 - i : i)));
            v = (v << 8) | byte;
        }
        return v;
    }

    void put(QByteArray& to, quint32 v, int size) const
    {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (little_ ? i : size - 1 - i);
            to += char((v >> shift) & 0xff);
        }
    }

    // Directories and values start on a word boundary.
    static void padToWord(QByteArray& b)
    {
        if (b.size() % 2)
            b += '\0';
    }

    QByteArray bytes_;
    bool little_ = true;
};

} // namespace

QByteArray formatOf(const QString& path)
{
    const QByteArray named = namedFormat(path);
    return named.isEmpty() ? QByteArray("bmp") : named;
}

bool holdsText(const QByteArray& format)
{
    return format == "png" || format == "tiff" || format == "jpeg";
}

QString encode(const ImageData& data, const QString& path, const Fields& fields, QByteArray& bytes)
{
    const QByteArray format = formatOf(path);
    if (!QImageWriter::supportedImageFormats().contains(format))
        return QStringLiteral("no writer for %1 images").arg(QString::fromUtf8(format).toUpper());

    QImage picture = stackPages(data, format);
    if (picture.isNull())
        return QStringLiteral("image too large");
    // Qt writes an image's text as PNG text chunks and JPEG comments; its TIFF writer writes
    // none, so the description is added to the TIFF afterwards.
    const bool describe = !fields.isEmpty() && holdsText(format);
    if (describe && format != "tiff") {
        for (const auto& [name, value] : fields)
            picture.setText(name, value);
    }

    // Encoded in memory first, so that an encoder's failure leaves no file behind.
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (format == "jpeg")
            writer.setQuality(95);
        else if (format == "webp")
            writer.setQuality(100); // lossless
        if (!writer.write(picture))
            return writer.errorString();
    }
    if (describe && format == "tiff") {
        QByteArray described = TiffEditor(encoded).withDescription(fieldLines(fields));
        if (described.isEmpty())
            qCWarning(lcSdkFile).noquote()
                << qellog::oneLine(QStringLiteral("\"%1\": the TIFF encoder's output has no "
                                                  "directory to describe; saved without the "
                                                  "description")
                                       .arg(path));
        else
            encoded = std::move(described);
    }
    bytes = std::move(encoded);
    return {};
}

QString writeImageFile(const ImageData& data, const QString& path, const Fields& fields,
                       WriteMode mode, bool* nameTaken)
{
    if (nameTaken)
        *nameTaken = false;
    if (path.isEmpty())
        return QStringLiteral("no file name");
    if (mode == WriteMode::Replace) {
        // Before anything is opened: opening a FIFO would wait for a reader, and renaming over a
        // device node or a socket would destroy it.
        const QString kind = regularfile::otherKind(path);
        if (!kind.isEmpty())
            return QStringLiteral("is %1, not a regular file").arg(kind);
    } else if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // A taken name costs no encoding; createNew checks again where it counts.
        if (nameTaken)
            *nameTaken = true;
        return QStringLiteral("File exists");
    }

    QByteArray bytes;
    const QString failure = encode(data, path, fields, bytes);
    if (!failure.isEmpty())
        return failure;
    if (mode == WriteMode::Replace)
        return regularfile::replace(path, bytes);
    return regularfile::createNew(path, bytes, nameTaken);
}

} // namespace imagefile
