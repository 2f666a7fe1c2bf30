#include "QelDisplayView.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "sdk/QelImage.h"
#include "sdk/imaging/AScopeProfile.h"
#include "sdk/imaging/ScalePage.h"

namespace {

PageSource sourceOf(const QelImage* image, int page)
{
    return image ? PageSource::of(image->data(), page) : PageSource {};
}

} // namespace

QelDisplayView::QelDisplayView(QString name, QWidget* parent)
    : QelDisplayEx(std::move(name), parent),
      hBar_(new QScrollBar(Qt::Horizontal, this)),
      vBar_(new QScrollBar(Qt::Vertical, this))
{
    hBar_->setObjectName("horizontalScrollBar");
    vBar_->setObjectName("verticalScrollBar");
    hBar_->setCursor(Qt::ArrowCursor);
    vBar_->setCursor(Qt::ArrowCursor);
    hBar_->hide();
    vBar_->hide();
    connect(hBar_, &QScrollBar::valueChanged, this, &QelDisplayView::invalidate);
    connect(vBar_, &QScrollBar::valueChanged, this, &QelDisplayView::invalidate);

    // Every pixel is painted, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    layoutScrollBars();
}

QRect QelDisplayView::viewportRect() const
{
    const int w = vBar_->isVisibleTo(this) ? vBar_->x() : width();
    const int h = hBar_->isVisibleTo(this) ? hBar_->y() : height();
    return QRect(0, 0, std::max(0, w), std::max(0, h));
}

QPoint QelDisplayView::scrollPosition() const
{
    return QPoint(hBar_->value(), vBar_->value());
}

void QelDisplayView::doInitWindow()
{
    // The container may have sized the view already; start from that size.
    layoutScrollBars();
    invalidate();
}

void QelDisplayView::doShowImage(QelImage& image)
{
    takePage(image);
}

void QelDisplayView::doRefreshWindow()
{
    if (image_)
        takePage(*image_);
}

void QelDisplayView::takePage(const QelImage& image)
{
    image_ = &image;
    page_ = image.data().currentPage();
    const QRect before = viewportRect();
    layoutScrollBars();
    render();
    // In the same layout only the page changes; the scroll bars repaint themselves when they do.
    if (viewportRect() == before)
        update(before);
    else
        update();
    updateReadout();
}

void QelDisplayView::doSetMagnification(double m)
{
    if (!(m >= kMinMagnification && m <= kMaxMagnification))
        return;
    ensureLayout();
    const QRect before = viewportRect();
    const QPoint scroll = scrollPosition();
    const double cx
        = (scroll.x() + std::min(before.width(), content_.width()) / 2.0) / magnification_;
    const double cy
        = (scroll.y() + std::min(before.height(), content_.height()) / 2.0) / magnification_;

    magnification_ = m;
    layoutScrollBars();
    const QRect after = viewportRect();
    hBar_->setValue(int(std::lround(cx * m - after.width() / 2.0)));
    vBar_->setValue(int(std::lround(cy * m - after.height() / 2.0)));
    invalidate();
}

void QelDisplayView::doSetAScope(qint32 on)
{
    aScope_ = on != 0;
    updateWaveform();
    update();
}

void QelDisplayView::layoutScrollBars()
{
    const PageSource src = sourceOf(image_, page_);
    content_ = src.isEmpty()
        ? QSize(0, 0)
        : QSize(scaledExtent(src.width, magnification_), scaledExtent(src.height, magnification_));

    layoutSize_ = size();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool needH = content_.width() > width();
    bool needV = content_.height() > height();
    // A bar for one direction narrows the other.
    if (needH && !needV)
        needV = content_.height() > height() - bar;
    if (needV && !needH)
        needH = content_.width() > width() - bar;
    const int vw = std::max(0, width() - (needV ? bar : 0));
    const int vh = std::max(0, height() - (needH ? bar : 0));

    hBar_->setGeometry(0, vh, vw, bar);
    hBar_->setRange(0, std::max(0, content_.width() - vw));
    hBar_->setPageStep(std::max(1, vw));
    hBar_->setSingleStep(std::max(1, vw / 20));
    hBar_->setVisible(needH);

    vBar_->setGeometry(vw, 0, bar, vh);
    vBar_->setRange(0, std::max(0, content_.height() - vh));
    vBar_->setPageStep(std::max(1, vh));
    vBar_->setSingleStep(std::max(1, vh / 20));
    vBar_->setVisible(needV);
}

void QelDisplayView::ensureLayout()
{
    // A hidden widget gets its resize event only when shown.
    if (layoutSize_ != size()) {
        layoutScrollBars();
        dirty_ = true;
    }
}

void QelDisplayView::invalidate()
{
    dirty_ = true;
    update();
    updateReadout();
}

void QelDisplayView::render()
{
    const QRect vp = viewportRect();
    renderedSize_ = vp.size();
    dirty_ = false;
    pageArea_ = QRect();
    scanLineY_ = -1;
    const PageSource src = sourceOf(image_, page_);
    if (!vp.isEmpty() && !src.isEmpty()) {
        const QPoint scroll = scrollPosition();
        pageArea_ = QRect(0, 0, std::min(vp.width(), content_.width() - scroll.x()),
                          std::min(vp.height(), content_.height() - scroll.y()));
        scanLineY_ = (aScopeRow(src.height) + 0.5) * magnification_ - scroll.y();
    }
    updateWaveform();
}

void QelDisplayView::updateWaveform()
{
    waveform_.clear();
    const QRect vp = viewportRect();
    const PageSource src = sourceOf(image_, page_);
    // Only a shown overlay is worth its cost on every grab.
    if (aScope_ && !vp.isEmpty() && !src.isEmpty())
        waveform_ = aScopeWaveform(src, magnification_, scrollPosition(), vp.size());
}

void QelDisplayView::drawPage(QPainter& painter, const QRegion& region)
{
    const PageSource src = sourceOf(image_, page_);
    const QPoint scroll = scrollPosition();
    // Around the page the scaler would only write background, which a fill draws at less cost.
    const QRect page = src.isEmpty()
        ? QRect()
        : QRect(0, 0, content_.width() - scroll.x(), content_.height() - scroll.y());
    for (const QRect& r : region.subtracted(page))
        painter.fillRect(r, QColor(kBackground));
    for (const QRect& r : region& page) {
        PageScaler scaler(src, magnification_, scroll, r.left(), r.width(), kBackground);
        const int rows = std::clamp(kStripBytes / (4 * r.width()), 1, r.height());
        if (strip_.width() < r.width() || strip_.height() < rows)
            strip_ = QImage(std::max(r.width(), strip_.width()), std::max(rows, strip_.height()),
                            QImage::Format_RGB32);
        for (int y = r.top(); y <= r.bottom(); y += rows) {
            const int band = std::min(rows, r.bottom() + 1 - y);
            scaler.drawRows(y, band, strip_, QPoint(0, 0));
            painter.drawImage(QPoint(r.left(), y), strip_, QRect(0, 0, r.width(), band));
        }
    }
}

void QelDisplayView::paintEvent(QPaintEvent* event)
{
    ensureLayout();
    const QRect vp = viewportRect();
    if (dirty_ || renderedSize_ != vp.size())
        render();
    QPainter painter(this);
    // Around the page: the corner between the bars, or all of a view without area.
    if (vp.width() < width())
        painter.fillRect(vp.width(), 0, width() - vp.width(), height(), QColor(kBackground));
    if (vp.height() < height())
        painter.fillRect(0, vp.height(), vp.width(), height() - vp.height(), QColor(kBackground));
    if (vp.isEmpty())
        return;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    drawPage(painter, event->region() & vp);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipRect(vp);
    if (aScope_)
        drawAScope(painter);
    if (!readout_.isEmpty())
        drawReadout(painter);
}

void QelDisplayView::drawAScope(QPainter& painter) const
{
    const QPen outline(QColor(0, 0, 0), 3);
    if (scanLineY_ >= 0 && scanLineY_ < pageArea_.height()) {
        const QLineF line(0, scanLineY_, pageArea_.width(), scanLineY_);
        painter.setPen(outline);
        painter.drawLine(line);
        painter.setPen(QPen(QColor(0, 200, 255), 1, Qt::DashLine));
        painter.drawLine(line);
    }
    if (waveform_.size() >= 2) {
        painter.setPen(outline);
        painter.drawPolyline(waveform_);
        painter.setPen(QPen(QColor(255, 255, 0), 1));
        painter.drawPolyline(waveform_);
    } else if (waveform_.size() == 1) {
        painter.fillRect(QRectF(waveform_[0] - QPointF(1.5, 1.5), QSizeF(3, 3)), Qt::black);
        painter.fillRect(QRectF(waveform_[0] - QPointF(0.5, 0.5), QSizeF(1, 1)), Qt::yellow);
    }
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

void QelDisplayView::updateReadout()
{
    ensureLayout();
    QString text;
    const PageSource src = sourceOf(image_, page_);
    const QRect vp = viewportRect();
    if (pointerInside_ && !src.isEmpty() && vp.contains(pointer_)) {
        const QPoint scroll = scrollPosition();
        const int ix = scaledIndex(pointer_.x(), scroll.x(), magnification_);
        const int iy = scaledIndex(pointer_.y(), scroll.y(), magnification_);
        const bool onPage = qint64(pointer_.x()) + scroll.x() < content_.width()
            && qint64(pointer_.y()) + scroll.y() < content_.height();
        if (onPage && src.contains(ix, iy))
            text = QStringLiteral("%1, %2 = %3").arg(ix).arg(iy).arg(src.rawValue(ix, iy));
    }
    const QRect box = text.isEmpty() ? QRect() : readoutBox(text);
    if (text == readout_ && box == readoutRect_)
        return;
    update(readoutRect_.united(box));
    readout_ = text;
    readoutRect_ = box;
}

void QelDisplayView::resizeEvent(QResizeEvent*)
{
    layoutScrollBars();
    invalidate();
}

void QelDisplayView::mousePressEvent(QMouseEvent* event)
{
    ensureLayout();
    if (event->button() != Qt::LeftButton
        || (!hBar_->isVisibleTo(this) && !vBar_->isVisibleTo(this))) {
        QelDisplayEx::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    dragOrigin_ = event->position().toPoint();
    dragScroll_ = scrollPosition();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void QelDisplayView::mouseMoveEvent(QMouseEvent* event)
{
    pointerInside_ = true;
    pointer_ = event->position().toPoint();
    if (dragging_) {
        const QPoint moved = pointer_ - dragOrigin_;
        hBar_->setValue(dragScroll_.x() - moved.x());
        vBar_->setValue(dragScroll_.y() - moved.y());
    }
    updateReadout();
    event->accept();
}

void QelDisplayView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_) {
        QelDisplayEx::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    unsetCursor();
    event->accept();
}

void QelDisplayView::leaveEvent(QEvent* event)
{
    pointerInside_ = false;
    updateReadout();
    QelDisplayEx::leaveEvent(event);
}

void QelDisplayView::wheelEvent(QWheelEvent* event)
{
    QScrollBar* target = event->angleDelta().y() != 0 ? vBar_ : hBar_;
    if (!target->isVisibleTo(this))
        target = target == vBar_ ? hBar_ : vBar_;
    if (!target->isVisibleTo(this)) {
        QelDisplayEx::wheelEvent(event);
        return;
    }
    QCoreApplication::sendEvent(target, event);
}
