#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// Ignores the signal that a write past the process's file-size limit raises (SIGXFSZ), so that the
// write fails with "File too large" and is reported, instead of ending the process in the middle of
// it. Called once at start-up; does nothing where the system has no such signal.
void ignoreFileSizeSignal();

// Ends the application as the user does by closing its main window when the process is asked to
// stop: SIGINT (Ctrl+C in a terminal) or SIGTERM (kill, or the desktop at log-out). On the thread
// that created this object, an open modal dialog or message box is closed first, as with its close
// box, and then the main window. A second signal ends the process at once, as it would without
// this object, in case the first cannot get through. A signal that the process was started with
// ignored (a background job's SIGINT) stays ignored. Only one instance may exist at a time; where
// the system has no such signals it does nothing.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QWidget& mainWindow, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether a signal has asked the application to end. One that came before the application's
    // event loop started is seen here: closing the window then leaves no loop to quit.
    bool requested() const { return requested_; }

Q_SIGNALS:
    // After the windows were closed.
    void received(int signalNumber);

private:
    void onReadable();

    QWidget& mainWindow_;
    QSocketNotifier* notifier_ = nullptr;
    bool requested_ = false;
};
