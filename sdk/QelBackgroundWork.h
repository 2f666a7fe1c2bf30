#pragma once

#include <chrono>
#include <functional>

#include <QString>
#include <QStringList>

/// Work that the SDK goes on doing after a call has returned, such as a live source that is
/// still being stopped on a thread of its own. A program's exit waits for it, within a bound.
namespace qelbackground {

using Clock = std::chrono::steady_clock;

/// Waits until the work is done or the deadline has passed; true when it is done.
using Waiter = std::function<bool(Clock::time_point deadline)>;

/// Adds a kind of background work, named for the message of an exit that cannot wait for it.
/// Called by the SDK's components, once for each kind; safe from any thread.
void add(const QString& what, Waiter waiter);

/// Waits for every kind of background work, all together at most until deadline. Returns the
/// names of the kinds that were not done by then, or an empty list.
QStringList finish(Clock::time_point deadline);

} // namespace qelbackground
