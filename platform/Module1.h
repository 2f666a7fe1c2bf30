#pragma once

#include <functional>

#include <QtGlobal>

// The system functions the application declares for its own use.
namespace Module1 {

// Suspends the calling thread for ms milliseconds; the window does not respond meanwhile.
void Sleep(qint32 ms);

// Tests replace the pause; an empty handler restores the real one.
void setSleepHandler(std::function<void(qint32)> handler);

} // namespace Module1
