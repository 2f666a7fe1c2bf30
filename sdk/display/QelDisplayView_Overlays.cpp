// What is drawn over the page and where a change of it repaints: the A-scope's waveform and scan
// line, the crosshair and the readout box.
#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>

#include "QelDisplayView.h"
#include "sdk/QelDisplayOverlay.h"
#include "sdk/imaging/AScopeProfile.h"
#include "sdk/imaging/ScalePage.h"

QRegion QelDisplayView::pageOverlayArea() const
{
    // In logical pixels, covering the device pixels of the page and of the outlines over it: the
    // scan line, the waveform and the crosshair reach past their points by kOutlineReach.
    auto logical = [&](const QRectF& device) {
        return QRectF(device.topLeft() / dpr_, device.size() / dpr_).toAlignedRect();
    };
    QRegion area;
    if (!pageArea_.isEmpty())
        area = logical(QRectF(pageArea_)).adjusted(0, 0, kOutlineReach, kOutlineReach);
    if (aScope_ && !waveform_.isEmpty()) {
        const double reach = kOutlineReach * dpr_;
        area |= logical(waveform_.boundingRect().adjusted(-reach, -reach, reach, reach));
    }
    return area & QRect(QPoint(0, 0), viewportRect().size());
}

int QelDisplayView::aScopeRowShown() const
{
    const PageSource src = source();
    if (aScopeRow_ >= 0 && aScopeRow_ < src.height)
        return aScopeRow_;
    return aScopeRow(src.height);
}

void QelDisplayView::setAScopeRow(int row)
{
    aScopeRow_ = row < 0 ? -1 : row;
    dirty_ = true;
    update();
}

void QelDisplayView::updateWaveform()
{
    waveform_.clear();
    const QSize vp = deviceViewport();
    const PageSource src = source();
    // Only a shown overlay is worth its cost on every grab.
    if (!aScope_ || vp.isEmpty() || src.isEmpty())
        return;
    waveform_ = aScopeWaveform(src, aScopeRowShown(), magnification_, scrollPosition(), vp);
}

void QelDisplayView::drawAScope(QPainter& painter) const
{
    const double d = dpr_;
    const QPen outline(QColor(0, 0, 0), kOutlineWidth * d);
    if (scanLineY_ >= 0 && scanLineY_ < pageArea_.height()) {
        const QLineF line(0, scanLineY_, pageArea_.width(), scanLineY_);
        painter.setPen(outline);
        painter.drawLine(line);
        painter.setPen(QPen(QColor(0, 200, 255), d, Qt::DashLine));
        painter.drawLine(line);
    }
    if (waveform_.size() >= 2) {
        painter.setPen(outline);
        painter.drawPolyline(waveform_);
        painter.setPen(QPen(QColor(255, 255, 0), d));
        painter.drawPolyline(waveform_);
    } else if (waveform_.size() == 1) {
        // A single point: a yellow pixel in its outline's square.
        const double half = kOutlineWidth / 2.0;
        painter.fillRect(QRectF(waveform_[0] - QPointF(half, half) * d,
                                QSizeF(kOutlineWidth, kOutlineWidth) * d),
                         Qt::black);
        painter.fillRect(QRectF(waveform_[0] - QPointF(0.5, 0.5) * d, QSizeF(1, 1) * d),
                         Qt::yellow);
    }
}

std::optional<QPointF> QelDisplayView::crosshairPoint() const
{
    if (!crosshair_ || pageArea_.isEmpty())
        return std::nullopt;
    const QPoint scroll = scrollPosition();
    // Through the middle of the device pixel that shows the pixel's centre.
    const double x = std::floor((crosshair_->x() + 0.5) * magnification_) - scroll.x() + 0.5;
    const double y = std::floor((crosshair_->y() + 0.5) * magnification_) - scroll.y() + 0.5;
    if (x < 0 || y < 0 || x > pageArea_.width() || y > pageArea_.height())
        return std::nullopt;
    return QPointF(x, y);
}

QRect QelDisplayView::crosshairArea() const
{
    const std::optional<QPointF> p = crosshairPoint();
    if (!p)
        return {};
    // Two bands of the outline's reach and a pixel to spare each side, in logical pixels.
    const int x = int(std::floor(p->x() / dpr_));
    const int y = int(std::floor(p->y() / dpr_));
    const int half = kOutlineReach + 1;
    const QRect area(QPoint(0, 0), viewportRect().size());
    return (QRect(x - half, 0, 2 * half + 1, area.height())
            | QRect(0, y - half, area.width(), 2 * half + 1))
        & area;
}

void QelDisplayView::drawCrosshair(QPainter& painter) const
{
    const std::optional<QPointF> p = crosshairPoint();
    if (!p)
        return;
    const QLineF across(0, p->y(), pageArea_.width(), p->y());
    const QLineF down(p->x(), 0, p->x(), pageArea_.height());
    painter.setPen(QPen(QColor(0, 0, 0), kOutlineWidth * dpr_));
    painter.drawLine(across);
    painter.drawLine(down);
    painter.setPen(QPen(QColor(255, 60, 60), dpr_));
    painter.drawLine(across);
    painter.drawLine(down);
}

void QelDisplayView::setCrosshairAt(std::optional<QPoint> pixel)
{
    if (pixel == crosshair_)
        return;
    ensureLayout();
    if (dirty_ || renderedSize_ != deviceViewport()) {
        // The whole view is drawn again anyway.
        crosshair_ = pixel;
        update();
        return;
    }
    // Only the bands of the old and the new lines are drawn again.
    QRect area = crosshairArea();
    crosshair_ = pixel;
    area |= crosshairArea();
    if (!area.isEmpty())
        update(area);
}

QRect QelDisplayView::readoutBox(const QString& text) const
{
    const QFontMetrics metrics(font());
    const QSize size(metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
    const QRect vp = viewportRect();
    QRect box(QPoint(4, 4), size);
    // Keep the box off the pixel being read.
    if (box.adjusted(-2, -2, 2, 2).contains(pointer_))
        box.moveRight(vp.width() - 5);
    return box;
}

void QelDisplayView::drawReadout(QPainter& painter) const
{
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(QColor(0, 0, 0, 200));
    painter.drawRect(readoutRect_.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawText(readoutRect_, Qt::AlignCenter, readout_);
}

std::optional<QPoint> QelDisplayView::pixelAt(QPoint device) const
{
    const PageSource src = source();
    const QSize vp = deviceViewport();
    if (src.isEmpty() || device.x() < 0 || device.y() < 0 || device.x() >= vp.width()
        || device.y() >= vp.height())
        return std::nullopt;
    const QPoint scroll = scrollPosition();
    const int ix = scaledIndex(device.x(), scroll.x(), magnification_);
    const int iy = scaledIndex(device.y(), scroll.y(), magnification_);
    const bool onPage = qint64(device.x()) + scroll.x() < content_.width()
        && qint64(device.y()) + scroll.y() < content_.height();
    if (!onPage || !src.contains(ix, iy))
        return std::nullopt;
    return QPoint(ix, iy);
}

void QelDisplayView::updateReadout()
{
    ensureLayout();
    QString text;
    const std::optional<QPoint> pixel = pointerInside_ && viewportRect().contains(pointer_)
        ? pixelAt(devicePointer_)
        : std::nullopt;
    if (pixel) {
        const PageSource src = source();
        text = QStringLiteral("%1, %2 = %3")
                   .arg(pixel->x())
                   .arg(pixel->y())
                   .arg(src.rawValue(pixel->x(), pixel->y()));
    }
    if (pixel != pointerPixel_) {
        pointerPixel_ = pixel;
        Q_EMIT overlay_->pointerOverPage(pixel);
    }
    const QRect box = text.isEmpty() ? QRect() : readoutBox(text);
    if (text != readout_ || box != readoutRect_) {
        update(readoutRect_.united(box));
        readout_ = text;
        readoutRect_ = box;
    }
    // The status box keeps off the pointer as the readout does, and to the viewport's corner.
    if (!statusText_.isEmpty() && statusBox(statusText_) != statusRect_)
        refreshStatus();
}
