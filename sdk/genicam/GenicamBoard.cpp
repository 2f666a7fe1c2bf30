// Construction, the configuration check, the open (cameras, region, pixel format, triggers,
// file features) and the close. The other concerns have files of their own: the synchronised
// cameras (_Sync), the drains and the frames of a grab (_Frames), the grab's settings (_Settings).
#include "GenicamBoard.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "AravisCamera.h"
#include "GenicamBoardChannel.h"
#include "GenicamChannelConfig.h"
#include "GenicamFeatures.h"
#include "GenicamPixels.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/FramePairing.h"
#include "sdk/board/IniFile.h"
#include "sdk/genicam/GenicamLogging.h"

namespace {

using namespace genicamboard;
using genicamfeatures::entryNamed;

// Names from the configuration file, also used to place an error at the key it concerns.
// kPixelFormatKey and kPixelFormat hold the same text for different things: the first is a key of
// the file, the second a feature of the camera.
const QString kGenicam = QStringLiteral("GenICam");
const QString kCamera = QStringLiteral("Camera");
const QString kPixelFormatKey = QStringLiteral("PixelFormat");
const QString kTriggerSourceKey = QStringLiteral("TriggerSource");
const QString kPtpKey = QStringLiteral("Ptp");

// The standard feature names.
const QString kSensorWidth = QStringLiteral("SensorWidth");
const QString kSensorHeight = QStringLiteral("SensorHeight");
const QString kWidthMax = QStringLiteral("WidthMax");
const QString kHeightMax = QStringLiteral("HeightMax");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kOffsetX = QStringLiteral("OffsetX");
const QString kOffsetY = QStringLiteral("OffsetY");
const QString kPixelFormat = QStringLiteral("PixelFormat");
const QString kAcquisitionMode = QStringLiteral("AcquisitionMode");
const QString kAcquisitionStop = QStringLiteral("AcquisitionStop");
const QString kTriggerSelector = QStringLiteral("TriggerSelector");
const QString kExposureTime = QStringLiteral("ExposureTime");
const QString kExposureTimeAbs = QStringLiteral("ExposureTimeAbs");
const QString kExposureAuto = QStringLiteral("ExposureAuto");

QString listed(const QStringList& names)
{
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1String(", "));
}

// The entries of offered that grabs can bring to 8-bit gray.
QStringList offeredUsable(const QStringList& offered)
{
    QStringList usable;
    for (const QString& entry : offered) {
        if (genicampixels::find(entry))
            usable.append(entry);
    }
    return usable;
}

// The pixel format of a channel: the one its PixelFormat key names, else the first of the
// preferred mono formats the camera offers, else the camera's own format where grabs can bring
// it to gray. Returns nullptr and sets key and why when there is none.
const GenicamPixelFormat* choosePixelFormat(GenicamCamera& camera,
                                            const GenicamChannelConfig& config, QString& key,
                                            QString& why)
{
    const QStringList offered = camera.entries(kPixelFormat);
    if (!config.pixelFormat.isEmpty()) {
        // Set before the lookup, so that a refusal points at the PixelFormat key. Without that key
        // in the file there is nothing to point at, and the Camera key is named instead.
        key = kPixelFormatKey;
        const QString entry = entryNamed(offered, config.pixelFormat);
        if (entry.isEmpty()) {
            why = QStringLiteral("the camera offers no %1; it offers %2")
                      .arg(config.pixelFormat, listed(offered));
            return nullptr;
        }
        // A format that the camera offers but grabs cannot convert leaves through the same return,
        // as nullptr with why set.
        const GenicamPixelFormat* format = genicampixels::find(entry);
        if (!format)
            why = QStringLiteral("%1 cannot be brought to 8-bit gray; of the camera's formats "
                                 "these can: %2")
                      .arg(entry, listed(offeredUsable(offered)));
        return format;
    }
    key = kCamera;
    if (const GenicamPixelFormat* format = genicampixels::firstPreferred(offered))
        return format;
    // The camera's current format counts only if it is also among the offered entries, because
    // setUp() writes the chosen format back as an entry.
    const QString own = camera.currentEntry(kPixelFormat);
    const GenicamPixelFormat* format = genicampixels::find(own);
    if (format && offered.contains(own))
        return format;
    why = QStringLiteral("the camera offers none of %1, and its own pixel format %2 cannot be "
                         "brought to 8-bit gray; it offers %3")
              .arg(listed(genicampixels::preferredNames()),
                   own.isEmpty() ? QStringLiteral("(none)") : own, listed(offered));
    return nullptr;
}

// The smallest size of at least want that the feature's steps allow.
qint64 sizeOnSteps(qint64 want, const std::optional<GenicamRange>& range)
{
    if (!range)
        return want;
    const qint64 min = qint64(std::ceil(range->min));
    // An increment that rounds to 0 becomes 1, which keeps the division below from dividing by
    // zero.
    const qint64 step = std::max<qint64>(1, qint64(std::llround(range->increment)));
    const qint64 size = std::max(want, min);
    // Rounds up, counting the steps from min and not from 0. With want 1001, min 16 and step 16:
    // 985 + 15 = 1000, 62 whole steps, 16 + 992 = 1008. The range's maximum is not looked at here;
    // setUp() compares it.
    return min + (size - min + step - 1) / step * step;
}

// The largest offset of at most want that the feature's steps allow.
qint64 offsetOnSteps(qint64 want, const std::optional<GenicamRange>& range)
{
    if (!range)
        return want;
    const qint64 min = qint64(std::ceil(range->min));
    const qint64 step = std::max<qint64>(1, qint64(std::llround(range->increment)));
    if (want <= min)
        return min;
    // Rounds down, so the region moves towards the origin and not past the far edge: want 456 with
    // min 0 and step 16 gives 28 steps, 448.
    return min + (want - min) / step * step;
}

} // namespace

// An empty function is replaced by a default here, so the rest of the class can call all three
// without testing them. The waits of start() are measured with steady_clock directly, not with
// clock_.
GenicamBoard::GenicamBoard(GenicamOpener opener, NoteSink notes, Clock clock)
    : opener_(std::move(opener)), notes_(std::move(notes)), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] {
            return std::chrono::steady_clock::now();
        };
    if (!opener_)
        opener_ = [](const QString& name, QString& why) {
            return openAravisCamera(name, AravisInterfaces(), why);
        };
    if (!notes_)
        notes_ = [](const QString& line) {
            qCWarning(lcSdkGenicam).noquote() << QStringLiteral("genicam: ") + line;
        };
}

GenicamBoard::~GenicamBoard()
{
    close();
}

// Reads the configuration without touching a camera. start() works from the plan_ and ptp_ left
// here, so a check() that succeeded has to come before it.
bool GenicamBoard::check(const BoardConfig& board, const IniFile& ini, QString& error)
{
    int grabTimeoutMs = sourcetimeouts::kDefaultGrabMs;
    int startTimeoutMs = kDefaultStartTimeoutMs;
    if (!sourcetimeouts::readGrab(ini, kGenicam, grabTimeoutMs, error)
        || !sourcetimeouts::readStart(ini, kGenicam, kDefaultStartTimeoutMs, startTimeoutMs, error))
        return false;
    int ptp = 0;
    if (!ini.readChoice(kGenicam, kPtpKey, {QStringLiteral("off"), QStringLiteral("on")}, 0, ptp,
                        error))
        return false;
    std::vector<GenicamChannelConfig> configs;
    if (!GenicamChannelConfig::readAll(ini, board.channelCount(), configs, error))
        return false;
    // Reached only when every key above was read, so a failed check leaves the earlier plan and
    // ptp_ as they were.
    plan_.take(std::move(configs), board, grabTimeoutMs, startTimeoutMs);
    ptp_ = ptp == 1;
    return true;
}

// Takes all cameras through each stage together: open, set up, file features, PTP, start, drains,
// first frame. A failure at any stage closes every camera opened so far and leaves one message in
// error, so the board is either open with all its channels or has none.
bool GenicamBoard::start(const IniFile& ini, QString& error)
{
    // A start on an open board lets go of its cameras first; otherwise they would be opened a
    // second time while still held.
    close();
    const auto begun = std::chrono::steady_clock::now();
    // The calls run on the interface thread: the open as a whole waits at most this long.
    const auto budget = begun + std::chrono::milliseconds(BoardConfig::kMaxWaitMs);
    const int width = plan_.width;
    const int height = plan_.height;
    width_ = width;
    height_ = height;
    if (!openCameras(ini, budget, error)) {
        close();
        return false;
    }
    for (const auto& channel : channels_) {
        if (!setUp(*channel, ini, width, height, error)) {
            close();
            return false;
        }
    }
    // Comes after setUp(), so that a value from the file replaces what setUp() left in the camera,
    // and before the acquisition starts. A refused feature becomes a note and does not fail the
    // open.
    for (const auto& channel : channels_)
        applyFileFeatures(*channel, ini);
    if (ptp_) {
        for (const auto& channel : channels_)
            setUpPtp(*channel);
    }

    // A camera that follows a line starts first, so that it is armed for the first exposure of
    // the camera that sends on that line.
    for (const bool followers : {true, false}) {
        // Goes over the channels twice. If channel 0 sends and channel 1 follows, the first pass
        // starts channel 1 and the second channel 0.
        for (const auto& channel : channels_) {
            if (channel->follows != followers)
                continue;
            QString why;
            if (!channel->camera->startAcquisition(why)) {
                // Copied before close(), which destroys the channels: the loop's reference to the
                // channel is dangling after it, so the function must return without going on with
                // the loop.
                const QString section = channel->section();
                close();
                error = ini.message(section, kCamera,
                                    QStringLiteral("cannot be started: %1").arg(why));
                return false;
            }
        }
    }
    for (const auto& channel : channels_)
        channel->startDrain();
    // All cameras start together; then each must show that it delivers frames that fit.
    const auto wanted
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(plan_.startTimeoutMs);
    // One deadline for all channels, so their waits do not add up. With a StartTimeoutMs of 5000
    // and 3000 ms left of the budget, the wait ends after 3000 ms, and the message below names the
    // limit of the open instead of StartTimeoutMs.
    const auto deadline = std::min(wanted, budget);
    for (const auto& channel : channels_) {
        GenicamFrame frame;
        QString why;
        GenicamCamera::Wait wait = GenicamCamera::Wait::Timeout;
        std::optional<DrainedFrame> first;
        if (channel->ring.waitFor(0, deadline)) {
            // Takes the newest frame, not the oldest, and sets the cursor just behind it, so the
            // frame used for this test does not count as the next one of a grab. If take() gives
            // nothing, the channel is handled as if no frame had come.
            const framepairing::Stamp newest = channel->ring.stamps(0).back();
            first = channel->ring.take(newest.serial);
            channel->cursor.next = newest.serial + 1;
        }
        if (first) {
            wait = GenicamCamera::Wait::Frame;
            frame = first->frame;
            channel->returnedLostBefore = first->lostBefore;
        } else {
            // A ring that has ended means that no frame can be waited for any more, so this is
            // reported as a loss and without naming a time limit.
            wait = channel->ring.ended() ? GenicamCamera::Wait::Lost : GenicamCamera::Wait::Timeout;
            why = channel->whyNoFrame();
        }
        QString what;
        // Exactly one branch can fill what, and it stays empty only when a frame came and fits().
        // In that last test fits() itself writes the reason into why.
        if (wait == GenicamCamera::Wait::Timeout && deadline < wanted)
            what = QStringLiteral("delivers no frame: %1 within the %2 ms an open may take")
                       .arg(why)
                       .arg(BoardConfig::kMaxWaitMs);
        else if (wait == GenicamCamera::Wait::Timeout)
            what = QStringLiteral("delivers no frame: %1 within StartTimeoutMs (%2 ms)")
                       .arg(why)
                       .arg(plan_.startTimeoutMs);
        else if (wait == GenicamCamera::Wait::Lost)
            what = QStringLiteral("delivers no frame: %1").arg(why);
        else if (!genicampixels::fits(frame, *channel->format, width, height, why))
            what = QStringLiteral("delivers frames that do not fit: %1").arg(why);
        if (!what.isEmpty()) {
            // As with a failed start, the section name has to be copied before close() takes the
            // channel away.
            const QString section = channel->section();
            close();
            error = ini.message(section, kCamera, what);
            return false;
        }
    }
    grabTimeout_ = std::chrono::milliseconds(plan_.grabTimeoutMs);
    lastProblem_.clear();
    // Made last, when no failure can follow. Each object is built on a reference to its channel's
    // camera, which is why close() detaches it before the camera goes.
    for (const auto& channel : channels_)
        channel->features = std::make_shared<GenicamFeatures>(
            *channel->camera,
            QStringLiteral("%1 (%2)").arg(channel->section(), channel->config.camera));
    open_ = true;
    // What the cameras lack is told once the open holds, so that a refusal stays one line.
    const QStringList notes = std::exchange(pendingNotes_, {});
    // The lines were moved out of pendingNotes_ beforehand, so the member is already empty while
    // the callback runs.
    for (const QString& line : notes)
        notes_(line);
    return true;
}

// Opens the cameras in channel order. On a failure the cameras opened before stay in channels_ for
// start() to close, while the refused one is released on return, as it was not added yet.
bool GenicamBoard::openCameras(const IniFile& ini, std::chrono::steady_clock::time_point budget,
                               QString& error)
{
    const int channels = int(plan_.channels.size());
    for (int c = 0; c < channels; ++c) {
        auto channel = std::make_unique<Channel>();
        channel->index = c;
        channel->config = plan_.channels[std::size_t(c)];
        const QString section = channel->section();
        QString why;
        channel->camera = opener_(channel->config.camera, why);
        if (!channel->camera) {
            error = ini.message(section, kCamera, QStringLiteral("cannot be opened: %1").arg(why));
            return false;
        }
        // Two names (an id and an address) may lead to one camera.
        for (const auto& other : channels_) {
            // Compares the ids the cameras report, since the configured names may differ for the
            // same device.
            if (other->camera->id() == channel->camera->id()) {
                error = ini.message(
                    section, kCamera,
                    QStringLiteral("%1 is the camera %2 of %3 already")
                        .arg(channel->config.camera, channel->camera->id(), other->section()));
                return false;
            }
        }
        // Every write to a camera that another program controls would wait for its timeout.
        if (!channel->camera->isController()) {
            error = ini.message(section, kCamera,
                                QStringLiteral("cannot be opened: %1 is in use by another "
                                               "program, which has control of it")
                                    .arg(channel->config.camera));
            return false;
        }
        channels_.push_back(std::move(channel));
        // The budget is looked at between cameras only, so an open under way is not cut short. The
        // error names the next channel, the one that was not tried. After the last camera there is
        // no test here, as the budget also limits the wait for first frames in start().
        if (c + 1 < channels && std::chrono::steady_clock::now() >= budget) {
            error = ini.message(GenicamChannelConfig::sectionName(c + 1), kCamera,
                                QStringLiteral("not opened: the cameras before it took the %1 ms "
                                               "an open may take")
                                    .arg(BoardConfig::kMaxWaitMs));
            return false;
        }
    }
    return true;
}

// The order of the steps matters: the camera is stopped before anything is written, the pixel
// format is set before the region, and the trigger is selected before its sources are read. What
// makes the page impossible refuses the open; a missing trigger, exposure or black level feature
// only costs that function and is noted.
bool GenicamBoard::setUp(Channel& channel, const IniFile& ini, int width, int height,
                         QString& error)
{
    GenicamCamera& camera = *channel.camera;
    const QString section = channel.section();
    auto refuse = [&](const QString& key, const QString& what) {
        error = ini.message(section, key, what);
        return false;
    };
    QString why;
    // A camera that another program left running keeps its region and format locked.
    if (camera.isAvailable(kAcquisitionStop))
        camera.execute(kAcquisitionStop, why);

    // Some cameras accept a region beyond their sensor and deliver garbage: check it here.
    std::optional<double> sensorWidth = camera.number(kSensorWidth);
    std::optional<double> sensorHeight = camera.number(kSensorHeight);
    // If either value is missing, both are read again, so that a width and a height are not mixed
    // from two different pairs of features.
    if (!sensorWidth || !sensorHeight) {
        sensorWidth = camera.number(kWidthMax);
        sensorHeight = camera.number(kHeightMax);
    }
    if (!sensorWidth || !sensorHeight)
        return refuse(kCamera,
                      QStringLiteral("the camera reports no sensor size (SensorWidth, "
                                     "SensorHeight)"));
    const qint64 sensorW = qint64(*sensorWidth);
    const qint64 sensorH = qint64(*sensorHeight);
    if (width > sensorW || height > sensorH)
        return refuse(kCamera,
                      QStringLiteral("the page of %1 x %2 is larger than the camera's "
                                     "sensor of %3 x %4")
                          .arg(width)
                          .arg(height)
                          .arg(sensorW)
                          .arg(sensorH));

    QString formatKey;
    const GenicamPixelFormat* format = choosePixelFormat(camera, channel.config, formatKey, why);
    if (!format)
        return refuse(formatKey, why);
    if (!camera.setEntry(kPixelFormat, QLatin1String(format->name), why))
        return refuse(kCamera, QStringLiteral("the pixel format cannot be set: %1").arg(why));
    channel.format = format;

    // The region: the page, on the camera's steps, centred on the sensor.
    const std::optional<GenicamRange> widthRange = camera.range(kWidth);
    // Read after the pixel format was set, because a camera may tie the steps of its size to the
    // format.
    const std::optional<GenicamRange> heightRange = camera.range(kHeight);
    const qint64 regionW = sizeOnSteps(width, widthRange);
    const qint64 regionH = sizeOnSteps(height, heightRange);
    // A second test is needed because rounding to the steps can enlarge the page: 1001 pixels pass
    // on a sensor 1004 wide, but with a minimum and step of 16 they become 1008, which does not.
    if (regionW > sensorW || regionH > sensorH || (widthRange && double(regionW) > widthRange->max)
        || (heightRange && double(regionH) > heightRange->max))
        return refuse(kCamera,
                      QStringLiteral("the camera cannot take a region of %1 x %2 on its "
                                     "sensor of %3 x %4")
                          .arg(regionW)
                          .arg(regionH)
                          .arg(sensorW)
                          .arg(sensorH));
    // Both offsets must be there; with only one of them the region is left where the camera puts
    // it.
    const bool offsets = camera.isAvailable(kOffsetX) && camera.isAvailable(kOffsetY);
    // The offsets go to 0 first, so that the new size fits whatever offsets were in force.
    if ((offsets && (!camera.setNumber(kOffsetX, 0, why) || !camera.setNumber(kOffsetY, 0, why)))
        || !camera.setNumber(kWidth, double(regionW), why)
        || !camera.setNumber(kHeight, double(regionH), why))
        return refuse(kCamera,
                      QStringLiteral("the region of %1 x %2 cannot be set: %3")
                          .arg(regionW)
                          .arg(regionH)
                          .arg(why));
    // Centred only once the size is in force. On a sensor 1920 wide a region of 1008 wants the
    // offset (1920 - 1008) / 2 = 456, which steps of 16 bring down to 448.
    if (offsets
        && (!camera.setNumber(
                kOffsetX, double(offsetOnSteps((sensorW - regionW) / 2, camera.range(kOffsetX))),
                why)
            || !camera.setNumber(
                kOffsetY, double(offsetOnSteps((sensorH - regionH) / 2, camera.range(kOffsetY))),
                why)))
        return refuse(kCamera, QStringLiteral("the region cannot be centred: %1").arg(why));

    // Free-running to begin with: every trigger of the camera off, then the frame trigger's
    // features selected for the grabs.
    const QStringList selectors = camera.entries(kTriggerSelector);
    // TriggerMode applies to the trigger selected at that moment, so each one is selected before
    // it is turned off. If the selection fails, the write is skipped, as it would go to the
    // trigger selected before.
    for (const QString& selector : selectors) {
        if (camera.setEntry(kTriggerSelector, selector, why))
            camera.setEntry(kTriggerMode, kOff, why);
    }
    // Selected last, after the loop has moved the selector about, so that the trigger features
    // read and written from here on belong to FrameStart. A camera without that entry gets the
    // mode turned off for whatever trigger is in force.
    const QString frameStart = entryNamed(selectors, QStringLiteral("FrameStart"));
    if (!frameStart.isEmpty())
        camera.setEntry(kTriggerSelector, frameStart, why);
    else if (camera.isAvailable(kTriggerMode))
        camera.setEntry(kTriggerMode, kOff, why);
    // In this mode one start delivers frames until the stop, which the drains need. A camera that
    // does not offer it keeps its own mode.
    const QString continuous
        = entryNamed(camera.entries(kAcquisitionMode), QStringLiteral("Continuous"));
    if (!continuous.isEmpty())
        camera.setEntry(kAcquisitionMode, continuous, why);

    // Triggering counts as available only if the mode can be switched on. If it cannot, the list
    // of sources stays empty, and with it the software trigger and the search for an input line
    // come to nothing.
    channel.triggerMode = !entryNamed(camera.entries(kTriggerMode), kOn).isEmpty();
    const QStringList sources
        = channel.triggerMode ? camera.entries(kTriggerSource) : QStringList();
    // Needs both the source entry and the command: the one without the other could not fire a
    // frame.
    channel.softwareTrigger
        = !entryNamed(sources, kSoftware).isEmpty() && camera.isAvailable(kTriggerSoftware);
    // Has to come before the choice below, which depends on follows and syncOutput.
    setUpSyncLine(channel);
    if (channel.follows) {
        // The modes do not drive it: the channel before it does, through the line.
        channel.softwareTrigger = false;
    } else if (!channel.config.triggerSource.isEmpty()) {
        // A source named in the file must exist, so its absence refuses the open, while a camera
        // that merely has no line to choose from gets a note. The name may be any source offered,
        // not just a line.
        channel.inputLine = entryNamed(sources, channel.config.triggerSource);
        if (channel.inputLine.isEmpty())
            return refuse(kTriggerSourceKey,
                          QStringLiteral("the camera has no trigger source %1; it offers %2")
                              .arg(channel.config.triggerSource, listed(sources)));
    } else {
        // The line the camera sends on is no input.
        const auto line = std::find_if(sources.cbegin(), sources.cend(), [&](const QString& s) {
            // Takes the first line that remains: with the sources Software, Line0 and Line1 and
            // Line0 as the sync output, this is Line1. An empty syncOutput excludes nothing.
            return s.startsWith(QLatin1String("Line"), Qt::CaseInsensitive)
                && s.compare(channel.syncOutput, Qt::CaseInsensitive) != 0;
        });
        if (line != sources.cend())
            channel.inputLine = *line;
    }
    if (!channel.softwareTrigger && !channel.follows)
        note(channel,
             QStringLiteral("no software trigger (TriggerSoftware): grabs in trigger "
                            "mode Internal take the next frame as in Normal"));
    if (channel.inputLine.isEmpty())
        note(channel,
             QStringLiteral("no trigger input line (TriggerSource Line<N>): grabs in "
                            "trigger mode External fail with code %1")
                 .arg(BoardError::TriggerTimeout));

    // The first name that is available and also gives a range wins, so ExposureTimeAbs is used
    // only where ExposureTime falls short of either.
    for (const QString& feature : {kExposureTime, kExposureTimeAbs}) {
        if (camera.isAvailable(feature) && camera.range(feature)) {
            channel.exposureFeature = feature;
            channel.exposureRange = camera.range(feature);
            break;
        }
    }
    // Automatic exposure is turned off only where the time can be set; left on, it would change
    // the time that the grabs ask for. A refusal is noted and the open goes on.
    if (channel.exposureFeature.isEmpty())
        note(channel, QStringLiteral("no ExposureTime: the exposure time has no effect"));
    else if (const QString off = entryNamed(camera.entries(kExposureAuto), kOff);
             !off.isEmpty() && !camera.setEntry(kExposureAuto, off, why))
        noteRefusal(channel, kExposureAuto, why);

    // The range doubles as the flag: it stays unset both when the feature is missing and when it
    // reports no range.
    if (camera.isAvailable(kBlackLevel))
        channel.blackLevelRange = camera.range(kBlackLevel);
    if (!channel.blackLevelRange)
        note(channel, QStringLiteral("no BlackLevel: the offset has no effect"));
    return true;
}

// Tries every key on its own, so that one refused value does not keep the later ones from being
// set.
void GenicamBoard::applyFileFeatures(Channel& channel, const IniFile& ini)
{
    const QString section = channel.section();
    for (const GenicamChannelConfig::FeatureKey& key : channel.config.features) {
        const std::optional<CameraFeature> feature = channel.camera->feature(key.name);
        QString why;
        if (!feature)
            why = QStringLiteral("the camera has no feature %1").arg(key.name);
        else
            why = genicamfeatures::refusedFromFile(*feature);
        // An empty why means that nothing spoke against the feature so far; setFeature() then
        // fills it if the camera turns the value down. All three kinds of refusal thus end in the
        // one message below.
        if (why.isEmpty() && channel.camera->setFeature(feature->name, key.value, why))
            continue;
        // Held back until start() has succeeded; if the open fails later on, close() drops these
        // lines.
        pendingNotes_ << ini.message(section, key.key,
                                     QStringLiteral("%1 refused, not set: %2").arg(key.value, why));
    }
}

// Works in any state, also halfway through a failed open, and a second call finds no channels and
// does nothing to a camera.
void GenicamBoard::close()
{
    // First, because the drains take frames from the cameras that are stopped and destroyed below.
    stopDrains();
    capture_ = {};
    // The features object may still be held by a caller of features(), so it is cut off from the
    // camera before clear() destroys that camera. It is null when the open failed before it was
    // made.
    for (auto& channel : channels_) {
        if (channel->features)
            channel->features->detach();
        channel->camera->stopAcquisition();
    }
    channels_.clear();
    // Otherwise the notes of a failed open would come out with the next one that succeeds.
    pendingNotes_.clear();
    open_ = false;
}

// Gives nullptr while the board is not open or for a channel out of range. The caller shares
// ownership and may keep the object beyond close(), but by then it is detached from its camera.
std::shared_ptr<CameraFeatures> GenicamBoard::features(int channel)
{
    if (!open_ || channel < 0 || channel >= int(channels_.size()))
        return nullptr;
    return channels_[std::size_t(channel)]->features;
}
