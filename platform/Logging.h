#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// The platform layer's own logging category. The layers above and each backend define theirs in
// their own folders, beside the code that logs there; what is here is the machinery they share.
// Every category of the program is named "qel." and what it is, defined with QtInfoMsg: warnings
// and information on by default, debug output off; QT_LOGGING_RULES turns on more
// ("qel.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // qel.platform: lists, timers, files, signals

namespace qellog {

// Installs the program's message handler: a message of one of the program's categories (named
// "qel" or "qel." and more, wherever it is defined) reaches the standard error output as its text
// alone, one line each, so that the one-line reports read as they always have; every other
// message goes to the handler that was in force before. The lines of the program's categories are
// also kept in the history of LogHistory.h.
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
