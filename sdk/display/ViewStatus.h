#pragma once

#include <chrono>
#include <deque>

#include <QString>

/// What a view's status box says: the rate of the frames shown in the last second, the grab
/// counters pushed in, the skew of the shown grab's pages, why the latest operation failed, a hint,
/// a notice for three seconds and a recording line, one line each.
class ViewStatus
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRateWindow {1000};
    static constexpr std::chrono::milliseconds kNoticeTime {3000};

    void frameShown(Clock::time_point at);
    void setCounters(qint64 grabs, qint64 failed);
    void showNotice(const QString& text, Clock::time_point at);
    void setRecording(const QString& text);
    /// The line of why the latest operation failed, and a hint; true when the text changed.
    bool setProblem(const QString& text);
    bool setHint(const QString& text);
    /// The skew line; true when the text changed.
    bool setSkew(const QString& text);

    /// Something was pushed in: the box has lines to show.
    bool inUse() const
    {
        return countersSet_ || !skew_.isEmpty() || !problem_.isEmpty() || !hint_.isEmpty()
            || !notice_.isEmpty() || !recording_.isEmpty();
    }
    /// The lines as of `now`, joined by '\n'; forgets the frames and the notice that are past.
    QString text(Clock::time_point now);
    /// Frames per second from the intervals between the frames of the last second (as of the
    /// latest frameShown() or text()); 0 with fewer than two of them.
    double frameRate() const;
    /// The text may change with time alone: frames in the window or a notice showing.
    bool changesWithTime() const { return !frames_.empty() || !notice_.isEmpty(); }

private:
    void forget(Clock::time_point now);

    std::deque<Clock::time_point> frames_;
    bool countersSet_ = false;
    qint64 grabs_ = 0;
    qint64 failed_ = 0;
    QString notice_;
    Clock::time_point noticeUntil_;
    QString recording_;
    QString skew_;
    QString problem_;
    QString hint_;
};
