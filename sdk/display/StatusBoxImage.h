#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

/// A view's status box as pixels: its size measured once per text and font, and its image drawn
/// once per text, font, size and device pixel ratio. A view paints the box with every page that
/// comes under it, so each paint only lays this image over the page.
class StatusBoxImage
{
public:
    /// The box that holds `text` ('\n' between lines) in `font`, with its margins.
    QSize size(const QString& text, const QFont& font);
    /// The box drawn for `text` in `font` at `size` (logical pixels) and `ratio` device pixels
    /// per logical pixel; the image's own device pixel ratio is `ratio`.
    const QImage& image(const QString& text, const QFont& font, QSize size, qreal ratio);

private:
    QString measuredText_;
    QFont measuredFont_;
    QSize measuredSize_;
    bool measured_ = false;

    QString drawnText_;
    QFont drawnFont_;
    QSize drawnSize_;
    qreal drawnRatio_ = 0;
    QImage image_;
};
