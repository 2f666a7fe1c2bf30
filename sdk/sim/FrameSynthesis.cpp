#include "FrameSynthesis.h"

#include <algorithm>
#include <cstring>

namespace frameSynthesis {
namespace {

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
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const int x1 = std::min(width, x + w);
    const int y1 = std::min(height, y + h);
    if (x0 >= x1)
        return;
    for (int row = y0; row < y1; ++row)
        std::memset(page + std::size_t(row) * std::size_t(width) + std::size_t(x0), value,
                    std::size_t(x1 - x0));
}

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
            const int left = l.left + int(i) * l.cellWidth();
            const unsigned bits = (*g)[std::size_t(gy)];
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
    static const LevelMap identity = [] {
        LevelMap map {};
        for (std::size_t v = 0; v < map.size(); ++v)
            map[v] = std::uint8_t(v);
        return map;
    }();
    render(page, width, height, channel, grabNumber, identity);
}

void render(std::uint8_t* page, int width, int height, int channel, quint64 grabNumber,
            const LevelMap& map)
{
    if (width <= 0 || height <= 0)
        return;
    const std::uint8_t black = map[0];
    const std::uint8_t white = map[255];
    std::uint8_t* row0 = page;
    for (int x = 0; x < width; ++x) {
        const int v = width > 1 ? (x * 255 + (width - 1) / 2) / (width - 1) : 128;
        row0[x] = map[std::size_t(channel % 2 ? 255 - v : v)];
    }
    for (int y = 1; y < height; ++y)
        std::memcpy(page + std::size_t(y) * std::size_t(width), row0, std::size_t(width));

    // The square crosses the page from left to right, each channel at its own phase.
    const int side = std::max(2, std::min(width, height) / 6);
    const int step = std::max(1, width / 40);
    const quint64 travel = quint64(width) + quint64(side);
    const quint64 phase = quint64(channel) * quint64(width / 4 + 1);
    const int sx = int((grabNumber * quint64(step) + phase) % travel) - side;
    const int sy = std::clamp(height * 2 / 3 - side / 2, 0, std::max(0, height - side));
    const int border = std::max(1, side / 8);
    fillRect(page, width, height, sx, sy, side, side, black);
    fillRect(page, width, height, sx + border, sy + border, side - 2 * border, side - 2 * border,
             white);

    // The label comes last so that nothing covers it.
    const LabelLayout l = labelLayout(width, height);
    const std::string lines[2] = {channelText(channel), grabText(grabNumber)};
    const int columns = int(std::max(lines[0].size(), lines[1].size()));
    fillRect(page, width, height, l.left - l.scale, l.top - l.scale,
             columns * l.cellWidth() + l.scale, 2 * l.lineHeight() + l.scale, black);
    drawText(page, width, height, l, 0, lines[0], white);
    drawText(page, width, height, l, 1, lines[1], white);
}

} // namespace frameSynthesis
