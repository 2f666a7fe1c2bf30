#include "LogHistory.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include <QDateTime>
#include <QMetaObject>

namespace qellog {

struct NotifierAccess
{
    // Posts one delivery of added() unless one is on its way already.
    static void notify(LogNotifier* n)
    {
        if (n->pending_.exchange(true))
            return;
        QMetaObject::invokeMethod(
            n,
            [n] {
                n->pending_ = false;
                Q_EMIT n->added();
            },
            Qt::QueuedConnection);
    }
};

namespace {

// The message handler is a plain function for the whole process; the history it feeds is one
// per process as well.
struct HistoryState
{
    std::mutex mutex;
    std::deque<LoggedLine> lines;
    quint64 serial = 0;
    std::vector<LogNotifier*> notifiers;
};

HistoryState& state()
{
    static HistoryState s;
    return s;
}

} // namespace

namespace history {

void add(QtMsgType type, const char* category, const QString& text)
{
    HistoryState& s = state();
    std::lock_guard lock(s.mutex);
    // The time is read under the lock, so that it never goes back from one serial to the next.
    s.lines.push_back(
        {++s.serial, QDateTime::currentMSecsSinceEpoch(), type, QByteArray(category), text});
    while (s.lines.size() > std::size_t(kCapacity))
        s.lines.pop_front();
    // Under the lock, so that no notifier is destroyed while its delivery is being posted.
    for (LogNotifier* n : s.notifiers)
        NotifierAccess::notify(n);
}

std::vector<LoggedLine> after(quint64 serial)
{
    HistoryState& s = state();
    std::lock_guard lock(s.mutex);
    const auto first = std::partition_point(
        s.lines.begin(), s.lines.end(), [&](const LoggedLine& l) { return l.serial <= serial; });
    return {first, s.lines.end()};
}

quint64 lastSerial()
{
    HistoryState& s = state();
    std::lock_guard lock(s.mutex);
    return s.serial;
}

void clear()
{
    HistoryState& s = state();
    std::lock_guard lock(s.mutex);
    s.lines.clear();
}

} // namespace history

LogNotifier::LogNotifier(QObject* parent) : QObject(parent)
{
    HistoryState& s = state();
    std::lock_guard lock(s.mutex);
    s.notifiers.push_back(this);
}

LogNotifier::~LogNotifier()
{
    HistoryState& s = state();
    std::lock_guard lock(s.mutex);
    s.notifiers.erase(std::remove(s.notifiers.begin(), s.notifiers.end(), this), s.notifiers.end());
}

} // namespace qellog
