/*
 * Builds a page in layers, back to front: the ramp is worked out once for the top row and copied
 * down, then the square is drawn over it, and the label box with its text goes on last. Positions
 * come from the page size, channel and grab number alone, and nothing is kept between calls, so
 * equal arguments give equal bytes. Levels pass through the map as they are written, so no second
 * pass over the page is needed. The caller provides width * height bytes.
 */
#include "FrameSynthesis.h"

#include <algorithm>
#include <cstring>

namespace frameSynthesis {
namespace {

// Indexed by the digit's value. In the first entry, 0x13 is binary 10011, which lights columns 0,
// 3 and 4.
constexpr Glyph kDigits[10] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
};
constexpr Glyph kC = {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E};
constexpr Glyph kH = {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
constexpr Glyph kHash = {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A};
constexpr Glyph kSpace = {0, 0, 0, 0, 0, 0, 0};

// Fills the part of the rectangle that lies on the page.
void fillRect(std::uint8_t* page, int width, int height, int x, int y, int w, int h,
              std::uint8_t value)
{
    // Clipping keeps the far edge in place: x = -5 with w = 20 fills columns 0 to 14. The square
    // relies on this while it enters from the left.
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const int x1 = std::min(width, x + w);
    const int y1 = std::min(height, y + h);
    // A rectangle wholly beside the page would otherwise give memset a negative count, which
    // becomes huge as a size_t. Too few rows need no such check, as the loop then does not run.
    if (x0 >= x1)
        return;
    for (int row = y0; row < y1; ++row)
        std::memset(page + std::size_t(row) * std::size_t(width) + std::size_t(x0), value,
                    std::size_t(x1 - x0));
}

// Only lit pixels are written, but the copying below takes the whole stretch of the line, gaps
// included. What lies under the text must therefore be alike from row to row within a glyph row;
// drawLabel sees to that by filling the box first.
void drawText(std::uint8_t* page, int width, int height, const LabelLayout& l, int line,
              const std::string& text, std::uint8_t white)
{
    const int top = l.top + line * l.lineHeight();
    // The page rows of one glyph row are alike across the line: drawn once, copied below.
    const int lineLeft = std::max(0, l.left);
    const int lineRight = std::min(width, l.left + int(text.size()) * l.cellWidth());
    for (int gy = 0; gy < kGlyphHeight; ++gy) {
        const int y = top + gy * l.scale;
        if (y >= height)
            break;
        std::uint8_t* row = page + std::size_t(y) * std::size_t(width);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const Glyph* g = glyph(text[i]);
            if (!g)
                continue;
            // The position follows from the index, so a character without a glyph leaves its cell
            // blank and the later ones stay in place.
            const int left = l.left + int(i) * l.cellWidth();
            const unsigned bits = (*g)[std::size_t(gy)];
            // Neighbouring lit pixels are joined into one fill: for bits 0x13 the runs are column
            // 0 alone and columns 3 to 4, the second 2 * scale page pixels wide.
            for (int gx = 0; gx < kGlyphWidth;) {
                if (!(bits & (0x10u >> gx))) {
                    ++gx;
                    continue;
                }
                int end = gx + 1;
                while (end < kGlyphWidth && (bits & (0x10u >> end)))
                    ++end;
                fillRect(page, width, height, left + gx * l.scale, y, (end - gx) * l.scale, 1,
                         white);
                gx = end;
            }
        }
        // On a page at most 2 pixels wide the text starts beyond the right edge, and the copy's
        // length would be zero or negative.
        if (lineLeft >= lineRight)
            continue;
        for (int k = 1; k < l.scale && y + k < height; ++k)
            std::memcpy(row + std::size_t(k) * std::size_t(width) + std::size_t(lineLeft),
                        row + lineLeft, std::size_t(lineRight - lineLeft));
    }
}

} // namespace

const Glyph* glyph(char c)
{
    if (c >= '0' && c <= '9')
        return &kDigits[c - '0'];
    switch (c) {
    case 'C':
        return &kC;
    case 'H':
        return &kH;
    case '#':
        return &kHash;
    case ' ':
        return &kSpace;
    default:
        return nullptr;
    }
}

LabelLayout labelLayout(int width, int height)
{
    LabelLayout l;
    // A 640 x 480 page gives scale 6 and margins of 12 pixels; a shorter side below 160 gives
    // scale 1.
    l.scale = std::max(1, std::min(width, height) / 80);
    l.left = 2 * l.scale;
    l.top = 2 * l.scale;
    return l;
}

std::string channelText(int channel)
{
    return "CH" + std::to_string(channel);
}

std::string grabText(quint64 grabNumber)
{
    return "#" + std::to_string(grabNumber);
}

void render(std::uint8_t* page, int width, int height, int channel, quint64 grabNumber)
{
    render(page, width, height, channel, grabNumber, levels::identity());
}

namespace {

// A rectangle in page pixels; the part of it off the page is not drawn.
struct PageRect
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// What moves over the ramp: the square (its border `border` pixels wide) and the black label
// box; render draws nothing else over the ramp.
struct MovingParts
{
    PageRect square;
    int border = 1;
    PageRect label;
};

MovingParts movingParts(int width, int height, int channel, quint64 grabNumber)
{
    MovingParts parts;
    // The square crosses the page from left to right, each channel at its own phase. It starts
    // whole near the top-left corner, so that the first grabs show it in a view of only that
    // part of a large page.
    const int side = std::max(2, std::min(width, height) / 6);
    const int step = std::max(1, width / 40);
    // The square's path includes its own width, so it leaves the page fully before it comes back.
    // At 640 x 480, side is 80, step 16 and travel 720: channel 0 starts at x = 0, reaches 624 at
    // grab 39, wraps to -80 at grab 40 and is at 0 again at grab 45. Channel 1 starts at x = 41.
    const quint64 travel = quint64(width) + quint64(side);
    const quint64 phase = quint64(side) + quint64(channel) * quint64(side / 2 + 1);
    const int sx = int((grabNumber * quint64(step) + phase) % travel) - side;
    // The inner max keeps the upper bound from falling below 0 on a page lower than the square,
    // since std::clamp requires ordered bounds.
    const int sy = std::clamp(height / 3 - side / 2, 0, std::max(0, height - side));
    parts.square = {sx, sy, side, side};
    parts.border = std::max(1, side / 8);

    const LabelLayout l = labelLayout(width, height);
    // The longer line sets the box's width: "CH0" over "#1000" needs five cells. The box adds one
    // scale on the left and at the top, while the cells' own gaps serve as margin on the right and
    // below.
    const std::size_t columns = std::max(channelText(channel).size(), grabText(grabNumber).size());
    parts.label = {l.left - l.scale, l.top - l.scale, int(columns) * l.cellWidth() + l.scale,
                   2 * l.lineHeight() + l.scale};
    return parts;
}

// The ramp's level at column x.
std::uint8_t rampLevel(int x, int width, int channel, const LevelMap& map)
{
    // Adding half the divisor rounds to the nearest level and still ends exactly at 0 and 255:
    // with width 5, column 1 gives 257 / 4 = 64. A single column has no slope, and its divisor
    // would be 0.
    const int v = width > 1 ? (x * 255 + (width - 1) / 2) / (width - 1) : 128;
    return map[std::size_t(channel % 2 ? 255 - v : v)];
}

void drawSquare(std::uint8_t* page, int width, int height, const MovingParts& parts,
                const LevelMap& map)
{
    const PageRect& q = parts.square;
    // The border is what the smaller inner fill leaves uncovered. With a side of 2 the inner size
    // is 0 and the square stays all border.
    fillRect(page, width, height, q.x, q.y, q.w, q.h, map[0]);
    fillRect(page, width, height, q.x + parts.border, q.y + parts.border, q.w - 2 * parts.border,
             q.h - 2 * parts.border, map[255]);
}

void drawLabel(std::uint8_t* page, int width, int height, int channel, quint64 grabNumber,
               const MovingParts& parts, const LevelMap& map)
{
    const LabelLayout l = labelLayout(width, height);
    const PageRect& b = parts.label;
    fillRect(page, width, height, b.x, b.y, b.w, b.h, map[0]);
    drawText(page, width, height, l, 0, channelText(channel), map[255]);
    drawText(page, width, height, l, 1, grabText(grabNumber), map[255]);
}

// The square and the label over the ramp, the label last so that nothing covers it.
void drawMovingParts(std::uint8_t* page, int width, int height, int channel, quint64 grabNumber,
                     const LevelMap& map)
{
    const MovingParts parts = movingParts(width, height, channel, grabNumber);
    drawSquare(page, width, height, parts, map);
    drawLabel(page, width, height, channel, grabNumber, parts, map);
}

} // namespace

void render(std::uint8_t* page, int width, int height, int channel, quint64 grabNumber,
            const LevelMap& map)
{
    // This must come before the size_t casts, which would turn a negative size into a huge one.
    if (width <= 0 || height <= 0)
        return;
    std::uint8_t* row0 = page;
    for (int x = 0; x < width; ++x)
        row0[x] = rampLevel(x, width, channel, map);
    for (int y = 1; y < height; ++y)
        std::memcpy(page + std::size_t(y) * std::size_t(width), row0, std::size_t(width));
    drawMovingParts(page, width, height, channel, grabNumber, map);
}

} // namespace frameSynthesis
