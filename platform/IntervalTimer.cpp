#include "IntervalTimer.h"

#include <QPointer>

#include "CallRefused.h"

IntervalTimer::IntervalTimer(QObject* parent) : QObject(parent)
{
    // A tick that falls due while another one runs (nested event loop) is dropped by fireTick.
    connect(&timer_, &QTimer::timeout, this, &IntervalTimer::fireTick);
}

int IntervalTimer::Interval() const
{
    return interval_;
}

void IntervalTimer::setInterval(int ms)
{
    if (ms < 0)
        throw CallRefused("IntervalTimer::setInterval: negative interval " + std::to_string(ms));
    if (ms == interval_)
        return;
    interval_ = ms;
    rearm();
}

bool IntervalTimer::Enabled() const
{
    return enabled_;
}

void IntervalTimer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    rearm();
}

bool IntervalTimer::tickInProgress() const
{
    return inTick_;
}

bool IntervalTimer::isTicking() const
{
    return enabled_ && interval_ > 0;
}

bool IntervalTimer::fireTick()
{
    if (!isTicking() || inTick_)
        return false;
    inTick_ = true;
    // A handler may close the window that owns the timer while it waits in a nested event loop.
    const QPointer<IntervalTimer> self(this);
    struct Reset
    {
        const QPointer<IntervalTimer>& timer;
        ~Reset()
        {
            if (timer)
                timer->inTick_ = false;
        }
    } reset {self};
    Q_EMIT Timer();
    return true;
}

void IntervalTimer::rearm()
{
    if (isTicking())
        timer_.start(interval_);
    else
        timer_.stop();
}
