#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QtGlobal>

#include "sdk/CaptureRecord.h"

/// Pairing the frames of two free-running channels.
///
/// Each channel's stream is drained as frames arrive into a FrameRing of its newest few frames.
/// A grab (takePair) takes the newest frame of the channel whose frame came last and pairs it
/// with the other channel's frame nearest in time. When the other channel's next frame may be
/// nearer (the newest frame lies past the midpoint of the other's frame period), the grab waits
/// for that frame, at most about one of the other's periods and never past its deadline. A grab
/// never returns a frame that an earlier grab returned, nor one older than it.
///
/// The bound: after the wait, the frame taken lies between two consecutive frames of the other
/// channel and is paired with the nearer, so the two are at most half the other channel's
/// period apart (plus that period's jitter). Without the wait (deadline, unknown period) the
/// pair is the nearest the rings hold.
namespace framepairing {

using Clock = std::chrono::steady_clock;

/// Nanoseconds of the host's monotonic clock.
inline qint64 hostNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

/// A frame in a ring: when it was taken and when it arrived, both on the host's monotonic
/// clock, and its place in the stream (the ring's count of frames pushed before it).
struct Stamp
{
    qint64 captureNs = 0;
    qint64 hostNs = 0;
    quint64 serial = 0;
};

/// What a grab does next, given the frames not yet returned.
struct Decision
{
    enum class Kind {
        Pair, ///< take serial[0] and serial[1]
        Wait, ///< wait for a frame of channel newer than its newest, until untilHostNs
    };
    Kind kind = Kind::Pair;
    quint64 serial[2] = {0, 0};
    int channel = 0;
    qint64 untilHostNs = 0;
};

/// The rule, on the frames of each channel not returned by an earlier grab (oldest first, both
/// non-empty) and the channels' frame periods (0 when unknown: no wait for that channel), at the
/// host time nowNs. mayWait is false once the grab has waited. A wait lasts at most one of the
/// other channel's periods from now: its next frame is due sooner, unless the camera or its
/// transport is late.
Decision choose(const std::vector<Stamp>& channel0, const std::vector<Stamp>& channel1,
                const qint64 periodNs[2], bool mayWait, qint64 nowNs);

/// The median interval of consecutive capture times, 0 with fewer than two.
qint64 medianInterval(const std::vector<qint64>& captureTimes);

/// The frames lost between two frame numbers that a source gave in turn: 0 for next = previous
/// + 1. modulus 0: the numbers do not wrap; else they count modulo modulus, and with skipsZero
/// the number 0 is never given (GigE Vision's 16-bit block ids: ..., 65535, 1, 2, ...).
quint64 lostBetween(quint64 previous, quint64 next, quint64 modulus = 0, bool skipsZero = false);

/// The newest frames of one channel, pushed by the thread that drains its stream and taken by
/// the grab. Frame is moved in and out; a frame pushed out of a full ring, or passed over by a
/// take, is destroyed outside the lock (so a Frame that gives a buffer back may do it then).
template<class Frame> class FrameRing
{
public:
    explicit FrameRing(std::size_t capacity = 4) : capacity_(std::max<std::size_t>(capacity, 1)) { }

    /// From the draining thread: a frame taken at captureNs, arrived at hostNs.
    void push(qint64 captureNs, qint64 hostNs, Frame frame)
    {
        std::optional<Frame> pushedOut;
        {
            std::lock_guard lock(mutex_);
            if (frames_.size() == capacity_) {
                pushedOut.emplace(std::move(frames_.front().second));
                frames_.pop_front();
            }
            frames_.emplace_back(Stamp {captureNs, hostNs, pushed_++}, std::move(frame));
            intervals_.push_back(captureNs);
            if (intervals_.size() > kPeriodFrames)
                intervals_.pop_front();
        }
        arrived_.notify_all();
    }

    /// From the draining thread: nothing more will come (the stream ended or failed); wakes the
    /// waiting grab.
    void end()
    {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        arrived_.notify_all();
    }

    /// Drops every frame and the period, for a new start of the stream.
    void reset()
    {
        std::deque<std::pair<Stamp, Frame>> dropped;
        std::lock_guard lock(mutex_);
        dropped.swap(frames_);
        intervals_.clear();
        ended_ = false;
    }

    bool ended() const
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }

    /// Frames pushed since the ring was made; the next frame's serial.
    quint64 pushed() const
    {
        std::lock_guard lock(mutex_);
        return pushed_;
    }

    /// The stamps of the frames held whose serial is at least from, oldest first.
    std::vector<Stamp> stamps(quint64 from) const
    {
        std::lock_guard lock(mutex_);
        std::vector<Stamp> out;
        for (const auto& held : frames_) {
            if (held.first.serial >= from)
                out.push_back(held.first);
        }
        return out;
    }

    /// Waits until a frame of serial at least from is held, the ring ends or the deadline;
    /// true when such a frame is held.
    bool waitFor(quint64 from, Clock::time_point deadline) const
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_until(lock, deadline, [&] { return ended_ || holds(from); });
        return holds(from);
    }

    /// The frame period from the latest frames' capture times, 0 before two frames.
    qint64 periodNs() const
    {
        std::lock_guard lock(mutex_);
        return medianInterval(std::vector<qint64>(intervals_.begin(), intervals_.end()));
    }

    /// Takes the frame of that serial, dropping the frames before it; nothing when it is no
    /// longer held.
    std::optional<Frame> take(quint64 serial)
    {
        std::deque<std::pair<Stamp, Frame>> passed;
        std::optional<Frame> taken;
        std::lock_guard lock(mutex_);
        while (!frames_.empty() && frames_.front().first.serial <= serial) {
            if (frames_.front().first.serial == serial)
                taken.emplace(std::move(frames_.front().second));
            else
                passed.push_back(std::move(frames_.front()));
            frames_.pop_front();
        }
        return taken;
    }

private:
    static constexpr std::size_t kPeriodFrames = 9;

    // Under the lock: whether a frame of serial at least from is held.
    bool holds(quint64 from) const
    {
        return !frames_.empty() && frames_.back().first.serial >= from;
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::deque<std::pair<Stamp, Frame>> frames_;
    std::deque<qint64> intervals_; // capture times of the latest frames
    quint64 pushed_ = 0;
    bool ended_ = false;
};

/// What takePair took.
template<class Frame> struct Taken
{
    /// -1: a frame of each channel asked for is in frame; else the channel that gave none
    /// before the deadline (its ring ended, or nothing came).
    int missing = -1;
    Stamp stamp[2];
    std::optional<Frame> frame[2];
};

/// Where a channel's grabs stand: the serial of the next frame a grab may return.
struct Cursor
{
    quint64 next = 0;
};

namespace detail {

// The frames of ring from cursor on; waits for one until deadline when none is held.
template<class Frame>
bool pending(FrameRing<Frame>& ring, Cursor cursor, Clock::time_point deadline,
             std::vector<Stamp>& out)
{
    out = ring.stamps(cursor.next);
    if (!out.empty())
        return true;
    if (!ring.waitFor(cursor.next, deadline))
        return false;
    out = ring.stamps(cursor.next);
    return !out.empty();
}

template<class Frame>
bool takeInto(FrameRing<Frame>& ring, Cursor& cursor, const Stamp& stamp, Taken<Frame>& taken,
              int channel)
{
    taken.frame[channel] = ring.take(stamp.serial);
    if (!taken.frame[channel])
        return false;
    taken.stamp[channel] = stamp;
    cursor.next = stamp.serial + 1;
    return true;
}

} // namespace detail

/// A grab's frames from one ring (ring1 null, a one-channel grab) or two. Nearest: the rule
/// above. NextOfEach: the first frame of each channel pushed after the grab began. Waits at most
/// until deadline; advances the cursors past the frames taken.
template<class Frame>
Taken<Frame> takePair(FrameRing<Frame>& ring0, Cursor& cursor0, FrameRing<Frame>* ring1,
                      Cursor* cursor1, PairingRule rule, Clock::time_point deadline)
{
    Taken<Frame> taken;
    FrameRing<Frame>* rings[2] = {&ring0, ring1};
    Cursor* cursors[2] = {&cursor0, cursor1};
    const int count = ring1 && cursor1 ? 2 : 1;
    if (rule == PairingRule::NextOfEach) {
        for (int c = 0; c < count; ++c)
            cursors[c]->next = std::max(cursors[c]->next, rings[c]->pushed());
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::vector<Stamp> held[2];
        for (int c = 0; c < count; ++c) {
            if (!detail::pending(*rings[c], *cursors[c], deadline, held[c])) {
                taken.missing = c;
                return taken;
            }
        }
        Stamp chosen[2];
        if (count == 1 || rule == PairingRule::NextOfEach) {
            for (int c = 0; c < count; ++c)
                chosen[c] = rule == PairingRule::NextOfEach ? held[c].front() : held[c].back();
        } else {
            const qint64 periods[2] = {rings[0]->periodNs(), rings[1]->periodNs()};
            Decision d = choose(held[0], held[1], periods, Clock::now() < deadline, hostNow());
            if (d.kind == Decision::Kind::Wait) {
                const auto until = std::min(
                    deadline, Clock::time_point(std::chrono::nanoseconds(d.untilHostNs)));
                const quint64 newer = held[d.channel].back().serial + 1;
                rings[d.channel]->waitFor(newer, until);
                for (int c = 0; c < 2; ++c)
                    held[c] = rings[c]->stamps(cursors[c]->next);
                if (held[0].empty() || held[1].empty())
                    continue; // taken meanwhile by nobody else; the ring was reset
                d = choose(held[0], held[1], periods, false, hostNow());
            }
            for (int c = 0; c < 2; ++c) {
                const auto it = std::find_if(held[c].begin(), held[c].end(), [&](const Stamp& s) {
                    return s.serial == d.serial[c];
                });
                chosen[c] = *it;
            }
        }
        bool all = true;
        for (int c = 0; c < count && all; ++c)
            all = detail::takeInto(*rings[c], *cursors[c], chosen[c], taken, c);
        if (all)
            return taken;
        // A frame was pushed out of its ring between the look and the take: look again.
        for (int c = 0; c < count; ++c)
            taken.frame[c].reset();
    }
    taken.missing = 0;
    return taken;
}

} // namespace framepairing
