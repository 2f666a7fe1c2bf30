#include "CaptureTally.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// |ns| without the overflow of the most negative value.
qint64 magnitude(qint64 ns)
{
    return ns == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                    : std::llabs(ns);
}

// ns / unit rounded half away from zero, in integers: no double loses the nanoseconds.
qint64 rounded(qint64 ns, qint64 unit)
{
    const qint64 whole = ns / unit;
    const qint64 rest = ns % unit;
    if (magnitude(rest) * 2 >= unit)
        return ns < 0 ? whole - 1 : whole + 1;
    return whole;
}

// count units of 1/10^decimals written with that many decimals, signed.
QString decimals(qint64 count, int places, qint64 scale, const QString& unit)
{
    const qint64 m = magnitude(count);
    return QStringLiteral("%1%2.%3 %4")
        .arg(count < 0 ? QStringLiteral("-") : QString())
        .arg(m / scale)
        .arg(m % scale, places, 10, QChar(u'0'))
        .arg(unit);
}

} // namespace

void CaptureTally::add(const GrabCapture& capture)
{
    for (int c = 0; c < 2; ++c) {
        const PageCapture& page = capture.pages[c];
        if (page.known)
            lost_[std::size_t(c)] += page.skipped;
        if (!capture.clockState[c].isEmpty())
            clock_[std::size_t(c)] = capture.clockState[c];
    }
    const std::optional<qint64> skew = capture.skewNs();
    if (!skew)
        return;
    latest_ = skew;
    // Saturated, so that a wild skew cannot overflow the sum of the window.
    const qint64 m = std::min(magnitude(*skew), std::numeric_limits<qint64>::max() / kWindow);
    if (count_ == kWindow)
        sum_ -= magnitudes_[std::size_t(next_)];
    else
        ++count_;
    magnitudes_[std::size_t(next_)] = m;
    sum_ += m;
    next_ = (next_ + 1) % kWindow;
}

std::optional<qint64> CaptureTally::meanMagnitudeNs() const
{
    if (count_ == 0)
        return std::nullopt;
    return rounded(sum_, count_);
}

std::optional<qint64> CaptureTally::maxMagnitudeNs() const
{
    if (count_ == 0)
        return std::nullopt;
    qint64 largest = 0;
    for (int i = 0; i < count_; ++i)
        largest = std::max(largest, magnitudes_[std::size_t(i)]);
    return largest;
}

QString skewText(qint64 ns)
{
    // A value that rounds to 0 has no sign: count 0 writes none.
    const qint64 tenthsOfMs = rounded(ns, 100'000);
    if (magnitude(tenthsOfMs) < 10'000)
        return decimals(tenthsOfMs, 1, 10, QStringLiteral("ms"));
    const qint64 tenthsOfS = rounded(ns, 100'000'000);
    if (magnitude(tenthsOfS) < 10'000)
        return decimals(tenthsOfS, 1, 10, QStringLiteral("s"));
    return ns < 0 ? QStringLiteral("<-1000 s") : QStringLiteral(">1000 s");
}

QString preciseSkewText(qint64 ns)
{
    return decimals(rounded(ns, 1000), 3, 1000, QStringLiteral("ms"));
}

QString skewLine(const GrabCapture& capture)
{
    const std::optional<qint64> skew = capture.skewNs();
    return skew ? QStringLiteral("\u0394t ") + skewText(*skew) : QString();
}
