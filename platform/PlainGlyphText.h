#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPair>
#include <QRawFont>
#include <QString>

class QPainter;

/// Short texts of a few characters (digits, the decimal point, a sign and a unit: "9.53ms"),
/// laid out and drawn from their glyphs' advances and the kerning of each pair, without shaping
/// them. That is what text layout gives where the font places these characters so: one glyph a
/// character, all from one face, kerning that depends on the pair alone. Whether the font does is
/// checked once, by laying out every pair of the characters and then a long text of them; where
/// it does not, usable() is false and nothing is drawn.
class PlainGlyphText
{
public:
    explicit PlainGlyphText(const QFont& font);

    /// The characters a text may have.
    static const QString& characters();

    bool usable() const { return usable_; }
    /// Whether the text can be drawn: usable() and every character one of characters().
    bool covers(const QString& text) const;
    /// The text's natural width, as QTextLine::naturalTextWidth gives it.
    qreal width(const QString& text) const;
    /// The font's ascent, as a text line of the font has it.
    qreal ascent() const { return ascent_; }
    /// Draws the text with its line's top-left at `topLeft`, with the painter's pen, as
    /// QTextLayout::draw would.
    void draw(QPainter& painter, const QPointF& topLeft, const QString& text) const;

private:
    struct Glyph
    {
        quint32 index = 0;
        qreal advance = 0;
    };

    bool check(const QFont& font);
    QList<QPointF> positions(const QString& text) const;

    QRawFont raw_;
    QHash<QChar, Glyph> glyphs_;
    QHash<QPair<QChar, QChar>, qreal> kerning_;
    qreal ascent_ = 0;
    bool usable_ = false;
};
