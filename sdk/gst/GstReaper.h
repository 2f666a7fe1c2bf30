#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QString>

#include "GstHandles.h"

// Stops and releases pipelines on threads of their own, so that a pipeline whose stop blocks (an
// element that waits for a FIFO, a camera driver that hangs) never holds the interface thread:
// the caller waits for the stop as long as it may, and the rest goes on here.
namespace gstreaper {

using Clock = std::chrono::steady_clock;

// One pipeline's stop.
class Teardown
{
public:
    explicit Teardown(QString source) : source_(std::move(source)) { }

    // True once the pipeline is stopped and released; waits at most until deadline.
    bool waitUntil(Clock::time_point deadline);
    bool done() const;
    void markDone();
    // What the pipeline captured (a device node or a file), empty for a test pattern.
    const QString& source() const { return source_; }

private:
    const QString source_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
};

// Sets pipeline (and camera, a source made ready ahead of it) to NULL and releases both, on a
// thread of the reaper's.
std::shared_ptr<Teardown> stop(gsthandles::ElementPtr pipeline, gsthandles::ElementPtr camera,
                               const QString& source);

// The oldest stop of source that is not done yet, or null.
std::shared_ptr<Teardown> pending(const QString& source);

// Waits until every stop is done, at most until deadline; true when all are done.
bool waitAll(Clock::time_point deadline);

} // namespace gstreaper
