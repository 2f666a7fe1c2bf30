#pragma once

#include <array>
#include <optional>

#include <QtGlobal>

/// A camera's clock against the host's monotonic clock (ns), estimated from one pair per frame.
///
/// Each pair is a frame's device timestamp and the host's monotonic time of that same frame.
/// The host time is the capture time plus a transport delay that is never below some minimum
/// and jitters upwards only (a few µs to several ms, now and then a scheduler stall of tens of
/// ms). So the estimate follows the lower envelope of host - device: the least of it in each
/// time bucket of kBucketNs, over the buckets of the last kWindowNs. The drift is the slope of
/// the line below the first and the last third of those points that touches both (a baseline of
/// at least a third of the window); the line of that slope goes through the point lowest
/// against it, so it lies below every point. Delayed frames lie above it and do not move it.
///
/// The estimate is
///     host = device + offsetNs() + driftPpm() * 1e-6 * (device - referenceNs())
/// with referenceNs() the newest pair's device time. driftPpm() is positive when the host's
/// clock runs faster than the camera's. It maps a device time to the earliest host time the
/// frame could have arrived at: its capture time plus the transport's minimum delay, which no
/// host-side measurement can tell apart; for cameras on the same transport it cancels out.
///
/// The estimate starts afresh from a frame whose device time goes backwards, that lies more
/// than kStepNs below the line, or after every frame of kConfirmNs lay more than kStepNs above
/// it (a camera clock that was set or reset; the host's monotonic clock never steps).
///
/// Memory is fixed; an add costs a few comparisons, and a refit over at most kBuckets + 1
/// points when a bucket closes or its least value falls. Not thread-safe: one owner calls it.
class CameraClock
{
public:
    /// The width of a bucket, in device time.
    static constexpr qint64 kBucketNs = 125'000'000;
    /// The buckets the line is fitted to: kWindowNs of device time.
    static constexpr int kBuckets = 256;
    static constexpr qint64 kWindowNs = kBucketNs * kBuckets;
    /// How far a frame may lie from the line before the camera clock is taken to have stepped.
    static constexpr qint64 kStepNs = 2'000'000;
    /// How long every frame must lie above the line by more than kStepNs to count as a step.
    static constexpr qint64 kConfirmNs = 1'000'000'000;
    /// The rate difference the estimate allows; camera oscillators stay well within it.
    static constexpr double kMaxDriftPpm = 1000.0;

    /// The device timestamp of a frame and the host's monotonic time of that same frame. A pair
    /// whose difference does not fit in 64 bits is ignored.
    void add(qint64 deviceNs, qint64 hostNs);
    /// A device time on the host's monotonic clock; nothing before two pairs of the current
    /// estimate, or when the result does not fit in 64 bits.
    std::optional<qint64> toHost(qint64 deviceNs) const;
    /// Forgets every pair and the estimate (the count of steps too).
    void reset();

    /// The estimate's rate difference, host against camera, in millionths; 0 before two pairs.
    double driftPpm() const;
    /// host - device at referenceNs(); 0 before the first pair.
    qint64 offsetNs() const;
    /// The device time offsetNs() holds at: the newest pair's.
    qint64 referenceNs() const { return newest_.deviceNs; }

    /// The pairs the current estimate is made of.
    qint64 pairs() const { return pairs_; }
    /// The camera clock steps seen since construction or reset(), each a fresh start of the
    /// estimate. A frame below the line of an estimate younger than kConfirmNs starts it afresh
    /// too, without counting: it shows that the frames before it came late.
    int steps() const { return steps_; }

private:
    struct Point
    {
        qint64 deviceNs = 0;
        qint64 residualNs = 0; // host - device
    };

    void restart(bool step);
    qint64 oldestNs() const;
    void take(Point p);
    void closeBucket();
    void refit();
    std::optional<qint64> residualAt(qint64 deviceNs) const;

    // The closed buckets' least points, a ring in device-time order.
    std::array<Point, kBuckets> closed_ {};
    int first_ = 0;
    int count_ = 0;
    // The open bucket: its start and least point.
    qint64 openStartNs_ = 0;
    Point openLeast_;

    Point newest_;
    qint64 pairs_ = 0;
    int steps_ = 0;

    // The line: through anchor_, slope_ (residual ns per device ns).
    Point anchor_;
    double slope_ = 0.0;

    // A run of frames above the line by more than kStepNs: since when, and its lowest frame.
    bool rising_ = false;
    qint64 risingSinceNs_ = 0;
    qint64 risingLowExcessNs_ = 0;
    Point risingLow_;

    std::array<Point, kBuckets + 1> scratch_ {};
    std::array<int, kBuckets + 1> hull_ {};
};
