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
    QObject* control = lineControl();
    // A screen reader follows the control's signals; it gets them as setText sends them.
    const bool textOnly = control && shown != before && isVisible() && !hasFocus()
        && !QAccessible::isActive() && !hasSelectedText() && echoMode() == Normal
        && fontMetrics().horizontalAdvance(shown) == fontMetrics().horizontalAdvance(before)
        && fontMetrics().horizontalAdvance(shown) <= textArea().width();
    if (!textOnly) {
        setText(shown);
        return;
    }
    const int cursorBefore = cursorPosition();
    {
        // The control would ask for the whole box to be repainted; its other signals only
        // repeat the change, and the box's own are sent below.
        const QSignalBlocker quiet(control);
        setText(shown);
    }
    update(textArea());
    Q_EMIT textChanged(text());
    if (cursorPosition() != cursorBefore)
        Q_EMIT cursorPositionChanged(cursorBefore, cursorPosition());
}
