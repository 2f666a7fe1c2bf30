#pragma once

#include "QelComponent.h"

/// The stopwatch for the grab time.
class QelPerformanceCounter : public QelComponent
{
public:
    using QelComponent::QelComponent;

    void StartCount()
    {
        tracedMethod("StartCount", "", [&] { doStartCount(); });
    }
    /// Milliseconds since the latest StartCount, with fraction.
    void GetElapsedTime(double& ms)
    {
        tracedOut("GetElapsedTime", ms, [&] { return doGetElapsedTime(); });
    }

protected:
    virtual void doStartCount() = 0;
    virtual double doGetElapsedTime() = 0;
};
