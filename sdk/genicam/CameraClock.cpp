#include "CameraClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Limits = std::numeric_limits<qint64>;

std::optional<qint64> checkedSub(qint64 a, qint64 b)
{
    if ((b < 0 && a > Limits::max() + b) || (b > 0 && a < Limits::min() + b))
        return std::nullopt;
    return a - b;
}

std::optional<qint64> checkedAdd(qint64 a, qint64 b)
{
    if ((b > 0 && a > Limits::max() - b) || (b < 0 && a < Limits::min() - b))
        return std::nullopt;
    return a + b;
}

// a - b as a double: exact while it fits in 64 bits, and no overflow on input far out of range.
double apart(qint64 a, qint64 b)
{
    const std::optional<qint64> d = checkedSub(a, b);
    return d ? double(*d) : double(a) - double(b);
}

// Cross product of (b - a) and (c - a), in double: the products of differences may not fit in
// 64 bits (a stall of seconds), and a nearly straight turn judged either way changes the hull by
// a point that lies on it anyway.
double cross(const auto& a, const auto& b, const auto& c)
{
    return apart(b.deviceNs, a.deviceNs) * apart(c.residualNs, a.residualNs)
        - apart(b.residualNs, a.residualNs) * apart(c.deviceNs, a.deviceNs);
}

} // namespace

void CameraClock::add(qint64 deviceNs, qint64 hostNs)
{
    const std::optional<qint64> residual = checkedSub(hostNs, deviceNs);
    if (!residual)
        return;
    const Point p {deviceNs, *residual};
    if (pairs_ == 0) {
        take(p);
        return;
    }
    const std::optional<qint64> predicted = residualAt(deviceNs);
    const std::optional<qint64> excess
        = predicted ? checkedSub(*residual, *predicted) : std::optional<qint64>();
    if (deviceNs < newest_.deviceNs || !excess || *excess < -kStepNs) {
        // Below the line of a young estimate, the frame may only show that the few before it
        // were delayed: a fresh start all the same, but no step.
        const bool young = excess && deviceNs >= newest_.deviceNs
            && apart(deviceNs, oldestNs()) < double(kConfirmNs);
        restart(!young);
        take(p);
        return;
    }
    if (*excess > kStepNs) {
        if (!rising_) {
            rising_ = true;
            risingSinceNs_ = deviceNs;
            risingLowExcessNs_ = *excess;
            risingLow_ = p;
        } else if (*excess < risingLowExcessNs_) {
            risingLowExcessNs_ = *excess;
            risingLow_ = p;
        }
        if (apart(deviceNs, risingSinceNs_) >= double(kConfirmNs)) {
            // The clock moved back by less than a frame period: the run is the new clock.
            const Point low = risingLow_;
            restart(true);
            take(low);
            if (low.deviceNs != p.deviceNs)
                take(p);
            return;
        }
    } else {
        rising_ = false;
    }
    take(p);
}

std::optional<qint64> CameraClock::toHost(qint64 deviceNs) const
{
    if (pairs_ < 2)
        return std::nullopt;
    const std::optional<qint64> residual = residualAt(deviceNs);
    return residual ? checkedAdd(deviceNs, *residual) : std::nullopt;
}

void CameraClock::reset()
{
    *this = CameraClock();
}

double CameraClock::driftPpm() const
{
    return pairs_ < 2 ? 0.0 : slope_ * 1e6;
}

qint64 CameraClock::offsetNs() const
{
    if (pairs_ == 0)
        return 0;
    return residualAt(newest_.deviceNs).value_or(newest_.residualNs);
}

void CameraClock::restart(bool step)
{
    const int steps = steps_ + (step ? 1 : 0);
    reset();
    steps_ = steps;
}

qint64 CameraClock::oldestNs() const
{
    return count_ > 0 ? closed_[first_].deviceNs : openStartNs_;
}

void CameraClock::take(Point p)
{
    bool changed = false;
    if (pairs_ == 0) {
        openStartNs_ = p.deviceNs;
        openLeast_ = p;
        changed = true;
    } else if (apart(p.deviceNs, openStartNs_) >= double(kBucketNs)) {
        closeBucket();
        openStartNs_ = p.deviceNs;
        openLeast_ = p;
        changed = true;
    } else if (p.residualNs < openLeast_.residualNs) {
        openLeast_ = p;
        changed = true;
    }
    // Buckets that fell out of the window, after a pause of the stream too.
    while (count_ > 0 && apart(p.deviceNs, closed_[first_].deviceNs) > double(kWindowNs)) {
        first_ = (first_ + 1) % kBuckets;
        --count_;
        changed = true;
    }
    newest_ = p;
    ++pairs_;
    if (changed)
        refit();
}

void CameraClock::closeBucket()
{
    if (count_ == kBuckets) {
        first_ = (first_ + 1) % kBuckets;
        --count_;
    }
    closed_[(first_ + count_) % kBuckets] = openLeast_;
    ++count_;
}

void CameraClock::refit()
{
    int n = 0;
    for (int i = 0; i < count_; ++i)
        scratch_[n++] = closed_[(first_ + i) % kBuckets];
    scratch_[n++] = openLeast_;
    if (n < 2) {
        anchor_ = scratch_[0];
        slope_ = 0.0;
        return;
    }

    // The slope: the bridge of the lower hulls of the first and the last third of the points by
    // device time, a line below both on a baseline of at least a third of the window (the
    // hull's edge across the middle may join two neighbouring points, whose few µs of delay
    // above the minimum would tilt it by tens of ppm).
    const double span = apart(scratch_[n - 1].deviceNs, scratch_[0].deviceNs);
    int h = 0;
    int bridge = 0; // the hull's edge from the first third into the last
    for (int i = 0; i < n; ++i) {
        const double at = apart(scratch_[i].deviceNs, scratch_[0].deviceNs);
        if (at > span / 3 && at < 2 * span / 3)
            continue;
        while (h >= 2 && cross(scratch_[hull_[h - 2]], scratch_[hull_[h - 1]], scratch_[i]) <= 0)
            --h;
        hull_[h++] = i;
    }
    for (int e = 0; e + 1 < h; ++e) {
        if (apart(scratch_[hull_[e]].deviceNs, scratch_[0].deviceNs) <= span / 3
            && apart(scratch_[hull_[e + 1]].deviceNs, scratch_[0].deviceNs) >= 2 * span / 3)
            bridge = e;
    }
    const Point& a = scratch_[hull_[bridge]];
    const Point& b = scratch_[hull_[bridge + 1]];
    const double bound = kMaxDriftPpm * 1e-6;
    slope_ = std::clamp(apart(b.residualNs, a.residualNs) / apart(b.deviceNs, a.deviceNs), -bound,
                        bound);

    // The offset: the line of that slope through the lowest point, below every point.
    int low = 0;
    for (int i = low + 1; i < n; ++i) {
        const double below = apart(scratch_[i].residualNs, scratch_[low].residualNs)
            - slope_ * apart(scratch_[i].deviceNs, scratch_[low].deviceNs);
        if (below < 0)
            low = i;
    }
    anchor_ = scratch_[low];
}

std::optional<qint64> CameraClock::residualAt(qint64 deviceNs) const
{
    const std::optional<qint64> since = checkedSub(deviceNs, anchor_.deviceNs);
    if (!since)
        return std::nullopt;
    // |slope_| <= kMaxDriftPpm * 1e-6, so the product stays far inside 64 bits.
    return checkedAdd(anchor_.residualNs, std::llround(slope_ * double(*since)));
}
