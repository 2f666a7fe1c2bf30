/*
 * Translates between drive letters and native paths. The lookups go through drives(), which asks
 * the services in effect, while machineDrives() answers from the innermost scan on this thread or,
 * without one, reads the system anew. Scans form a stack, linked by outer_ with its top in a
 * thread-local pointer, so they have to end in the reverse order of their start. A path that
 * begins with an ASCII letter and a colon is resolved by its letter; other text is taken as a
 * native path.
 */
#include "DriveMap.h"

#include <algorithm>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "Services.h"

namespace drivemap {
namespace {

Qt::CaseSensitivity pathCase()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QString cleanNative(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

#ifndef Q_OS_WIN
bool isPseudoFileSystem(const QByteArray& type)
{
    static const QList<QByteArray> pseudo {
        "proc",     "sysfs",     "tmpfs",       "devtmpfs",        "devpts",
        "cgroup",   "cgroup2",   "overlay",     "squashfs",        "autofs",
        "mqueue",   "hugetlbfs", "debugfs",     "tracefs",         "securityfs",
        "pstore",   "bpf",       "configfs",    "fusectl",         "binfmt_misc",
        "efivarfs", "ramfs",     "nsfs",        "rpc_pipefs",      "selinuxfs",
        "nfsd",     "ecryptfs",  "fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs",
        "aufs",     "zram",
    };
    return pseudo.contains(type);
}

// True for mount points that get no letter because they lie in one of the system's own folders.
bool isSystemArea(const QString& root)
{
    // Has to come before the list, whose "/run" would otherwise take in the removable media
    // mounted here.
    if (root.startsWith(QLatin1String("/run/media/")))
        return false;
    static const QStringList areas {"/proc",           "/sys",     "/dev", "/run", "/snap", "/boot",
                                    "/var/lib/docker", "/var/snap"};
    return std::any_of(areas.begin(), areas.end(), [&](const QString& area) {
        // The added slash limits the match to whole folder names: "/dev/x" lies in "/dev",
        // "/development" does not.
        return root == area || root.startsWith(area + u'/');
    });
}

QString labelOf(const QStorageInfo& volume)
{
    return volume.name().isEmpty() ? volume.rootPath() : volume.name();
}
#endif

// A path in drive-letter form ("c:", "c:\a\b", "c:/a/b"): its letter, as written, and what
// follows the colon.
struct LetterPath
{
    QChar letter;
    QString rest;
};

// An ASCII letter and a colon start the form; the rest holds no line break but for one at its
// very end, which is not part of it.
std::optional<LetterPath> splitLetterPath(const QString& path)
{
    if (path.size() < 2 || path.at(1) != u':')
        return std::nullopt;
    const char16_t c = path.at(0).unicode();
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
        return std::nullopt;
    QString rest = path.mid(2);
    const qsizetype lineBreak = rest.indexOf(u'\n');
    if (lineBreak >= 0) {
        if (lineBreak != rest.size() - 1)
            return std::nullopt;
        rest.chop(1);
    }
    return LetterPath {QChar(c), rest};
}

// True for the root itself and for what lies below it. The separator at the end of the prefix
// keeps "/mnt/a" from containing "/mnt/ab"; a root like "/" already has one.
bool contains(const QString& root, const QString& path)
{
    if (path.compare(root, pathCase()) == 0)
        return true;
    const QString prefix = root.endsWith(QDir::separator()) ? root : root + QDir::separator();
    return path.startsWith(prefix, pathCase());
}

// The innermost scan in effect on this thread.
thread_local DriveScan* currentScan = nullptr;

QList<Drive> scanMachineDrives()
{
    QList<Drive> result;
#ifdef Q_OS_WIN
    for (const QFileInfo& root : QDir::drives()) {
        const QString path = QDir::toNativeSeparators(root.absoluteFilePath());
        result.append({path.at(0).toLower(), path, QStorageInfo(path).name()});
    }
#else
    const QStorageInfo rootVolume = QStorageInfo::root();
    result.append({u'c', QStringLiteral("/"), labelOf(rootVolume)});

    // Starts with the root's device, so that a second mount of it gets no letter either.
    QList<QByteArray> devicesSeen {rootVolume.device()};
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    // Letters are given out in this order, so the same set of mounts gets the same letters however
    // the system happens to list them.
    std::sort(volumes.begin(), volumes.end(), [](const QStorageInfo& a, const QStorageInfo& b) {
        return a.rootPath() < b.rootPath();
    });
    char16_t next = u'd';
    for (const QStorageInfo& volume : volumes) {
        // The letters d to z serve 23 volumes besides the root; further ones are left out.
        if (next > u'z')
            break;
        const QString root = volume.rootPath();
        if (!volume.isValid() || !volume.isReady() || root == QLatin1String("/"))
            continue;
        if (isPseudoFileSystem(volume.fileSystemType()) || isSystemArea(root))
            continue;
        // A second mount of a device already listed (bind mounts) is no drive of its own.
        if (devicesSeen.contains(volume.device()) || !QFileInfo(root).isDir())
            continue;
        // Reached only by volumes that passed every test, so a skipped one uses up no letter.
        devicesSeen.append(volume.device());
        result.append({QChar(next++), cleanNative(root), labelOf(volume)});
    }
#endif
    return result;
}

} // namespace

DriveScan::DriveScan() : DriveScan(Scanner()) { }

DriveScan::DriveScan(Scanner scanner) : outer_(currentScan), scanner_(std::move(scanner))
{
    // An empty scanner means none was given: the one of the surrounding scan is copied, or the
    // system is read when there is no such scan.
    if (!scanner_)
        scanner_ = outer_ ? outer_->scanner_ : Scanner(scanMachineDrives);
    currentScan = this;
}

DriveScan::~DriveScan()
{
    currentScan = outer_;
}

void DriveScan::rescan()
{
    // Only drops the list; the next request reads it again. Surrounding scans keep theirs.
    if (currentScan)
        currentScan->drives_.reset();
}

// The reference points into drives_, which rescan() empties, so it must not be held across one;
// machineDrives() hands out a copy.
const QList<Drive>& DriveScan::drives()
{
    // Read on first use: a scan that nothing asks costs nothing.
    if (!drives_)
        drives_ = scanner_();
    return *drives_;
}

QList<Drive> machineDrives()
{
    return currentScan ? currentScan->drives() : scanMachineDrives();
}

QList<Drive> drives()
{
    return Services::current().driveList();
}

QString rootOf(QChar letter)
{
    const QChar wanted = letter.toLower();
    for (const Drive& drive : drives()) {
        if (drive.letter == wanted)
            return drive.root;
    }
    return QString();
}

QChar letterOf(const QString& path)
{
    if (const std::optional<LetterPath> split = splitLetterPath(path)) {
        // The letter alone decides, and the rest of the path is not looked at. A letter without a
        // drive gives a null QChar.
        const QChar letter = split->letter.toLower();
        return rootOf(letter).isEmpty() ? QChar() : letter;
    }
    if (path.isEmpty())
        return QChar();
    // Drive roots are absolute, so a relative path is first completed with the current folder.
    const QString native = cleanNative(QDir::current().absoluteFilePath(path));
    QChar best;
    qsizetype bestLength = -1;
    for (const Drive& drive : drives()) {
        const QString root = cleanNative(drive.root);
        // Several roots can contain the path: with "/" as c and "/mnt/usb" as d, "/mnt/usb/x" lies
        // in both, and the longer root gives d.
        if (root.size() > bestLength && contains(root, native)) {
            best = drive.letter;
            bestLength = root.size();
        }
    }
    return best;
}

QString toNative(const QString& path)
{
    const std::optional<LetterPath> split = splitLetterPath(path);
    if (!split)
        return path.isEmpty() ? QString() : cleanNative(path);
    const QString root = rootOf(split->letter);
    if (root.isEmpty())
        return QString();
    QString rest = split->rest;
    // Where the backslash is no native separator, cleanPath would take it for part of a name.
    rest.replace(u'\\', u'/');
    // ".." never climbs above the drive's root, as on a drive-letter system.
    rest = QDir::cleanPath(u'/' + rest);
    // Each round removes one leading "/..": "/../../a" becomes "/../a" and then "/a".
    while (rest == QLatin1String("/..") || rest.startsWith(QLatin1String("/../")))
        rest = rest.mid(3);
    // The root may end with a slash, and rest starts with one; the cleaning merges the doubled
    // slashes.
    return cleanNative(QDir::fromNativeSeparators(root) + u'/' + rest);
}

QString joinPath(const QString& folder, const QString& name)
{
    // Without this an empty folder would turn a relative name into a path at the root.
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QDir::separator()) || folder.endsWith(u'/'))
        return folder + name;
    return folder + QDir::separator() + name;
}

} // namespace drivemap
