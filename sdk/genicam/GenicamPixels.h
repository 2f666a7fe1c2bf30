#pragma once

#include <cstddef>
#include <cstdint>

#include <QString>
#include <QStringList>

struct GenicamFrame;

/// How the samples of a camera format lie in a frame's bytes.
enum class GenicamPacking {
    Bytes, ///< one sample in one byte, or in two little-endian bytes for deeper ones
    LsbFirst, ///< a bit stream, each sample least significant bit first (Mono10p, Mono12p)
    Pairs, ///< two samples in three bytes, the high bits of each in a byte of its own
};

/// What a pixel of a camera format holds, and so how it becomes a gray pixel.
enum class GenicamFamily {
    Mono,
    BayerRG, ///< the colour filter's 2 x 2 cell: R G on the first line, G B on the second
    BayerGR,
    BayerGB,
    BayerBG,
    Rgb,
    Bgr,
    YuvYFirst, ///< 4:2:2, Y U Y V
    YuvUFirst, ///< 4:2:2, U Y V Y
};

/// A camera pixel format that the GenICam board brings to its 8-bit gray page: one row of the
/// board's format table (docs/genicam.md, *Pixel formats*).
struct GenicamPixelFormat
{
    const char* name; ///< the PixelFormat entry
    quint32 code; ///< the pixel format code its frames carry
    int bitsPerPixel; ///< bits one pixel takes in the frame (12 for Mono12Packed, 24 for RGB8)
    int depth; ///< significant bits of a sample; deeper ones are shifted down to 8
    GenicamPacking packing;
    GenicamFamily family;

    bool isBayer() const;
    int shift() const { return depth - 8; }
};

namespace genicampixels {

/// The row of the format table that name spells (any case), or nullptr.
const GenicamPixelFormat* find(const QString& name);
/// Every entry name of the table, in the table's order.
QStringList formatNames();
/// The mono formats a camera's own choice is passed over for, in order of preference: Mono8,
/// Mono10, Mono12, Mono14, Mono16.
QStringList preferredNames();
/// The first of preferredNames() among offered, or nullptr.
const GenicamPixelFormat* firstPreferred(const QStringList& offered);

/// Where the lines of a frame start: line y at bit y * strideBits from the frame's first byte.
struct LineLayout
{
    std::size_t strideBits = 0;
    std::size_t lineBits = 0; ///< bits of one line's pixels
};

/// The line layout of frame in format: each line's bytes plus the camera's padding, or, for a
/// LsbFirst format without padding whose buffer only holds the bits of all lines in one stream,
/// lines that follow each other bit by bit. Returns false and says why when the frame's buffer
/// holds neither.
bool layout(const GenicamFrame& frame, const GenicamPixelFormat& format, LineLayout& out,
            QString& why);

/// Whether frame is of format and holds a page of width x height; says why not.
bool fits(const GenicamFrame& frame, const GenicamPixelFormat& format, int width, int height,
          QString& why);

/// Writes the centre width x height pixels of frame into page (8-bit gray, stride = width):
/// mono samples shifted to their top 8 bits; colour by the luminance
/// (77 R + 150 G + 29 B + 128) >> 8; Bayer frames by that luminance of each 2 x 2 cell of the
/// colour filter, placed on all four of its pixels (a last line or column of an odd size takes
/// the cell before it); YUV by its Y. Returns false and says why when the frame does not fit;
/// page is then untouched.
bool toGray(const GenicamFrame& frame, const GenicamPixelFormat& format, int width, int height,
            std::uint8_t* page, QString& why);

} // namespace genicampixels
