/*
 * Ties the two cameras of a pair together, by a hardware line and by IEEE 1588 clocks.
 * sendExposureOn() sets up the sending camera and followLine() the triggered one; both change a
 * line only after selectLine(), because the line features act on whichever line is selected.
 * enablePtp() names the status feature that a PtpWatch then polls, and compareOnSharedClock() has
 * bothLocked() judge the states in a grab's record before it moves any capture time. Outside the
 * cameras themselves, only PtpWatch keeps state between calls.
 */
#include "GenicamSync.h"

#include <array>
#include <utility>

#include "GenicamFeatures.h"

namespace genicamsync {

namespace {

using genicamfeatures::entryNamed;

const QString kLineSelector = QStringLiteral("LineSelector");
const QString kLineMode = QStringLiteral("LineMode");
const QString kLineSource = QStringLiteral("LineSource");
const QString kTriggerSelector = QStringLiteral("TriggerSelector");
const QString kTriggerMode = QStringLiteral("TriggerMode");
const QString kTriggerSource = QStringLiteral("TriggerSource");
const QString kTriggerActivation = QStringLiteral("TriggerActivation");
const QString kPtpDataSetLatch = QStringLiteral("PtpDataSetLatch");

// The IEEE 1588 port states both GevIEEE1588Status and PtpStatus name.
struct PtpStateRow
{
    const char* name;
    PtpRole role;
};

// Only the Master and Slave rows change what roleOf() answers; the others spell out states that
// would get Unsynchronised anyway as unknown names.
constexpr std::array<PtpStateRow, 9> kPtpStates {{
    {"Initializing", PtpRole::Unsynchronised},
    {"Faulty", PtpRole::Unsynchronised},
    {"Disabled", PtpRole::Unsynchronised},
    {"Listening", PtpRole::Unsynchronised},
    {"PreMaster", PtpRole::Unsynchronised},
    {"Master", PtpRole::Master},
    {"Passive", PtpRole::Unsynchronised},
    {"Uncalibrated", PtpRole::Unsynchronised},
    {"Slave", PtpRole::Slave},
}};

// The switch of each kind of camera, and the feature that then reports its state.
struct PtpFeatureRow
{
    const char* enable;
    const char* status;
};

// Order matters: enablePtp() takes the first row whose switch the camera has, so GevIEEE1588 wins
// on a camera with both.
constexpr std::array<PtpFeatureRow, 2> kPtpFeatures {{
    {"GevIEEE1588", "GevIEEE1588Status"},
    {"PtpEnable", "PtpStatus"},
}};

QString listed(const QStringList& names)
{
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1String(", "));
}

QString refused(const QString& feature, const QString& entry, const QString& why)
{
    return QStringLiteral("%1 %2 refused: %3").arg(feature, entry, why);
}

// Selects line where the camera lists it; false with why where it does not.
bool selectLine(GenicamCamera& camera, const QString& line, QString& why)
{
    const QStringList lines = camera.entries(kLineSelector);
    const QString entry = entryNamed(lines, line);
    // An empty list is told apart from a missing line, so that the reason does not blame the
    // line's name when the camera has no selector at all.
    if (lines.isEmpty()) {
        why = QStringLiteral("no LineSelector");
        return false;
    }
    if (entry.isEmpty()) {
        why = QStringLiteral("no line %1 (LineSelector offers %2)").arg(line, listed(lines));
        return false;
    }
    QString refusal;
    if (!camera.setEntry(kLineSelector, entry, refusal)) {
        why = refused(kLineSelector, entry, refusal);
        return false;
    }
    return true;
}

} // namespace

const QStringList& exposureSignals()
{
    static const QStringList names {QStringLiteral("ExposureActive"), QStringLiteral("Exposing"),
                                    QStringLiteral("FrameActive"), QStringLiteral("ExposureStart")};
    return names;
}

std::optional<QString> sendExposureOn(GenicamCamera& camera, const QString& line, QString& why)
{
    // Must come first: LineMode and LineSource below are read and written for the selected line.
    if (!selectLine(camera, line, why))
        return std::nullopt;
    QString refusal;
    // A line of one direction has no LineMode; one that has it must be able to drive.
    const QStringList modes = camera.entries(kLineMode);
    if (!modes.isEmpty()) {
        const QString output = entryNamed(modes, QStringLiteral("Output"));
        if (output.isEmpty()) {
            why = QStringLiteral("%1 cannot be an output (LineMode offers %2)")
                      .arg(line, listed(modes));
            return std::nullopt;
        }
        // The write is skipped when the line already drives, so a camera that would refuse a
        // needless write does not fail here.
        if (camera.currentEntry(kLineMode) != output
            && !camera.setEntry(kLineMode, output, refusal)) {
            why = refused(kLineMode, output, refusal);
            return std::nullopt;
        }
    }
    // Read after the mode is set, since the sources a camera offers can depend on the line's
    // direction.
    const QStringList sources = camera.entries(kLineSource);
    QString source;
    // The order of exposureSignals() decides, not the camera's: a line offering FrameActive and
    // Exposing gets Exposing. Each turn overwrites source, so it ends empty when none matched.
    for (const QString& wanted : exposureSignals()) {
        source = entryNamed(sources, wanted);
        if (!source.isEmpty())
            break;
    }
    if (source.isEmpty()) {
        why = QStringLiteral("%1 carries no exposure signal (LineSource offers %2)")
                  .arg(line, listed(sources));
        return std::nullopt;
    }
    if (!camera.setEntry(kLineSource, source, refusal)) {
        why = refused(kLineSource, source, refusal);
        return std::nullopt;
    }
    return source;
}

std::optional<QString> followLine(GenicamCamera& camera, const QString& line, QString& why)
{
    // The trigger mode and source are looked up before anything is written, so a camera lacking
    // either is left as it was.
    const QString on = entryNamed(camera.entries(kTriggerMode), QStringLiteral("On"));
    const QStringList sources = on.isEmpty() ? QStringList() : camera.entries(kTriggerSource);
    const QString source = entryNamed(sources, line);
    if (on.isEmpty()) {
        why = QStringLiteral("no trigger (TriggerMode On)");
        return std::nullopt;
    }
    if (source.isEmpty()) {
        why = QStringLiteral("no trigger source %1 (TriggerSource offers %2)")
                  .arg(line, listed(sources));
        return std::nullopt;
    }
    QString refusal;
    // A line that can drive may have been left an output; as one it would never trigger.
    QString lineWhy;
    // Handling the line is optional here: one that LineSelector does not list, or that cannot be
    // selected, is passed over and lineWhy is dropped. Only a refused change to Input ends the
    // call.
    if (!entryNamed(camera.entries(kLineSelector), line).isEmpty()
        && selectLine(camera, line, lineWhy)) {
        const QString input = entryNamed(camera.entries(kLineMode), QStringLiteral("Input"));
        if (!input.isEmpty() && camera.currentEntry(kLineMode) != input
            && !camera.setEntry(kLineMode, input, refusal)) {
            why = refused(kLineMode, input, refusal);
            return std::nullopt;
        }
    }
    // Empty when the camera lacks the feature or the entry; the matching step below is then
    // skipped instead of failing.
    const QString frameStart
        = entryNamed(camera.entries(kTriggerSelector), QStringLiteral("FrameStart"));
    const QString rising
        = entryNamed(camera.entries(kTriggerActivation), QStringLiteral("RisingEdge"));
    QString failed;
    // Each branch runs its write as part of its condition, so the first refusal ends the chain and
    // later features stay unwritten. The selector goes first because the other trigger features
    // belong to the selected trigger, and TriggerMode last so that the trigger is switched on with
    // its source and edge already in place.
    if (!frameStart.isEmpty() && !camera.setEntry(kTriggerSelector, frameStart, refusal))
        failed = refused(kTriggerSelector, frameStart, refusal);
    else if (!camera.setEntry(kTriggerSource, source, refusal))
        failed = refused(kTriggerSource, source, refusal);
    else if (!rising.isEmpty() && !camera.setEntry(kTriggerActivation, rising, refusal))
        failed = refused(kTriggerActivation, rising, refusal);
    else if (!camera.setEntry(kTriggerMode, on, refusal))
        failed = refused(kTriggerMode, on, refusal);
    if (failed.isEmpty())
        return source;
    // Half set up, the camera would wait for pulses that its board does not expect.
    camera.setEntry(kTriggerMode, QStringLiteral("Off"), refusal);
    // The reason given is that of the first refusal: failed was composed before the switch to Off
    // could overwrite refusal.
    why = failed;
    return std::nullopt;
}

PtpRole roleOf(const QString& state)
{
    for (const PtpStateRow& row : kPtpStates) {
        if (state.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return row.role;
    }
    // An empty state ends here too, so a camera whose state was never read does not count as
    // synchronised.
    return PtpRole::Unsynchronised;
}

bool bothLocked(const QString& state0, const QString& state1)
{
    const PtpRole a = roleOf(state0);
    const PtpRole b = roleOf(state1);
    // Slave with Slave or Master with Slave passes; Master with Master fails, and so does Slave
    // with Uncalibrated.
    return a != PtpRole::Unsynchronised && b != PtpRole::Unsynchronised
        && !(a == PtpRole::Master && b == PtpRole::Master);
}

std::optional<QString> enablePtp(GenicamCamera& camera, QString& why)
{
    for (const PtpFeatureRow& row : kPtpFeatures) {
        const QString enable = QLatin1String(row.enable);
        if (!camera.isAvailable(enable))
            continue;
        QString refusal;
        // A refusal ends the search; the next row is tried only when this switch is not available.
        if (!camera.setFeature(enable, QStringLiteral("true"), refusal)) {
            why = refused(enable, QStringLiteral("true"), refusal);
            return std::nullopt;
        }
        return QString(QLatin1String(row.status));
    }
    why = QStringLiteral("no IEEE 1588 clock (GevIEEE1588, PtpEnable)");
    return std::nullopt;
}

std::optional<QString> PtpWatch::poll(GenicamCamera& camera,
                                      std::chrono::steady_clock::time_point now)
{
    // A default-constructed watch has no feature and never reads. Otherwise a call 999 ms after
    // the latest read returns at once, and one at 1000 ms reads again.
    if (!inUse() || (readAt_ && now - *readAt_ < kReadInterval))
        return std::nullopt;
    // Stamped before the read, so a camera that answers nothing is also left alone for a full
    // interval.
    readAt_ = now;
    // The standard feature reports the state latched by its command, where the camera has one.
    QString why;
    // The latch has to run before the read below, or that would give the state of an earlier
    // latch. Its failure is ignored and the state read anyway.
    if (statusFeature_ == QLatin1String("PtpStatus") && camera.isAvailable(kPtpDataSetLatch))
        camera.execute(kPtpDataSetLatch, why);
    const QString state = camera.currentEntry(statusFeature_);
    if (state.isEmpty() || state == state_)
        return std::nullopt;
    // The first successful read returns an engaged but empty string, as there was no state before;
    // callers must tell that from nullopt, which means no change.
    return std::exchange(state_, state);
}

bool compareOnSharedClock(GrabCapture& record)
{
    PageCapture& first = record.pages[0];
    PageCapture& second = record.pages[1];
    // The source times are tested before they are dereferenced below; any missing piece leaves the
    // record unchanged.
    if (!first.known || !second.known || !first.sourceNs || !second.sourceNs
        || !bothLocked(record.clockState[0], record.clockState[1]))
        return false;
    // Positive when the second page was taken later, negative when earlier.
    const qint64 apart = *second.sourceNs - *first.sourceNs;
    // Halved separately, so that the sum stays within range whatever the two estimates are.
    const qint64 middle = first.captureNs / 2 + second.captureNs / 2
        + (first.captureNs % 2 + second.captureNs % 2) / 2;
    // With estimates 1000 and 1400 and source times 101 apart, middle is 1200, first becomes 1200
    // - 50 = 1150 and second 1251. Deriving second from first keeps the difference exact for odd
    // values, where adding another half to middle would lose one nanosecond.
    first.captureNs = middle - apart / 2;
    second.captureNs = first.captureNs + apart;
    return true;
}

} // namespace genicamsync
