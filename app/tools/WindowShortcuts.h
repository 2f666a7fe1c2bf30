#pragma once

#include <vector>

#include <QKeySequence>
#include <QString>

// The main window's keyboard shortcuts, as a table that the window, --help and the docs share.
namespace shortcuts {

enum class Command {
    Grab,
    Freerun,
    SaveImage,
    Snapshot,
    Record,
    ZoomIn,
    ZoomOut,
    ZoomOneToOne,
    ZoomFull,
    AScope,
    Statistics,
    Log,
    CameraSettings,
    StatusBoxes,
    LinkedPan,
    Crosshair,
};

struct Shortcut
{
    Command command;
    QKeySequence keys;
    const char* what; // what it does, for --help and the docs
};

// Every window-wide shortcut, in the order --help lists them; a command may have more than one.
const std::vector<Shortcut>& table();

// The lines --help prints for the shortcuts: the window-wide ones and the keys of a focused view.
QString helpText();

} // namespace shortcuts
