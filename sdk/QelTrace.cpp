/*
 * Sends trace lines to the services' hook or else to the file that QEL_TRACE names, and turns
 * values into the text those lines hold. enabled() and write() both ask the services first;
 * whichever gets past them first opens the file. One mutex guards the file and the flag that
 * records the attempt to open it.
 */
#include "QelTrace.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "platform/Services.h"
#include "sdk/SdkLogging.h"

namespace qeltrace {
namespace {

// The QEL_TRACE file, opened at the first trace: one per process, as the variable is.
struct State
{
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool opened = false;
};

State& state()
{
    static State s;
    return s;
}

std::FILE* traceFile(State& s)
{
    if (!s.opened) {
        // Set before the attempt, so a file that cannot be opened is tried and warned about once;
        // later calls just get the null file.
        s.opened = true;
        const char* name = std::getenv("QEL_TRACE");
        if (name && *name) {
            const QString path = QString::fromLocal8Bit(name);
            QString reason;
            s.file = regularfile::openForAppend(path, reason);
            // Tracing is off then; the program goes on as without QEL_TRACE.
            if (!s.file) {
                qCWarning(lcSdkTrace).noquote() << qellog::oneLine(
                    QStringLiteral("QEL_TRACE: cannot trace to \"%1\": %2; tracing is off")
                        .arg(path, reason));
            }
        }
    }
    return s.file;
}

template<class T> std::string shortest(T v)
{
    // Large enough for the shortest form of a double, at most 24 characters. to_chars adds no
    // terminating null, so the string is built up to the end pointer.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

} // namespace

bool enabled()
{
    if (Services::tracing())
        return true;
    State& s = state();
    std::lock_guard lock(s.mutex);
    return traceFile(s);
}

void write(std::string_view line)
{
    if (Services::trace(line))
        return;
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (std::FILE* f = traceFile(s)) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
        std::fflush(f);
    }
}

std::string text(qint32 v)
{
    return shortest(v);
}

std::string text(double v)
{
    return shortest(v);
}

std::string text(float v)
{
    return shortest(v);
}

std::string text(const QString& s)
{
    std::string out = "\"";
    // Walks the UTF-8 bytes. The unsigned cast below keeps bytes from 0x80 up, negative where char
    // is signed, from counting as control characters.
    for (const char c : s.toStdString()) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // A control character would break the one-line-per-call form.
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            // High half first: a newline (10) becomes \x0a.
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace qeltrace
