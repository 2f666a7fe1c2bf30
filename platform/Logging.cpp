#include "Logging.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "LogHistory.h"

Q_LOGGING_CATEGORY(lcPlatform, "qel.platform", QtInfoMsg)

namespace qellog {

struct CaptureAccess
{
    static const char* category(const Capture& c) { return c.category_; }
    // The caller holds the handler's lock, which guards the lines.
    static void add(Capture& c, const QString& line) { c.lines_ << line; }
};

namespace {

// Qt keeps one message handler for the whole process, a plain function without a context
// argument, so what the handler needs must be reachable from it: it lives here.
struct HandlerState
{
    std::mutex mutex;
    QtMessageHandler outer = nullptr; // the handler in force before ours
    std::vector<Capture*> captures; // oldest first
};

HandlerState& state()
{
    static HandlerState s;
    return s;
}

// "qel" and "qel.sdk" are own, "qelx" is not, since the dot is compared too; a null category is
// foreign.
bool isOwn(const char* category)
{
    return category
        && (std::strcmp(category, "qel") == 0 || std::strncmp(category, "qel.", 4) == 0);
}

void writeLine(const QString& text)
{
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    HandlerState& s = state();
    // The history has a lock of its own, so it is fed before this one is taken and the two are not
    // nested.
    if (isOwn(context.category))
        history::add(type, context.category, message);
    QtMessageHandler outer = nullptr;
    {
        std::lock_guard lock(s.mutex);
        if (isOwn(context.category)) {
            // Captures are appended as they are made, so the search from the back meets the newest
            // first.
            const auto newest = std::find_if(s.captures.rbegin(), s.captures.rend(), [&](auto* c) {
                return std::strcmp(CaptureAccess::category(*c), context.category) == 0;
            });
            if (newest != s.captures.rend()) {
                CaptureAccess::add(**newest, message);
                return;
            }
        } else {
            outer = s.outer;
        }
    }
    // Output runs after the lock is released, so a slow stream does not hold up other threads that
    // log.
    if (isOwn(context.category))
        writeLine(message);
    else if (outer)
        outer(type, context, message);
    else
        writeLine(qFormatLogMessage(type, context, message));
}

// Puts the handler on top and returns the one it replaced, to be put back by whoever asked.
QtMessageHandler putOnTop(HandlerState& s)
{
    const QtMessageHandler replaced = qInstallMessageHandler(handle);
    // If handle was installed already, it must not become its own outer handler, or a foreign
    // message would call it without end.
    if (replaced != handle)
        s.outer = replaced;
    return replaced;
}

} // namespace

void installMessageHandler()
{
    HandlerState& s = state();
    std::lock_guard lock(s.mutex);
    putOnTop(s);
}

QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return text;
}

Capture::Capture(const QLoggingCategory& category) : category_(category.categoryName())
{
    HandlerState& s = state();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(this);
    restore_ = putOnTop(s);
}

Capture::~Capture()
{
    HandlerState& s = state();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
    // If handle was in force before this capture, restore_ is handle itself and the routing goes
    // on.
    qInstallMessageHandler(restore_);
}

QStringList Capture::lines() const
{
    // The copy is made under the lock, as another thread may be adding a line.
    std::lock_guard lock(state().mutex);
    return lines_;
}

void Capture::clear()
{
    std::lock_guard lock(state().mutex);
    lines_.clear();
}

} // namespace qellog
