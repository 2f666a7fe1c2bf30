#pragma once

#include <vector>

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// The program's logging categories, one per layer or backend. Warnings and information are on
// by default, debug output is off; QT_LOGGING_RULES turns on more ("qel.sdk.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcApp) // qel.app: the application and its dialogs
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // qel.platform: lists, timers, files, signals
Q_DECLARE_LOGGING_CATEGORY(lcSdk) // qel.sdk: the components and their factory
Q_DECLARE_LOGGING_CATEGORY(lcSdkTrace) // qel.sdk.trace: the call trace
Q_DECLARE_LOGGING_CATEGORY(lcSdkBoard) // qel.sdk.board: the device and its configuration
Q_DECLARE_LOGGING_CATEGORY(lcSdkSim) // qel.sdk.sim: the simulated board
Q_DECLARE_LOGGING_CATEGORY(lcSdkLive) // qel.sdk.live: the live-video backend
Q_DECLARE_LOGGING_CATEGORY(lcSdkGenicam) // qel.sdk.genicam: the camera backend
Q_DECLARE_LOGGING_CATEGORY(lcSdkFile) // qel.sdk.file: the image file writer

namespace qellog {

// Every category above, in the order declared.
std::vector<const QLoggingCategory*> categories();

// Installs the program's message handler: a message of one of the categories above reaches the
// standard error output as its text alone, one line each, so that the one-line reports read as
// they always have; every other message goes to the handler that was in force before. The lines of
// the program's categories are also kept in the history of LogHistory.h.
void installMessageHandler();

// The text with every control character (a line break, a tab, an escape) replaced by '?', so
// that a report made of a file's contents stays one line.
QString oneLine(QString text);

// Keeps the messages of one category, from any thread, while it lives, instead of writing them;
// a test reads what a component reported. The newest capture of a category takes its messages.
class Capture
{
public:
    explicit Capture(const QLoggingCategory& category);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const;
    void clear();

private:
    friend struct CaptureAccess;
    const char* category_;
    QStringList lines_; // guarded by the handler's lock
    QtMessageHandler restore_ = nullptr;
};

} // namespace qellog
