#include "QelSteadyCounter.h"

QelSteadyCounter::QelSteadyCounter(QString name)
    : QelPerformanceCounter(std::move(name)), start_(std::chrono::steady_clock::now())
{ }

void QelSteadyCounter::doStartCount()
{
    start_ = std::chrono::steady_clock::now();
}

double QelSteadyCounter::doGetElapsedTime()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
}
