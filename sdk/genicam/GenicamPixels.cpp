/*
 * Picks a mono pixel format and turns frames of it into 8-bit gray pages. The lookups share the
 * table kFormats; find and firstOffered return pointers into it, which stay valid as long as the
 * code is loaded. toGray calls fits before it touches the page, and its copy loops rely on the
 * sizes checked there.
 */
#include "GenicamPixels.h"

#include <cstring>

#include "GenicamCamera.h"

namespace {

// Codes of the pixel format naming convention: mono, unpacked, 8 or 16 bits a pixel.
constexpr GenicamMonoFormat kFormats[] = {
    {"Mono8", 0x01080001, 8},   {"Mono10", 0x01100003, 10}, {"Mono12", 0x01100005, 12},
    {"Mono14", 0x01100025, 14}, {"Mono16", 0x01100007, 16},
};

} // namespace

namespace genicampixels {

const GenicamMonoFormat* find(const QString& name)
{
    for (const GenicamMonoFormat& f : kFormats) {
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

QStringList formatNames()
{
    QStringList names;
    for (const GenicamMonoFormat& f : kFormats)
        names.append(QLatin1String(f.name));
    return names;
}

const GenicamMonoFormat* firstOffered(const QStringList& offered)
{
    // The table is the outer loop, so its order decides and not the camera's: an offer of Mono12
    // and Mono8 gives Mono8. Unlike find, this comparison is case-sensitive.
    for (const GenicamMonoFormat& f : kFormats) {
        if (offered.contains(QLatin1String(f.name)))
            return &f;
    }
    return nullptr;
}

bool fits(const GenicamFrame& frame, const GenicamMonoFormat& format, int width, int height,
          QString& why)
{
    if (frame.pixelFormat != format.code) {
        why = QStringLiteral("a frame came in pixel format 0x%1 instead of %2")
                  .arg(frame.pixelFormat, 8, 16, QLatin1Char('0'))
                  .arg(QLatin1String(format.name));
        return false;
    }
    const int bpp = format.bytesPerPixel();
    const std::size_t rowBytes = std::size_t(frame.width) * std::size_t(bpp);
    // The sign of stride is tested before its conversion to an unsigned size, where a negative one
    // would look huge and pass. The last row needs no padding: 640 x 480 pixels of Mono8 with a
    // stride of 656 need 479 * 656 + 640 = 314864 bytes.
    if (frame.width < width || frame.height < height || frame.stride < 0
        || std::size_t(frame.stride) < rowBytes || !frame.data
        || frame.size < std::size_t(frame.height - 1) * std::size_t(frame.stride) + rowBytes) {
        why = QStringLiteral("a frame of %1 x %2 pixels (%3 bytes) does not hold the page of %4 x "
                             "%5")
                  .arg(frame.width)
                  .arg(frame.height)
                  .arg(frame.size)
                  .arg(width)
                  .arg(height);
        return false;
    }
    return true;
}

bool toGray(const GenicamFrame& frame, const GenicamMonoFormat& format, int width, int height,
            std::uint8_t* page, QString& why)
{
    if (!fits(frame, format, width, height, why))
        return false;
    const int bpp = format.bytesPerPixel();
    // A camera whose region steps are coarser than the page delivers a little more: the centre.
    const int left = (frame.width - width) / 2;
    // A frame of 648 x 486 for a page of 640 x 480 is read from column 4 and row 3. An odd surplus
    // leaves its extra pixel at the right or the bottom.
    const int top = (frame.height - height) / 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = frame.data + std::size_t(top + y) * std::size_t(frame.stride)
            + std::size_t(left) * std::size_t(bpp);
        std::uint8_t* dst = page + std::size_t(y) * std::size_t(width);
        if (bpp == 1) {
            std::memcpy(dst, src, std::size_t(width));
            continue;
        }
        const int shift = format.shift();
        for (int x = 0; x < width; ++x) {
            // Putting the value together from single bytes works on any host byte order and any
            // alignment of the row.
            const unsigned value = unsigned(src[2 * x]) | (unsigned(src[2 * x + 1]) << 8);
            // Stray bits above the format's depth saturate the pixel instead of wrapping it.
            const unsigned gray = value >> shift;
            // In Mono12 the shift is 4: 0x0ABC gives 0xAB, while 0x1ABC gives 0x1AB, which is
            // above 255 and becomes 255.
            dst[x] = std::uint8_t(gray > 255 ? 255 : gray);
        }
    }
    return true;
}

} // namespace genicampixels
