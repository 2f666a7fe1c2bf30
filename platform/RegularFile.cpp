#include "RegularFile.h"

#include <cerrno>
#include <cstdlib>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#else
#include <QSaveFile>
#endif

namespace regularfile {
namespace {

QString notRegular(const QString& kind)
{
    return QStringLiteral("is %1, not a regular file").arg(kind);
}

#ifdef Q_OS_UNIX

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

// The new file of a replacement: removed again unless it was renamed into place.
class NewFile
{
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.isEmpty())
            ::unlink(name_.constData());
    }

    // A name of its own in folder; the error number when none can be created.
    int create(const QByteArray& folder)
    {
        for (int attempt = 0; attempt < 64; ++attempt) {
            const QByteArray name = folder + "/.qel-save-"
                + QByteArray::number(QRandomGenerator::global()->generate(), 16);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                name_ = name;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int write(const QByteArray& bytes)
    {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, data, std::size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            data += n;
            left -= n;
        }
        // A full disk or a failing device may only show here or at close.
        if (::fdatasync(fd_) != 0)
            return errno;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) != 0 ? errno : 0;
    }

    int renameTo(const QByteArray& target)
    {
        if (::rename(name_.constData(), target.constData()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

    int fd() const { return fd_; }

private:
    int fd_ = -1;
    QByteArray name_;
};

#endif

} // namespace

#ifdef Q_OS_UNIX

QString otherKind(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode)) {
        if (::stat(name.constData(), &st) != 0) {
            return errno == ENOENT ? QStringLiteral("a symbolic link to a missing file")
                                   : QStringLiteral("a symbolic link that cannot be followed");
        }
    }
    return S_ISREG(st.st_mode) ? QString() : kindOf(st.st_mode);
}

int lookUpError(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? 0 : errno;
}

namespace {

// replace() and openForAppend() once the path is known to name a regular file or nothing.

QString replaceChecked(const QString& path, const QByteArray& bytes)
{
    QByteArray target = QFile::encodeName(path);
    struct stat old;
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (!existed && errno != ENOENT)
        return qt_error_string(errno);
    if (existed) {
        // A file that may not be written is not replaced either, though its folder may be.
        if (::access(target.constData(), W_OK) != 0)
            return qt_error_string(errno);
        // Through a symbolic link: the file it leads to is replaced, the link stays.
        char* real = ::realpath(target.constData(), nullptr);
        if (!real)
            return qt_error_string(errno);
        target = real;
        std::free(real);
    }

    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".")
        : slash == 0                    ? QByteArray("/")
                                        : target.left(slash);
    NewFile file;
    if (const int error = file.create(folder))
        return qt_error_string(error);
    if (existed) {
        // The replacement keeps the old file's permissions and, where allowed, its owner.
        [[maybe_unused]] const int moded = ::fchmod(file.fd(), old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int owned = ::fchown(file.fd(), old.st_uid, old.st_gid);
        }
    }
    if (const int error = file.write(bytes))
        return qt_error_string(error);
    if (const int error = file.renameTo(target))
        return qt_error_string(error);
    return {};
}

std::FILE* openCheckedForAppend(const QString& path, QString& reason)
{
    // Non-blocking, so that a FIFO put there after the check fails at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = qt_error_string(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = qt_error_string(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = notRegular(kindOf(st.st_mode));
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) {
        reason = qt_error_string(errno);
        ::close(fd);
    }
    return file;
}

} // namespace

#else

QString otherKind(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("a symbolic link to a missing file");
    if (!info.exists() || info.isFile())
        return {};
    return info.isDir() ? QStringLiteral("a folder") : QStringLiteral("a special file");
}

int lookUpError(const QString& path)
{
    return QFileInfo::exists(path) ? 0 : ENOENT;
}

namespace {

QString replaceChecked(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

std::FILE* openCheckedForAppend(const QString& path, QString& reason)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "a");
    if (!file)
        reason = qt_error_string(errno);
    return file;
}

} // namespace

#endif

QString replace(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return QStringLiteral("no file name");
    const QString kind = otherKind(path);
    if (!kind.isEmpty())
        return notRegular(kind);
    return replaceChecked(path, bytes);
}

std::FILE* openForAppend(const QString& path, QString& reason)
{
    const QString kind = otherKind(path);
    if (!kind.isEmpty()) {
        reason = notRegular(kind);
        return nullptr;
    }
    return openCheckedForAppend(path, reason);
}

} // namespace regularfile
