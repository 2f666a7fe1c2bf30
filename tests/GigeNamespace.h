#pragma once

#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Runs a program in a network namespace of its own whose only interface is loopback, holding
// 127.0.0.1 and 127.0.0.2, for the GigE Vision fake cameras: discovery and streams stay on that
// loopback and never reach a network of the machine. The namespace has its own processes too,
// so that every fake camera the program starts ends with it.
namespace gigenamespace {

struct Command
{
    QString program; // empty when a tool is missing; then why says which
    QStringList arguments;
    QString why;
};

inline QString findTool(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// The Aravis GigE Vision fake camera program, empty when it is not installed.
inline QString fakeCameraProgram()
{
    return findTool(QStringLiteral("arv-fake-gv-camera-0.8"));
}

// unshare with a shell that brings loopback up, adds the second address and then becomes
// program with its arguments.
inline Command command(const QString& program, const QStringList& arguments)
{
    Command c;
    const QString unshare = findTool(QStringLiteral("unshare"));
    const QString ip = findTool(QStringLiteral("ip"));
    if (unshare.isEmpty() || ip.isEmpty() || fakeCameraProgram().isEmpty()) {
        c.why = QStringLiteral("needs arv-fake-gv-camera-0.8 (aravis-tools), unshare and ip");
        return c;
    }
    const QString script = QStringLiteral("set -e\n"
                                          "\"$1\" link set lo up\n"
                                          "\"$1\" addr add 127.0.0.2/32 dev lo\n"
                                          "shift\n"
                                          "exec \"$@\"\n");
    c.program = unshare;
    if (::geteuid() != 0)
        c.arguments << QStringLiteral("--map-root-user");
    c.arguments << QStringLiteral("--net") << QStringLiteral("--pid") << QStringLiteral("--fork")
                << QStringLiteral("--kill-child") << QStringLiteral("sh") << QStringLiteral("-c")
                << script << QStringLiteral("sh") << ip << program << arguments;
    return c;
}

} // namespace gigenamespace
