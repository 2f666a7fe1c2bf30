/*
 * Decides from the window's own state; Qt counts a minimized window as visible, so both are asked.
 */
#include "ToolWindow.h"

#include <QWidget>

void toggleToolWindow(QWidget& window)
{
    if (window.isVisible() && !window.isMinimized()) {
        window.hide();
        return;
    }
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}
