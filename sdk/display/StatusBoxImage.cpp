#include "StatusBoxImage.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

QSize StatusBoxImage::size(const QString& text, const QFont& font)
{
    // Measuring shapes the text, which would cost every page its share: the box's place is
    // worked out again with every page, its text changes at most ten times a second.
    if (measured_ && text == measuredText_ && font == measuredFont_)
        return measuredSize_;
    const QFontMetrics metrics(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    measuredText_ = text;
    measuredFont_ = font;
    measuredSize_ = QSize(width + 8, metrics.height() * int(lines.size()) + 4);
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
        box.setFont(font);
        const QRect r(QPoint(0, 0), size);
        box.setPen(QColor(160, 160, 160));
        box.setBrush(QColor(0, 0, 0, 200));
        box.drawRect(r.adjusted(0, 0, -1, -1));
        box.setPen(Qt::white);
        box.drawText(r.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    image_ = std::move(image);
    drawnText_ = text;
    drawnFont_ = font;
    drawnSize_ = size;
    drawnRatio_ = ratio;
    return image_;
}
