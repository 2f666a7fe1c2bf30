#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class BoardBackend;
struct AravisInterfaces;
struct AravisDeviceInfo;

/// Loading a backend plug-in: a module library that exports the entry points below, built with
/// the program that loads it. It links the program's core library, whose board and configuration
/// code it uses, and carries the interface version and the build identity it was compiled with;
/// the loader refuses a plug-in whose version or identity is not the program's. A plug-in is
/// loaded once and stays loaded for the life of the process.
namespace backendplugin {

/// Changed whenever the entry points or the classes they pass change.
constexpr int kInterfaceVersion = 4;

extern "C" {
/// qelBackendInterfaceVersion: the kInterfaceVersion the plug-in was built with.
using VersionFunction = int (*)();
/// qelBackendBuildId: the build identity the plug-in was compiled with (buildId()).
using BuildIdFunction = const char* (*)();
/// qelCreateBoardBackend: a new closed backend, owned by the caller.
using CreateFunction = BoardBackend* (*)();
/// qelListGenicamDevices (the GenICam plug-in only): appends the cameras found to out.
using ListFunction
    = void (*)(const AravisInterfaces* interfaces, std::vector<AravisDeviceInfo>* out);
}

struct Plugin
{
    CreateFunction create = nullptr;
    ListFunction list = nullptr; ///< nullptr when the plug-in does not list cameras
    QString error; ///< why it could not be loaded, one line; empty when loaded
};

/// This program's build identity: 16 hex digits, a hash of the headers that the plug-ins share
/// with the core library, taken when the build was configured.
QString buildId();

/// The folders searched, in order: the program's folder, the installed plug-in folder, the
/// folder of the build that made the program.
QStringList defaultFolders();

/// Loads the plug-in named name ("qelbackend_live": the platform's prefix and suffix are added)
/// from the first of folders that holds it. On failure Plugin::error says which file could not
/// be used and why (the loader's message, not a plug-in, another interface version, another
/// build), or that no folder holds it.
Plugin load(const QString& name, const QStringList& folders);

/// The plug-in of that name from the default folders, loaded on first use and kept: a later call
/// returns the same plug-in without loading it again. A plug-in that fails is tried again on the
/// next call.
Plugin loadOnce(const QString& name);

/// A backend that refuses to open: its open() sets the [Board] Source line saying that source
/// is not available, and reason.
std::unique_ptr<BoardBackend> unavailable(const QString& source, const QString& reason);

} // namespace backendplugin
