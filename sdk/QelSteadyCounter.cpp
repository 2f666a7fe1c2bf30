/*
 * Measures time as the difference of two clock readings; reading it leaves start_ alone, so one
 * start serves several reads.
 */
#include "QelSteadyCounter.h"

#include "platform/Services.h"

QelSteadyCounter::QelSteadyCounter(QString name)
    : QelPerformanceCounter(std::move(name)), start_(Services::current().now())
{ }

void QelSteadyCounter::doStartCount()
{
    start_ = Services::current().now();
}

double QelSteadyCounter::doGetElapsedTime()
{
    return std::chrono::duration<double, std::milli>(Services::current().now() - start_).count();
}
