#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QtGlobal>

#include "sdk/imaging/Levels.h"

/// The pictures of the simulated board: an 8-bit gray page per channel and grab, the same for the
/// same page size, channel and grab number. A page shows a horizontal gray ramp (dark to bright
/// on even channels, bright to dark on odd ones), a square that moves with the grab number, and a
/// label box at the top left: "CH<channel>" above "#<grab number>", in white on black.
namespace frameSynthesis {

/// Rows of a 5 x 7 glyph, the low 5 bits of each row, the leftmost pixel in bit 4.
using Glyph = std::array<std::uint8_t, 7>;
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

/// The glyph of c ('0'..'9', 'C', 'H', '#', ' '); nullptr for any other character.
const Glyph* glyph(char c);

/// Where the label is drawn on a page: character cells of (kGlyphWidth + 1) x (kGlyphHeight + 2)
/// glyph pixels, each glyph pixel a block of scale x scale page pixels.
struct LabelLayout
{
    int left = 0;
    int top = 0;
    int scale = 1;
    int cellWidth() const { return (kGlyphWidth + 1) * scale; }
    int lineHeight() const { return (kGlyphHeight + 2) * scale; }
};
LabelLayout labelLayout(int width, int height);

/// The two lines of the label.
std::string channelText(int channel);
std::string grabText(quint64 grabNumber);

/// Writes the page (width x height bytes, stride = width).
void render(std::uint8_t* page, int width, int height, int channel, quint64 grabNumber);

/// A level for each of the 256 levels, applied to every pixel of a page.
using LevelMap = levels::LevelMap;

/// Writes the page as render does, each pixel level v written as map[v]: the page that mapping
/// every pixel of render's page gives, at the cost of render alone.
void render(std::uint8_t* page, int width, int height, int channel, quint64 grabNumber,
            const LevelMap& map);

} // namespace frameSynthesis
