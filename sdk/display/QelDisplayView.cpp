// The view's state, layout and the traced members. Its other concerns have files of their own:
// drawing the page (_Paint), the A-scope, crosshair and readout (_Overlays), the status box
// (_Status), and the mouse, wheel and keys (_Input).
#include "QelDisplayView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "platform/Services.h"
#include "sdk/QelDisplayOverlay.h"
#include "sdk/QelImage.h"
#include "sdk/imaging/ScalePage.h"

namespace {

// What the operator's tools reach of a view; the view raises the signals itself.
class ViewOverlay final : public QelDisplayOverlay
{
public:
    explicit ViewOverlay(QelDisplayView& view) : QelDisplayOverlay(&view), view_(view) { }

    void setGrabCounters(qint64 grabs, qint64 failed) override
    {
        view_.setGrabCounters(grabs, failed);
    }
    void setSkew(const QString& text) override { view_.setSkew(text); }
    void setStatusBoxShown(bool on) override { view_.setStatusBoxShown(on); }
    void showNotice(const QString& text) override { view_.showNotice(text); }
    void setRecordingStatus(const QString& text) override { view_.setRecordingStatus(text); }
    void setProblem(const QString& text) override { view_.setProblem(text); }
    void setHint(const QString& text) override { view_.setHint(text); }
    void setCrosshairAt(std::optional<QPoint> pixel) override { view_.setCrosshairAt(pixel); }
    void setAScopeRow(int row) override { view_.setAScopeRow(row); }
    void scrollToPagePosition(QPointF position) override { view_.scrollToPagePosition(position); }
    QPointF pagePosition() const override { return view_.pagePosition(); }
    QRect shownPageRect() const override { return view_.shownPageRect(); }
    std::optional<QPoint> pixelUnderPointer() const override { return view_.pixelUnderPointer(); }

private:
    QelDisplayView& view_;
};

} // namespace

QelDisplayView::QelDisplayView(QString name, QWidget* parent)
    : QelDisplayEx(std::move(name), parent),
      hBar_(new QScrollBar(Qt::Horizontal, this)),
      vBar_(new QScrollBar(Qt::Vertical, this)),
      statusTimer_(new QTimer(this)),
      overlay_(new ViewOverlay(*this))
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

PageSource QelDisplayView::source() const
{
    return image_ ? PageSource::of(image_->data(), page_) : PageSource {};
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
    const PageSource src = source();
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

void QelDisplayView::resizeEvent(QResizeEvent*)
{
    layoutScrollBars();
    invalidate();
    if (!statusText_.isEmpty())
        refreshStatus();
}

void QelDisplayView::scrolled()
{
    invalidate();
    if (!settingScroll_)
        Q_EMIT overlay_->panned(pagePosition());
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
    const PageSource src = source();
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
