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
    if (shown == text()) {
        setText(shown);
        return;
    }
    QObject* control = lineControl();
    // A screen reader follows the control's signals; it gets them as setText sends them. With
    // the focus or a selection the cursor and the input method follow them too.
    const bool quiet = control && isVisible() && !hasFocus() && !hasSelectedText()
        && echoMode() == Normal && !QAccessible::isActive();
    if (!quiet) {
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
    // QLineEdit draws its text clipped to the text area, whatever the text's width: nothing
    // outside it changes.
    update(textArea());
    Q_EMIT textChanged(text());
    if (cursorPosition() != cursorBefore)
        Q_EMIT cursorPositionChanged(cursorBefore, cursorPosition());
}
