#include "GenicamPixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "GenicamCamera.h"

namespace {

using P = GenicamPacking;
using F = GenicamFamily;

// The camera formats, by the codes of the pixel format naming convention. The unpacked mono
// rows come first, in the order a camera's formats are preferred in. Older names that cameras
// still offer (RGB8Packed, YUV422Packed, ...) are rows of their own with the same code.
constexpr GenicamPixelFormat kFormats[] = {
    {"Mono8", 0x01080001, 8, 8, P::Bytes, F::Mono},
    {"Mono10", 0x01100003, 16, 10, P::Bytes, F::Mono},
    {"Mono12", 0x01100005, 16, 12, P::Bytes, F::Mono},
    {"Mono14", 0x01100025, 16, 14, P::Bytes, F::Mono},
    {"Mono16", 0x01100007, 16, 16, P::Bytes, F::Mono},
    {"Mono10p", 0x010A0046, 10, 10, P::LsbFirst, F::Mono},
    {"Mono12p", 0x010C0047, 12, 12, P::LsbFirst, F::Mono},
    {"Mono10Packed", 0x010C0004, 12, 10, P::Pairs, F::Mono},
    {"Mono12Packed", 0x010C0006, 12, 12, P::Pairs, F::Mono},

    {"BayerRG8", 0x01080009, 8, 8, P::Bytes, F::BayerRG},
    {"BayerGR8", 0x01080008, 8, 8, P::Bytes, F::BayerGR},
    {"BayerGB8", 0x0108000A, 8, 8, P::Bytes, F::BayerGB},
    {"BayerBG8", 0x0108000B, 8, 8, P::Bytes, F::BayerBG},
    {"BayerRG10", 0x0110000D, 16, 10, P::Bytes, F::BayerRG},
    {"BayerGR10", 0x0110000C, 16, 10, P::Bytes, F::BayerGR},
    {"BayerGB10", 0x0110000E, 16, 10, P::Bytes, F::BayerGB},
    {"BayerBG10", 0x0110000F, 16, 10, P::Bytes, F::BayerBG},
    {"BayerRG12", 0x01100011, 16, 12, P::Bytes, F::BayerRG},
    {"BayerGR12", 0x01100010, 16, 12, P::Bytes, F::BayerGR},
    {"BayerGB12", 0x01100012, 16, 12, P::Bytes, F::BayerGB},
    {"BayerBG12", 0x01100013, 16, 12, P::Bytes, F::BayerBG},
    {"BayerRG16", 0x0110002F, 16, 16, P::Bytes, F::BayerRG},
    {"BayerGR16", 0x0110002E, 16, 16, P::Bytes, F::BayerGR},
    {"BayerGB16", 0x01100030, 16, 16, P::Bytes, F::BayerGB},
    {"BayerBG16", 0x01100031, 16, 16, P::Bytes, F::BayerBG},
    {"BayerRG10p", 0x010A0058, 10, 10, P::LsbFirst, F::BayerRG},
    {"BayerGR10p", 0x010A0056, 10, 10, P::LsbFirst, F::BayerGR},
    {"BayerGB10p", 0x010A0054, 10, 10, P::LsbFirst, F::BayerGB},
    {"BayerBG10p", 0x010A0052, 10, 10, P::LsbFirst, F::BayerBG},
    {"BayerRG12p", 0x010C0059, 12, 12, P::LsbFirst, F::BayerRG},
    {"BayerGR12p", 0x010C0057, 12, 12, P::LsbFirst, F::BayerGR},
    {"BayerGB12p", 0x010C0055, 12, 12, P::LsbFirst, F::BayerGB},
    {"BayerBG12p", 0x010C0053, 12, 12, P::LsbFirst, F::BayerBG},
    {"BayerRG10Packed", 0x010C0027, 12, 10, P::Pairs, F::BayerRG},
    {"BayerGR10Packed", 0x010C0026, 12, 10, P::Pairs, F::BayerGR},
    {"BayerGB10Packed", 0x010C0028, 12, 10, P::Pairs, F::BayerGB},
    {"BayerBG10Packed", 0x010C0029, 12, 10, P::Pairs, F::BayerBG},
    {"BayerRG12Packed", 0x010C002B, 12, 12, P::Pairs, F::BayerRG},
    {"BayerGR12Packed", 0x010C002A, 12, 12, P::Pairs, F::BayerGR},
    {"BayerGB12Packed", 0x010C002C, 12, 12, P::Pairs, F::BayerGB},
    {"BayerBG12Packed", 0x010C002D, 12, 12, P::Pairs, F::BayerBG},

    {"RGB8", 0x02180014, 24, 8, P::Bytes, F::Rgb},
    {"RGB8Packed", 0x02180014, 24, 8, P::Bytes, F::Rgb},
    {"BGR8", 0x02180015, 24, 8, P::Bytes, F::Bgr},
    {"BGR8Packed", 0x02180015, 24, 8, P::Bytes, F::Bgr},
    {"YUV422_8", 0x02100032, 16, 8, P::Bytes, F::YuvYFirst},
    {"YUV422_YUYV_Packed", 0x02100032, 16, 8, P::Bytes, F::YuvYFirst},
    {"YCbCr422_8", 0x0210003B, 16, 8, P::Bytes, F::YuvYFirst},
    {"YUV422_8_UYVY", 0x0210001F, 16, 8, P::Bytes, F::YuvUFirst},
    {"YUV422Packed", 0x0210001F, 16, 8, P::Bytes, F::YuvUFirst},
    {"YCbCr422_8_CbYCrY", 0x02100043, 16, 8, P::Bytes, F::YuvUFirst},
};

// A code carries its format's bits per pixel in its third byte.
constexpr bool codesCarryTheirBits()
{
    for (const GenicamPixelFormat& f : kFormats) {
        if (int((f.code >> 16) & 0xff) != f.bitsPerPixel)
            return false;
    }
    return true;
}
static_assert(codesCarryTheirBits());

bool isPreferred(const GenicamPixelFormat& f)
{
    return f.family == F::Mono && f.packing == P::Bytes;
}

// ITU-R BT.601 luma in eighths of 256: the weights of R, G and B sum to 256, so that white stays
// 255.
constexpr unsigned kRed = 77;
constexpr unsigned kGreen = 150;
constexpr unsigned kBlue = 29;

inline std::uint8_t luma(unsigned r, unsigned g, unsigned b)
{
    return std::uint8_t((kRed * r + kGreen * g + kBlue * b + 128) >> 8);
}

// The weights of a Bayer cell's samples: top left, top right, bottom left, bottom right; each
// green takes half of the green weight.
struct CellWeights
{
    unsigned w[4];
};

CellWeights cellWeights(GenicamFamily family)
{
    constexpr unsigned g = kGreen / 2;
    switch (family) {
    case F::BayerRG:
        return {{kRed, g, g, kBlue}};
    case F::BayerGR:
        return {{g, kRed, kBlue, g}};
    case F::BayerGB:
        return {{g, kBlue, kRed, g}};
    case F::BayerBG:
        return {{kBlue, g, g, kRed}};
    default:
        return {{0, 0, 0, 0}};
    }
}

// The top 8 bits of n samples of 16 bits, little-endian; stray bits above the depth saturate.
void unpack16(const std::uint8_t* __restrict src, int shift, int n, std::uint8_t* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        const unsigned value = unsigned(src[2 * i]) | (unsigned(src[2 * i + 1]) << 8);
        const unsigned gray = value >> shift;
        out[i] = std::uint8_t(gray > 255 ? 255 : gray);
    }
}

// The top 8 bits of one sample of a least-significant-bit-first stream, read from the bytes it
// touches only.
inline std::uint8_t lsbSample(const std::uint8_t* data, std::size_t bit, int bits)
{
    const std::uint8_t* p = data + bit / 8;
    const int skip = int(bit % 8);
    unsigned word = p[0];
    if (skip + bits > 8)
        word |= unsigned(p[1]) << 8;
    if (skip + bits > 16)
        word |= unsigned(p[2]) << 16;
    return std::uint8_t((word >> (skip + bits - 8)) & 0xff);
}

// Samples first .. first + n - 1 of a line that starts at bit `bit` of data.
void unpackLsbFirst(const std::uint8_t* data, std::size_t bit, int bits, int first, int n,
                    std::uint8_t* __restrict out)
{
    std::size_t at = bit + std::size_t(first) * std::size_t(bits);
    int i = 0;
    // Whole groups from the first sample that starts on a byte: 4 samples in 5 bytes (10 bits),
    // 2 in 3 (12 bits); each sample's top 8 bits straddle two bytes at fixed places.
    const int group = bits == 10 ? 4 : 2;
    while (i < n && at % 8 != 0) {
        out[i++] = lsbSample(data, at, bits);
        at += std::size_t(bits);
    }
    const std::uint8_t* p = data + at / 8;
    const int groups = (n - i) / group;
    if (bits == 10) {
        for (int g = 0; g < groups; ++g, p += 5) {
            std::uint8_t* o = out + i + 4 * g;
            o[0] = std::uint8_t((p[0] >> 2) | (p[1] << 6));
            o[1] = std::uint8_t((p[1] >> 4) | (p[2] << 4));
            o[2] = std::uint8_t((p[2] >> 6) | (p[3] << 2));
            o[3] = p[4];
        }
    } else {
        for (int g = 0; g < groups; ++g, p += 3) {
            std::uint8_t* o = out + i + 2 * g;
            o[0] = std::uint8_t((p[0] >> 4) | (p[1] << 4));
            o[1] = p[2];
        }
    }
    i += groups * group;
    at += std::size_t(groups) * std::size_t(group) * std::size_t(bits);
    for (; i < n; ++i, at += std::size_t(bits))
        out[i] = lsbSample(data, at, bits);
}

// Two samples in three bytes: the first's high 8 bits, the low bits of both, the second's high
// 8 bits; whatever the depth, the top 8 bits of a sample are its byte.
void unpackPairs(const std::uint8_t* __restrict line, int first, int n,
                 std::uint8_t* __restrict out)
{
    int i = 0;
    int x = first;
    if (x % 2 != 0 && n > 0) {
        out[i++] = line[3 * (x / 2) + 2];
        ++x;
    }
    const std::uint8_t* p = line + 3 * (x / 2);
    const int pairs = (n - i) / 2;
    for (int k = 0; k < pairs; ++k) {
        out[i + 2 * k] = p[3 * k];
        out[i + 2 * k + 1] = p[3 * k + 2];
    }
    i += 2 * pairs;
    if (i < n)
        out[i] = p[3 * pairs];
}

// The 8-bit samples first .. first + n - 1 of the line of a one-sample-a-pixel format that
// starts at bit `bit` of data.
void unpack(const GenicamPixelFormat& f, const std::uint8_t* data, std::size_t bit, int first,
            int n, std::uint8_t* out)
{
    switch (f.packing) {
    case P::Bytes: {
        const std::uint8_t* line = data + bit / 8;
        if (f.bitsPerPixel == 8)
            std::memcpy(out, line + first, std::size_t(n));
        else
            unpack16(line + 2 * std::size_t(first), f.shift(), n, out);
        return;
    }
    case P::LsbFirst:
        unpackLsbFirst(data, bit, f.bitsPerPixel, first, n, out);
        return;
    case P::Pairs:
        unpackPairs(data + bit / 8, first, n, out);
        return;
    }
}

void rgbLine(const std::uint8_t* __restrict src, bool bgr, int n, std::uint8_t* __restrict dst)
{
    const unsigned wFirst = bgr ? kBlue : kRed;
    const unsigned wLast = bgr ? kRed : kBlue;
    for (int x = 0; x < n; ++x)
        dst[x] = std::uint8_t(
            (wFirst * src[3 * x] + kGreen * src[3 * x + 1] + wLast * src[3 * x + 2] + 128) >> 8);
}

void yLine(const std::uint8_t* __restrict src, int n, std::uint8_t* __restrict dst)
{
    for (int x = 0; x < n; ++x)
        dst[x] = src[2 * x];
}

// The luminance of cells cells of two lines of 8-bit samples.
void cellLine(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom,
              const CellWeights& cw, int cells, std::uint8_t* __restrict out)
{
    const unsigned a = cw.w[0], b = cw.w[1], c = cw.w[2], d = cw.w[3];
    for (int i = 0; i < cells; ++i)
        out[i] = std::uint8_t(
            (a * top[2 * i] + b * top[2 * i + 1] + c * bottom[2 * i] + d * bottom[2 * i + 1] + 128)
            >> 8);
}

// Each cell's value on both of its pixels, the first pixel the cell's right one when odd.
void spreadCells(const std::uint8_t* __restrict cells, bool odd, int n,
                 std::uint8_t* __restrict dst)
{
    int x = 0;
    if (odd && n > 0) {
        dst[x++] = *cells++;
    }
    const int pairs = (n - x) / 2;
    for (int k = 0; k < pairs; ++k) {
        dst[x + 2 * k] = cells[k];
        dst[x + 2 * k + 1] = cells[k];
    }
    if (x + 2 * pairs < n)
        dst[n - 1] = cells[pairs];
}

// The Bayer frame's centre as the luminance of its cells, each on the four pixels of its cell.
// A pixel of a last line or column of an odd size takes the cell before it, which has the same
// colours at the same places.
void bayerToGray(const GenicamFrame& frame, const GenicamPixelFormat& f,
                 const genicampixels::LineLayout& l, int width, int height, std::uint8_t* page)
{
    const int left = (frame.width - width) / 2;
    const int top = (frame.height - height) / 2;
    const int lastCellX = frame.width / 2 - 1;
    const int lastCellY = frame.height / 2 - 1;
    const int firstCell = left / 2;
    const int cells = (left + width - 1) / 2 - firstCell + 1;
    const int whole = std::min((left + width - 1) / 2, lastCellX) - firstCell + 1;
    std::vector<std::uint8_t> upper(std::size_t(2 * whole));
    std::vector<std::uint8_t> lower(std::size_t(2 * whole));
    std::vector<std::uint8_t> luminance(static_cast<std::size_t>(cells));
    const CellWeights weights = cellWeights(f.family);
    int cellRow = -1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst = page + std::size_t(y) * std::size_t(width);
        const int cy = std::min((top + y) / 2, lastCellY);
        if (cy == cellRow) {
            std::memcpy(dst, dst - width, std::size_t(width));
            continue;
        }
        cellRow = cy;
        unpack(f, frame.data, std::size_t(2 * cy) * l.strideBits, 2 * firstCell, 2 * whole,
               upper.data());
        unpack(f, frame.data, std::size_t(2 * cy + 1) * l.strideBits, 2 * firstCell, 2 * whole,
               lower.data());
        cellLine(upper.data(), lower.data(), weights, whole, luminance.data());
        if (cells > whole)
            luminance[std::size_t(whole)] = luminance[std::size_t(whole) - 1];
        spreadCells(luminance.data(), left % 2 != 0, width, dst);
    }
}

QString doesNotHold(const GenicamFrame& frame, int width, int height)
{
    return QStringLiteral("a frame of %1 x %2 pixels (%3 bytes) does not hold the page of %4 x %5")
        .arg(frame.width)
        .arg(frame.height)
        .arg(frame.size)
        .arg(width)
        .arg(height);
}

} // namespace

bool GenicamPixelFormat::isBayer() const
{
    switch (family) {
    case F::BayerRG:
    case F::BayerGR:
    case F::BayerGB:
    case F::BayerBG:
        return true;
    default:
        return false;
    }
}

namespace genicampixels {

const GenicamPixelFormat* find(const QString& name)
{
    for (const GenicamPixelFormat& f : kFormats) {
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

QStringList formatNames()
{
    QStringList names;
    for (const GenicamPixelFormat& f : kFormats)
        names.append(QLatin1String(f.name));
    return names;
}

QStringList preferredNames()
{
    QStringList names;
    for (const GenicamPixelFormat& f : kFormats) {
        if (isPreferred(f))
            names.append(QLatin1String(f.name));
    }
    return names;
}

const GenicamPixelFormat* firstPreferred(const QStringList& offered)
{
    for (const GenicamPixelFormat& f : kFormats) {
        if (isPreferred(f) && offered.contains(QLatin1String(f.name)))
            return &f;
    }
    return nullptr;
}

bool layout(const GenicamFrame& frame, const GenicamPixelFormat& format, LineLayout& out,
            QString& why)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.linePadding < 0 || !frame.data) {
        why = QStringLiteral("a frame of %1 x %2 pixels with %3 bytes of line padding holds no "
                             "picture")
                  .arg(frame.width)
                  .arg(frame.height)
                  .arg(frame.linePadding);
        return false;
    }
    const std::size_t lineBits = std::size_t(frame.width) * std::size_t(format.bitsPerPixel);
    const std::size_t stride = (lineBits + 7) / 8 + std::size_t(frame.linePadding);
    const std::size_t lines = std::size_t(frame.height);
    out.lineBits = lineBits;
    if (frame.size >= (lines - 1) * stride + (lineBits + 7) / 8) {
        out.strideBits = 8 * stride;
        return true;
    }
    // A bit stream without padding may run on from one line into the next.
    if (format.packing == P::LsbFirst && frame.linePadding == 0
        && frame.size >= (lines * lineBits + 7) / 8) {
        out.strideBits = lineBits;
        return true;
    }
    why = QStringLiteral("a frame of %1 x %2 pixels in %3 needs %4 bytes, it has %5")
              .arg(frame.width)
              .arg(frame.height)
              .arg(QLatin1String(format.name))
              .arg((lines - 1) * stride + (lineBits + 7) / 8)
              .arg(frame.size);
    return false;
}

bool fits(const GenicamFrame& frame, const GenicamPixelFormat& format, int width, int height,
          QString& why)
{
    if (frame.pixelFormat != format.code) {
        why = QStringLiteral("a frame came in pixel format 0x%1 instead of %2")
                  .arg(frame.pixelFormat, 8, 16, QLatin1Char('0'))
                  .arg(QLatin1String(format.name));
        return false;
    }
    if (frame.width < width || frame.height < height) {
        why = doesNotHold(frame, width, height);
        return false;
    }
    LineLayout l;
    if (!layout(frame, format, l, why))
        return false;
    if (format.isBayer() && (frame.width < 2 || frame.height < 2)) {
        why = QStringLiteral("a frame of %1 x %2 pixels in %3 has no whole 2 x 2 cell of its "
                             "colour filter")
                  .arg(frame.width)
                  .arg(frame.height)
                  .arg(QLatin1String(format.name));
        return false;
    }
    return true;
}

bool toGray(const GenicamFrame& frame, const GenicamPixelFormat& format, int width, int height,
            std::uint8_t* page, QString& why)
{
    if (!fits(frame, format, width, height, why))
        return false;
    LineLayout l;
    layout(frame, format, l, why);
    if (format.isBayer()) {
        bayerToGray(frame, format, l, width, height, page);
        return true;
    }
    // A camera whose region steps are coarser than the page delivers a little more: the centre.
    const int left = (frame.width - width) / 2;
    const int top = (frame.height - height) / 2;
    const std::size_t pixelBytes = std::size_t(format.bitsPerPixel / 8);
    for (int y = 0; y < height; ++y) {
        const std::size_t bit = std::size_t(top + y) * l.strideBits;
        const std::uint8_t* line = frame.data + bit / 8;
        std::uint8_t* dst = page + std::size_t(y) * std::size_t(width);
        switch (format.family) {
        case F::Mono:
            unpack(format, frame.data, bit, left, width, dst);
            break;
        case F::Rgb:
        case F::Bgr:
            rgbLine(line + pixelBytes * std::size_t(left), format.family == F::Bgr, width, dst);
            break;
        case F::YuvYFirst:
        case F::YuvUFirst:
            yLine(line + pixelBytes * std::size_t(left) + (format.family == F::YuvUFirst ? 1 : 0),
                  width, dst);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace genicampixels
