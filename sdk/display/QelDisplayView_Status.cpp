// The status box in the bottom-left corner: what it says, when it is drawn again, and its pixels.
#include <algorithm>

#include <QPainter>
#include <QTimer>

#include "QelDisplayView.h"
#include "platform/Services.h"

namespace {

// The status box is redrawn at most this often.
constexpr std::chrono::milliseconds kStatusInterval {100};
// How much later than due a box is drawn by its own timer: a page that comes in the meantime
// draws it with itself, so that while pages come (the free run's 50 ms) it costs no paint of its
// own. Without pages a change still shows within this delay of being due.
constexpr std::chrono::milliseconds kStatusIdleDelay {100};
// The narrowest a box wraps its lines to: narrower, a line would become a column of words over
// the page. A view narrower than this shows a wider line past its right edge.
constexpr int kStatusMinWidth = 160;

} // namespace

void QelDisplayView::setGrabCounters(qint64 grabs, qint64 failed)
{
    status_.setCounters(grabs, failed);
    statusChanged();
}

void QelDisplayView::setSkew(const QString& text)
{
    // Set after every grab, mostly to what it was: only a change touches the box.
    if (status_.setSkew(text))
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

void QelDisplayView::setProblem(const QString& text)
{
    // Cleared after every good grab: only a change touches the box.
    if (status_.setProblem(text))
        statusChanged();
}

void QelDisplayView::setHint(const QString& text)
{
    // Cleared after every good grab: only a change touches the box.
    if (status_.setHint(text))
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

QRect QelDisplayView::statusBox(const QString& text)
{
    const QRect vp = viewportRect();
    // A long line wraps within the viewport, with the box's distance from its edges.
    const QSize size = statusImage_.size(text, font(), std::max(vp.width() - 8, kStatusMinWidth));
    QRect box(QPoint(4, vp.height() - 4 - size.height()), size);
    // Keep the box off the pointer.
    if (pointerInside_ && box.adjusted(-2, -2, 2, 2).contains(pointer_))
        box.moveRight(vp.width() - 5);
    return box;
}

void QelDisplayView::drawStatus(QPainter& painter)
{
    painter.drawImage(
        statusRect_.topLeft(),
        statusImage_.image(statusText_, font(), statusRect_.size(), devicePixelRatioF()));
}
