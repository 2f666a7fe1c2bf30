/*
 * Turns one channel's section of the configuration file into a checked capture description, or
 * into a one-line reason for refusing it. read() is the way in: it has readChannel() pick the
 * kind, refuse keys of other kinds and fill in the fields, and masks passwords in the error that
 * comes back. Network channels go on to readNetwork(). Tables drive the checks: what a URL scheme
 * takes, which keys belong to which kind, how pattern names map to codes. Fields are written while
 * the checks go on, so after a failure the object may be partly filled.
 */
#include "LiveChannelConfig.h"

#include <cmath>
#include <numeric>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "LiveRedact.h"
#include "sdk/board/IniFile.h"

#include <sys/stat.h>

namespace {

const QString kKind = QStringLiteral("Kind");
const QString kPattern = QStringLiteral("Pattern");
const QString kFrameRate = QStringLiteral("FrameRate");
const QString kDevice = QStringLiteral("Device");
const QString kFile = QStringLiteral("File");
const QString kLoop = QStringLiteral("Loop");
const QString kUrl = QStringLiteral("Url");
const QString kUser = QStringLiteral("User");
const QString kPassword = QStringLiteral("Password");
const QString kLatency = QStringLiteral("Latency");
const QString kTransport = QStringLiteral("Transport");

using Scheme = LiveChannelConfig::Scheme;

// What each scheme of a network channel takes.
struct SchemeRow
{
    Scheme scheme;
    const char* name;
    bool login; // User and Password
    bool passphrase; // Password alone
    bool latency;
    bool transport;
    bool needsHost; // a receiver (udp, srt) listens on every address without one
    bool needsPort;
    bool query; // the query is the server's: a camera's parameters, not the receiver's settings
};

// The names are in lower case because QUrl returns a scheme in lower case and readNetwork()
// compares the two exactly. A new row also shows up in schemeNames() and in the "only used with"
// messages.
constexpr SchemeRow kSchemes[] = {
    {Scheme::Rtsp, "rtsp", true, false, true, true, true, false, true},
    {Scheme::Rtsps, "rtsps", true, false, true, true, true, false, true},
    {Scheme::Srt, "srt", false, true, true, false, false, true, false},
    {Scheme::Udp, "udp", false, false, false, false, false, true, false},
    {Scheme::Http, "http", true, false, false, false, true, false, true},
    {Scheme::Https, "https", true, false, false, false, true, false, true},
};

// The names of the schemes whose row has the flag, for "only used with" messages.
QString schemesWith(bool SchemeRow::*flag)
{
    // The transport flag gives "rtsp, rtsps", the latency flag "rtsp, rtsps, srt", so the messages
    // follow the table when a row changes.
    QStringList names;
    for (const SchemeRow& row : kSchemes) {
        if (row.*flag)
            names.append(QLatin1String(row.name));
    }
    return names.join(QStringLiteral(", "));
}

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

// The key is a pointer to one of the constants above, so that this table and the reads further
// down share one spelling.
struct KindKeys
{
    LiveChannelConfig::Kind kind;
    const QString* key;
};

// The keys that belong to one kind of source only.
const KindKeys kKindKeys[] = {
    {LiveChannelConfig::Kind::Pattern, &kPattern}, {LiveChannelConfig::Kind::Pattern, &kFrameRate},
    {LiveChannelConfig::Kind::V4l2, &kDevice},     {LiveChannelConfig::Kind::File, &kFile},
    {LiveChannelConfig::Kind::File, &kLoop},       {LiveChannelConfig::Kind::Network, &kUrl},
    {LiveChannelConfig::Kind::Network, &kUser},    {LiveChannelConfig::Kind::Network, &kPassword},
    {LiveChannelConfig::Kind::Network, &kLatency}, {LiveChannelConfig::Kind::Network, &kTransport},
};

// Judges the name alone, /dev/video0 to /dev/video999; whether something is there, and of what
// type, is left to videoDeviceProblem().
bool isVideoNode(const QString& path)
{
    static const QRegularExpression node(QStringLiteral("^/dev/video[0-9]{1,3}$"));
    return node.match(path).hasMatch();
}

// The part after by-id/ or by-path/ starts with a letter or digit and holds no slash, so ".." or a
// deeper path is not taken for a camera's link.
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

// In the order of the Kind enumeration: readChannel() casts the chosen index to Kind and also
// looks a name up here by Kind, so a new kind must take the same place in both.
QStringList LiveChannelConfig::kindNames()
{
    return {QStringLiteral("pattern"), QStringLiteral("v4l2"), QStringLiteral("file"),
            QStringLiteral("network")};
}

QStringList LiveChannelConfig::schemeNames()
{
    QStringList names;
    for (const SchemeRow& row : kSchemes)
        names.append(QLatin1String(row.name));
    return names;
}

// Holds the password as typed and not the user name; liveredact::redact() adds the percent-encoded
// form itself.
QStringList LiveChannelConfig::secrets() const
{
    return password.isEmpty() ? QStringList() : QStringList {password};
}

// In table order, since readChannel() uses the chosen index on kPatterns. The index is not the
// pattern code: "checkers-1" is entry 4 and has code 7.
QStringList LiveChannelConfig::patternNames()
{
    QStringList names;
    for (const PatternName& p : kPatterns)
        names.append(QLatin1String(p.name));
    return names;
}

// A pattern has no device, file or URL to blame, so its messages point at the Kind key.
QString LiveChannelConfig::sourceKey() const
{
    switch (kind) {
    case Kind::V4l2:
        return kDevice;
    case Kind::File:
        return kFile;
    case Kind::Network:
        return kUrl;
    case Kind::Pattern:
        break;
    }
    return kKind;
}

// Checks the path as given first, then what it leads to, so that a link with an acceptable name
// cannot bring in some other file. resolved is written on success only; a refusal leaves the
// caller's value as it was.
QString LiveChannelConfig::videoDeviceProblem(const QString& path, QString& resolved)
{
    const bool node = isVideoNode(path);
    if (!node && !isVideoLink(path))
        return QStringLiteral("'%1' is not a video device (expected /dev/video<N> or a link in "
                              "/dev/v4l/by-id or /dev/v4l/by-path)")
            .arg(path);
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone is reported here too, before
    // canonicalFilePath() would return an empty path.
    if (!info.exists())
        return QStringLiteral("'%1' does not exist (camera not connected?)").arg(path);
    const QString target = info.canonicalFilePath();
    if (!isVideoNode(target))
        return QStringLiteral("'%1' leads to '%2', which is not a video device").arg(path, target);
    struct stat st
    {
    };
    // A regular file could bear the name /dev/video5; only its type tells it from a device node.
    if (::stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return QStringLiteral("'%1' is not a device node").arg(target);
    resolved = target;
    return {};
}

bool LiveChannelConfig::read(const IniFile& ini, int channel, QString& error)
{
    // An error that is already set stays and nothing is read, so a caller going through several
    // channels keeps the first failure.
    if (!error.isEmpty())
        return false;
    if (readChannel(ini, channel, error))
        return true;
    // A refusal may quote a value: a password typed into another key, a URL holding one.
    error = liveredact::redact(error, liveredact::secretsOf(ini));
    return false;
}

bool LiveChannelConfig::readChannel(const IniFile& ini, int channel, QString& error)
{
    const QString section = sectionName(channel);
    int kindIndex = 0;
    if (!ini.readChoice(section, kKind, kindNames(), std::nullopt, kindIndex, error))
        return false;
    kind = Kind(kindIndex);
    // A key of another kind is refused rather than ignored: Url in a channel with Kind = file
    // gives "only used with Kind = network". This comes before the kind's own keys are read, so a
    // wrong Kind is reported ahead of a missing key.
    for (const KindKeys& k : kKindKeys) {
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
        // Dividing by the common divisor gives the smallest fraction: 29.97 becomes 29970/1000,
        // the divisor is 10 and the result 2997/100; 30 becomes 30/1. The upper limit of 240 gives
        // 240000, well within an int.
        const int divisor = std::gcd(num, 1000);
        frameRateNum = num / divisor;
        frameRateDen = 1000 / divisor;
        return true;
    }
    case Kind::V4l2: {
        QString path;
        if (!ini.readString(section, kDevice, std::nullopt, path, error))
            return false;
        // The check writes the resolved node into device, so a channel configured by a by-id link
        // ends up with the /dev/video<N> it led to at this moment.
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
        // Refused before the path is joined to the folder below, where an empty one would name the
        // folder itself and give a misleading message.
        if (path.isEmpty()) {
            error = ini.message(section, kFile, QStringLiteral("no file named"));
            return false;
        }
        // A relative path starts from the configuration file's folder, not the working folder.
        const QFileInfo info(QFileInfo(ini.fileName()).absoluteDir(), path);
        // The first test that fails gives the reason, from the general to the particular; a FIFO,
        // for example, exists and is no folder but is stopped as not regular.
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
    case Kind::Network:
        return readNetwork(ini, section, error);
    }
    return false;
}

// Reads the five keys first, then checks the URL, then the other keys against the row of its
// scheme. The scheme has to be known before User, Password, Latency or Transport can be judged,
// and the URL fields are stored only once nothing is left to refuse.
bool LiveChannelConfig::readNetwork(const IniFile& ini, const QString& section, QString& error)
{
    QString given;
    int transportIndex = 0;
    const QStringList transports {QStringLiteral("auto"), QStringLiteral("tcp"),
                                  QStringLiteral("udp")};
    // Keys left out take their defaults here, so the values no longer tell whether a key was
    // given; the checks below ask ini.find() for that. The transport names stand in the order of
    // the Transport enumeration, for the cast that follows.
    if (!ini.readString(section, kUrl, std::nullopt, given, error)
        || !ini.readString(section, kUser, QString(), user, error)
        || !ini.readString(section, kPassword, QString(), password, error)
        || !ini.readInt(section, kLatency, 0, kMaxLatencyMs, kDefaultLatencyMs, latencyMs, error)
        || !ini.readChoice(section, kTransport, transports, 0, transportIndex, error))
        return false;
    transport = Transport(transportIndex);
    auto refuse = [&](const QString& key, const QString& what) {
        error = ini.message(section, key, what);
        return false;
    };

    // Credentials inside the URL would reach every text that quotes it; the URL is not quoted.
    static const QRegularExpression userInfo(QStringLiteral("^[^/?#]*//[^/?#]*@"));
    if (userInfo.match(given).hasMatch())
        return refuse(kUrl,
                      QStringLiteral("holds a user name or password; give them as the "
                                     "channel's User and Password keys"));
    if (given.isEmpty())
        return refuse(kUrl, QStringLiteral("no URL given"));
    const QUrl parsed(given, QUrl::StrictMode);
    // The text is searched for "://" as well, because "rtsp:cam" is a valid URL to QUrl, with a
    // scheme and a path but no host.
    if (!parsed.isValid() || parsed.scheme().isEmpty() || !given.contains(QLatin1String("://")))
        return refuse(
            kUrl, QStringLiteral("'%1' is not a URL (expected <scheme>://<host>...)").arg(given));
    const SchemeRow* row = nullptr;
    for (const SchemeRow& r : kSchemes) {
        if (parsed.scheme() == QLatin1String(r.name))
            row = &r;
    }
    if (!row)
        return refuse(kUrl,
                      QStringLiteral("'%1': the scheme '%2' is not one of: %3")
                          .arg(given, parsed.scheme(), schemeNames().join(u", ")));
    const QString schemeName = QLatin1String(row->name);
    if (row->needsHost && parsed.host().isEmpty())
        return refuse(kUrl, QStringLiteral("'%1' names no host").arg(given));
    // QUrl gives -1 for a port left out, which is fine where the scheme has a default. A written
    // port 0 is refused for every scheme, which leaves 0 free to mean "the default" in the port
    // field.
    if (parsed.port() == 0 || (row->needsPort && parsed.port() < 0))
        return refuse(
            kUrl, QStringLiteral("'%1' names no port (%2://<host>:<port>)").arg(given, schemeName));
    if (parsed.hasFragment())
        return refuse(
            kUrl, QStringLiteral("'%1': a fragment ('#') names nothing on a stream").arg(given));
    if (!row->query && (parsed.hasQuery() || !parsed.path().isEmpty()))
        // Not quoted: a query of these receivers carries settings, a passphrase among them.
        return refuse(kUrl,
                      QStringLiteral("a %1 URL is <host>:<port> alone, without a path or "
                                     "query; the channel's keys set the rest")
                          .arg(schemeName));

    // Presence and emptiness are kept apart: a key that is left out means no login, a key that is
    // there but empty is refused as a mistake.
    const bool hasUser = ini.find(section, kUser) != nullptr;
    const bool hasPassword = ini.find(section, kPassword) != nullptr;
    // Covers srt and udp. An SRT stream still takes Password, as its passphrase, so the message
    // tells the two cases apart.
    if (!row->login && hasUser)
        return refuse(
            kUser,
            row->passphrase
                ? QStringLiteral("not used with %1 URLs, which take a passphrase "
                                 "(Password) alone")
                      .arg(schemeName)
                : QStringLiteral("not used with %1 URLs: the stream has no login").arg(schemeName));
    if (!row->login && !row->passphrase && hasPassword)
        return refuse(
            kPassword,
            QStringLiteral("not used with %1 URLs: the stream has no login").arg(schemeName));
    if (hasUser && user.isEmpty())
        return refuse(kUser,
                      QStringLiteral("is empty; leave User and Password out for a "
                                     "camera without a login"));
    if (hasPassword && password.isEmpty())
        return refuse(kPassword,
                      QStringLiteral("is empty; leave it out for a stream without "
                                     "a login"));
    // A login is both keys or neither; these two checks catch the half-given ones after the empty
    // ones have been refused.
    if (row->login && hasUser && !hasPassword)
        return refuse(kUser, QStringLiteral("given without Password"));
    if (row->login && hasPassword && !hasUser)
        return refuse(kPassword, QStringLiteral("given without User"));
    // Both limits are included: 10 and 79 characters pass, 9 and 80 do not. The message gives the
    // length and not the passphrase.
    if (row->passphrase && hasPassword
        && (password.size() < kMinSrtPassphrase || password.size() > kMaxSrtPassphrase))
        return refuse(kPassword,
                      QStringLiteral("an SRT passphrase has %1 to %2 characters, "
                                     "this one %3")
                          .arg(kMinSrtPassphrase)
                          .arg(kMaxSrtPassphrase)
                          .arg(password.size()));
    // latencyMs holds the default even for a scheme without a jitter buffer, so it is the key's
    // presence that is refused, even when its value equals the default.
    if (!row->latency && ini.find(section, kLatency))
        return refuse(
            kLatency,
            QStringLiteral("only used with %1 URLs").arg(schemesWith(&SchemeRow::latency)));
    if (!row->transport && ini.find(section, kTransport))
        return refuse(
            kTransport,
            QStringLiteral("only used with %1 URLs").arg(schemesWith(&SchemeRow::transport)));

    scheme = row->scheme;
    // Percent-encoded throughout, so a space or a letter outside ASCII in the path is stored in
    // its encoded form and the text may differ from the one in the file.
    url = parsed.toString(QUrl::FullyEncoded);
    host = parsed.host();
    // Turns the -1 of a missing port into 0.
    port = std::max(parsed.port(), 0);
    return true;
}
