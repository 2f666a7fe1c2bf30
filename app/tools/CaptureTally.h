#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QtGlobal>

#include "sdk/CaptureRecord.h"

// What the grabs of a session say about how their pages were taken: the skew of the last
// kWindow grabs that had one (the latest, the mean and the largest of its magnitude), the frames
// each channel lost since the session opened, and each channel's latest clock state.
class CaptureTally
{
public:
    static constexpr int kWindow = 100;

    // One successful grab's record. A page without a record adds no lost frames; a grab without a
    // skew (a page unknown) leaves the skew's window as it was.
    void add(const GrabCapture& capture);
    void reset() { *this = CaptureTally(); }

    // The grabs of the window, at most kWindow.
    int skewCount() const { return count_; }
    std::optional<qint64> latestSkewNs() const { return latest_; }
    // Of the magnitude |skew| over the window; nothing while it is empty.
    std::optional<qint64> meanMagnitudeNs() const;
    std::optional<qint64> maxMagnitudeNs() const;
    quint64 lost(int channel) const { return lost_[std::size_t(channel)]; }
    // Empty while the channel reports none.
    QString clockState(int channel) const { return clock_[std::size_t(channel)]; }

private:
    std::array<qint64, kWindow> magnitudes_ {}; // a ring, next_ the oldest once full
    int count_ = 0;
    int next_ = 0;
    qint64 sum_ = 0; // of the window's magnitudes
    std::optional<qint64> latest_;
    std::array<quint64, 2> lost_ {};
    std::array<QString, 2> clock_;
};

// A skew as the views' corner box gives it, signed, in ms with one decimal: "0.4 ms", "-12.3 ms",
// "0.0 ms" for anything under 0.05 ms either way (no "-0.0"). From 1 s on it reads in seconds
// with one decimal ("-2.5 s"), and from 1000 s on only ">1000 s" or "<-1000 s", which no two
// clocks that agree can give.
QString skewText(qint64 ns);
// The same to the microsecond, for the statistics window: "0.412 ms", "-1500.000 ms".
QString preciseSkewText(qint64 ns);
// The corner box's line for a grab, "Δt 0.4 ms"; empty unless both pages are known.
QString skewLine(const GrabCapture& capture);
