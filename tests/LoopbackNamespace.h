#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

// Puts the test process into a network namespace of its own with only loopback, so that nothing
// it starts can reach another machine. Call first in main(): a process with threads cannot
// change its namespace.
namespace loopbacknamespace {

inline bool writeText(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const auto n = ::write(fd, text, std::strlen(text));
    ::close(fd);
    return n == ssize_t(std::strlen(text));
}

// A user and network namespace with loopback up and nothing else; a network namespace alone
// where user namespaces are not allowed but the process may make one (as root).
inline QString enter()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        const QByteArray uidMap = QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1";
        const QByteArray gidMap = QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1";
        if (!writeText("/proc/self/setgroups", "deny")
            || !writeText("/proc/self/uid_map", uidMap.constData())
            || !writeText("/proc/self/gid_map", gidMap.constData()))
            return QStringLiteral("cannot map the user into its namespace: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else if (::unshare(CLONE_NEWNET) != 0) {
        return QStringLiteral("cannot make a network namespace: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request {};
    std::strcpy(request.ifr_name, "lo");
    const bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &request) == 0
        && (request.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &request) == 0);
    if (s >= 0)
        ::close(s);
    if (!up)
        return QStringLiteral("cannot bring loopback up in the namespace");
    struct if_nameindex* names = ::if_nameindex();
    int interfaces = 0;
    for (struct if_nameindex* n = names; n && n->if_index != 0; ++n)
        ++interfaces;
    if (names)
        ::if_freenameindex(names);
    return interfaces == 1 ? QString() : QStringLiteral("the namespace has other interfaces");
}

} // namespace loopbacknamespace
