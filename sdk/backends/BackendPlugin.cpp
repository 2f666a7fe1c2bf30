/*
 * Finds, loads and checks the plug-in libraries that hold board backends, and makes a backend that
 * only reports why a source cannot be used. load() takes the file from the first folder that has
 * one, then checks its entry points, interface version and build id in that order; a failure comes
 * back as text in the result's error. loadOnce() puts a process-wide cache in front of load() and
 * searches the default folders.
 */
#include "BackendPlugin.h"

#include <map>
#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "sdk/board/BoardBackend.h"
#include "sdk/board/IniFile.h"

namespace backendplugin {
namespace {

// Fails every operation that has a result. Only check() gives the reason, worded by the ini file
// object for the Source key of Board; start() fails without filling in its error text.
class UnavailableBackend : public BoardBackend
{
public:
    UnavailableBackend(QString source, QString reason)
        : source_(std::move(source)), reason_(std::move(reason))
    { }

    bool check(const BoardConfig&, const IniFile& ini, QString& error) override
    {
        error
            = ini.message(QStringLiteral("Board"), QStringLiteral("Source"),
                          QStringLiteral("source '%1' is not available: %2").arg(source_, reason_));
        return false;
    }
    bool start(const IniFile&, QString&) override { return false; }
    void close() override { }
    qint32 grab(const GrabSettings&, std::uint8_t*, std::uint8_t*) override { return -1; }

private:
    QString source_;
    QString reason_;
};

// The file a folder holds for the plug-in, with the platform's prefix and suffix, or empty.
QString fileIn(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    // All these names are tried on every platform, in this order: for "abc" libabc.so, abc.dll,
    // libabc.dylib, then libabc.dll. A directory with such a name is passed over.
    for (const QString& candidate :
         {QStringLiteral("lib%1.so").arg(name), QStringLiteral("%1.dll").arg(name),
          QStringLiteral("lib%1.dylib").arg(name), QStringLiteral("lib%1.dll").arg(name)}) {
        const QString path = dir.filePath(candidate);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace

QString buildId()
{
    return QStringLiteral(QEL_BACKEND_BUILD_ID);
}

QStringList defaultFolders()
{
    QStringList folders;
    // applicationDirPath() needs an application object; without one only the folders compiled in,
    // if any, are searched.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
#ifdef QEL_PLUGIN_INSTALL_DIR
    folders << QStringLiteral(QEL_PLUGIN_INSTALL_DIR);
#endif
#ifdef QEL_PLUGIN_BUILD_DIR
    folders << QStringLiteral(QEL_PLUGIN_BUILD_DIR);
#endif
    // Keeps the first of equal entries, so the search order stays as built above.
    folders.removeDuplicates();
    return folders;
}

Plugin load(const QString& name, const QStringList& folders)
{
    Plugin plugin;
    QString path;
    // The first folder with a matching file decides: if that file then fails to load or fails a
    // check, later folders are not tried.
    for (const QString& folder : folders) {
        path = fileIn(folder, name);
        if (!path.isEmpty())
            break;
    }
    if (path.isEmpty()) {
        plugin.error = QStringLiteral("its plug-in %1 is not installed (looked in %2)")
                           .arg(name,
                                folders.isEmpty() ? QStringLiteral("no folder")
                                                  : folders.join(QStringLiteral(", ")));
        return plugin;
    }
    // Every symbol is bound now, so that a plug-in that does not fit this program fails here with
    // the loader's reason rather than later in the middle of a call.
    QLibrary library(path);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        plugin.error = QStringLiteral("its plug-in could not be loaded: %1")
                           .arg(library.errorString().simplified());
        return plugin;
    }
    const auto version
        = reinterpret_cast<VersionFunction>(library.resolve("qelBackendInterfaceVersion"));
    const auto build = reinterpret_cast<BuildIdFunction>(library.resolve("qelBackendBuildId"));
    const auto create = reinterpret_cast<CreateFunction>(library.resolve("qelCreateBoardBackend"));
    // Only these three entry points are required. Any library can carry the right file name, so a
    // missing one is reported instead of being called through a null pointer.
    if (!version || !build || !create) {
        plugin.error = QStringLiteral("%1 is not a QELSample backend plug-in").arg(path);
        return plugin;
    }
    // Compared before build() is called and before create is handed out, so a plug-in with another
    // interface version runs nothing more through these entry points.
    if (version() != kInterfaceVersion) {
        plugin.error = QStringLiteral("%1 was built for another version of the program "
                                      "(interface %2, this program's %3)")
                           .arg(path)
                           .arg(version())
                           .arg(kInterfaceVersion);
        return plugin;
    }
    // A null or blank id becomes empty here and shows as "none" in the message.
    const QString id = QString::fromLatin1(build()).simplified();
    if (id != buildId()) {
        plugin.error = QStringLiteral("%1 was built by another build of the program "
                                      "(build %2, this program's %3)")
                           .arg(path, id.isEmpty() ? QStringLiteral("none") : id, buildId());
        return plugin;
    }
    plugin.create = create;
    // Optional: resolve() gives null for a plug-in without this function and the load still
    // succeeds, so list has to be tested before use.
    plugin.list = reinterpret_cast<ListFunction>(library.resolve("qelListGenicamDevices"));
    // The library stays loaded: the backends it makes live in its code. QLibrary's destructor
    // leaves it loaded.
    return plugin;
}

Plugin loadOnce(const QString& name)
{
    static std::mutex mutex;
    static std::map<QString, Plugin> loaded;
    // Held during load() as well, so threads that ask for the same plug-in at once load it one
    // time; a request for another name waits too.
    const std::lock_guard lock(mutex);
    const auto it = loaded.find(name);
    if (it != loaded.end())
        return it->second;
    Plugin plugin = load(name, defaultFolders());
    // Only a success is kept. After a failure the next call searches and loads again, so a plug-in
    // installed in the meantime can still be found.
    if (plugin.error.isEmpty())
        loaded.emplace(name, plugin);
    return plugin;
}

std::unique_ptr<BoardBackend> unavailable(const QString& source, const QString& reason)
{
    return std::make_unique<UnavailableBackend>(source, reason);
}

} // namespace backendplugin
