#include "StatusBoxImage.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace {

constexpr int kMarginX = 4;
constexpr int kMarginY = 2;
// A text width so large that no line wraps at it.
constexpr qreal kUnlimited = 1e6;

// Lays the lines of `text` out within `width` and, given a painter, draws them from `origin`;
// gives the width the widest line takes and the height of all.
QSizeF layOut(const QString& text, const QFont& font, qreal width, QPainter* painter = nullptr,
              QPointF origin = {})
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal widest = 0;
    qreal y = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            widest = std::max(widest, line.naturalTextWidth());
            y += line.height();
        }
        layout.endLayout();
        if (painter)
            layout.draw(painter, origin);
    }
    return {widest, y};
}

} // namespace

QSize StatusBoxImage::size(const QString& text, const QFont& font, int maxWidth)
{
    // Measuring shapes the text, which would cost every page its share: the box's place is
    // worked out again with every page, its text changes at most ten times a second.
    if (measured_ && text == measuredText_ && font == measuredFont_
        && maxWidth == measuredMaxWidth_)
        return measuredSize_;
    const qreal width = maxWidth > 0 ? std::max(1, maxWidth - 2 * kMarginX) : kUnlimited;
    const QSizeF laid = layOut(text, font, width);
    measuredText_ = text;
    measuredFont_ = font;
    measuredMaxWidth_ = maxWidth;
    measuredSize_ = QSize(int(std::ceil(laid.width())) + 2 * kMarginX,
                          int(std::ceil(laid.height())) + 2 * kMarginY);
    measured_ = true;
    return measuredSize_;
}

const QImage& StatusBoxImage::image(const QString& text, const QFont& font, QSize size, qreal ratio)
{
    if (!image_.isNull() && text == drawnText_ && font == drawnFont_ && size == drawnSize_
        && ratio == drawnRatio_)
        return image_;
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter box(&image);
        const QRect r(QPoint(0, 0), size);
        box.setPen(QColor(160, 160, 160));
        box.setBrush(QColor(0, 0, 0, 200));
        box.drawRect(r.adjusted(0, 0, -1, -1));
        box.setPen(Qt::white);
        // The lines as size() wrapped them, centred in a box taller than they need.
        const qreal width = std::max(1, size.width() - 2 * kMarginX);
        const qreal height = layOut(text, font, width).height();
        const qreal top = std::max(qreal(kMarginY), (size.height() - height) / 2);
        layOut(text, font, width, &box, QPointF(kMarginX, top));
    }
    image_ = std::move(image);
    drawnText_ = text;
    drawnFont_ = font;
    drawnSize_ = size;
    drawnRatio_ = ratio;
    return image_;
}
