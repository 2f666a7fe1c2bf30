/*
 * Turns the channel sections of an ini file into checked configurations, without reaching a
 * camera. readAll first refuses stray entries, then takes the channels in ascending order: read
 * checks one section by itself and ends with checkSyncLines, after which readAll checks it against
 * the channels already read. The first fault ends the work with its message in error. That string
 * has to be empty on entry, since read gives up at once when it already holds a message.
 */
#include "GenicamChannelConfig.h"

#include <algorithm>
#include <map>

#include <QRegularExpression>

#include "sdk/board/ChannelSections.h"
#include "sdk/board/IniFile.h"

namespace {

const QString kCamera = QStringLiteral("Camera");
const QString kPixelFormat = QStringLiteral("PixelFormat");
const QString kTriggerSource = QStringLiteral("TriggerSource");
const QString kSyncOutputLine = QStringLiteral("SyncOutputLine");
const QString kSyncInputLine = QStringLiteral("SyncInputLine");
// isFake matches this prefix in any case, and cameraKey puts it back in this one spelling.
const QLatin1String kFakePrefix("fake:");

// A GenICam name: what an enumeration entry is called.
bool isFeatureName(const QString& text)
{
    // One letter and up to 63 further characters make the limit of 64 that the messages name.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,63}$"));
    return name.match(text).hasMatch();
}

// An empty value passes, since the optional keys use it to ask for the default; only a text that
// is there must have the form of a name.
bool readName(const IniFile& ini, const QString& section, const QString& key, QString& value,
              QString& error)
{
    if (!ini.readString(section, key, QString(), value, error))
        return false;
    if (!value.isEmpty() && !isFeatureName(value)) {
        error = ini.message(section, key,
                            QStringLiteral("'%1' is not a GenICam entry name (a letter, then "
                                           "letters, digits or '_', at most 64)")
                                .arg(value));
        return false;
    }
    return true;
}

// The Feature.<name> keys of a section, in file order: checked for their form only, since no
// camera is reached before the whole file is accepted.
bool readFeatureKeys(const IniFile& ini, const QString& section,
                     std::vector<GenicamChannelConfig::FeatureKey>& out, QString& error)
{
    // Cleared first so that reading into a used configuration does not append. After a failure it
    // holds the keys before the faulty one.
    out.clear();
    for (const IniFile::Entry& entry : ini.entries()) {
        if (entry.section.compare(section, Qt::CaseInsensitive) != 0
            || !entry.key.startsWith(GenicamChannelConfig::kFeaturePrefix, Qt::CaseInsensitive))
            continue;
        GenicamChannelConfig::FeatureKey key;
        key.key = entry.key;
        // The prefix is matched in any case and cut by its length of 8, so feature.GainRaw gives
        // the name GainRaw. The name keeps its case as written.
        key.name = entry.key.mid(GenicamChannelConfig::kFeaturePrefix.size());
        if (!ini.readString(section, entry.key, QString(), key.value, error))
            return false;
        QString what;
        // The name is judged before the value. A bare "Feature." leaves an empty name, which the
        // pattern refuses.
        if (!isFeatureName(key.name))
            what = QStringLiteral("'%1' is not a GenICam feature name (a letter, then letters, "
                                  "digits or '_', at most 64)")
                       .arg(key.name);
        else if (key.value.isEmpty())
            what = QStringLiteral("no value given");
        if (!what.isEmpty()) {
            error = ini.message(section, entry.key, what);
            return false;
        }
        out.push_back(std::move(key));
    }
    return true;
}

// The sync line keys of a section against each other and its TriggerSource.
bool checkSyncLines(const GenicamChannelConfig& config, const IniFile& ini, const QString& section,
                    QString& error)
{
    const QString& syncOutputLine = config.syncOutputLine;
    const QString& syncInputLine = config.syncInputLine;
    const QString& triggerSource = config.triggerSource;
    // Returns false so that a check can set the message and leave in one statement.
    auto refuse = [&](const QString& key, const QString& what) {
        error = ini.message(section, key, what);
        return false;
    };
    // An empty line passes this loop, as it differs from Software. The output line is checked
    // first, so it gets the message when both are wrong.
    for (const QString& key : {kSyncOutputLine, kSyncInputLine}) {
        const QString& line = key == kSyncOutputLine ? syncOutputLine : syncInputLine;
        if (line.compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
            return refuse(key,
                          QStringLiteral("Software is no line; name a line of the camera, "
                                         "e.g. Line1"));
    }
    if (!syncOutputLine.isEmpty() && !syncInputLine.isEmpty())
        return refuse(kSyncInputLine,
                      QStringLiteral("a channel either sends on a line (SyncOutputLine) or "
                                     "follows one (SyncInputLine), not both"));
    // A TriggerSource beside a SyncOutputLine is fine as long as the two name different lines;
    // beside a SyncInputLine it is refused whatever it names.
    if (!syncInputLine.isEmpty() && !triggerSource.isEmpty())
        return refuse(kTriggerSource,
                      QStringLiteral("the channel follows SyncInputLine %1 in every trigger "
                                     "mode; a TriggerSource would have no effect")
                          .arg(syncInputLine));
    // The test for empty is needed: with neither key given, two empty texts would compare equal
    // and be refused. Case is ignored, so line1 and Line1 count as the same line.
    if (!syncOutputLine.isEmpty()
        && syncOutputLine.compare(triggerSource, Qt::CaseInsensitive) == 0)
        return refuse(kSyncOutputLine,
                      QStringLiteral("%1 is the channel's TriggerSource, its input in trigger "
                                     "mode External; name another line")
                          .arg(syncOutputLine));
    return true;
}

// The text that two channels naming the same camera share.
QString cameraKey(const GenicamChannelConfig& config)
{
    QString serial;
    // FAKE:a1 and fake:a1 both become fake:a1 and so collide, while the serials a1 and A1 stay
    // different. Other camera names are compared exactly as written.
    if (config.isFake(&serial))
        return kFakePrefix + serial;
    return config.camera;
}

} // namespace

QString GenicamChannelConfig::sectionName(int channel)
{
    return QStringLiteral("Channel%1").arg(channel);
}

bool GenicamChannelConfig::isFake(QString* serial) const
{
    if (!camera.startsWith(kFakePrefix, Qt::CaseInsensitive))
        return false;
    // serial is written only when the prefix matches; otherwise the caller's text stays as it was.
    if (serial)
        *serial = camera.mid(kFakePrefix.size());
    return true;
}

bool GenicamChannelConfig::read(const IniFile& ini, int channel, QString& error)
{
    // An earlier error is kept and nothing is read. On a later failure the fields read so far stay
    // filled, so a caller should drop the object.
    if (!error.isEmpty())
        return false;
    const QString section = sectionName(channel);
    // Camera is read with no default, while readName passes an empty one for the optional keys.
    // The chain stops at the first failure, which keeps that key's message in error.
    if (!ini.readString(section, kCamera, std::nullopt, camera, error)
        || !readName(ini, section, kPixelFormat, pixelFormat, error)
        || !readName(ini, section, kTriggerSource, triggerSource, error)
        || !readName(ini, section, kSyncOutputLine, syncOutputLine, error)
        || !readName(ini, section, kSyncInputLine, syncInputLine, error))
        return false;

    if (!readFeatureKeys(ini, section, features, error))
        return false;

    QString what;
    QString serial;
    // With the limit of 15 the pattern ends in {1,15}, so "fake:" without a serial is refused as
    // well.
    static const QRegularExpression serialText(
        QStringLiteral("^[A-Za-z0-9._-]{1,%1}$").arg(kMaxFakeSerialLength));
    // The first fault found is the one reported. In the last test isFake has to run before the
    // match, because it fills serial.
    if (camera.isEmpty())
        what = QStringLiteral("no camera named");
    else if (camera.size() > kMaxCameraLength)
        what = QStringLiteral("a camera name has at most %1 characters").arg(kMaxCameraLength);
    else if (isFake(&serial) && !serialText.match(serial).hasMatch())
        what = QStringLiteral("'%1' is not a simulated camera: write fake:<serial>, the serial of "
                              "1 to %2 letters, digits, '.', '_' or '-'")
                   .arg(camera)
                   .arg(kMaxFakeSerialLength);
    if (!what.isEmpty()) {
        error = ini.message(section, kCamera, what);
        return false;
    }
    // Software has the form of an entry name and so passes readName; it needs its own refusal
    // here, in any case of letters.
    if (triggerSource.compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0) {
        error = ini.message(section, kTriggerSource,
                            QStringLiteral("Software is the trigger of mode Internal; name the "
                                           "input line of mode External"));
        return false;
    }
    return checkSyncLines(*this, ini, section, error);
}

bool GenicamChannelConfig::readAll(const IniFile& ini, int channels,
                                   std::vector<GenicamChannelConfig>& out, QString& error)
{
    QString what;
    if (const IniFile::Entry* stray = channelsections::stray(ini, channels, what)) {
        error = ini.message(stray->section, stray->key, what);
        return false;
    }
    // A negative count would become a huge size when converted; it is taken as 0, and the loop
    // below then does not run.
    std::vector<GenicamChannelConfig> configs(std::size_t(std::max(channels, 0)));
    std::map<QString, int> users;
    for (int c = 0; c < channels; ++c) {
        const QString section = sectionName(c);
        // Tested before read so that the message speaks of the missing section and not of a key in
        // it.
        if (!channelsections::present(ini, section)) {
            error = QStringLiteral("%1: %2: missing section; each of the board's %3 channels "
                                   "needs a [Channel<N>] section with its Camera")
                        .arg(ini.fileName(), section)
                        .arg(channels);
            return false;
        }
        GenicamChannelConfig& config = configs[std::size_t(c)];
        if (!config.read(ini, c, error))
            return false;
        // The camera that sends is the first of the pair, the one that follows the second.
        if (!config.syncInputLine.isEmpty()) {
            // The channel before is already read, since the loop counts up. Following works in
            // pairs: if channel 0 sends and channel 1 follows, channel 2 cannot follow channel 1,
            // because checkSyncLines lets no channel both follow and send.
            QString what;
            if (c == 0)
                what = QStringLiteral("no channel comes before it to follow: the channel that "
                                      "sends its exposure signal (SyncOutputLine) is the one "
                                      "before the channel that follows it");
            else if (configs[std::size_t(c) - 1].syncOutputLine.isEmpty())
                what = QStringLiteral("%1 sends no exposure signal to follow: give it "
                                      "SyncOutputLine")
                           .arg(sectionName(c - 1));
            if (!what.isEmpty()) {
                error = ini.message(section, kSyncInputLine, what);
                return false;
            }
        }
        // One camera delivers one stream: a second channel on it would never get a frame.
        const auto [it, added] = users.emplace(cameraKey(config), c);
        // emplace leaves an existing entry alone, so it->second is still the first channel with
        // this camera, and the message can name it.
        if (!added) {
            error = ini.message(section, kCamera,
                                QStringLiteral("%1 is already the camera of %2")
                                    .arg(config.camera, sectionName(it->second)));
            return false;
        }
    }
    // Assigned only once all channels have passed, so a failure leaves the caller's list as it
    // was.
    out = std::move(configs);
    return true;
}
