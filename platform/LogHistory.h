#pragma once

#include <atomic>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace qellog {

// One line that one of the program's categories reported.
struct LoggedLine
{
    quint64 serial = 0; // 1, 2, ... in the order reported, over the whole process
    qint64 time = 0; // wall clock, milliseconds since 1970-01-01 UTC
    QtMsgType type = QtWarningMsg;
    QByteArray category; // "qel.sdk.board"
    QString text; // as written to standard error
};

// The latest lines the program's categories reported, from the start of the process and from any
// thread, kept by the message handler of Logging.h besides writing them (a line that a Capture
// takes is kept too). Only the newest kCapacity lines stay.
namespace history {

inline constexpr int kCapacity = 2000;

void add(QtMsgType type, const char* category, const QString& text);
// The kept lines with a serial above `serial`, oldest first; after(0) is every kept line.
std::vector<LoggedLine> after(quint64 serial);
// The serial of the latest line reported, kept or not; 0 before the first.
quint64 lastSerial();
// Forgets every kept line; serials go on counting.
void clear();

} // namespace history

// Tells the thread it lives in that lines were added to the history: added() is delivered queued,
// once for any number of lines added since the previous delivery, so a line reported on a
// streaming thread, or in the middle of a paint, reaches a window later from its own event loop.
class LogNotifier : public QObject
{
    Q_OBJECT
public:
    explicit LogNotifier(QObject* parent = nullptr);
    ~LogNotifier() override;

Q_SIGNALS:
    void added();

private:
    friend struct NotifierAccess;
    std::atomic<bool> pending_ {false};
};

} // namespace qellog
