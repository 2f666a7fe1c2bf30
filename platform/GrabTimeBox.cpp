#include "GrabTimeBox.h"

#include <QAccessible>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>

GrabTimeBox::GrabTimeBox(QWidget* parent) : QLineEdit(parent) { }

QRect GrabTimeBox::textArea() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
}

QObject* GrabTimeBox::lineControl() const
{
    // The editing state behind QLineEdit: the object whose update requests repaint the box.
    for (QObject* child : children())
        if (child->inherits("QWidgetLineControl"))
            return child;
    return nullptr;
}

void GrabTimeBox::showText(const QString& shown)
{
    const QString before = text();
    if (shown == before) {
        setText(shown);
        return;
    }
    // Measuring a text shapes it, as costly as the box's own layout: the width of the text
    // shown is kept from the call that measured it.
    if (before != measured_) {
        measured_ = before;
        measuredWidth_ = fontMetrics().horizontalAdvance(before);
    }
    const int width = fontMetrics().horizontalAdvance(shown);
    const bool sameWidth = width == measuredWidth_;
    measured_ = shown;
    measuredWidth_ = width;
    QObject* control = lineControl();
    // A screen reader follows the control's signals; it gets them as setText sends them.
    const bool quiet = control && sameWidth && isVisible() && !hasFocus() && !hasSelectedText()
        && echoMode() == Normal && !QAccessible::isActive();
    const QRect area = quiet ? textArea() : QRect();
    if (!quiet || width > area.width()) {
        setText(shown);
        return;
    }
    const int cursorBefore = cursorPosition();
    {
        // The control would ask for the whole box to be repainted; its other signals only
        // repeat the change, and the box's own are sent below.
        const QSignalBlocker block(control);
        setText(shown);
    }
    update(area);
    Q_EMIT textChanged(text());
    if (cursorPosition() != cursorBefore)
        Q_EMIT cursorPositionChanged(cursorBefore, cursorPosition());
}
