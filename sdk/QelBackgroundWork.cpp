#include "QelBackgroundWork.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Work
{
    QString what;
    qelbackground::Waiter waiter;
};

// Process-wide like the backend registry: a backend in a plug-in adds its work here too.
struct Registry
{
    std::mutex mutex;
    std::vector<Work> works;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

namespace qelbackground {

void add(const QString& what, Waiter waiter)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.works.push_back({what, std::move(waiter)});
}

QStringList finish(Clock::time_point deadline)
{
    std::vector<Work> works;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        works = r.works;
    }
    QStringList unfinished;
    for (const Work& work : works) {
        if (!work.waiter(deadline))
            unfinished << work.what;
    }
    return unfinished;
}

} // namespace qelbackground
