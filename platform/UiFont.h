#pragma once

#include <QFont>

// The face every window and control of the application uses: "MS Sans Serif" at 8.25 points, or
// the nearest sans-serif face the system has (a metric-compatible one first).
QFont uiFont();
