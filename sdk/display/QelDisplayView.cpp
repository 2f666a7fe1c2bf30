#include "QelDisplayView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "platform/Services.h"
#include "sdk/QelImage.h"
#include "sdk/imaging/AScopeProfile.h"
#include "sdk/imaging/ScalePage.h"

namespace {

PageSource sourceOf(const QelImage* image, int page)
{
    return image ? PageSource::of(image->data(), page) : PageSource {};
}

// The status box is redrawn at most this often.
constexpr std::chrono::milliseconds kStatusInterval {100};
// How much later than due a box is drawn by its own timer: a page that comes in the meantime
// draws it with itself, so that while pages come (the free run's 50 ms) it costs no paint of its
// own. Without pages a change still shows within this delay of being due.
constexpr std::chrono::milliseconds kStatusIdleDelay {100};

// A device rect that covers the logical rect, for `dpr` device pixels per logical pixel.
QRect deviceRect(const QRect& r, double dpr)
{
    if (dpr == 1.0)
        return r;
    const int left = int(std::floor(r.left() * dpr));
    const int top = int(std::floor(r.top() * dpr));
    const int right = int(std::ceil((r.right() + 1) * dpr));
    const int bottom = int(std::ceil((r.bottom() + 1) * dpr));
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

std::optional<QelDisplayView::InPlaceTarget> QelDisplayView::inPlaceTarget(QPainter& painter)
{
    // Only the raster engine writes at once into the image's own bytes, so that bytes written
    // beside it land in order with its own drawing.
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return std::nullopt;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (!scalePageWrites(image->format()) || !image->isDetached())
        return std::nullopt;
    // A strip drawn with Source composition lands as it is only where the painter maps the
    // view's device pixels one to one onto the image's, without opacity or a clip of its own.
    const QTransform& t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || painter.opacity() != 1.0 || painter.hasClipping())
        return std::nullopt;
    const double dx = t.dx();
    const double dy = t.dy();
    if (dx != std::trunc(dx) || dy != std::trunc(dy) || std::abs(dx) > 1 << 24
        || std::abs(dy) > 1 << 24)
        return std::nullopt;
    // A widget's paint clips to the region being painted, in the image's pixels; a painter
    // without that clip is not a widget's paint, and takes the strips.
    const QRegion clip = engine->systemClip() & image->rect();
    if (clip.isEmpty())
        return std::nullopt;
    return InPlaceTarget {image, QPoint(int(dx), int(dy)), clip};
}

QelDisplayView::QelDisplayView(QString name, QWidget* parent)
    : QelDisplayEx(std::move(name), parent),
      hBar_(new QScrollBar(Qt::Horizontal, this)),
      vBar_(new QScrollBar(Qt::Vertical, this)),
      statusTimer_(new QTimer(this))
{
    hBar_->setObjectName("horizontalScrollBar");
    vBar_->setObjectName("verticalScrollBar");
    hBar_->setCursor(Qt::ArrowCursor);
    vBar_->setCursor(Qt::ArrowCursor);
    hBar_->hide();
    vBar_->hide();
    connect(hBar_, &QScrollBar::valueChanged, this, &QelDisplayView::scrolled);
    connect(vBar_, &QScrollBar::valueChanged, this, &QelDisplayView::scrolled);
    statusTimer_->setSingleShot(true);
    connect(statusTimer_, &QTimer::timeout, this, &QelDisplayView::refreshStatus);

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

int QelDisplayView::toDevice(int logical) const
{
    return dpr_ == 1.0 ? logical : int(std::ceil(logical * dpr_));
}

QPoint QelDisplayView::toDevice(QPointF logical) const
{
    return (logical * dpr_).toPoint();
}

QSize QelDisplayView::deviceViewport() const
{
    const QRect vp = viewportRect();
    return QSize(toDevice(vp.width()), toDevice(vp.height()));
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
    if (status_.inUse()) {
        status_.frameShown(Services::current().now());
        statusChanged();
    }
}

void QelDisplayView::doRefreshWindow()
{
    if (image_)
        takePage(*image_);
}

void QelDisplayView::takePage(const QelImage& image)
{
    // A drawing already due covers the whole view; what was last drawn is not known then.
    const bool dirtyBeforeTake = dirty_ || renderedSize_ != deviceViewport();
    const QRect before = viewportRect();
    const QRegion old = pageOverlayArea();
    image_ = &image;
    page_ = image.data().currentPage();
    layoutScrollBars();
    render();
    // In the same layout only the page and what is drawn over it change: the background around
    // the page, the scroll bars and the boxes outside the page stay (the boxes repaint themselves
    // when their text changes).
    if (viewportRect() == before && !dirtyBeforeTake)
        update(old | pageOverlayArea());
    else
        update();
    updateReadout();
}

QRegion QelDisplayView::pageOverlayArea() const
{
    // In logical pixels, covering the device pixels of the page and of the pens over it: the
    // scan line and the crosshair reach past the page's edge by half their width.
    auto logical = [&](const QRectF& device) {
        return QRectF(device.topLeft() / dpr_, device.size() / dpr_).toAlignedRect();
    };
    QRegion area;
    if (!pageArea_.isEmpty())
        area = logical(QRectF(pageArea_)).adjusted(0, 0, 2, 2);
    if (aScope_ && !waveform_.isEmpty())
        area
            |= logical(waveform_.boundingRect().adjusted(-2 * dpr_, -2 * dpr_, 2 * dpr_, 2 * dpr_));
    return area & QRect(QPoint(0, 0), viewportRect().size());
}

void QelDisplayView::doSetMagnification(double m)
{
    if (!(m >= kMinMagnification && m <= kMaxMagnification))
        return;
    ensureLayout();
    const QSize before = deviceViewport();
    const QPoint scroll = scrollPosition();
    const double cx
        = (scroll.x() + std::min(before.width(), content_.width()) / 2.0) / magnification_;
    const double cy
        = (scroll.y() + std::min(before.height(), content_.height()) / 2.0) / magnification_;

    magnification_ = m;
    layoutScrollBars();
    const QSize after = deviceViewport();
    setScroll(QPoint(int(std::lround(cx * m - after.width() / 2.0)),
                     int(std::lround(cy * m - after.height() / 2.0))));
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
    QScopedValueRollback<bool> own(settingScroll_, true);
    dpr_ = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const PageSource src = sourceOf(image_, page_);
    content_ = src.isEmpty()
        ? QSize(0, 0)
        : QSize(scaledExtent(src.width, magnification_), scaledExtent(src.height, magnification_));

    layoutSize_ = size();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool needH = content_.width() > toDevice(width());
    bool needV = content_.height() > toDevice(height());
    // A bar for one direction narrows the other.
    if (needH && !needV)
        needV = content_.height() > toDevice(height() - bar);
    if (needV && !needH)
        needH = content_.width() > toDevice(width() - bar);
    const int vw = std::max(0, width() - (needV ? bar : 0));
    const int vh = std::max(0, height() - (needH ? bar : 0));
    const int dw = toDevice(vw);
    const int dh = toDevice(vh);

    hBar_->setGeometry(0, vh, vw, bar);
    hBar_->setRange(0, std::max(0, content_.width() - dw));
    hBar_->setPageStep(std::max(1, dw));
    hBar_->setSingleStep(std::max(1, dw / 20));
    hBar_->setVisible(needH);

    vBar_->setGeometry(vw, 0, bar, vh);
    vBar_->setRange(0, std::max(0, content_.height() - dh));
    vBar_->setPageStep(std::max(1, dh));
    vBar_->setSingleStep(std::max(1, dh / 20));
    vBar_->setVisible(needV);
}

void QelDisplayView::ensureLayout()
{
    // A hidden widget gets its resize event only when shown; a move to another screen may change
    // the device pixels.
    if (layoutSize_ != size() || dpr_ != devicePixelRatioF()) {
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

void QelDisplayView::scrolled()
{
    invalidate();
    if (!settingScroll_)
        Q_EMIT panned(pagePosition());
}

void QelDisplayView::setScroll(QPoint scroll)
{
    QScopedValueRollback<bool> own(settingScroll_, true);
    hBar_->setValue(scroll.x());
    vBar_->setValue(scroll.y());
}

QPointF QelDisplayView::pagePosition() const
{
    const QPoint scroll = scrollPosition();
    return QPointF(scroll.x() / magnification_, scroll.y() / magnification_);
}

void QelDisplayView::scrollToPagePosition(QPointF position)
{
    if (!std::isfinite(position.x()) || !std::isfinite(position.y()))
        return;
    ensureLayout();
    auto scaled = [&](double p) {
        return int(std::lround(std::clamp(p * magnification_, 0.0, double(INT_MAX / 2))));
    };
    setScroll(QPoint(scaled(position.x()), scaled(position.y())));
}

QRect QelDisplayView::shownPageRect() const
{
    const PageSource src = sourceOf(image_, page_);
    if (src.isEmpty())
        return {};
    const QSize vp = deviceViewport();
    const QPoint scroll = scrollPosition();
    const int w = std::min(vp.width(), content_.width() - scroll.x());
    const int h = std::min(vp.height(), content_.height() - scroll.y());
    if (w <= 0 || h <= 0)
        return {};
    // From the pixel at the top-left corner to the last one the shown part covers, drawn or
    // passed over (below magnification 1 not every pixel gets a view pixel).
    auto last = [&](int scroll, int length, int size) {
        return std::min(size - 1, int(std::ceil((scroll + length) / magnification_)) - 1);
    };
    const QPoint first(scaledIndex(0, scroll.x(), magnification_),
                       scaledIndex(0, scroll.y(), magnification_));
    const QPoint end(last(scroll.x(), w, src.width), last(scroll.y(), h, src.height));
    // A page reshaped under the view since its layout may lie wholly before the scroll.
    if (first.x() > end.x() || first.y() > end.y())
        return {};
    return QRect(first, end);
}

int QelDisplayView::aScopeRowShown() const
{
    const PageSource src = sourceOf(image_, page_);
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

void QelDisplayView::render()
{
    const QSize vp = deviceViewport();
    renderedSize_ = vp;
    dirty_ = false;
    pageArea_ = QRect();
    scanLineY_ = -1;
    const PageSource src = sourceOf(image_, page_);
    if (!vp.isEmpty() && !src.isEmpty()) {
        const QPoint scroll = scrollPosition();
        pageArea_ = QRect(0, 0, std::min(vp.width(), content_.width() - scroll.x()),
                          std::min(vp.height(), content_.height() - scroll.y()));
        scanLineY_ = (aScopeRowShown() + 0.5) * magnification_ - scroll.y();
    }
    updateWaveform();
}

void QelDisplayView::updateWaveform()
{
    waveform_.clear();
    const QSize vp = deviceViewport();
    PageSource src = sourceOf(image_, page_);
    // Only a shown overlay is worth its cost on every grab.
    if (!aScope_ || vp.isEmpty() || src.isEmpty())
        return;
    const int row = aScopeRowShown();
    if (row != aScopeRow(src.height)) {
        // The chosen row as a page of one row, whose middle row it is.
        src.bits += std::ptrdiff_t(row) * src.stride;
        src.height = 1;
    }
    waveform_ = aScopeWaveform(src, magnification_, scrollPosition(), vp);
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
    const QRegion onPage = region & page;
    if (onPage.isEmpty())
        return;
    if (const std::optional<InPlaceTarget> target = inPlaceTarget(painter)) {
        // What the painter would let through of the strips, written where they would land.
        const QPoint at = target->offset;
        for (const QRect& r : onPage.translated(at) & target->clip) {
            PageScaler scaler(src, magnification_, scroll, r.left() - at.x(), r.width(),
                              kBackground);
            scaler.drawRows(r.top() - at.y(), r.height(), *target->image, r.topLeft());
        }
        ++inPlaceDrawings_;
        return;
    }
    for (const QRect& r : onPage) {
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
    if (dirty_ || renderedSize_ != deviceViewport())
        render();
    QPainter painter(this);
    // Around the page: the corner between the bars, or all of a view without area.
    if (vp.width() < width())
        painter.fillRect(vp.width(), 0, width() - vp.width(), height(), QColor(kBackground));
    if (vp.height() < height())
        painter.fillRect(0, vp.height(), vp.width(), height() - vp.height(), QColor(kBackground));
    if (vp.isEmpty())
        return;
    // The page and the overlays over it are drawn in device pixels.
    const QRect device(QPoint(0, 0), deviceViewport());
    QRegion exposed;
    if (dpr_ == 1.0) {
        exposed = event->region() & vp;
    } else {
        for (const QRect& r : event->region() & vp)
            exposed += deviceRect(r, dpr_) & device;
        painter.save();
        painter.scale(1 / dpr_, 1 / dpr_);
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    drawPage(painter, exposed);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipRect(device);
    if (aScope_)
        drawAScope(painter);
    if (crosshair_)
        drawCrosshair(painter);
    if (dpr_ != 1.0) {
        painter.restore();
        painter.setClipRect(vp);
    }
    if (!readout_.isEmpty())
        drawReadout(painter);
    if (!statusText_.isEmpty())
        drawStatus(painter);
}

void QelDisplayView::drawAScope(QPainter& painter) const
{
    const double d = dpr_;
    const QPen outline(QColor(0, 0, 0), 3 * d);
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
        painter.fillRect(QRectF(waveform_[0] - QPointF(1.5, 1.5) * d, QSizeF(3, 3) * d), Qt::black);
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
    // Two bands of the outline's width and a pixel to spare, in logical pixels.
    const int x = int(std::floor(p->x() / dpr_));
    const int y = int(std::floor(p->y() / dpr_));
    const QRect area(QPoint(0, 0), viewportRect().size());
    return (QRect(x - 3, 0, 7, area.height()) | QRect(0, y - 3, area.width(), 7)) & area;
}

void QelDisplayView::drawCrosshair(QPainter& painter) const
{
    const std::optional<QPointF> p = crosshairPoint();
    if (!p)
        return;
    const QLineF across(0, p->y(), pageArea_.width(), p->y());
    const QLineF down(p->x(), 0, p->x(), pageArea_.height());
    painter.setPen(QPen(QColor(0, 0, 0), 3 * dpr_));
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
    const PageSource src = sourceOf(image_, page_);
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
        const PageSource src = sourceOf(image_, page_);
        text = QStringLiteral("%1, %2 = %3")
                   .arg(pixel->x())
                   .arg(pixel->y())
                   .arg(src.rawValue(pixel->x(), pixel->y()));
    }
    if (pixel != pointerPixel_) {
        pointerPixel_ = pixel;
        Q_EMIT pointerOverPage(pixel);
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

void QelDisplayView::setGrabCounters(qint64 grabs, qint64 failed)
{
    status_.setCounters(grabs, failed);
    statusChanged();
}

void QelDisplayView::setStatusBoxShown(bool on)
{
    statusShown_ = on;
    refreshStatus();
}

void QelDisplayView::showNotice(const QString& text)
{
    status_.showNotice(text, Services::current().now());
    statusChanged();
}

void QelDisplayView::setRecordingStatus(const QString& text)
{
    status_.setRecording(text);
    statusChanged();
}

void QelDisplayView::statusChanged()
{
    if (!statusShown_)
        return;
    // When due, the box is drawn with the page that came with the change, in the same paint.
    const auto since = Services::current().now() - statusRefreshed_;
    if (!statusRefreshedOnce_ || since >= kStatusInterval || since.count() < 0) {
        refreshStatus();
        return;
    }
    // Otherwise the next page after it is due draws it, or the timer when no page comes.
    const auto due
        = std::chrono::ceil<std::chrono::milliseconds>(kStatusInterval - since + kStatusIdleDelay);
    if (!statusTimer_->isActive() || statusTimer_->remainingTime() > due.count())
        statusTimer_->start(due.count());
}

void QelDisplayView::refreshStatus()
{
    statusTimer_->stop();
    const auto now = Services::current().now();
    statusRefreshed_ = now;
    statusRefreshedOnce_ = true;
    const QString text = statusShown_ ? status_.text(now) : QString();
    const QRect box = text.isEmpty() ? QRect() : statusBox(text);
    if (text != statusText_ || box != statusRect_) {
        update(statusRect_.united(box));
        statusText_ = text;
        statusRect_ = box;
    }
    // The rate falls and the notice goes with time alone; while pages keep coming they draw the
    // box before this fires.
    if (statusShown_ && status_.changesWithTime())
        statusTimer_->start(kStatusInterval + kStatusIdleDelay);
}

namespace {

// The latest status text measured by any view: the two views of a window show the same counters
// and rate most of the time, so the second one takes the first one's size.
struct MeasuredStatus
{
    QString text;
    QString fontKey;
    QSize size;
};

MeasuredStatus& latestMeasuredStatus()
{
    static MeasuredStatus measured;
    return measured;
}

} // namespace

QSize QelDisplayView::statusSize(const QString& text) const
{
    // Measuring shapes the text, which would cost every page its share: the size of the latest
    // text is kept, for the box's place is worked out again with every page.
    if (text == measuredStatus_ && font() == measuredFont_)
        return measuredSize_;
    MeasuredStatus& latest = latestMeasuredStatus();
    const QString fontKey = font().key();
    if (latest.text != text || latest.fontKey != fontKey) {
        const QFontMetrics metrics(font());
        const QStringList lines = text.split(QLatin1Char('\n'));
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        latest = {text, fontKey, QSize(width + 8, metrics.height() * int(lines.size()) + 4)};
    }
    measuredStatus_ = text;
    measuredFont_ = font();
    measuredSize_ = latest.size;
    return measuredSize_;
}

QRect QelDisplayView::statusBox(const QString& text) const
{
    const QSize size = statusSize(text);
    const QRect vp = viewportRect();
    QRect box(QPoint(4, vp.height() - 4 - size.height()), size);
    // Keep the box off the pointer.
    if (pointerInside_ && box.adjusted(-2, -2, 2, 2).contains(pointer_))
        box.moveRight(vp.width() - 5);
    return box;
}

namespace {

// The latest status box drawn by any view. The two views of a window show the same counters and
// rate most of the time, so the second one takes the first one's pixels.
struct DrawnStatusBox
{
    QString text;
    QString fontKey;
    QSize size;
    qreal ratio = 0;
    QImage image;
};

DrawnStatusBox& latestStatusBox()
{
    static DrawnStatusBox box;
    return box;
}

QImage drawStatusBox(const QString& text, const QFont& font, QSize size, qreal ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter box(&image);
    box.setFont(font);
    const QRect r(QPoint(0, 0), size);
    box.setPen(QColor(160, 160, 160));
    box.setBrush(QColor(0, 0, 0, 200));
    box.drawRect(r.adjusted(0, 0, -1, -1));
    box.setPen(Qt::white);
    box.drawText(r.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

} // namespace

void QelDisplayView::drawStatus(QPainter& painter) const
{
    // The box is drawn again with every page under it: it is drawn once per text into an image of
    // its own, which every paint lays over the page.
    const qreal ratio = devicePixelRatioF();
    if (statusImageText_ != statusText_ || statusImageFont_ != font()
        || statusImage_.size() != statusRect_.size() * ratio
        || statusImage_.devicePixelRatio() != ratio) {
        DrawnStatusBox& latest = latestStatusBox();
        const QString fontKey = font().key();
        if (latest.text != statusText_ || latest.fontKey != fontKey
            || latest.size != statusRect_.size() || latest.ratio != ratio) {
            latest.image = drawStatusBox(statusText_, font(), statusRect_.size(), ratio);
            latest.text = statusText_;
            latest.fontKey = fontKey;
            latest.size = statusRect_.size();
            latest.ratio = ratio;
        }
        statusImage_ = latest.image;
        statusImageText_ = statusText_;
        statusImageFont_ = font();
    }
    painter.drawImage(statusRect_.topLeft(), statusImage_);
}

void QelDisplayView::resizeEvent(QResizeEvent*)
{
    layoutScrollBars();
    invalidate();
    if (!statusText_.isEmpty())
        refreshStatus();
}

void QelDisplayView::mousePressEvent(QMouseEvent* event)
{
    ensureLayout();
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+click picks the A-scope's row; off the page it returns to the middle row.
        const std::optional<QPoint> pixel = viewportRect().contains(event->position().toPoint())
            ? pixelAt(toDevice(event->position()))
            : std::nullopt;
        const int row = pixel ? pixel->y() : -1;
        setAScopeRow(row);
        Q_EMIT rowPicked(row);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton
        || (!hBar_->isVisibleTo(this) && !vBar_->isVisibleTo(this))) {
        QelDisplayEx::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    dragOrigin_ = toDevice(event->position());
    dragScroll_ = scrollPosition();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void QelDisplayView::mouseMoveEvent(QMouseEvent* event)
{
    pointerInside_ = true;
    pointer_ = event->position().toPoint();
    devicePointer_ = toDevice(event->position());
    if (dragging_) {
        const QPoint moved = devicePointer_ - dragOrigin_;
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

void QelDisplayView::keyPressEvent(QKeyEvent* event)
{
    ensureLayout();
    // The arrows and Home without other modifiers; a key for a direction that does not scroll
    // goes on to the parent.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    QScrollBar* bar = nullptr;
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
        bar = hBar_;
        action = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_Right:
        bar = hBar_;
        action = QAbstractSlider::SliderSingleStepAdd;
        break;
    case Qt::Key_Up:
        bar = vBar_;
        action = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_Down:
        bar = vBar_;
        action = QAbstractSlider::SliderSingleStepAdd;
        break;
    case Qt::Key_Home:
        if (mods == Qt::NoModifier && (hBar_->isVisibleTo(this) || vBar_->isVisibleTo(this))) {
            hBar_->setValue(0);
            vBar_->setValue(0);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    if (bar && mods == Qt::NoModifier && bar->isVisibleTo(this)) {
        bar->triggerAction(action);
        event->accept();
        return;
    }
    QelDisplayEx::keyPressEvent(event);
}
