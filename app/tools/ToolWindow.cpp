#include "ToolWindow.h"

#include <algorithm>

#include <QScreen>

#include "platform/UiFont.h"

namespace {

// The right and bottom edges, one past the last pixel.
int rightEdge(const QRect& r)
{
    return r.x() + r.width();
}

int bottomEdge(const QRect& r)
{
    return r.y() + r.height();
}

} // namespace

QPoint toolWindowPosition(const QRect& mainFrame, const QRect& screen, const QRect& lowerView,
                          QSize tool)
{
    // Up to keep the bottom on the screen, but never above its top.
    const auto onScreen = [&](int y) {
        return std::max(screen.y(), std::min(y, bottomEdge(screen) - tool.height()));
    };
    if (rightEdge(screen) - rightEdge(mainFrame) >= tool.width())
        return {rightEdge(mainFrame), onScreen(mainFrame.y())};
    if (mainFrame.x() - screen.x() >= tool.width())
        return {mainFrame.x() - tool.width(), onScreen(mainFrame.y())};
    const int x = std::min(rightEdge(lowerView), rightEdge(screen)) - tool.width();
    return {std::max(lowerView.x(), x), onScreen(lowerView.y())};
}

ToolWindow::ToolWindow(QWidget* owner) : QWidget(owner, Qt::Window)
{
    // A window does not take its owner's font; the message boxes and dialogs use the same face.
    setFont(uiFont());
    // Belt and braces: a window with a parent does not count for quitting on the last close.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void ToolWindow::setCoverable(const QWidget* area)
{
    coverable_ = area;
}

void ToolWindow::toggle()
{
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void ToolWindow::setVisible(bool visible)
{
    if (visible && !placed_) {
        placed_ = true;
        placeBesideOwner();
    }
    QWidget::setVisible(visible);
}

void ToolWindow::placeBesideOwner()
{
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    // The size the first showing would give it, before it is worked out there.
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    // The window manager frames this window as it framed the owner; before the first showing the
    // window's own frame is not known.
    const QSize frame = owner->frameGeometry().size() - owner->geometry().size();
    const QWidget* area = coverable_ ? coverable_.data() : owner;
    const QRect areaRect(area->mapToGlobal(QPoint(0, 0)), area->size());
    const QScreen* screen = owner->screen();
    if (!screen)
        return;
    move(toolWindowPosition(owner->frameGeometry(), screen->availableGeometry(), areaRect,
                            size() + frame));
}
