#pragma once

#include <vector>

#include <QLoggingCategory>

#include "app/AppLogging.h"
#include "platform/Logging.h"
#include "sdk/SdkLogging.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/file/FileLogging.h"
#include "sdk/sim/SimLogging.h"
#ifdef QEL_HAVE_GSTREAMER
#include "sdk/gst/LiveLogging.h"
#endif
#ifdef QEL_HAVE_ARAVIS
#include "sdk/genicam/GenicamLogging.h"
#endif

// Every logging category of the program, with the name it must keep: the README and users'
// QT_LOGGING_RULES name them. A backend's category is there in the builds that have the backend.
struct ProgramCategory
{
    const char* name;
    const QLoggingCategory& (*category)();
};

inline std::vector<ProgramCategory> programCategories()
{
    return {
        {"qel.app", lcApp},
        {"qel.platform", lcPlatform},
        {"qel.sdk", lcSdk},
        {"qel.sdk.trace", lcSdkTrace},
        {"qel.sdk.board", lcSdkBoard},
        {"qel.sdk.sim", lcSdkSim},
#ifdef QEL_HAVE_GSTREAMER
        {"qel.sdk.live", lcSdkLive},
#endif
#ifdef QEL_HAVE_ARAVIS
        {"qel.sdk.genicam", lcSdkGenicam},
#endif
        {"qel.sdk.file", lcSdkFile},
    };
}
