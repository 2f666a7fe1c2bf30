#pragma once

#include <QLoggingCategory>

// qel.sdk.live: the live-video backend (a failed grab).
//
// Defined with the backend's own code, not with its registration: only that code logs here, and
// it is built either into the program or into the backend's plug-in, so each build has the
// category once, in whichever holds the backend.
Q_DECLARE_LOGGING_CATEGORY(lcSdkLive)
