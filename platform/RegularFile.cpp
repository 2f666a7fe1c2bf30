#include "RegularFile.h"

#include <cerrno>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#else
#include <cstdio>
#include <io.h>

#include <QSaveFile>
#endif

namespace regularfile {
namespace {

QString notRegular(const QString& kind)
{
    return QStringLiteral("is %1, not a regular file").arg(kind);
}

// A reason that names the part of a path it is about.
QString about(const QString& path, const QString& reason)
{
    return QStringLiteral("\"%1\": %2").arg(path, reason);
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

    // Gives the written file the name target only if nothing holds it (EEXIST otherwise); the
    // check and the naming are one step of the system, so no other writer can come between.
    int linkTo(const QByteArray& target)
    {
        // The new name is a second link; the destructor removes the temporary one.
        if (::link(name_.constData(), target.constData()) == 0)
            return 0;
        const int error = errno;
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
        // File systems without hard links (FAT, some network mounts) may still rename without
        // replacing.
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
            if (::renameat2(AT_FDCWD, name_.constData(), AT_FDCWD, target.constData(),
                            RENAME_NOREPLACE)
                != 0)
                return errno;
            name_.clear();
            return 0;
        }
#endif
        return error;
    }

    int fd() const
    {
        return fd_;
    }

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

// The folder of a path, where a new file beside it is made.
QByteArray folderOf(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
}

// The system's side of the functions below; replace() and openForAppend() call it once the path
// is known to name a regular file or nothing.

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

    NewFile file;
    if (const int error = file.create(folderOf(target)))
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

QString createNewChecked(const QString& path, const QByteArray& bytes, bool& nameTaken)
{
    const QByteArray target = QFile::encodeName(path);
    // Anything at all under the name, a dangling symbolic link too, keeps it taken; checked first
    // so that a taken name costs no write.
    struct stat st;
    if (::lstat(target.constData(), &st) == 0) {
        nameTaken = true;
        return qt_error_string(EEXIST);
    }
    if (errno != ENOENT)
        return qt_error_string(errno);

    NewFile file;
    if (const int error = file.create(folderOf(target)))
        return qt_error_string(error);
    if (const int error = file.write(bytes))
        return qt_error_string(error);
    if (const int error = file.linkTo(target)) {
        nameTaken = error == EEXIST;
        return qt_error_string(error);
    }
    return {};
}

QString folderKind(mode_t mode)
{
    return S_ISREG(mode) ? QStringLiteral("a file") : kindOf(mode);
}

// Walks the path from the root, part by part: a part that is missing is made when make is set,
// otherwise the walk ends there, since what is below cannot be known yet. A part that cannot be
// looked up ends it too unless make is set (its reason is then the caller's), except a loop.
QString walkFolder(const QString& path, bool make)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& part : parts) {
        prefix += u'/' + part;
        const QByteArray name = QFile::encodeName(prefix);
        struct stat st;
        if (::stat(name.constData(), &st) != 0) {
            if (!make)
                return errno == ELOOP ? about(prefix, qt_error_string(errno)) : QString();
            if (errno != ENOENT)
                return about(prefix, qt_error_string(errno));
            if (::mkdir(name.constData(), 0777) == 0)
                continue;
            if (errno != EEXIST)
                return about(prefix, qt_error_string(errno));
            // Made by someone else meanwhile: what it is decides.
            if (::stat(name.constData(), &st) != 0)
                return about(prefix, qt_error_string(errno));
        }
        if (!S_ISDIR(st.st_mode))
            return about(prefix, QStringLiteral("is %1, not a folder").arg(folderKind(st.st_mode)));
    }
    return {};
}

QString makeFolderChecked(const QString& path)
{
    return walkFolder(path, true);
}

QString folderObstacleChecked(const QString& path)
{
    return walkFolder(path, false);
}

QString makeNewFolderChecked(const QString& path, bool& nameTaken)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return {};
    nameTaken = errno == EEXIST;
    return qt_error_string(errno);
}

std::FILE* openCheckedForAppend(const QString& path, QString& reason)
{
    // Non-blocking, so that a FIFO put there after the check fails at once instead of waiting;
    // not through a link put there after the check either.
    const int fd
        = ::open(QFile::encodeName(path).constData(),
                 O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = errno == ELOOP ? notRegular(QStringLiteral("a symbolic link"))
                                : qt_error_string(errno);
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

QString createNewChecked(const QString& path, const QByteArray& bytes, bool& nameTaken)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        nameTaken = true;
        return QStringLiteral("File exists");
    }
    // A rename that finds the name taken fails instead of replacing.
    const QString temporary = QFileInfo(path).dir().filePath(
        QStringLiteral(".qel-save-%1").arg(QRandomGenerator::global()->generate(), 0, 16));
    QFile file(temporary);
    if (!file.open(QIODevice::NewOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        return reason;
    }
    file.close();
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        nameTaken = QFileInfo::exists(path);
        return nameTaken ? QStringLiteral("File exists") : QStringLiteral("cannot be written");
    }
    return {};
}

QString makeFolderChecked(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return about(path, QStringLiteral("is a file, not a folder"));
    if (!QDir().mkpath(path))
        return about(path, QStringLiteral("cannot be made"));
    return {};
}

QString folderObstacleChecked(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString prefix;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        prefix += prefix.isEmpty() && part.endsWith(u':') ? part : u'/' + part;
        const QFileInfo info(prefix);
        if (!info.exists())
            return {};
        if (!info.isDir())
            return about(prefix, QStringLiteral("is a file, not a folder"));
    }
    return {};
}

QString makeNewFolderChecked(const QString& path, bool& nameTaken)
{
    if (QFileInfo::exists(path)) {
        nameTaken = true;
        return QStringLiteral("File exists");
    }
    if (!QDir().mkdir(path))
        return QStringLiteral("cannot be made");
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

QString createNew(const QString& path, const QByteArray& bytes, bool* nameTaken)
{
    bool taken = false;
    const QString reason
        = path.isEmpty() ? QStringLiteral("no file name") : createNewChecked(path, bytes, taken);
    if (nameTaken)
        *nameTaken = taken;
    return reason;
}

QString makeFolder(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("no folder name");
    return makeFolderChecked(path);
}

QString folderObstacle(const QString& path)
{
    return path.isEmpty() ? QString() : folderObstacleChecked(path);
}

QString makeNewFolder(const QString& path, bool* nameTaken)
{
    bool taken = false;
    const QString reason
        = path.isEmpty() ? QStringLiteral("no folder name") : makeNewFolderChecked(path, taken);
    if (nameTaken)
        *nameTaken = taken;
    return reason;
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

QString truncateOpenFile(std::FILE* file, qint64 size)
{
    std::clearerr(file);
    std::fflush(file);
    std::clearerr(file);
#ifdef Q_OS_UNIX
    if (::ftruncate(::fileno(file), off_t(size)) != 0)
        return qt_error_string(errno);
#else
    if (const errno_t error = ::_chsize_s(::_fileno(file), size))
        return qt_error_string(error);
#endif
    return {};
}

} // namespace regularfile
