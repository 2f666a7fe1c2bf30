#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

struct GenicamFrame;

/// A mono pixel format that the GenICam board brings to 8-bit gray: 8 bits as they are, deeper
/// formats (one pixel in two little-endian bytes) shifted right by bits - 8.
struct GenicamMonoFormat
{
    const char* name; ///< the PixelFormat entry
    quint32 code; ///< the GenICam pixel format code of its frames
    int bits;

    int bytesPerPixel() const { return bits > 8 ? 2 : 1; }
    int shift() const { return bits - 8; }
};

namespace genicampixels {

/// The formats in the order of preference: the first one that a camera offers is chosen.
const GenicamMonoFormat* find(const QString& name);
QStringList formatNames();
/// The first format of the list among offered, or nullptr.
const GenicamMonoFormat* firstOffered(const QStringList& offered);

/// Whether frame is of format and holds a page of width x height; says why not.
bool fits(const GenicamFrame& frame, const GenicamMonoFormat& format, int width, int height,
          QString& why);

/// Writes the centre width x height pixels of frame into page (8-bit gray, stride = width).
/// Returns false and says why when the frame is not of format or smaller than the page; page is
/// then untouched.
bool toGray(const GenicamFrame& frame, const GenicamMonoFormat& format, int width, int height,
            std::uint8_t* page, QString& why);

} // namespace genicampixels
