#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include <QtGlobal>

// Stand-in until the camera clock estimate lands: a least-squares line through the latest pairs.
class CameraClock
{
public:
    void add(qint64 deviceNs, qint64 hostNs)
    {
        pairs_.emplace_back(deviceNs, hostNs);
        if (pairs_.size() > kPairs)
            pairs_.pop_front();
    }

    std::optional<qint64> toHost(qint64 deviceNs) const
    {
        if (pairs_.size() < 2)
            return std::nullopt;
        const qint64 d0 = pairs_.front().first;
        const qint64 h0 = pairs_.front().second;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [d, h] : pairs_) {
            const double x = double(d - d0);
            const double y = double(h - h0) - x;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double n = double(pairs_.size());
        const double den = n * sxx - sx * sx;
        const double slope = den != 0 ? (n * sxy - sx * sy) / den : 0;
        const double intercept = (sy - slope * sx) / n;
        const double x = double(deviceNs - d0);
        return h0 + qint64(x + intercept + slope * x);
    }

    void reset() { pairs_.clear(); }
    double driftPpm() const { return 0; }
    qint64 offsetNs() const { return 0; }

private:
    static constexpr std::size_t kPairs = 64;
    std::deque<std::pair<qint64, qint64>> pairs_;
};
