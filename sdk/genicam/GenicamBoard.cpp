#include "GenicamBoard.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "AravisCamera.h"
#include "CameraClock.h"
#include "GenicamChannelConfig.h"
#include "GenicamFeatures.h"
#include "GenicamPixels.h"
#include "GenicamSync.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/FramePairing.h"
#include "sdk/board/IniFile.h"
#include "sdk/genicam/GenicamLogging.h"

namespace {

using genicamfeatures::entryNamed;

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
const QString kTriggerMode = QStringLiteral("TriggerMode");
const QString kTriggerSource = QStringLiteral("TriggerSource");
const QString kTriggerSoftware = QStringLiteral("TriggerSoftware");
const QString kExposureTime = QStringLiteral("ExposureTime");
const QString kExposureTimeAbs = QStringLiteral("ExposureTimeAbs");
const QString kExposureAuto = QStringLiteral("ExposureAuto");
const QString kBlackLevel = QStringLiteral("BlackLevel");
const QString kBlackLevelAuto = QStringLiteral("BlackLevelAuto");
const QString kOn = QStringLiteral("On");
const QString kOff = QStringLiteral("Off");
const QString kSoftware = QStringLiteral("Software");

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
        key = kPixelFormatKey;
        const QString entry = entryNamed(offered, config.pixelFormat);
        if (entry.isEmpty()) {
            why = QStringLiteral("the camera offers no %1; it offers %2")
                      .arg(config.pixelFormat, listed(offered));
            return nullptr;
        }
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
    const qint64 step = std::max<qint64>(1, qint64(std::llround(range->increment)));
    const qint64 size = std::max(want, min);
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
    return min + (want - min) / step * step;
}

// A camera's frame in its ring, with what the drain made of it as it came.
struct DrainedFrame
{
    GenicamFrame frame;
    qint64 captureNs = 0; // the camera's time brought to the host's monotonic clock
    quint64 lostBefore = 0; // frame numbers lost before this frame since the drain began
};

using FrameRing = framepairing::FrameRing<DrainedFrame>;

// The newest frames kept of each camera: a grab finds the frame nearest the other camera's,
// also when it comes a little late.
constexpr std::size_t kRingFrames = 4;
// How often the drain looks whether it is to stop.
constexpr std::chrono::milliseconds kDrainSlice {20};
// A forward step of a 16-bit frame number this large is a new count (the camera restarted its
// acquisition), not frames lost.
constexpr quint64 kShortIdRestart = 32768;

// The first frame of ring from serial from on that reached the host at sinceNs or later, taken
// out of the ring; nothing by the deadline, or when the ring ended.
std::optional<std::pair<framepairing::Stamp, DrainedFrame>>
takeFirstAfter(FrameRing& ring, quint64 from, qint64 sinceNs,
               std::chrono::steady_clock::time_point deadline)
{
    while (true) {
        for (const framepairing::Stamp& stamp : ring.stamps(from)) {
            from = stamp.serial + 1;
            if (stamp.hostNs < sinceNs)
                continue;
            if (std::optional<DrainedFrame> frame = ring.take(stamp.serial))
                return std::make_pair(stamp, std::move(*frame));
        }
        if (!ring.waitFor(from, deadline))
            return std::nullopt;
    }
}

} // namespace

struct GenicamBoard::Channel
{
    int index = 0;
    GenicamChannelConfig config;
    std::unique_ptr<GenicamCamera> camera;
    const GenicamPixelFormat* format = nullptr;

    bool triggerMode = false; // TriggerMode can be switched On
    bool softwareTrigger = false; // mode Internal sends TriggerSoftware to this camera
    // The line a frame of mode External waits for; empty: the camera has none. A channel that
    // follows a sync line waits for that line in every mode.
    QString inputLine;
    QString syncOutput; // the line on which the camera sends its exposure signal; empty: none
    bool follows = false; // takes every frame from its sync input line (inputLine)
    genicamsync::PtpWatch ptp;
    QString exposureFeature; // ExposureTime or ExposureTimeAbs; empty: none
    std::optional<GenicamRange> exposureRange;
    std::optional<GenicamRange> blackLevelRange; // none: the camera has no BlackLevel

    TriggerMode appliedMode = TriggerMode::Normal;
    QString appliedTrigger; // the TriggerSource in force with TriggerMode On; empty: Off
    std::optional<int> appliedExposureUs;
    std::optional<int> appliedOffset;
    bool blackLevelAutoOff = false;
    bool lost = false;
    std::set<QString> refusalsNoted;
    std::shared_ptr<GenicamFeatures> features; // handed to the settings window while open

    // The drain: its thread and ring, and why its latest wait gave no frame.
    FrameRing ring {kRingFrames};
    std::thread drain;
    std::atomic<bool> draining {false};
    std::mutex whyMutex;
    QString waitWhy;
    // The drain thread's own.
    CameraClock clock;
    std::optional<quint64> lastFrameId;
    quint64 lostIds = 0;
    // The grab's own: the next frame a grab may return, the losses counted up to the frame
    // returned last, the frames older than this (host ns) belong to another trigger mode.
    framepairing::Cursor cursor;
    quint64 returnedLostBefore = 0;
    qint64 freshFromNs = 0;
    std::optional<DrainedFrame> taken; // the frame of the grab in progress

    QString section() const { return GenicamChannelConfig::sectionName(index); }

    QString whyNoFrame()
    {
        const std::lock_guard lock(whyMutex);
        return waitWhy.isEmpty() ? QStringLiteral("no frame came") : waitWhy;
    }

    void startDrain()
    {
        draining = true;
        drain = std::thread([this] { drainStream(); });
    }

    // Only the stream is read here; the camera's features belong to the board's thread.
    void drainStream()
    {
        while (draining) {
            GenicamFrame frame;
            QString why;
            const auto deadline = std::chrono::steady_clock::now() + kDrainSlice;
            switch (camera->waitFrame(deadline, frame, why)) {
            case GenicamCamera::Wait::Frame:
                push(std::move(frame));
                break;
            case GenicamCamera::Wait::Timeout: {
                const std::lock_guard lock(whyMutex);
                waitWhy = why;
                break;
            }
            case GenicamCamera::Wait::Lost: {
                {
                    const std::lock_guard lock(whyMutex);
                    waitWhy = why;
                }
                ring.end();
                return;
            }
            }
        }
    }

    void push(GenicamFrame frame)
    {
        const qint64 arrivedNs = frame.systemNs.value_or(frame.hostNs);
        if (lastFrameId) {
            const bool wraps = frame.shortIds && frame.frameId <= 0xffff && *lastFrameId <= 0xffff;
            const quint64 lost
                = framepairing::lostBetween(*lastFrameId, frame.frameId, wraps ? 65536 : 0, wraps);
            if (!wraps || lost < kShortIdRestart)
                lostIds += lost;
        }
        lastFrameId = frame.frameId;
        DrainedFrame drained;
        drained.captureNs = arrivedNs;
        if (frame.deviceNs) {
            clock.add(*frame.deviceNs, arrivedNs);
            drained.captureNs = clock.toHost(*frame.deviceNs).value_or(arrivedNs);
        }
        drained.lostBefore = lostIds;
        const qint64 captureNs = drained.captureNs;
        drained.frame = std::move(frame);
        ring.push(captureNs, arrivedNs, std::move(drained));
    }
};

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

double GenicamBoard::blackLevelFor(int offset, const GenicamRange& range)
{
    const double lo = std::min(range.min, range.max);
    const double hi = std::max(range.min, range.max);
    const double share = (std::clamp(offset, -128, 127) + 128) / 255.0;
    double value = lo + share * (hi - lo);
    if (range.increment > 0)
        value = lo + std::round((value - lo) / range.increment) * range.increment;
    return std::clamp(value, lo, hi);
}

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
    plan_.take(std::move(configs), board, grabTimeoutMs, startTimeoutMs);
    ptp_ = ptp == 1;
    return true;
}

bool GenicamBoard::start(const IniFile& ini, QString& error)
{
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
    for (const auto& channel : channels_)
        applyFileFeatures(*channel, ini);
    if (ptp_) {
        for (const auto& channel : channels_)
            setUpPtp(*channel);
    }

    // A camera that follows a line starts first, so that it is armed for the first exposure of
    // the camera that sends on that line.
    for (const bool followers : {true, false}) {
        for (const auto& channel : channels_) {
            if (channel->follows != followers)
                continue;
            QString why;
            if (!channel->camera->startAcquisition(why)) {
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
    const auto deadline = std::min(wanted, budget);
    for (const auto& channel : channels_) {
        GenicamFrame frame;
        QString why;
        GenicamCamera::Wait wait = GenicamCamera::Wait::Timeout;
        std::optional<DrainedFrame> first;
        if (channel->ring.waitFor(0, deadline)) {
            const framepairing::Stamp newest = channel->ring.stamps(0).back();
            first = channel->ring.take(newest.serial);
            channel->cursor.next = newest.serial + 1;
        }
        if (first) {
            wait = GenicamCamera::Wait::Frame;
            frame = first->frame;
            channel->returnedLostBefore = first->lostBefore;
        } else {
            wait = channel->ring.ended() ? GenicamCamera::Wait::Lost : GenicamCamera::Wait::Timeout;
            why = channel->whyNoFrame();
        }
        QString what;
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
            const QString section = channel->section();
            close();
            error = ini.message(section, kCamera, what);
            return false;
        }
    }
    grabTimeout_ = std::chrono::milliseconds(plan_.grabTimeoutMs);
    lastProblem_.clear();
    for (const auto& channel : channels_)
        channel->features = std::make_shared<GenicamFeatures>(
            *channel->camera,
            QStringLiteral("%1 (%2)").arg(channel->section(), channel->config.camera));
    open_ = true;
    // What the cameras lack is told once the open holds, so that a refusal stays one line.
    const QStringList notes = std::exchange(pendingNotes_, {});
    for (const QString& line : notes)
        notes_(line);
    return true;
}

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
    const std::optional<GenicamRange> heightRange = camera.range(kHeight);
    const qint64 regionW = sizeOnSteps(width, widthRange);
    const qint64 regionH = sizeOnSteps(height, heightRange);
    if (regionW > sensorW || regionH > sensorH || (widthRange && double(regionW) > widthRange->max)
        || (heightRange && double(regionH) > heightRange->max))
        return refuse(kCamera,
                      QStringLiteral("the camera cannot take a region of %1 x %2 on its "
                                     "sensor of %3 x %4")
                          .arg(regionW)
                          .arg(regionH)
                          .arg(sensorW)
                          .arg(sensorH));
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
    for (const QString& selector : selectors) {
        if (camera.setEntry(kTriggerSelector, selector, why))
            camera.setEntry(kTriggerMode, kOff, why);
    }
    const QString frameStart = entryNamed(selectors, QStringLiteral("FrameStart"));
    if (!frameStart.isEmpty())
        camera.setEntry(kTriggerSelector, frameStart, why);
    else if (camera.isAvailable(kTriggerMode))
        camera.setEntry(kTriggerMode, kOff, why);
    const QString continuous
        = entryNamed(camera.entries(kAcquisitionMode), QStringLiteral("Continuous"));
    if (!continuous.isEmpty())
        camera.setEntry(kAcquisitionMode, continuous, why);

    channel.triggerMode = !entryNamed(camera.entries(kTriggerMode), kOn).isEmpty();
    const QStringList sources
        = channel.triggerMode ? camera.entries(kTriggerSource) : QStringList();
    channel.softwareTrigger
        = !entryNamed(sources, kSoftware).isEmpty() && camera.isAvailable(kTriggerSoftware);
    setUpSyncLine(channel);
    if (channel.follows) {
        // The modes do not drive it: the channel before it does, through the line.
        channel.softwareTrigger = false;
    } else if (!channel.config.triggerSource.isEmpty()) {
        channel.inputLine = entryNamed(sources, channel.config.triggerSource);
        if (channel.inputLine.isEmpty())
            return refuse(kTriggerSourceKey,
                          QStringLiteral("the camera has no trigger source %1; it offers %2")
                              .arg(channel.config.triggerSource, listed(sources)));
    } else {
        // The line the camera sends on is no input.
        const auto line = std::find_if(sources.cbegin(), sources.cend(), [&](const QString& s) {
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

    for (const QString& feature : {kExposureTime, kExposureTimeAbs}) {
        if (camera.isAvailable(feature) && camera.range(feature)) {
            channel.exposureFeature = feature;
            channel.exposureRange = camera.range(feature);
            break;
        }
    }
    if (channel.exposureFeature.isEmpty())
        note(channel, QStringLiteral("no ExposureTime: the exposure time has no effect"));
    else if (const QString off = entryNamed(camera.entries(kExposureAuto), kOff);
             !off.isEmpty() && !camera.setEntry(kExposureAuto, off, why))
        noteRefusal(channel, kExposureAuto, why);

    if (camera.isAvailable(kBlackLevel))
        channel.blackLevelRange = camera.range(kBlackLevel);
    if (!channel.blackLevelRange)
        note(channel, QStringLiteral("no BlackLevel: the offset has no effect"));
    return true;
}

void GenicamBoard::setUpSyncLine(Channel& channel)
{
    const GenicamChannelConfig& config = channel.config;
    QString why;
    if (!config.syncOutputLine.isEmpty()) {
        if (genicamsync::sendExposureOn(*channel.camera, config.syncOutputLine, why)) {
            channel.syncOutput = config.syncOutputLine;
            return;
        }
        const std::size_t next = std::size_t(channel.index) + 1;
        const bool followed
            = next < plan_.channels.size() && !plan_.channels[next].syncInputLine.isEmpty();
        note(channel,
             QStringLiteral("%1: SyncOutputLine has no effect%2")
                 .arg(why,
                      followed ? QStringLiteral(", and %1 runs as without its "
                                                "SyncInputLine")
                                     .arg(GenicamChannelConfig::sectionName(channel.index + 1))
                               : QString()));
        return;
    }
    // check() made sure that the channel before it has SyncOutputLine.
    if (config.syncInputLine.isEmpty() || channel.index == 0
        || channels_[std::size_t(channel.index) - 1]->syncOutput.isEmpty())
        return;
    const std::optional<QString> line
        = genicamsync::followLine(*channel.camera, config.syncInputLine, why);
    if (!line) {
        note(channel,
             QStringLiteral("%1: SyncInputLine has no effect; the trigger modes drive "
                            "the camera")
                 .arg(why));
        return;
    }
    channel.follows = true;
    channel.inputLine = *line;
}

void GenicamBoard::setUpPtp(Channel& channel)
{
    QString why;
    const std::optional<QString> status = genicamsync::enablePtp(*channel.camera, why);
    if (!status) {
        note(channel, QStringLiteral("%1: Ptp has no effect").arg(why));
        return;
    }
    channel.ptp = genicamsync::PtpWatch(*status);
    channel.ptp.poll(*channel.camera, clock_());
    const QString& state = channel.ptp.state();
    note(channel,
         state.isEmpty()
             ? QStringLiteral("IEEE 1588 clock on, its state not read (%1)").arg(*status)
             : QStringLiteral("IEEE 1588 clock: %1").arg(state));
}

void GenicamBoard::pollPtp(Channel& channel)
{
    if (const std::optional<QString> before = channel.ptp.poll(*channel.camera, clock_()))
        note(channel,
             QStringLiteral("IEEE 1588 clock: %1 -> %2")
                 .arg(before->isEmpty() ? QStringLiteral("(not read)") : *before,
                      channel.ptp.state()));
}

QString GenicamBoard::clockState(int channel) const
{
    if (!open_ || channel < 0 || channel >= int(channels_.size()))
        return {};
    return channels_[std::size_t(channel)]->ptp.state();
}

void GenicamBoard::addClockRecord(GrabCapture& record, int firstChannel) const
{
    for (int page = 0; page < 2; ++page)
        record.clockState[page] = clockState(firstChannel + page);
    genicamsync::compareOnSharedClock(record);
}

void GenicamBoard::stopDrains()
{
    // Every drain is told first, so that they end together.
    for (auto& channel : channels_)
        channel->draining = false;
    for (auto& channel : channels_) {
        if (channel->drain.joinable())
            channel->drain.join();
    }
}

void GenicamBoard::close()
{
    stopDrains();
    capture_ = {};
    for (auto& channel : channels_) {
        if (channel->features)
            channel->features->detach();
        channel->camera->stopAcquisition();
    }
    channels_.clear();
    pendingNotes_.clear();
    open_ = false;
}

qint32 GenicamBoard::grab(const GrabSettings& s, std::uint8_t* page0, std::uint8_t* page1)
{
    if (!open_)
        return fail(BoardError::NotOpen, QStringLiteral("the board is not open"));
    const int count = int(channels_.size());
    if (s.firstChannel < 0 || s.firstChannel >= count)
        return fail(BoardError::NoSuchChannel,
                    QStringLiteral("no channel %1 on this board").arg(s.firstChannel));
    // With one simultaneous channel the last channel comes alone; the board ignores page 1.
    std::vector<Channel*> pair {channels_[std::size_t(s.firstChannel)].get()};
    if (s.firstChannel + 1 < count)
        pair.push_back(channels_[std::size_t(s.firstChannel) + 1].get());

    for (Channel* channel : pair) {
        if (channel->lost)
            return fail(*channel, BoardError::SourceError,
                        QStringLiteral("the camera was lost; open the device again"));
        if (s.triggerMode == TriggerMode::External && channel->inputLine.isEmpty())
            return fail(*channel, BoardError::TriggerTimeout,
                        QStringLiteral("the camera has no trigger input line"));
    }
    capture_ = {};
    for (Channel* channel : pair) {
        // Frames that came before a change of trigger mode answer the mode before.
        if (channel->appliedMode != s.triggerMode)
            channel->freshFromNs = framepairing::hostNow();
        if (const qint32 code = apply(*channel, s))
            return code;
    }
    const qint64 beganNs = framepairing::hostNow();
    for (Channel* channel : pair) {
        QString why;
        if (channel->camera->isLost(why)) {
            channel->lost = true;
            return fail(*channel, BoardError::SourceError, why);
        }
    }

    const auto deadline = std::chrono::steady_clock::now() + grabTimeout_;
    const qint32 code = takeFrames(pair, s, beganNs, deadline);
    // Whatever happens, the frames go back to their streams when the grab ends, page 0's first.
    struct GiveBack
    {
        const std::vector<Channel*>& pair;
        ~GiveBack()
        {
            for (Channel* channel : pair)
                channel->taken.reset();
        }
    } giveBack {pair};
    if (code != BoardError::NoError)
        return code;
    // Both frames are checked before either page is written.
    for (Channel* channel : pair) {
        QString why;
        if (!genicampixels::fits(channel->taken->frame, *channel->format, width_, height_, why))
            return fail(*channel, BoardError::SourceError, why);
    }
    std::uint8_t* pages[2] = {page0, page1};
    GrabCapture record;
    for (std::size_t i = 0; i < pair.size(); ++i) {
        Channel& channel = *pair[i];
        const DrainedFrame& taken = *channel.taken;
        QString why;
        genicampixels::toGray(taken.frame, *channel.format, width_, height_, pages[i], why);
        PageCapture& page = record.pages[i];
        page.known = true;
        page.sourceNs = taken.frame.deviceNs;
        page.hostNs = taken.frame.hostNs;
        page.captureNs = taken.captureNs;
        page.frameNumber = taken.frame.frameId;
        page.skipped = taken.lostBefore - std::min(taken.lostBefore, channel.returnedLostBefore);
        channel.returnedLostBefore = taken.lostBefore;
    }
    if (pair.size() == 1)
        std::memset(page1, 0, std::size_t(width_) * std::size_t(height_));
    // The cameras' clock states; once both are locked, their own timestamps set the pages apart.
    addClockRecord(record, s.firstChannel);
    capture_ = record;
    return BoardError::NoError;
}

qint32 GenicamBoard::takeFrames(const std::vector<Channel*>& pair, const GrabSettings& s,
                                qint64 beganNs, std::chrono::steady_clock::time_point deadline)
{
    auto noFrame = [&](Channel& channel) {
        if (channel.ring.ended()) {
            channel.lost = true;
            return fail(channel, BoardError::SourceError, channel.whyNoFrame());
        }
        if (s.triggerMode == TriggerMode::External)
            return fail(channel, BoardError::TriggerTimeout,
                        QStringLiteral("no trigger on %1 within the grab timeout (%2 ms)")
                            .arg(channel.inputLine)
                            .arg(grabTimeout_.count()));
        return fail(channel, GenicamError::FrameTimeout,
                    QStringLiteral("%1 within the grab timeout (%2 ms)")
                        .arg(channel.whyNoFrame())
                        .arg(grabTimeout_.count()));
    };

    if (s.triggerMode == TriggerMode::Normal) {
        for (Channel* channel : pair) {
            for (const framepairing::Stamp& stamp : channel->ring.stamps(channel->cursor.next)) {
                if (stamp.hostNs >= channel->freshFromNs)
                    break;
                channel->cursor.next = stamp.serial + 1;
            }
        }
        Channel* second = pair.size() > 1 ? pair[1] : nullptr;
        framepairing::Taken<DrainedFrame> taken = framepairing::takePair(
            pair[0]->ring, pair[0]->cursor, second ? &second->ring : nullptr,
            second ? &second->cursor : nullptr, rule_, deadline);
        if (taken.missing >= 0)
            return noFrame(*pair[std::size_t(taken.missing)]);
        for (std::size_t i = 0; i < pair.size(); ++i)
            pair[i]->taken = std::move(taken.frame[i]);
        return BoardError::NoError;
    }

    // The frame of each camera that answers this grab: the first to reach the host after the
    // software trigger went out (Internal), or after the grab began; never one the ring held
    // before, nor one on its way then.
    quint64 from[2] = {0, 0};
    qint64 sinceNs[2] = {beganNs, beganNs};
    for (std::size_t i = 0; i < pair.size(); ++i) {
        from[i] = pair[i]->ring.pushed();
        if (s.triggerMode == TriggerMode::Internal && pair[i]->softwareTrigger)
            sinceNs[i] = framepairing::hostNow();
    }
    if (s.triggerMode == TriggerMode::Internal) {
        // Both triggers go out before either frame is awaited, so that the pair is one moment.
        for (Channel* channel : pair) {
            QString why;
            if (channel->softwareTrigger && !channel->camera->execute(kTriggerSoftware, why))
                return fail(*channel, BoardError::SourceError,
                            QStringLiteral("the software trigger failed: %1").arg(why));
        }
    }
    for (std::size_t i = 0; i < pair.size(); ++i) {
        Channel& channel = *pair[i];
        auto answer = takeFirstAfter(channel.ring, from[i], sinceNs[i], deadline);
        if (!answer)
            return noFrame(channel);
        channel.cursor.next = std::max(channel.cursor.next, answer->first.serial + 1);
        channel.taken = std::move(answer->second);
    }
    return BoardError::NoError;
}

std::shared_ptr<CameraFeatures> GenicamBoard::features(int channel)
{
    if (!open_ || channel < 0 || channel >= int(channels_.size()))
        return nullptr;
    return channels_[std::size_t(channel)]->features;
}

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
        if (why.isEmpty() && channel.camera->setFeature(feature->name, key.value, why))
            continue;
        pendingNotes_ << ini.message(section, key.key,
                                     QStringLiteral("%1 refused, not set: %2").arg(key.value, why));
    }
}

qint32 GenicamBoard::apply(Channel& channel, const GrabSettings& s)
{
    GenicamCamera& camera = *channel.camera;
    QString why;
    pollPtp(channel);
    // A channel that follows its sync line keeps its trigger in every mode.
    if (!channel.follows && channel.appliedMode != s.triggerMode) {
        QString trigger; // empty: TriggerMode Off
        switch (s.triggerMode) {
        case TriggerMode::Normal:
            break;
        case TriggerMode::Internal:
            if (channel.softwareTrigger)
                trigger = kSoftware;
            break;
        case TriggerMode::External:
            trigger = channel.inputLine;
            break;
        }
        if (trigger != channel.appliedTrigger) {
            // Many cameras take trigger changes only while they do not acquire.
            camera.stopAcquisition();
            const bool set = trigger.isEmpty() ? camera.setEntry(kTriggerMode, kOff, why)
                                               : camera.setEntry(kTriggerSource, trigger, why)
                    && camera.setEntry(kTriggerMode, kOn, why);
            QString startWhy;
            const bool started = camera.startAcquisition(startWhy);
            if (!set)
                return fail(channel, BoardError::SourceError,
                            QStringLiteral("the trigger mode cannot be set: %1").arg(why));
            if (!started)
                return fail(channel, BoardError::SourceError,
                            QStringLiteral("acquisition does not restart: %1").arg(startWhy));
            channel.appliedTrigger = trigger;
        }
        channel.appliedMode = s.triggerMode;
    }

    // Like a board's exposure timer, the exposure time acts in the trigger modes only.
    if (s.triggerMode != TriggerMode::Normal && channel.exposureRange
        && channel.appliedExposureUs != s.exposureUs) {
        const double us = std::clamp(double(s.exposureUs), channel.exposureRange->min,
                                     channel.exposureRange->max);
        if (!camera.setNumber(channel.exposureFeature, us, why))
            noteRefusal(channel, channel.exposureFeature, why);
        channel.appliedExposureUs = s.exposureUs;
    }

    // The camera keeps its own black level until the offset is first moved from 0.
    if (channel.blackLevelRange
        && (channel.appliedOffset ? *channel.appliedOffset != s.offset : s.offset != 0)) {
        if (!channel.blackLevelAutoOff) {
            const QString off = entryNamed(camera.entries(kBlackLevelAuto), kOff);
            if (!off.isEmpty() && !camera.setEntry(kBlackLevelAuto, off, why))
                noteRefusal(channel, kBlackLevelAuto, why);
            channel.blackLevelAutoOff = true;
        }
        if (!camera.setNumber(kBlackLevel, blackLevelFor(s.offset, *channel.blackLevelRange), why))
            noteRefusal(channel, kBlackLevel, why);
        channel.appliedOffset = s.offset;
    }
    return BoardError::NoError;
}

qint32 GenicamBoard::fail(const Channel& channel, qint32 code, const QString& why)
{
    return fail(code, QStringLiteral("%1: %2").arg(channel.section(), why));
}

qint32 GenicamBoard::fail(qint32 code, const QString& problem)
{
    lastProblem_ = problem;
    notes_(QStringLiteral("%1 (code %2)").arg(lastProblem_).arg(code));
    return code;
}

void GenicamBoard::note(const Channel& channel, const QString& what)
{
    const QString line
        = QStringLiteral("%1 (%2): %3").arg(channel.section(), channel.config.camera, what);
    if (open_)
        notes_(line);
    else
        pendingNotes_ << line;
}

void GenicamBoard::noteRefusal(Channel& channel, const QString& feature, const QString& why)
{
    // Once per feature: a slider sends a value at every step.
    if (channel.refusalsNoted.insert(feature).second)
        note(channel,
             QStringLiteral("%1 refused, the setting has no effect: %2").arg(feature, why));
}
