// The drained streams and the frames of a grab: each camera's drain thread and ring, the frames
// taken from the rings for a grab, and the pages and record made of them.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "GenicamBoard.h"
#include "GenicamBoardChannel.h"
#include "GenicamPixels.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/FramePairing.h"

namespace {

using namespace genicamboard;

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

void GenicamBoard::Channel::startDrain()
{
    draining = true;
    drain = std::thread([this] { drainStream(); });
}

// Only the stream is read here; the camera's features belong to the board's thread.
void GenicamBoard::Channel::drainStream()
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

void GenicamBoard::Channel::push(GenicamFrame frame)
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
