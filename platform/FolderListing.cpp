#include "FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DriveMap.h"
#include "FileSystemError.h"

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>

#include <sys/stat.h>
#endif

namespace folderlisting {
namespace {

FileSystemError errorOf(int number)
{
    return FileSystemError(number, QString::fromLocal8Bit(std::strerror(number)));
}

void sortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
}

#ifndef Q_OS_WIN
class DirHandle
{
public:
    explicit DirHandle(const QString& path) : dir_(opendir(QFile::encodeName(path).constData())) { }
    ~DirHandle()
    {
        if (dir_)
            closedir(dir_);
    }
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};
#endif

// Whether the whole name matches one part of a pattern, letter case ignored (simple case
// folding): "*" takes any run of characters and "?" one character, neither a line break; every
// other character stands for itself. A part holding a character outside the basic plane matches
// nothing, as when each half of the pair was a character of its own.
bool matchesPart(const QString& name, const QString& part)
{
    if (std::any_of(part.cbegin(), part.cend(), [](QChar c) { return c.isSurrogate(); }))
        return false;
    const QString wanted = part.toCaseFolded();
    const QList<uint> characters = name.toCaseFolded().toUcs4();
    const auto size = std::size_t(wanted.size());
    // reached[j]: the characters read so far match the first j of the part.
    std::vector<char> reached(size + 1, 0);
    std::vector<char> next(size + 1, 0);
    const auto closeOverStars = [&](std::vector<char>& states) {
        for (std::size_t j = 0; j < size; ++j)
            if (states[j] && wanted.at(j) == u'*')
                states[j + 1] = 1;
    };
    reached[0] = 1;
    closeOverStars(reached);
    for (const uint c : characters) {
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t j = 0; j < size; ++j) {
            if (!reached[j])
                continue;
            const QChar w = wanted.at(j);
            if (w == u'*') {
                if (c != u'\n')
                    next[j] = 1;
            } else if (w == u'?') {
                if (c != u'\n')
                    next[j + 1] = 1;
            } else if (w.unicode() == c) {
                next[j + 1] = 1;
            }
        }
        closeOverStars(next);
        reached.swap(next);
    }
    return reached[size] != 0;
}

} // namespace

Listing list(const QString& nativeFolder)
{
    Listing result;
#ifdef Q_OS_WIN
    const QFileInfo info(nativeFolder);
    if (!info.exists())
        throw errorOf(ENOENT);
    if (!info.isDir())
        throw errorOf(ENOTDIR);
    QDir dir(nativeFolder);
    if (!dir.isReadable())
        throw errorOf(EACCES);
    result.folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    result.files = dir.entryList(QDir::Files);
#else
    const DirHandle dir(nativeFolder);
    if (!dir.get())
        throw errorOf(errno);
    const int fd = dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                throw errorOf(errno);
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat target;
            if (fstatat(fd, entry->d_name, &target, 0) != 0)
                continue; // a broken link is neither file nor folder
            type = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        // Devices, pipes and sockets are no files to open or save over.
        if (type == DT_DIR)
            result.folders.append(QFile::decodeName(entry->d_name));
        else if (type == DT_REG)
            result.files.append(QFile::decodeName(entry->d_name));
    }
#endif
    sortNames(result.folders);
    sortNames(result.files);
    return result;
}

QString resolveFolder(const QString& path)
{
    if (path.trimmed().isEmpty())
        throw errorOf(ENOENT);
    const QString native = drivemap::toNative(path);
    if (native.isEmpty())
        throw errorOf(ENODEV);
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(native)));
}

bool matchesPattern(const QString& name, const QString& pattern)
{
    const QStringList parts = pattern.split(u';', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return true;
    for (const QString& rawPart : parts) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty() || part == QLatin1String("*") || part == QLatin1String("*.*"))
            return true;
        if (matchesPart(name, part))
            return true;
    }
    return false;
}

} // namespace folderlisting
