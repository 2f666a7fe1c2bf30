#pragma once

#include <functional>

#include <QStringList>

#include "platform/Services.h"

class QDialog;

// Records, in one list and in order, the component calls (in the trace's form), the message boxes,
// the modal dialogs and the pauses; answers the message boxes and the dialogs so that no test
// waits for a person. Its services are in effect for its lifetime; a test may set further ones
// (the twips, the drives, the title) on them.
class CallLog
{
public:
    CallLog();
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    QStringList lines;
    // Drives a dialog while it is "shown"; when empty the dialog is left as the close box leaves
    // it.
    std::function<void(QDialog&)> onDialog;
    // Runs while a message box is "open", after it was recorded.
    std::function<void()> onMessageBox;
    // Declared last: out of effect before the members its hooks use are destroyed.
    Services services;

    // The lines without the views' container properties (Left, Top, Width, Height).
    QStringList calls() const;
    // The message boxes only.
    QStringList messageBoxes() const;
    void clear() { lines.clear(); }
};
