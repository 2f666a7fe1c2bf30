// A backend plug-in for the loader's tests, built in several variants (tests/CMakeLists.txt):
// the interface version and the build identity it reports are compiled in, and without
// QEL_PROBE_BUILD_ID it exports no identity at all. It also tells where it finds the
// process-wide objects, so that a test can check it shares them with the program.

#include <QtGlobal>

#include "platform/Services.h"
#include "sdk/backends/BackendPlugin.h"
#include "sdk/board/BoardBackend.h"
#include "sdk/board/BoardBackendFactory.h"
#include "sdk/board/IniFile.h"

namespace {

class ProbeBackend : public BoardBackend
{
public:
    bool check(const BoardConfig&, const IniFile& ini, QString& error) override
    {
        error = ini.message(QStringLiteral("Board"), QStringLiteral("Source"),
                            QStringLiteral("the probe plug-in opens nothing"));
        return false;
    }
    bool start(const IniFile&, QString&) override { return false; }
    void close() override { }
    qint32 grab(const GrabSettings&, std::uint8_t*, std::uint8_t*) override { return -1; }
};

} // namespace

extern "C" {

Q_DECL_EXPORT int qelBackendInterfaceVersion()
{
    return QEL_PROBE_VERSION;
}

#ifdef QEL_PROBE_BUILD_ID
Q_DECL_EXPORT const char* qelBackendBuildId()
{
    return QEL_PROBE_BUILD_ID;
}
#endif

Q_DECL_EXPORT BoardBackend* qelCreateBoardBackend()
{
    return new ProbeBackend();
}

Q_DECL_EXPORT const void* qelProbeServices()
{
    return &Services::current();
}

Q_DECL_EXPORT const void* qelProbeRegistry()
{
    return &boardBackends();
}
}
