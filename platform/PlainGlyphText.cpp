/*
 * Learns a font's glyphs, advances and pair kerning from text laid out once, then measures and
 * draws short texts from those tables. The constructor runs check(), which fills the tables and
 * tests them against a second, mixed text; if that fails, the tables are emptied. positions() and
 * width() add up the same advances and kerning, and draw() hands the positions to a glyph run.
 */
#include "PlainGlyphText.h"

#include <QPainter>
#include <QTextLayout>

namespace {

// A text laid out on one line of the font, with the glyphs it gave.
struct LaidOut
{
    QRawFont raw;
    QList<quint32> indexes;
    QList<QPointF> positions;
    qreal ascent = 0;
    qreal width = 0;
    bool valid = false;
};

// The result stays invalid unless the text fits one line, comes from one face and gives exactly
// one glyph and one position for each character.
LaidOut layOut(const QString& text, const QFont& font)
{
    LaidOut out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid() || line.textLength() != text.size())
        return out;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return out; // a character from another face
    out.raw = runs.front().rawFont();
    out.indexes = runs.front().glyphIndexes();
    out.positions = runs.front().positions();
    out.ascent = line.ascent();
    out.width = line.naturalTextWidth();
    out.valid = out.raw.isValid() && out.indexes.size() == text.size()
        && out.positions.size() == text.size();
    return out;
}

} // namespace

const QString& PlainGlyphText::characters()
{
    static const QString chars = QStringLiteral("0123456789.-ms");
    return chars;
}

PlainGlyphText::PlainGlyphText(const QFont& font)
{
    usable_ = check(font);
    if (!usable_) {
        glyphs_.clear();
        kerning_.clear();
    }
}

bool PlainGlyphText::check(const QFont& font)
{
    // Every ordered pair of the characters side by side gives each character's glyph and each
    // pair's kerning.
    const QString& chars = characters();
    // The 14 characters give 196 pairs, a text of 392 characters. Neighbours across two pairs are
    // measured as well, so many pairs occur more than once.
    QString pairs;
    for (QChar a : chars)
        for (QChar b : chars)
            pairs.append(a).append(b);
    const LaidOut laid = layOut(pairs, font);
    // Shaping that swaps or joins glyphs gives other indexes than the plain character lookup, and
    // such a font is refused.
    if (!laid.valid || laid.indexes != laid.raw.glyphIndexesForString(pairs))
        return false;
    raw_ = laid.raw;
    ascent_ = laid.ascent;
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(laid.indexes);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        glyphs_.insert(pairs[i], Glyph {laid.indexes[i], advances[i].x()});
        if (laid.positions[i].y() != ascent_)
            return false;
        if (i + 1 == pairs.size())
            break;
        // Kerning is what the distance to the next glyph has beyond the advance: positions 10 and
        // 17 with an advance of 7.5 give -0.5.
        const qreal kern = laid.positions[i + 1].x() - laid.positions[i].x() - advances[i].x();
        const auto pair = qMakePair(pairs[i], pairs[i + 1]);
        const auto known = kerning_.constFind(pair);
        if (known != kerning_.cend() && *known != kern)
            return false; // kerning that depends on more than the pair
        kerning_.insert(pair, kern);
    }
    if (glyphs_.size() != chars.size())
        return false;

    // A longer text of the characters in an order of their own must come out where the glyphs
    // and pairs put it.
    QString mixed;
    // The fixed seed gives the same text on each run, so the verdict on a font does not vary by
    // chance. The unsigned product wraps around, and the upper bits pick the character.
    quint32 seed = 12345;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245u + 12345u;
        mixed.append(chars[int((seed >> 16) % quint32(chars.size()))]);
    }
    const LaidOut check = layOut(mixed, font);
    // width() and positions() work from the tables without asking covers(), which would still
    // refuse here because usable_ is not set until check() returns.
    if (!check.valid || check.raw != raw_ || check.ascent != ascent_ || check.width != width(mixed))
        return false;
    const QList<QPointF> predicted = positions(mixed);
    for (qsizetype i = 0; i < mixed.size(); ++i)
        if (check.indexes[i] != glyphs_.value(mixed[i]).index || check.positions[i] != predicted[i])
            return false;
    return true;
}

bool PlainGlyphText::covers(const QString& text) const
{
    if (!usable_)
        return false;
    for (QChar c : text)
        if (!glyphs_.contains(c))
            return false;
    return true;
}

// The text must be covered: a character missing from the table counts as glyph 0 with no advance.
// Each y is the ascent, which puts the origin at the line's top.
QList<QPointF> PlainGlyphText::positions(const QString& text) const
{
    QList<QPointF> out;
    out.reserve(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(QPointF(x, ascent_));
        x += glyphs_.value(text[i]).advance;
        if (i + 1 < text.size())
            x += kerning_.value(qMakePair(text[i], text[i + 1]));
    }
    return out;
}

// Kerning is added only between two characters, so the last one contributes its advance alone.
qreal PlainGlyphText::width(const QString& text) const
{
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        x += glyphs_.value(text[i]).advance;
        if (i + 1 < text.size())
            x += kerning_.value(qMakePair(text[i], text[i + 1]));
    }
    return x;
}

void PlainGlyphText::draw(QPainter& painter, const QPointF& topLeft, const QString& text) const
{
    if (!covers(text) || text.isEmpty())
        return;
    QList<quint32> indexes;
    indexes.reserve(text.size());
    for (QChar c : text)
        indexes.append(glyphs_.value(c).index);
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions(text));
    painter.drawGlyphRun(topLeft, run);
}
