#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

class BoardBackend;

/// The frame sources that the configuration file's Source key can name, in the order they were
/// added (the first is the default), each with the backend that delivers its frames. A source
/// that a build cannot offer is listed all the same, without a factory, so that a file naming it
/// is told why it cannot open rather than that the name is unknown.
class BackendRegistry
{
public:
    /// Makes a closed backend; BoardBackend::open receives the configuration read and checked.
    using Factory = std::function<std::unique_ptr<BoardBackend>()>;

    struct Source
    {
        QString name; ///< the Source key's value, compared without regard to case
        QString support; ///< what a build needs to offer it: "live-video", "GenICam"
        Factory factory; ///< empty: this build does not offer the source
    };

    /// Adds a source; a name already added (without regard to case) is ignored.
    void add(QString name, QString support, Factory factory = {});

    /// The source of that name (without regard to case), or nullptr.
    const Source* find(const QString& name) const;
    QStringList names() const;

private:
    std::vector<Source> sources_;
};

/// Registers every backend of the build, in the order of the Source key's choices. Defined
/// beside the backends (sdk/backends/RegisterBackends.cpp), so that this folder names none.
void registerBoardBackends(BackendRegistry& registry);

/// The registry of this build: filled by registerBoardBackends on first use, unchanged after.
const BackendRegistry& boardBackends();

/// The frame sources that the configuration file's Source key can name; the first is the default.
QStringList boardSourceNames();

/// What a build needs to offer source, for the message that it does not: "live-video" or
/// "GenICam".
QString boardSourceSupport(const QString& source);

/// A new backend for source (compared without regard to case), or nullptr for a source unknown
/// or not offered by this build.
std::unique_ptr<BoardBackend> makeBoardBackend(const QString& source);
