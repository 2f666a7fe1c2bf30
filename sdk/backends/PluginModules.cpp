// The live backends as plug-ins, loaded on first use (see BackendModules.h).

#include "BackendModules.h"
#include "BackendPlugin.h"
#include "sdk/board/BoardBackend.h"
#include "sdk/genicam/AravisCamera.h"

namespace backendmodules {
namespace {

// Returns a factory so that loading waits until a backend is wanted. The names are captured by
// value because the lambda outlives the arguments.
BackendRegistry::Factory pluginBoards(const QString& source, const QString& plugin)
{
    return [source, plugin]() -> std::unique_ptr<BoardBackend> {
        const backendplugin::Plugin loaded = backendplugin::loadOnce(plugin);
        // A failed load still yields a backend, so the reason surfaces when it is opened.
        if (!loaded.error.isEmpty())
            return backendplugin::unavailable(source, loaded.error);
        // Takes over the raw pointer; the virtual destructor runs code in the plug-in, which must
        // therefore stay loaded.
        return std::unique_ptr<BoardBackend>(loaded.create());
    };
}

} // namespace

BackendRegistry::Factory liveBoards()
{
#ifdef QEL_HAVE_GSTREAMER
    return pluginBoards(QStringLiteral("live"), QStringLiteral("qelbackend_live"));
#else
    return {};
#endif
}

BackendRegistry::Factory genicamBoards()
{
#ifdef QEL_HAVE_ARAVIS
    return pluginBoards(QStringLiteral("genicam"), QStringLiteral("qelbackend_genicam"));
#else
    return {};
#endif
}

std::vector<AravisDeviceInfo> genicamDevices(const AravisInterfaces& interfaces, QStringList& notes)
{
    std::vector<AravisDeviceInfo> devices;
    const backendplugin::Plugin loaded
        = backendplugin::loadOnce(QStringLiteral("qelbackend_genicam"));
    // A failed load leaves list null too, so the note below gives the load error first.
    if (!loaded.error.isEmpty() || !loaded.list) {
        notes << QStringLiteral("GenICam cameras are not searched: %1")
                     .arg(loaded.error.isEmpty() ? QStringLiteral("the plug-in lists no cameras")
                                                 : loaded.error);
        return devices;
    }
    // The plug-in grows this program's vector, so both must share one vector layout and one heap.
    loaded.list(&interfaces, &devices);
    return devices;
}

} // namespace backendmodules
