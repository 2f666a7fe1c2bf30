/*
 * Turns one channel's section of an INI file into a checked source configuration: a test pattern,
 * a camera or a video file. read() settles the kind first, refuses keys that belong to another
 * kind, then reads and checks the keys of the chosen one. Name tables drive both the parsing and
 * the messages, so their order matters: a position in a name list is used as an enum value or
 * table index. Cameras and files are checked on disk at this point, so what is stored is a
 * resolved device node or an absolute file path.
 */
#include "LiveChannelConfig.h"

#include <cmath>
#include <numeric>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "sdk/board/IniFile.h"

#include <sys/stat.h>

namespace {

const QString kKind = QStringLiteral("Kind");
const QString kPattern = QStringLiteral("Pattern");
const QString kFrameRate = QStringLiteral("FrameRate");
const QString kDevice = QStringLiteral("Device");
const QString kFile = QStringLiteral("File");
const QString kLoop = QStringLiteral("Loop");

// One row per selectable pattern. patternNames() lists the rows in table order and read() indexes
// the table with the chosen position, so name, code and width stay together: "zone-plate" is
// position 11 but code 14.
struct PatternName
{
    const char* name;
    int code; // the test source's "pattern" enumeration value
    // Narrowest picture the test source draws this pattern in without fault; a narrower page gets
    // the pattern drawn at this width and scaled down. Found with scripts/sweep-live-sizes.sh:
    // the ball writes past the source's line buffer below 12 pixels, the zone plate divides by
    // half the width.
    int minWidth = 1;
};

// Gray renderings of the test source's patterns; the colour-only ones would look alike.
constexpr PatternName kPatterns[] = {
    {"smpte", 0},      {"snow", 1},       {"black", 2},      {"white", 3},
    {"checkers-1", 7}, {"checkers-2", 8}, {"checkers-4", 9}, {"checkers-8", 10},
    {"circular", 11},  {"blink", 12},     {"smpte75", 13},   {"zone-plate", 14, 2},
    {"ball", 18, 12},  {"smpte100", 19},  {"bar", 20},       {"pinwheel", 21},
    {"spokes", 22},    {"gradient", 23},  {"colors", 24},
};

// Ties a key to the one kind that may use it. A new key for a single kind needs a row here, or
// read() will not refuse it under the other kinds.
struct KindKeys
{
    LiveChannelConfig::Kind kind;
    const QString* key;
};

// The keys that belong to one kind of source only.
const KindKeys kKindKeys[] = {
    {LiveChannelConfig::Kind::Pattern, &kPattern}, {LiveChannelConfig::Kind::Pattern, &kFrameRate},
    {LiveChannelConfig::Kind::V4l2, &kDevice},     {LiveChannelConfig::Kind::File, &kFile},
    {LiveChannelConfig::Kind::File, &kLoop},
};

// Accepts one to three digits and nothing below the node, so /dev/video0 passes and /dev/video0/x
// does not.
bool isVideoNode(const QString& path)
{
    static const QRegularExpression node(QStringLiteral("^/dev/video[0-9]{1,3}$"));
    return node.match(path).hasMatch();
}

// The link name must start with a letter or digit and cannot contain a slash, so the path cannot
// climb out of the two folders with "..".
bool isVideoLink(const QString& path)
{
    static const QRegularExpression link(
        QStringLiteral("^/dev/v4l/(by-id|by-path)/[A-Za-z0-9][A-Za-z0-9._:+@-]*$"));
    return link.match(path).hasMatch();
}

} // namespace

QString LiveChannelConfig::sectionName(int channel)
{
    return QStringLiteral("Channel%1").arg(channel);
}

// The order must match the Kind enumeration: read() casts the chosen position to Kind, and its
// messages look names up by int(kind).
QStringList LiveChannelConfig::kindNames()
{
    return {QStringLiteral("pattern"), QStringLiteral("v4l2"), QStringLiteral("file")};
}

QStringList LiveChannelConfig::patternNames()
{
    QStringList names;
    for (const PatternName& p : kPatterns)
        names.append(QLatin1String(p.name));
    return names;
}

// The key that identifies the source. A pattern has no device or file, so it falls through to
// Kind.
QString LiveChannelConfig::sourceKey() const
{
    switch (kind) {
    case Kind::V4l2:
        return kDevice;
    case Kind::File:
        return kFile;
    case Kind::Pattern:
        break;
    }
    return kKind;
}

// Returns an empty string on success and the reason otherwise; resolved is written on success
// only. The spelling is checked before the disk is touched.
QString LiveChannelConfig::videoDeviceProblem(const QString& path, QString& resolved)
{
    const bool node = isVideoNode(path);
    if (!node && !isVideoLink(path))
        return QStringLiteral("'%1' is not a video device (expected /dev/video<N> or a link in "
                              "/dev/v4l/by-id or /dev/v4l/by-path)")
            .arg(path);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("'%1' does not exist (camera not connected?)").arg(path);
    // Follows symbolic links to the end, so a by-id link becomes a node such as /dev/video2. The
    // target has to pass the node pattern again, because a link's own name says nothing about
    // where it leads.
    const QString target = info.canonicalFilePath();
    if (!isVideoNode(target))
        return QStringLiteral("'%1' leads to '%2', which is not a video device").arg(path, target);
    struct stat st
    {
    };
    // A name under /dev proves nothing about the file type; a regular file called /dev/video5
    // stops here.
    if (::stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return QStringLiteral("'%1' is not a device node").arg(target);
    resolved = target;
    return {};
}

// On false, fields such as kind may already have changed, so the object is usable only after true.
bool LiveChannelConfig::read(const IniFile& ini, int channel, QString& error)
{
    // An error already present is kept and nothing is read, so several reads can share one string
    // and report the first failure.
    if (!error.isEmpty())
        return false;
    const QString section = sectionName(channel);
    int kindIndex = 0;
    if (!ini.readChoice(section, kKind, kindNames(), std::nullopt, kindIndex, error))
        return false;
    kind = Kind(kindIndex);
    for (const KindKeys& k : kKindKeys) {
        // Setting Device under Kind = file, for example, is an error rather than being silently
        // ignored.
        if (k.kind != kind && ini.find(section, *k.key)) {
            error = ini.message(
                section, *k.key,
                QStringLiteral("only used with Kind = %1").arg(kindNames().value(int(k.kind))));
            return false;
        }
    }

    switch (kind) {
    case Kind::Pattern: {
        int index = 0;
        double rate = 30;
        if (!ini.readChoice(section, kPattern, patternNames(), 0, index, error)
            || !ini.readDouble(section, kFrameRate, kMinFrameRate, kMaxFrameRate, 30.0, rate,
                               error))
            return false;
        pattern = kPatterns[index].code;
        patternMinWidth = kPatterns[index].minWidth;
        // Thousandths of a frame per second are fine enough for any camera rate (29.97).
        const int num = int(std::lround(rate * 1000));
        // Reduces the fraction: 29.97 gives 29970/1000, the divisor is 10 and the result 2997/100;
        // 30 becomes 30/1.
        const int divisor = std::gcd(num, 1000);
        frameRateNum = num / divisor;
        frameRateDen = 1000 / divisor;
        return true;
    }
    case Kind::V4l2: {
        QString path;
        if (!ini.readString(section, kDevice, std::nullopt, path, error))
            return false;
        // The device field receives the resolved node, not the link as configured.
        const QString problem = videoDeviceProblem(path, device);
        if (!problem.isEmpty()) {
            error = ini.message(section, kDevice, problem);
            return false;
        }
        return true;
    }
    case Kind::File: {
        QString path;
        int loopValue = 1;
        if (!ini.readString(section, kFile, std::nullopt, path, error)
            || !ini.readInt(section, kLoop, 0, 1, 1, loopValue, error))
            return false;
        if (path.isEmpty()) {
            error = ini.message(section, kFile, QStringLiteral("no file named"));
            return false;
        }
        // A relative path starts from the configuration file's folder, not the working folder.
        const QFileInfo info(QFileInfo(ini.fileName()).absoluteDir(), path);
        // The first test that fails supplies the message; a folder is tested before isFile(),
        // which would reject it with a vaguer one.
        QString what;
        if (!info.exists())
            what = QStringLiteral("'%1' not found").arg(info.absoluteFilePath());
        else if (info.isDir())
            what
                = QStringLiteral("'%1' is a folder, not a video file").arg(info.absoluteFilePath());
        else if (!info.isFile())
            what = QStringLiteral("'%1' is not a regular file").arg(info.absoluteFilePath());
        else if (!info.isReadable())
            what = QStringLiteral("'%1' cannot be read").arg(info.absoluteFilePath());
        if (!what.isEmpty()) {
            error = ini.message(section, kFile, what);
            return false;
        }
        file = info.absoluteFilePath();
        loop = loopValue == 1;
        return true;
    }
    }
    return false;
}
