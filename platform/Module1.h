#pragma once

#include <QtGlobal>

// The system functions the application declares for its own use.
namespace Module1 {

// Suspends the calling thread for ms milliseconds; the window does not respond meanwhile. Goes
// through the services in effect (platform/Services.h), whose onSleep hook stands for the pause.
void Sleep(qint32 ms);

} // namespace Module1
