#include "ViewStatus.h"

#include <QStringList>

void ViewStatus::frameShown(Clock::time_point at)
{
    frames_.push_back(at);
    // Trimming here too keeps the queue bounded while nobody asks for the text.
    forget(at);
}

void ViewStatus::setCounters(qint64 grabs, qint64 failed)
{
    countersSet_ = true;
    grabs_ = grabs;
    failed_ = failed;
}

void ViewStatus::showNotice(const QString& text, Clock::time_point at)
{
    notice_ = text;
    noticeUntil_ = at + kNoticeTime;
}

void ViewStatus::setRecording(const QString& text)
{
    // Stays until replaced; an empty text removes the line.
    recording_ = text;
}

bool ViewStatus::setProblem(const QString& text)
{
    if (problem_ == text)
        return false;
    problem_ = text;
    return true;
}

bool ViewStatus::setHint(const QString& text)
{
    if (hint_ == text)
        return false;
    hint_ = text;
    return true;
}

bool ViewStatus::setSkew(const QString& text)
{
    if (skew_ == text)
        return false;
    skew_ = text;
    return true;
}

void ViewStatus::forget(Clock::time_point now)
{
    // A frame counts while it is less than the window old; a clock that went back keeps all.
    while (!frames_.empty() && now - frames_.front() >= kRateWindow)
        frames_.pop_front();
    if (!notice_.isEmpty() && now >= noticeUntil_)
        notice_.clear();
}

double ViewStatus::frameRate() const
{
    // n frames span n - 1 intervals: counting the frames of the window would count one too many.
    if (frames_.size() < 2)
        return 0.0;
    const std::chrono::duration<double> span = frames_.back() - frames_.front();
    if (span.count() <= 0)
        return 0.0; // frames at one instant, or a clock that went back
    return double(frames_.size() - 1) / span.count();
}

QString ViewStatus::text(Clock::time_point now)
{
    forget(now);
    QStringList lines;
    if (countersSet_) {
        lines << QStringLiteral("%1 fps  #%2  failed %3")
                     .arg(frameRate(), 0, 'f', 1)
                     .arg(grabs_)
                     .arg(failed_);
    }
    if (!skew_.isEmpty())
        lines << skew_;
    if (!problem_.isEmpty())
        lines << problem_;
    if (!hint_.isEmpty())
        lines << hint_;
    if (!notice_.isEmpty())
        lines << notice_;
    if (!recording_.isEmpty())
        lines << recording_;
    return lines.join(QLatin1Char('\n'));
}
