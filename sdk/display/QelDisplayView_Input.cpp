// The mouse, the wheel and the keys: dragging and Shift+click on the page, the scroll bars.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "QelDisplayView.h"
#include "sdk/QelDisplayOverlay.h"

// Turns mouse, wheel and key events into movements of the two scroll bars, so dragging, wheel and
// arrow keys scroll the page the same way. A press records the pointer and the scroll position,
// moves are worked out from that record, and the release ends the drag. Moves and leaving also
// keep the pointer state that updateReadout reads.
void QelDisplayView::mousePressEvent(QMouseEvent* event)
{
    ensureLayout();
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+click picks the A-scope's row; off the page it returns to the middle row.
        const std::optional<QPoint> pixel = viewportRect().contains(event->position().toPoint())
            ? pixelAt(toDevice(event->position()))
            : std::nullopt;
        // setAScopeRow keeps a negative row as -1, which aScopeRowShown resolves to the middle
        // row.
        const int row = pixel ? pixel->y() : -1;
        setAScopeRow(row);
        Q_EMIT overlay_->rowPicked(row);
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
        // Measured from the press, not from the previous move, so a drag past a bar's end, where
        // setValue clamps, loses nothing on the way back. With the scroll at 100 and the press at
        // x = 50, a move to x = 30 gives -20 and sets the bar to 120.
        const QPoint moved = devicePointer_ - dragOrigin_;
        hBar_->setValue(dragScroll_.x() - moved.x());
        vBar_->setValue(dragScroll_.y() - moved.y());
    }
    // Comes after the bars are set, because pixelAt adds the scroll position to the pointer's.
    updateReadout();
    event->accept();
}

void QelDisplayView::mouseReleaseEvent(QMouseEvent* event)
{
    // A Shift+click never sets dragging_, so its release goes to the base class.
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
    // A vertical wheel turn thus scrolls a page sideways when only the horizontal bar shows, and
    // the reverse.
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
        // At the end of its range the bar stays put, yet the key is still accepted.
        bar->triggerAction(action);
        event->accept();
        return;
    }
    QelDisplayEx::keyPressEvent(event);
}
