#include "BoardBackendFactory.h"

#include <algorithm>

#include "BoardBackend.h"

void BackendRegistry::add(QString name, QString support, Factory factory)
{
    if (find(name))
        return;
    sources_.push_back({std::move(name), std::move(support), std::move(factory)});
}

const BackendRegistry::Source* BackendRegistry::find(const QString& name) const
{
    const auto it = std::find_if(sources_.cbegin(), sources_.cend(), [&](const Source& s) {
        return s.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == sources_.cend() ? nullptr : &*it;
}

QStringList BackendRegistry::names() const
{
    QStringList list;
    for (const Source& s : sources_)
        list << s.name;
    return list;
}

const BackendRegistry& boardBackends()
{
    // The one process-wide registry: which backends a build has is fixed when it is linked, so
    // it is built once, on first use (thread-safe), and only read after.
    static const BackendRegistry registry = [] {
        BackendRegistry r;
        registerBoardBackends(r);
        return r;
    }();
    return registry;
}

QStringList boardSourceNames()
{
    return boardBackends().names();
}

QString boardSourceSupport(const QString& source)
{
    const BackendRegistry::Source* s = boardBackends().find(source);
    return s ? s->support : QString();
}

std::unique_ptr<BoardBackend> makeBoardBackend(const QString& source)
{
    const BackendRegistry::Source* s = boardBackends().find(source);
    return s && s->factory ? s->factory() : nullptr;
}
