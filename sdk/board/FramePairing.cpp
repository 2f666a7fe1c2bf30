#include "FramePairing.h"

#include <cstdlib>

namespace framepairing {

Decision choose(const std::vector<Stamp>& channel0, const std::vector<Stamp>& channel1,
                const qint64 periodNs[2], bool mayWait, qint64 nowNs)
{
    const std::vector<Stamp>* held[2] = {&channel0, &channel1};
    // The channel whose newest frame came last; a tie pairs the two newest.
    const int later = channel1.back().captureNs >= channel0.back().captureNs ? 1 : 0;
    const int other = 1 - later;
    const Stamp& newest = held[later]->back();
    const Stamp* nearest = &held[other]->back();
    for (const Stamp& s : *held[other]) {
        // The later of two equally near frames: the newer is kept.
        if (std::llabs(s.captureNs - newest.captureNs)
            <= std::llabs(nearest->captureNs - newest.captureNs))
            nearest = &s;
    }
    Decision d;
    const qint64 period = periodNs[other];
    const Stamp& otherNewest = held[other]->back();
    const qint64 sinceOther = newest.captureNs - otherNewest.captureNs;
    if (mayWait && period > 0 && sinceOther > 0 && period - sinceOther < sinceOther) {
        // The other channel's next frame, due one period after its newest, is nearer.
        d.kind = Decision::Kind::Wait;
        d.channel = other;
        d.untilHostNs = nowNs + period;
        return d;
    }
    d.serial[later] = newest.serial;
    d.serial[other] = nearest->serial;
    return d;
}

qint64 medianInterval(const std::vector<qint64>& captureTimes)
{
    std::vector<qint64> intervals;
    for (std::size_t i = 1; i < captureTimes.size(); ++i) {
        if (captureTimes[i] > captureTimes[i - 1])
            intervals.push_back(captureTimes[i] - captureTimes[i - 1]);
    }
    if (intervals.empty())
        return 0;
    const auto middle = intervals.begin() + std::ptrdiff_t(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

quint64 lostBetween(quint64 previous, quint64 next, quint64 modulus, bool skipsZero)
{
    if (modulus == 0)
        return next > previous ? next - previous - 1 : 0;
    if (skipsZero) {
        // The numbers 1 .. modulus - 1 go round: count on 0 .. modulus - 2.
        if (previous == 0 || next == 0)
            return 0;
        --previous;
        --next;
        --modulus;
    }
    previous %= modulus;
    next %= modulus;
    const quint64 steps = (next + modulus - previous) % modulus;
    return steps == 0 ? 0 : steps - 1;
}

} // namespace framepairing
