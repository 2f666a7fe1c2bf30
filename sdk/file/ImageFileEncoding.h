#pragma once

#include <QByteArray>
#include <QString>

#include "sdk/ImageFiles.h"

/// What the file writer decides before it encodes (sdk/ImageFiles.h has the encoder itself).
namespace imagefile {

/// The format that the path's extension names, whatever its case ("png", "jpeg", "tiff"); "bmp"
/// when the extension names no image format or there is none.
QByteArray formatOf(const QString& path);

/// Whether files of the format carry text fields: PNG (tEXt and iTXt chunks), TIFF (one
/// ImageDescription tag of "name: value" lines) and JPEG (one comment "name: value" each). BMP,
/// WebP and the others do not; their files are the same with or without fields.
bool holdsText(const QByteArray& format);

} // namespace imagefile
