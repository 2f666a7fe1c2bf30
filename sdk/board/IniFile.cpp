/*
 * Turns INI text into entries with line numbers and answers typed look-ups on them. load checks
 * the file and hands its bytes to parse, which splits and scans the lines, then runs inih with
 * readLine as source and onEntry as receiver, both working on one ParseState. The earliest problem
 * is reported, and entries are kept only if there is none. Reads share the caller's error string:
 * once it holds text, they only record their key as known. checkNoUnknownKeys relies on those
 * records, so it belongs after the last read.
 */
#include "IniFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <ini.h>

#include "platform/RegularFile.h"

namespace {

struct ParseState
{
    const std::vector<QByteArray>* lines = nullptr;
    int usableLines = 0; // lines before the first one the pre-scan refused
    int next = 0; // lines handed to the parser so far = line number of the latest one
    std::vector<IniFile::Entry>* entries = nullptr;
    // Lets onEntry name the line of the first occurrence when a key is repeated.
    QHash<QString, int> firstLine; // lowercased "section\nkey" -> line
    int errorLine = 0;
    QString errorWhat;
};

// The separator is a newline because no name taken from a line can contain one; with a dot,
// section "a.b" with key "c" and section "a" with key "b.c" would give the same text.
QString lowerKey(const QString& section, const QString& key)
{
    return section.toLower() + QLatin1Char('\n') + key.toLower();
}

// Keeps the first problem only. s.next already counts the line being handled, so it is that line's
// number starting from 1.
void noteError(ParseState& s, const QString& what)
{
    if (s.errorLine == 0) {
        s.errorLine = s.next;
        s.errorWhat = what;
    }
}

// Line source for inih, in the manner of fgets: copies one line into the parser's buffer, or
// returns nullptr for the end. Stopping at usableLines keeps a line refused by the scan, and all
// after it, away from the parser.
char* readLine(char* str, int num, void* stream)
{
    auto& s = *static_cast<ParseState*>(stream);
    if (s.next >= s.usableLines)
        return nullptr;
    const QByteArray& line = (*s.lines)[std::size_t(s.next)];
    ++s.next;
    // The pre-scan keeps lines short enough; this only guards against a differently built parser.
    if (line.size() + 2 > num) {
        noteError(s, QStringLiteral("line longer than %1 bytes").arg(num - 3));
        return nullptr;
    }
    // Two bytes beyond the line are written, the newline and the terminating zero, which is why
    // the test above adds 2.
    std::memcpy(str, line.constData(), std::size_t(line.size()));
    str[line.size()] = '\n';
    str[line.size() + 1] = '\0';
    return str;
}

// Tells whether the raw line itself begins with the reported name, followed by optional blanks and
// '=' or ':'. For the name Type, "  Type = 2" passes, while an indented "more text" reported under
// Type does not.
bool startsAsKeyLine(const QByteArray& rawLine, const char* name)
{
    const QByteArray line = rawLine.trimmed();
    const std::size_t n = std::strlen(name);
    if (std::size_t(line.size()) < n || std::memcmp(line.constData(), name, n) != 0)
        return false;
    qsizetype i = qsizetype(n);
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i < line.size() && (line[i] == '=' || line[i] == ':');
}

// Receives each key from inih. Returning 0 makes the parser count the line as an error, yet it may
// go on to later lines; noteError therefore keeps the first text, and parse throws the collected
// entries away.
int onEntry(void* user, const char* section, const char* name, const char* value)
{
    auto& s = *static_cast<ParseState*>(user);
    if (!*name) {
        noteError(s, QStringLiteral("missing key name before '='"));
        return 0;
    }
    // A parser built to join indented lines to the key above would report them under its name.
    if (!startsAsKeyLine((*s.lines)[std::size_t(s.next - 1)], name)) {
        noteError(s, QStringLiteral("continuation line: a value must stay on one line"));
        return 0;
    }
    IniFile::Entry e;
    e.section = QString::fromUtf8(section).trimmed();
    e.key = QString::fromUtf8(name);
    e.value = QString::fromUtf8(value);
    e.line = s.next;
    // Names differing only in case are the same key: Type under [Board] and TYPE under [board]
    // count as given twice.
    const QString id = lowerKey(e.section, e.key);
    const auto first = s.firstLine.constFind(id);
    if (first != s.firstLine.cend()) {
        noteError(s,
                  QStringLiteral("%1: given twice (first on line %2)")
                      .arg(e.section.isEmpty() ? e.key : e.section + '.' + e.key)
                      .arg(first.value()));
        return 0;
    }
    s.firstLine.insert(id, e.line);
    s.entries->push_back(std::move(e));
    return 1;
}

// Why a line cannot be handed to the parser, or an empty string.
QString lineProblem(const QByteArray& line)
{
    if (line.size() > IniFile::maxLineLength())
        return QStringLiteral("line longer than %1 bytes").arg(IniFile::maxLineLength());
    for (const char c : line) {
        // Unsigned, so that the bytes of non-ASCII UTF-8 characters, 0x80 and above, do not turn
        // negative and pass for control characters.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return QStringLiteral("control character 0x%1 (not a text file?)")
                .arg(u, 2, 16, QLatin1Char('0'));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    [[maybe_unused]] const QString decoded = utf8.decode(line);
    if (utf8.hasError())
        return QStringLiteral("not UTF-8 text");
    return {};
}

// Shortest text that reads back as the same double, whatever the locale: 33.3 gives "33.3".
// to_chars writes no terminating zero, so the length comes from res.ptr.
QString numberText(double v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString numberText(int v)
{
    return QString::number(v);
}

// A value's text for std::from_chars, which takes no leading '+'.
std::string fromCharsText(const QString& value)
{
    std::string text = value.toStdString();
    if (!text.empty() && text.front() == '+')
        text.erase(0, 1);
    return text;
}

// What a value's text reads as: no number of the kind asked for, a whole number beyond even
// long long (out of every range), or a number.
enum class Reading { NotANumber, TooLarge, Number };

// The whole text must be used up, so "12abc" and "1.5" are no numbers. On overflow from_chars
// still moves past all the digits but leaves v unchanged, so a caller must not use v after
// TooLarge.
Reading toNumber(const QString& value, long long& v)
{
    const std::string text = fromCharsText(value);
    const char* last = text.data() + text.size();
    const auto res = std::from_chars(text.data(), last, v);
    if (text.empty() || res.ptr != last
        || (res.ec != std::errc() && res.ec != std::errc::result_out_of_range))
        return Reading::NotANumber;
    return res.ec == std::errc::result_out_of_range ? Reading::TooLarge : Reading::Number;
}

// Decimal notation only, and finite: an overflow is no number.
Reading toNumber(const QString& value, double& v)
{
    const std::string text = fromCharsText(value);
    const char* last = text.data() + text.size();
    // The fixed format stops at an exponent, so "1e3" leaves "e3" unread and is refused. It does
    // accept "inf" and "nan", which is what the isfinite test is for; a NaN would otherwise slip
    // through the caller's range comparisons.
    const auto res = std::from_chars(text.data(), last, v, std::chars_format::fixed);
    if (text.empty() || res.ptr != last || res.ec != std::errc() || !std::isfinite(v))
        return Reading::NotANumber;
    return Reading::Number;
}

// The type a number is parsed as before its range is checked.
template<class T> using Parsed = std::conditional_t<std::is_integral_v<T>, long long, T>;

} // namespace

int IniFile::maxLineLength()
{
    // The parser's buffer holds the line, "\r\n" and the terminating zero.
    return INI_MAX_LINE - 3;
}

bool IniFile::load(const QString& path)
{
    // Cleared before any check, so that a failed load leaves no entries or known keys of an
    // earlier file.
    entries_.clear();
    known_.clear();
    error_.clear();
    fileName_ = path;
    if (path.isEmpty()) {
        error_ = QStringLiteral("(no file): no configuration file given");
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        // exists() is also false when the look-up itself fails, so the system's error code decides
        // between a file that is not there and one that cannot be reached.
        const int error = regularfile::lookUpError(path);
        if (error == EACCES)
            fail(0, QStringLiteral("permission denied (a folder on its path cannot be entered)"));
        else if (error == 0 || error == ENOENT || error == ENOTDIR)
            fail(0, QStringLiteral("file not found"));
        else
            fail(0, QStringLiteral("cannot be looked up: %1").arg(qt_error_string(error)));
        return false;
    }
    // Tested before isFile, which is false for a folder too and would give the less exact message.
    if (info.isDir()) {
        fail(0, QStringLiteral("is a folder, not a configuration file"));
        return false;
    }
    // Devices and pipes could block a read for ever.
    if (!info.isFile()) {
        fail(0, QStringLiteral("not a regular file"));
        return false;
    }
    if (info.size() > kMaxFileBytes) {
        fail(0,
             QStringLiteral("file too large (%1 bytes, at most %2)")
                 .arg(info.size())
                 .arg(kMaxFileBytes));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(0, QStringLiteral("cannot be read: %1").arg(file.errorString()));
        return false;
    }
    // Asks for one byte more than allowed: a file that has grown since its size was checked then
    // shows up as too large instead of being cut off unnoticed.
    const QByteArray text = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        fail(0, QStringLiteral("cannot be read: %1").arg(file.errorString()));
        return false;
    }
    if (text.size() > kMaxFileBytes) {
        fail(0, QStringLiteral("file too large (more than %1 bytes)").arg(kMaxFileBytes));
        return false;
    }
    return parse(text, path);
}

bool IniFile::parse(const QByteArray& text, const QString& fileName)
{
    entries_.clear();
    known_.clear();
    error_.clear();
    fileName_ = fileName;

    std::vector<QByteArray> lines;
    qsizetype start = 0;
    // With <=, the text after the last newline counts as a line even when empty: "a\nb\n" gives
    // "a", "b" and "", and an empty text gives one empty line.
    while (start <= text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArray line = text.mid(start, end - start);
        // Only the '\r' of a CRLF line end is dropped; one elsewhere in the line is refused by
        // lineProblem as a control character.
        if (line.endsWith('\r'))
            line.chop(1);
        lines.push_back(std::move(line));
        start = end + 1;
    }

    int badLine = 0;
    QString badWhat;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        badWhat = lineProblem(lines[i]);
        if (!badWhat.isEmpty()) {
            badLine = int(i) + 1;
            break;
        }
    }

    // The parser would skip the mark itself, but the key check looks at the raw line.
    if (!lines.empty() && lines.front().startsWith("\xEF\xBB\xBF"))
        lines.front().remove(0, 3);

    std::vector<Entry> entries;
    ParseState state;
    state.lines = &lines;
    state.usableLines = badLine ? badLine - 1 : int(lines.size());
    state.entries = &entries;
    int firstSyntaxError = 0;
    {
        // Debian's libinih keeps its options in process-wide variables.
        static std::mutex parserOptions;
        const std::lock_guard lock(parserOptions);
        // Indented lines are ordinary lines, not more of the key above.
        ini_allow_multiline = false;
        // The same state serves as stream and as user data: readLine advances next before the
        // parser calls onEntry for that line, which is how an entry learns its line number.
        firstSyntaxError = ini_parse_stream(readLine, &state, onEntry, &state);
    }

    int line = 0;
    QString what;
    // Keeps the problem with the lowest line number; on a tie the one considered first stays, so
    // the order of the calls below matters.
    auto consider = [&](int l, const QString& w) {
        if (l > 0 && (line == 0 || l < line)) {
            line = l;
            what = w;
        }
    };
    consider(state.errorLine, state.errorWhat);
    // A line refused by onEntry comes back as the parser's error too; its own message says more
    // than the general one.
    if (firstSyntaxError > 0 && firstSyntaxError != state.errorLine)
        consider(firstSyntaxError,
                 QStringLiteral("syntax error: expected \"[Section]\" or \"Key = Value\""));
    consider(badLine, badWhat);
    if (firstSyntaxError < 0 && line == 0)
        consider(1, QStringLiteral("cannot be parsed"));
    if (line > 0) {
        fail(line, what);
        return false;
    }
    entries_ = std::move(entries);
    return true;
}

// At most one entry can match, as parse refuses repeated keys. The pointer leads into entries_ and
// is no longer valid after the next load or parse.
const IniFile::Entry* IniFile::find(const QString& section, const QString& key) const
{
    for (const Entry& e : entries_) {
        if (e.section.compare(section, Qt::CaseInsensitive) == 0
            && e.key.compare(key, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

// Marks section.key as known and finds it. Gives the read's result when it is settled without
// parsing: an earlier failure, a missing required key, or the fallback taken for a missing key.
template<class T>
std::optional<bool> IniFile::lookup(const QString& section, const QString& key,
                                    const std::optional<T>& fallback, T& value, QString& error,
                                    const Entry*& entry) const
{
    // Recorded even after an earlier failure or for a missing key, so the set of known keys does
    // not depend on the file's content.
    markKnown(section, key);
    if (!error.isEmpty())
        return false;
    entry = find(section, key);
    if (entry)
        return std::nullopt;
    if (!fallback) {
        error = message(section, key, QStringLiteral("missing required key"));
        return false;
    }
    // The fallback is taken as it is, without the range check that a value from the file gets.
    value = *fallback;
    return true;
}

template<class T>
bool IniFile::readNumber(const QString& section, const QString& key, T min, T max,
                         std::optional<T> fallback, T& value, QString& error,
                         const char* kind) const
{
    const Entry* e = nullptr;
    // The condition tests whether there is a result at all, not whether it is true: a settled
    // false enters the branch as well, and only an empty optional goes on to parsing.
    if (const auto settled = lookup(section, key, fallback, value, error, e))
        return *settled;
    Parsed<T> v = 0;
    const Reading reading = toNumber(e->value, v);
    if (reading == Reading::NotANumber) {
        error = message(section, key,
                        QStringLiteral("'%1' is not %2").arg(e->value, QLatin1String(kind)));
        return false;
    }
    // TooLarge has to be tested first, as v holds no parsed value then. The message quotes the
    // file's text for the same reason: 300 for a range of 0 to 255 gives "300 is out of range
    // (0..255)".
    if (reading == Reading::TooLarge || v < min || v > max) {
        error = message(section, key,
                        QStringLiteral("%1 is out of range (%2..%3)")
                            .arg(e->value, numberText(min), numberText(max)));
        return false;
    }
    // The range check makes this narrowing lossless; on each failure above, value keeps what it
    // had.
    value = T(v);
    return true;
}

bool IniFile::readInt(const QString& section, const QString& key, int min, int max,
                      std::optional<int> fallback, int& value, QString& error) const
{
    return readNumber(section, key, min, max, fallback, value, error, "a whole number");
}

bool IniFile::readDouble(const QString& section, const QString& key, double min, double max,
                         std::optional<double> fallback, double& value, QString& error) const
{
    return readNumber(section, key, min, max, fallback, value, error, "a number");
}

// Gives the position in names, not the text, so fallback is an index too. A key with an empty
// value is not a missing key: it gets no fallback and must match a name like any other.
bool IniFile::readChoice(const QString& section, const QString& key, const QStringList& names,
                         std::optional<int> fallback, int& value, QString& error) const
{
    const Entry* e = nullptr;
    if (const auto settled = lookup(section, key, fallback, value, error, e))
        return *settled;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(e->value, Qt::CaseInsensitive) == 0) {
            value = i;
            return true;
        }
    }
    error = message(
        section, key,
        QStringLiteral("'%1' is not one of: %2").arg(e->value, names.join(QStringLiteral(", "))));
    return false;
}

bool IniFile::readString(const QString& section, const QString& key,
                         std::optional<QString> fallback, QString& value, QString& error) const
{
    const Entry* e = nullptr;
    if (const auto settled = lookup(section, key, fallback, value, error, e))
        return *settled;
    // An empty value is accepted here; the fallback stands in for a missing key only.
    value = e->value;
    return true;
}

// A missing key and an empty value both give an empty list, so there is no fallback. Otherwise
// "Grab, grab" gives the single name Grab in the spelling of allowed, while "Grab,," fails on the
// empty name. value is replaced only once the whole list has passed.
bool IniFile::readNameList(const QString& section, const QString& key, const QStringList& allowed,
                           QStringList& value, QString& error) const
{
    markKnown(section, key);
    if (!error.isEmpty())
        return false;
    const Entry* e = find(section, key);
    if (!e || e->value.isEmpty()) {
        value.clear();
        return true;
    }
    QStringList names;
    for (const QString& item : e->value.split(QLatin1Char(','))) {
        const QString name = item.trimmed();
        if (name.isEmpty()) {
            error = message(section, key, QStringLiteral("empty name in the list"));
            return false;
        }
        const auto it = std::find_if(allowed.cbegin(), allowed.cend(), [&](const QString& a) {
            return a.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == allowed.cend()) {
            error = message(section, key,
                            QStringLiteral("'%1' is not one of: %2")
                                .arg(name, allowed.join(QStringLiteral(", "))));
            return false;
        }
        if (!names.contains(*it))
            names.append(*it);
    }
    value = names;
    return true;
}

// A key counts as unknown simply because no read has asked for it, so calling this before a
// section's reads would refuse valid keys. The first such entry in file order is reported.
bool IniFile::checkNoUnknownKeys(QString& error) const
{
    if (!error.isEmpty())
        return false;
    for (const Entry& e : entries_) {
        if (!isKnown(e)) {
            error = QStringLiteral("%1:%2: %3: unknown key")
                        .arg(fileName_)
                        .arg(e.line)
                        .arg(displayName(e.section, e.key));
            return false;
        }
    }
    return true;
}

QString IniFile::message(const QString& section, const QString& key, const QString& what) const
{
    // A missing key has no line, so its message names the file alone.
    const Entry* e = find(section, key);
    const QString where = e ? QStringLiteral("%1:%2").arg(fileName_).arg(e->line) : fileName_;
    return QStringLiteral("%1: %2: %3").arg(where, displayName(section, key), what);
}

void IniFile::fail(int line, const QString& what)
{
    error_ = line > 0 ? QStringLiteral("%1:%2: %3").arg(fileName_).arg(line).arg(what)
                      : QStringLiteral("%1: %2").arg(fileName_, what);
}

// Changes known_ although the method is const, so even the read methods alter the object; threads
// sharing one need a lock of their own.
void IniFile::markKnown(const QString& section, const QString& key) const
{
    known_.insert(lowerKey(section, key));
}

bool IniFile::isKnown(const Entry& e) const
{
    return known_.count(lowerKey(e.section, e.key)) > 0;
}

// Keys above the first section header have an empty section and are shown without a leading dot.
QString IniFile::displayName(const QString& section, const QString& key)
{
    return section.isEmpty() ? key : section + QLatin1Char('.') + key;
}
