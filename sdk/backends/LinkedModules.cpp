// The live backends linked into the program (see BackendModules.h).

#include "BackendModules.h"
#include "sdk/genicam/AravisCamera.h"

#ifdef QEL_HAVE_GSTREAMER
#include "sdk/gst/GstBoard.h"
#endif
#ifdef QEL_HAVE_ARAVIS
#include "sdk/genicam/GenicamBoard.h"
#endif

namespace backendmodules {

// The preprocessor has to choose here, since GstBoard is not even declared in a build without
// GStreamer.
BackendRegistry::Factory liveBoards()
{
#ifdef QEL_HAVE_GSTREAMER
    return [] {
        return std::make_unique<GstBoard>();
    };
#else
    return {};
#endif
}

BackendRegistry::Factory genicamBoards()
{
#ifdef QEL_HAVE_ARAVIS
    return [] {
        return std::make_unique<GenicamBoard>();
    };
#else
    return {};
#endif
}

// Linked code has no loading step that could fail, so notes stays untouched; without Aravis the
// list is empty and no note explains it.
std::vector<AravisDeviceInfo> genicamDevices([[maybe_unused]] const AravisInterfaces& interfaces,
                                             [[maybe_unused]] QStringList& notes)
{
#ifdef QEL_HAVE_ARAVIS
    return listAravisDevices(interfaces);
#else
    return {};
#endif
}

} // namespace backendmodules
