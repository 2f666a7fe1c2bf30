#pragma once

class QWidget;

// The tool windows' key: a window on screen goes away; a hidden or minimized one comes back on
// top with the focus.
void toggleToolWindow(QWidget& window);
