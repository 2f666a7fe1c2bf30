#pragma once

#include <unistd.h>

#include <QtGlobal>

// The effective user becomes "nobody" while it lives, where the tests run as the superuser, whom
// no permission stops; for the whole process, other threads included. ok() is false when that
// cannot be done.
class AsUnprivileged
{
public:
    AsUnprivileged()
    {
        if (::geteuid() != 0)
            return;
        switched_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
        ok_ = switched_;
    }
    ~AsUnprivileged()
    {
        if (switched_ && (::seteuid(0) != 0 || ::setegid(0) != 0))
            qFatal("cannot become the superuser again");
    }
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;
    bool ok() const { return ok_; }

private:
    bool switched_ = false;
    bool ok_ = true;
};
