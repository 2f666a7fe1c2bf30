// The frames: the appsink's drain into the ring with their capture times, numbers and losses,
// and the grabs' taking of them (the pairing, and what a missing frame means).
#include <algorithm>
#include <cstring>
#include <limits>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include "GstBoard.h"
#include "GstChannel.h"
#include "GstChannel_Shared.h"
#include "sdk/board/BoardError.h"

using namespace gsthandles;
using namespace gstchannel;

namespace {

// What to add to a time of GStreamer's system clock to have the host's monotonic clock
// (steady_clock). On Linux both read CLOCK_MONOTONIC and this is 0 within the reading's
// precision; it is measured once rather than assumed, for any other system.
qint64 pipelineClockToHostNs()
{
    static const qint64 offset = [] {
        const ObjectPtr<GstClock> clock(gst_system_clock_obtain());
        qint64 best = 0;
        qint64 narrowest = std::numeric_limits<qint64>::max();
        // The reading between the two host readings closest together.
        for (int i = 0; i < 8; ++i) {
            const qint64 before = framepairing::hostNow();
            const qint64 pipeline = qint64(gst_clock_get_time(clock.get()));
            const qint64 after = framepairing::hostNow();
            if (after - before < narrowest) {
                narrowest = after - before;
                best = before + (after - before) / 2 - pipeline;
            }
        }
        return best;
    }();
    return offset;
}

// The frame's rows, or why it has none.
void copyRows(GstSample* sample, int width, int height, GstChannel::Frame& frame)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    gst_video_info_init(&info);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_GRAY8
        || GST_VIDEO_INFO_WIDTH(&info) != width || GST_VIDEO_INFO_HEIGHT(&info) != height) {
        frame.problem = QStringLiteral("a frame came in an unexpected format");
        return;
    }
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
        frame.problem = QStringLiteral("a frame could not be read");
        return;
    }
    const auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
    frame.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(frame.pixels.data() + std::size_t(y) * std::size_t(width),
                    src + std::ptrdiff_t(y) * stride, std::size_t(width));
    gst_video_frame_unmap(&mapped);
}

} // namespace

namespace gstchannel {

// The sink's new frame, on its streaming thread: copied into the ring with its times.
GstFlowReturn onNewSample(GstAppSink* sink, gpointer data)
{
    const qint64 hostNs = framepairing::hostNow();
    GstChannel::Shared& shared = sharedOf(data);
    const SamplePtr sample(gst_app_sink_try_pull_sample(sink, 0));
    if (!sample)
        return GST_FLOW_OK;
    GstChannel::Frame frame;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    const GstSegment* segment = gst_sample_get_segment(sample.get());
    qint64 captureNs = hostNs;
    if (buffer && segment && segment->format == GST_FORMAT_TIME
        && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstClockTime running
            = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (GST_CLOCK_TIME_IS_VALID(running)) {
            frame.sourceNs = qint64(gst_element_get_base_time(GST_ELEMENT(sink)) + running);
            captureNs = *frame.sourceNs + pipelineClockToHostNs();
        }
    }
    if (shared.numbered && buffer && GST_BUFFER_OFFSET_IS_VALID(buffer)) {
        const quint64 offset = GST_BUFFER_OFFSET(buffer);
        if (shared.lastOffset)
            shared.lost += framepairing::lostBetween(*shared.lastOffset, offset);
        shared.lastOffset = offset;
        frame.number = offset;
    } else {
        frame.number = shared.drained;
    }
    ++shared.drained;
    frame.lostSoFar = shared.lost;
    copyRows(sample.get(), shared.width, shared.height, frame);
    shared.ring.push(captureNs, hostNs, std::move(frame));
    return GST_FLOW_OK;
}

void onSinkEos(GstAppSink* /*sink*/, gpointer data)
{
    GstChannel::Shared& shared = sharedOf(data);
    shared.ended = true;
    shared.ring.end();
}

} // namespace gstchannel

bool GstChannel::waitFirstFrame(Clock::time_point deadline, QString& why)
{
    if (!sink_) {
        why = QStringLiteral("not started");
        return false;
    }
    Ring& frames = ring();
    if (frames.waitFor(cursor_.next, deadline) && !shared_->failed) {
        const std::vector<framepairing::Stamp> held = frames.stamps(cursor_.next);
        if (!held.empty()) {
            // The grabs take what comes after the newest.
            if (const std::optional<Frame> first = frames.take(held.back().serial))
                lostAtLastTake_ = first->lostSoFar;
            cursor_.next = held.back().serial + 1;
            return true;
        }
    }
    // A source that fails sends its end of stream after the error, which tells why.
    if (shared_->failed)
        why = problem();
    else if (!shared_->ended)
        why = QStringLiteral("no frame came within the start-up time");
    else if (config_.kind == LiveChannelConfig::Kind::File)
        why = QStringLiteral("the file holds no video frames");
    else if (!shared_->warningText().isEmpty())
        why = QStringLiteral("the source ended its stream: %1").arg(shared_->warningText());
    else
        why = QStringLiteral("the source ended its stream");
    return false;
}

GstChannel::Ring& GstChannel::ring()
{
    return shared_->ring;
}

qint32 GstChannel::takeFrames(GstChannel& first, GstChannel* second, PairingRule rule,
                              Clock::time_point deadline, std::uint8_t* const pages[2],
                              PageCapture records[2], int& failed)
{
    GstChannel* const channels[2] = {&first, second};
    const int count = second ? 2 : 1;
    for (failed = 0; failed < count; ++failed) {
        if (!channels[failed]->sink_) {
            channels[failed]->setProblem(QStringLiteral("not started"));
            return BoardError::NotOpen;
        }
    }
    for (;;) {
        // After a stream error a channel fails at once, whatever it still holds.
        for (failed = 0; failed < count; ++failed) {
            if (channels[failed]->shared_->failed)
                return BoardError::SourceError;
        }
        framepairing::Taken<Frame> taken = framepairing::takePair(
            first.ring(), first.cursor_, second ? &second->ring() : nullptr,
            second ? &second->cursor_ : nullptr, rule, deadline);
        if (taken.missing >= 0) {
            failed = taken.missing;
            if (const qint32 code = channels[failed]->noFrame(deadline))
                return code;
            continue;
        }
        // Both frames are read before either page is written.
        for (failed = 0; failed < count; ++failed) {
            const Frame& frame = *taken.frame[failed];
            if (!frame.problem.isEmpty()) {
                channels[failed]->setProblem(frame.problem);
                return BoardError::SourceError;
            }
        }
        failed = -1;
        for (int c = 0; c < count; ++c) {
            const Frame& frame = *taken.frame[c];
            GstChannel& channel = *channels[c];
            std::memcpy(pages[c], frame.pixels.data(), frame.pixels.size());
            PageCapture& record = records[c];
            record = {};
            record.known = true;
            record.sourceNs = frame.sourceNs;
            record.hostNs = taken.stamp[c].hostNs;
            record.captureNs = taken.stamp[c].captureNs;
            record.frameNumber = frame.number;
            record.skipped = frame.lostSoFar - std::min(frame.lostSoFar, channel.lostAtLastTake_);
            channel.lostAtLastTake_ = frame.lostSoFar;
        }
        if (count == 1)
            records[1] = {};
        return BoardError::NoError;
    }
}

qint32 GstChannel::nextFrame(Clock::time_point deadline, std::uint8_t* page)
{
    std::uint8_t* const pages[2] = {page, nullptr};
    PageCapture records[2];
    int failed = 0;
    return takeFrames(*this, nullptr, PairingRule::Nearest, deadline, pages, records, failed);
}

qint32 GstChannel::noFrame(Clock::time_point deadline)
{
    if (shared_->failed)
        return BoardError::SourceError;
    if (shared_->ended) {
        if (config_.kind == LiveChannelConfig::Kind::Network) {
            const QString warning = shared_->warningText();
            shared_->fail(warning.isEmpty()
                              ? QStringLiteral("the stream has ended")
                              : QStringLiteral("the stream has ended: %1").arg(warning));
            return BoardError::SourceError;
        }
        if (!config_.loop) {
            setProblem(QStringLiteral("the file has ended (Loop = 0)"));
            return LiveError::EndOfStream;
        }
        // The frames of the play that ended are all taken; the ring starts again with the file.
        shared_->ended = false;
        ring().reset();
        if (!gst_element_seek_simple(pipeline_.get(), GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                     0)) {
            shared_->fail(QStringLiteral("the file cannot be rewound to its start"));
            return BoardError::SourceError;
        }
    }
    if (Clock::now() < deadline)
        return BoardError::NoError;
    // A network stream that falls silent (a camera unplugged, its server gone, a stream over UDP
    // whose sender stopped) does not come back on its own: its session is over.
    if (config_.kind == LiveChannelConfig::Kind::Network) {
        shared_->fail(QStringLiteral("no frame within the grab timeout: the stream is lost"));
        return BoardError::SourceError;
    }
    setProblem(QStringLiteral("no frame within the grab timeout"));
    return LiveError::FrameTimeout;
}
