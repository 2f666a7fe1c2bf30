#pragma once

#include <chrono>

#include "QelPerformanceCounter.h"

/// The SDK's stopwatch on the monotonic clock (the services' clock): milliseconds with fraction
/// (nanosecond steps where the clock has them). Before the first StartCount it counts from its
/// creation.
class QelSteadyCounter : public QelPerformanceCounter
{
public:
    explicit QelSteadyCounter(QString name);

protected:
    void doStartCount() override;
    double doGetElapsedTime() override;

private:
    std::chrono::steady_clock::time_point start_;
};
