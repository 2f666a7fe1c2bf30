#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

/// A view's status box as pixels: its size measured once per text, font and width, and its image
/// drawn once per text, font, size and device pixel ratio. A view paints the box with every page
/// that comes under it, so each paint only lays this image over the page.
class StatusBoxImage
{
public:
    /// The box that holds `text` ('\n' between lines) in `font`, with its margins. A line wider
    /// than `maxWidth` (the box's, margins included; 0 for no limit) wraps at a word boundary, or
    /// within a word that alone is too wide: no part of the text is left out.
    QSize size(const QString& text, const QFont& font, int maxWidth = 0);
    /// The box drawn for `text` in `font` at `size` (logical pixels) and `ratio` device pixels
    /// per logical pixel; the image's own device pixel ratio is `ratio`. The lines wrap as
    /// size() wrapped them for a box of this width.
    const QImage& image(const QString& text, const QFont& font, QSize size, qreal ratio);

private:
    QString measuredText_;
    QFont measuredFont_;
    int measuredMaxWidth_ = 0;
    QSize measuredSize_;
    bool measured_ = false;

    QString drawnText_;
    QFont drawnFont_;
    QSize drawnSize_;
    qreal drawnRatio_ = 0;
    QImage image_;
};
