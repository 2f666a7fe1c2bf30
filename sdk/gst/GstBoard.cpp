/*
 * Runs a set of GstChannel pipelines as one grabbing board. check() turns the ini file into plan_,
 * start() opens the channels of that plan and waits until each has delivered a frame, and grab()
 * takes frames from one channel or two neighbouring ones. A successful check must therefore come
 * before start, while close() keeps the plan so that the board can be started again. Stopping goes
 * through stopChannels(), which leaves slow pipelines to the reaper, and error texts pass through
 * liveredact before they are kept, logged or returned.
 */
#include "GstBoard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include <gst/gst.h>

#include "GstChannel.h"
#include "GstReaper.h"
#include "LiveChannelConfig.h"
#include "LiveRedact.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/ChannelSections.h"
#include "sdk/board/IniFile.h"
#include "sdk/gst/LiveLogging.h"

namespace {

const QString kLive = QStringLiteral("Live");

} // namespace

bool ensureGstInitialized(QString& error)
{
    static std::once_flag once;
    static QString failure;
    // Later calls, and threads that arrive during the first, get the outcome of that single
    // attempt; a failure is not retried. failure is written only inside call_once, which orders
    // that write before the reads below, so no lock is needed.
    std::call_once(once, [] {
        GError* e = nullptr;
        // gst_init() would end the process on failure; the checking variant hands back an error to
        // report.
        if (!gst_init_check(nullptr, nullptr, &e))
            failure = e && e->message ? QString::fromUtf8(e->message)
                                      : QStringLiteral("GStreamer could not be initialised");
        g_clear_error(&e);
    });
    if (failure.isEmpty())
        return true;
    error = failure;
    return false;
}

// Constructor and destructor are defined here because the header only forward-declares GstChannel,
// and the vector of unique_ptr needs the complete type.
GstBoard::GstBoard() = default;

GstBoard::~GstBoard()
{
    // May block for up to kCloseWait while pipelines stop.
    close();
}

bool GstBoard::check(const BoardConfig& board, const IniFile& ini, QString& error)
{
    if (checkPlan(board, ini, error))
        return true;
    // The secrets come from ini, because plan_ still holds those of an earlier check when this one
    // fails.
    error = liveredact::redact(error, liveredact::secretsOf(ini));
    return false;
}

// Collects everything in locals and writes plan_ only at the end, so a failed check leaves the
// previous plan usable.
bool GstBoard::checkPlan(const BoardConfig& board, const IniFile& ini, QString& error)
{
    const int channels = board.channelCount();
    int timeoutMs = sourcetimeouts::kDefaultGrabMs;
    if (!sourcetimeouts::readGrab(ini, kLive, timeoutMs, error))
        return false;

    QString what;
    if (const IniFile::Entry* stray = channelsections::stray(ini, channels, what)) {
        error = ini.message(stray->section, stray->key, what);
        return false;
    }

    // A negative count cast straight to size_t would ask for an enormous vector; it becomes an
    // empty one.
    std::vector<LiveChannelConfig> configs(std::size_t(std::max(channels, 0)));
    // Maps a V4L2 device to the first channel that uses it.
    std::map<QString, int> deviceUsers;
    for (int c = 0; c < channels; ++c) {
        const QString section = LiveChannelConfig::sectionName(c);
        if (!channelsections::present(ini, section)) {
            error = QStringLiteral("%1: %2: missing section; each of the board's %3 channels "
                                   "needs a [Channel<N>] section with its Kind")
                        .arg(ini.fileName(), section)
                        .arg(channels);
            return false;
        }
        LiveChannelConfig& config = configs[std::size_t(c)];
        if (!config.read(ini, c, error))
            return false;
        // Only V4L2 devices are held to one channel; sources of other kinds may appear in several.
        if (config.kind != LiveChannelConfig::Kind::V4l2)
            continue;
        // A camera delivers to one capture at a time; a second would fail as busy.
        const auto [it, added] = deviceUsers.emplace(config.device, c);
        // emplace() keeps the existing entry, so it->second is the earlier channel: if channels 0
        // and 2 share a device, the message stands at channel 2 and names channel 0.
        if (!added) {
            error
                = ini.message(section, config.sourceKey(),
                              QStringLiteral("%1 is already the camera of %2")
                                  .arg(config.device, LiveChannelConfig::sectionName(it->second)));
            return false;
        }
    }

    // A network camera, too, negotiates its stream before the first frame.
    const bool camera = std::any_of(configs.cbegin(), configs.cend(), [](const auto& config) {
        return config.kind == LiveChannelConfig::Kind::V4l2
            || config.kind == LiveChannelConfig::Kind::Network;
    });
    // Read only now because the default depends on the kinds: one camera among test patterns
    // raises it from 1000 to 3000 ms for the whole board.
    int startTimeoutMs = kDefaultStartTimeoutMs;
    if (!sourcetimeouts::readStart(ini, kLive,
                                   camera ? kDefaultCameraStartTimeoutMs : kDefaultStartTimeoutMs,
                                   startTimeoutMs, error))
        return false;

    // Nothing can be refused from here on. The secrets are gathered before take(), which moves
    // configs away.
    plan_.secrets.clear();
    for (const LiveChannelConfig& config : configs)
        plan_.secrets.append(config.secrets());
    plan_.take(std::move(configs), board, timeoutMs, startTimeoutMs);
    return true;
}

bool GstBoard::start(const IniFile& ini, QString& error)
{
    if (startPlan(ini, error))
        return true;
    // The ini given here need not hold the same secrets as the one checked, so both sets are
    // removed.
    error = liveredact::redact(error, plan_.secrets + liveredact::secretsOf(ini));
    return false;
}

bool GstBoard::startPlan(const IniFile& ini, QString& error)
{
    // Reopening first releases the board's own channels; pipelines still stopping after that are
    // met by the wait on held sources below.
    close();
    const int width = plan_.width;
    const int height = plan_.height;
    const std::vector<LiveChannelConfig>& configs = plan_.channels;
    const int channels = int(configs.size());

    QString initError;
    if (!ensureGstInitialized(initError)) {
        error = QStringLiteral("%1: GStreamer cannot start: %2").arg(ini.fileName(), initError);
        return false;
    }

    // The whole open, the stop of what a failure leaves, is bounded by StartTimeoutMs.
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(plan_.startTimeoutMs);
    // A camera or file whose previous pipeline is still being stopped may still be held by it.
    for (int c = 0; c < channels; ++c) {
        const LiveChannelConfig& config = configs[std::size_t(c)];
        const QString held = GstChannel::heldSource(config);
        // No name means the source is not one to wait for, and no pending entry means nothing is
        // still closing it.
        const auto previous = held.isEmpty() ? nullptr : gstreaper::pending(held);
        if (previous && !previous->waitUntil(deadline)) {
            error = ini.message(LiveChannelConfig::sectionName(c), config.sourceKey(),
                                QStringLiteral("cannot be started: its previous pipeline is "
                                               "still closing"));
            // No channel has been started yet, so there is nothing to stop.
            return false;
        }
    }
    for (int c = 0; c < channels; ++c) {
        const LiveChannelConfig& config = configs[std::size_t(c)];
        auto channel = std::make_unique<GstChannel>();
        channel->setLabel(
            QStringLiteral("%1 (%2)").arg(LiveChannelConfig::sectionName(c), config.device));
        QString why;
        const bool started = channel->start(config, width, height, why);
        // Stored before the result is looked at, so that stopFailedOpen() also stops a channel
        // that failed halfway.
        channels_.push_back(std::move(channel));
        if (!started) {
            stopFailedOpen(deadline);
            error = ini.message(LiveChannelConfig::sectionName(c), config.sourceKey(),
                                QStringLiteral("cannot be started: %1").arg(why));
            return false;
        }
    }
    // All channels start together; then each must show that it delivers.
    for (int c = 0; c < channels; ++c) {
        QString why;
        // The deadline is shared, not renewed: of 3000 ms, a first channel that takes 2000 leaves
        // the second 1000, though its pipeline has been starting meanwhile.
        if (!channels_[std::size_t(c)]->waitFirstFrame(deadline, why)) {
            stopFailedOpen(deadline);
            error = ini.message(LiveChannelConfig::sectionName(c),
                                configs[std::size_t(c)].sourceKey(),
                                QStringLiteral("delivers no video: %1").arg(why));
            return false;
        }
    }

    // Reached only when every channel delivers; until open_ is set, grab() answers NotOpen and
    // features() gives nothing.
    width_ = width;
    height_ = height;
    grabTimeout_ = std::chrono::milliseconds(plan_.grabTimeoutMs);
    lastProblem_.clear();
    open_ = true;
    return true;
}

void GstBoard::close()
{
    // Harmless on a board that is not open: without channels there is nothing to wait for.
    stopChannels(std::chrono::steady_clock::now() + kCloseWait);
}

void GstBoard::stopFailedOpen(std::chrono::steady_clock::time_point deadline)
{
    // A failure at the deadline still gives the pipelines a moment to stop.
    stopChannels(std::max(deadline, std::chrono::steady_clock::now() + kFailedOpenStopGrace));
}

void GstBoard::stopChannels(std::chrono::steady_clock::time_point deadline)
{
    // Every pipeline is handed to the reaper first, so that they stop side by side.
    for (const auto& channel : channels_)
        channel->release();
    // One that is not stopped by the deadline goes on stopping there; the next open of its
    // source waits for it.
    for (const auto& channel : channels_) {
        // The deadline is common to all pipelines, so several slow ones do not add up their waits.
        // A channel with nothing left to stop has no closing() object.
        if (channel->closing())
            channel->closing()->waitUntil(deadline);
    }
    channels_.clear();
    capture_ = {};
    open_ = false;
}

qint32 GstBoard::grab(const GrabSettings& s, std::uint8_t* page0, std::uint8_t* page1)
{
    // Cleared first, so that after a failed grab lastCapture() does not describe an older one.
    capture_ = {};
    if (!open_)
        return fail(BoardError::NotOpen, QStringLiteral("the board is not open"));
    if (s.triggerMode == TriggerMode::External)
        return fail(LiveError::NoExternalTrigger,
                    QStringLiteral("live sources have no external trigger input"));
    const int count = int(channels_.size());
    if (s.firstChannel < 0 || s.firstChannel >= count)
        return fail(BoardError::NoSuchChannel,
                    QStringLiteral("no channel %1 on this board").arg(s.firstChannel));
    // With one simultaneous channel the last channel comes alone; the board ignores page 1.
    const bool pair = s.firstChannel + 1 < count;
    // With four channels, firstChannel 2 takes channels 2 and 3, and firstChannel 3 takes that one
    // alone.
    GstChannel& first = *channels_[std::size_t(s.firstChannel)];
    GstChannel* second = pair ? channels_[std::size_t(s.firstChannel) + 1].get() : nullptr;
    first.applySettings(s);
    if (second)
        second->applySettings(s);

    // Counted from after the settings are applied, so time spent on camera controls does not
    // shorten the wait for frames.
    const auto deadline = std::chrono::steady_clock::now() + grabTimeout_;
    std::uint8_t* const pages[2] = {page0, page1};
    GrabCapture capture;
    int failed = 0;
    // A code other than zero is a failure, and failed is then the position within the pair: 1 with
    // firstChannel 2 blames channel 3.
    if (const qint32 code = GstChannel::takeFrames(first, second, pairingRule_, deadline, pages,
                                                   capture.pages, failed))
        return channelFailure(s.firstChannel + failed, code);
    // Page 1 is zeroed so that it does not keep an earlier image. Each factor is widened before
    // multiplying, which keeps the product out of int range limits.
    if (!pair)
        std::memset(page1, 0, std::size_t(width_) * std::size_t(height_));
    capture_ = capture;
    return BoardError::NoError;
}

std::shared_ptr<CameraFeatures> GstBoard::features(int channel)
{
    // The open_ test comes first, and the index is checked at both ends before it is used.
    if (!open_ || channel < 0 || channel >= int(channels_.size()))
        return nullptr;
    return channels_[std::size_t(channel)]->features();
}

qint32 GstBoard::channelFailure(int channel, qint32 code)
{
    const GstChannel& source = *channels_[std::size_t(channel)];
    QString line
        = QStringLiteral("%1: %2").arg(LiveChannelConfig::sectionName(channel), source.problem());
    // Only a timeout gets the wait appended, as the other failures do not depend on it.
    if (code == LiveError::FrameTimeout)
        line += QStringLiteral(" (%1 ms)").arg(grabTimeout_.count());
    return fail(code, line);
}

qint32 GstBoard::fail(qint32 code, const QString& problem)
{
    // The redacted text is what is both kept and logged, so lastProblem() and the log agree. The
    // code is handed back so that callers can report and return in one statement.
    lastProblem_ = liveredact::redact(problem, plan_.secrets);
    qCWarning(lcSdkLive).noquote()
        << QStringLiteral("live video: %1 (code %2)").arg(lastProblem_, QString::number(code));
    return code;
}
