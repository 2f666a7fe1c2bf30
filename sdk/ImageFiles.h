#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class ImageData;

/// How the SDK turns an image's pages into an image file, shared by the file writer and the
/// application's own savers, so that every file is encoded and written the same way.
namespace imagefile {

/// Text fields of a file, in order: name and value ("Software", "QELSample 1.0"). Qt's readers
/// give back (QImageReader::text) only names without blanks, their values simplified.
using Fields = QList<QPair<QString, QString>>;

/// Whether a write may replace a file of that name.
enum class WriteMode {
    Replace, ///< replaces an existing regular file, atomically
    CreateNew, ///< never touches an existing file: a taken name fails
};

/// Encodes every page of data into one picture of the format that path's extension names
/// ("bmp" when it names none), page 0 on top, with the fields where the format holds text (PNG,
/// TIFF and JPEG). Returns an empty string on success, otherwise the reason ("no writer for GIF
/// images", "image too large", the encoder's own).
QString encode(const ImageData& data, const QString& path, const Fields& fields, QByteArray& bytes);

/// Encodes as encode() does and writes the file: under a temporary name in the same folder,
/// flushed to the disk, then put in place, so that a failure leaves an existing file as it was
/// and nothing new behind. A path that names something other than a regular file is refused
/// before anything is opened. Returns an empty string on success, otherwise the reason; with
/// WriteMode::CreateNew, *nameTaken (when given) tells that the reason is a name held already.
QString writeImageFile(const ImageData& data, const QString& path, const Fields& fields,
                       WriteMode mode, bool* nameTaken = nullptr);

} // namespace imagefile
