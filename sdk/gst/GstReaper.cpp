#include "GstReaper.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/QelBackgroundWork.h"

namespace gstreaper {

bool Teardown::waitUntil(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return done_; });
}

bool Teardown::done() const
{
    const std::lock_guard lock(mutex_);
    return done_;
}

void Teardown::markDone()
{
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

namespace {

struct Job
{
    std::shared_ptr<Teardown> teardown;
    std::thread thread;
};

class Reaper
{
public:
    Reaper()
    {
        qelbackground::add(QStringLiteral("stopping live video sources"), &gstreaper::waitAll);
    }
    // Reached only at the process's end, after the program's exit has waited for the stops it
    // could: a thread still blocked in GStreamer is left to the end of the process.
    ~Reaper()
    {
        for (Job& job : jobs_) {
            if (job.teardown->done())
                job.thread.join();
            else
                job.thread.detach();
        }
    }

    std::shared_ptr<Teardown> stop(gsthandles::ElementPtr pipeline, gsthandles::ElementPtr camera,
                                   const QString& source)
    {
        auto teardown = std::make_shared<Teardown>(source);
        // The thread owns the pipeline and its own reference to the teardown: it needs nothing
        // of the reaper, which may be gone when a stop that blocked for good ends the process.
        std::thread thread(
            [teardown, pipeline = std::move(pipeline), camera = std::move(camera)]() mutable {
                if (pipeline)
                    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
                if (camera)
                    gst_element_set_state(camera.get(), GST_STATE_NULL);
                camera.reset();
                pipeline.reset();
                teardown->markDone();
            });
        const std::lock_guard lock(mutex_);
        joinFinished();
        jobs_.push_back({teardown, std::move(thread)});
        return teardown;
    }

    std::shared_ptr<Teardown> pending(const QString& source)
    {
        const std::lock_guard lock(mutex_);
        for (const Job& job : jobs_) {
            if (job.teardown->source() == source && !job.teardown->done())
                return job.teardown;
        }
        return {};
    }

    bool waitAll(Clock::time_point deadline)
    {
        std::vector<std::shared_ptr<Teardown>> teardowns;
        {
            const std::lock_guard lock(mutex_);
            for (const Job& job : jobs_)
                teardowns.push_back(job.teardown);
        }
        bool all = true;
        for (const auto& teardown : teardowns)
            all = teardown->waitUntil(deadline) && all;
        const std::lock_guard lock(mutex_);
        joinFinished();
        return all;
    }

private:
    // A finished thread is joined when the next stop comes, so that threads do not pile up.
    void joinFinished()
    {
        const auto finished = std::stable_partition(
            jobs_.begin(), jobs_.end(), [](const Job& j) { return !j.teardown->done(); });
        for (auto it = finished; it != jobs_.end(); ++it)
            it->thread.join();
        jobs_.erase(finished, jobs_.end());
    }

    std::mutex mutex_;
    std::vector<Job> jobs_;
};

Reaper& reaper()
{
    static Reaper r;
    return r;
}

} // namespace

std::shared_ptr<Teardown> stop(gsthandles::ElementPtr pipeline, gsthandles::ElementPtr camera,
                               const QString& source)
{
    return reaper().stop(std::move(pipeline), std::move(camera), source);
}

std::shared_ptr<Teardown> pending(const QString& source)
{
    return reaper().pending(source);
}

bool waitAll(Clock::time_point deadline)
{
    return reaper().waitAll(deadline);
}

} // namespace gstreaper
