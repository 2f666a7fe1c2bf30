#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include <QList>
#include <QString>

#include "DriveMap.h"
#include "MessageBox.h"
#include "ModalDialog.h"

// The services the application reaches outside itself: message boxes, modal showing, pauses, the
// screen's resolution, the call trace's sink, the clock, the drive list and the application's
// title. Each hook left empty (or zero) keeps the real behaviour; tests fill in the hooks they
// need.
//
// The object is handed to the main window and the dialogs at construction, and is in effect for
// the whole process from its construction to its destruction (a later one stands in for an
// earlier one until it is destroyed), so that the declared free functions (MsgBox, showModal,
// Module1::Sleep, twips::, drivemap::drives, the SDK's trace) reach the same object.
class Services
{
public:
    using Clock = std::chrono::steady_clock;
    using TraceSink = std::function<void(std::string_view)>;

    Services();
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // The object in effect; a built-in one with every hook empty while none is constructed.
    static const Services& current();

    // --- hooks ---
    // Answers a message box instead of showing it.
    MsgBoxHandler onMessageBox;
    // Drives a dialog instead of showing it modally; returns the dialog's result.
    ModalHandler onModal;
    // Stands for the pause of Module1::Sleep.
    std::function<void(qint32)> onSleep;
    // Twips per pixel; 0 follows the screen's logical resolution.
    double twipsPerPixelX = 0;
    double twipsPerPixelY = 0;
    // Receives the call trace's lines instead of the QEL_TRACE file.
    TraceSink onTrace;
    // Stands for the steady clock.
    std::function<Clock::time_point()> clock;
    // Stands for the machine's drives (for example "c" standing for a temporary folder).
    QList<drivemap::Drive> drives;
    // The title of message boxes without one of their own; empty: the application's display name.
    QString applicationTitle;

    // --- the services, with the hooks applied ---
    void messageBox(const QString& text, MsgIcon icon = MsgIcon::None,
                    const QString& title = QString()) const;
    int showModal(QDialog& dialog) const;
    void sleep(qint32 ms) const;
    double perPixelX() const;
    double perPixelY() const;
    Clock::time_point now() const;
    QList<drivemap::Drive> driveList() const;
    QString title() const;

    // Hands a trace line to the sink of the object in effect; false when it has none. Safe from
    // any thread: an object is not destroyed while its sink runs.
    static bool trace(std::string_view line);
    static bool tracing();

private:
    struct Builtin
    {
    };
    explicit Services(Builtin);

    const Services* previous_ = nullptr;
    bool installed_ = false;
};
