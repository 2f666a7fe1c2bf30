#pragma once

#include <QObject>
#include <QTimer>

// An interval timer whose ticks need both Enabled and an Interval above 0 (interval 0 raises no
// ticks, even while enabled). A tick never starts while an earlier tick is still running, also
// when that tick waits in a modal message box; ticks that fall due meanwhile are dropped.
class IntervalTimer : public QObject
{
    Q_OBJECT
public:
    explicit IntervalTimer(QObject* parent = nullptr);

    int Interval() const;
    // A negative interval throws CallRefused and keeps the previous one.
    void setInterval(int ms);
    bool Enabled() const;
    void setEnabled(bool enabled);

    // True while a Timer handler runs.
    bool tickInProgress() const;
    // True when the timer would raise ticks (enabled, interval above 0).
    bool isTicking() const;
    // Raises one tick now, under the same rules as a tick that falls due (tests drive the timer
    // with this instead of the clock). Returns false when the tick was not raised.
    bool fireTick();

Q_SIGNALS:
    void Timer();

private:
    void rearm();

    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = true;
    bool inTick_ = false;
};
