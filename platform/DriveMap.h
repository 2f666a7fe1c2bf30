#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QChar>
#include <QList>
#include <QString>

// Drive letters and the roots they stand for. On Windows the drives are the machine's drive
// letters. Elsewhere "c" is the file system root "/" and each further mounted volume (removable
// media, other disks; no pseudo file systems) takes the next letter.
namespace drivemap {

struct Drive
{
    QChar letter; // lower case
    QString root; // native path of the root folder
    QString label; // shown beside the letter, may be empty
};

// The drives of the services in effect (platform/Services.h), by default the machine's.
QList<Drive> drives();
// The machine's own drives: read from the system, or the list read by the innermost DriveScan
// in effect.
QList<Drive> machineDrives();

// Reads the machine's drives once for as long as it lives: every machineDrives() call meanwhile
// (building and filling a dialog asks many times) gets the list of that one reading, on the
// thread that made it. Scans nest; an inner one reads again, with the scanner of the one around
// it unless it is given its own. The next scan sees the drives mounted or removed since.
class DriveScan
{
public:
    using Scanner = std::function<QList<Drive>()>;

    DriveScan();
    // scanner reads the drives in place of the system; for tests.
    explicit DriveScan(Scanner scanner);
    ~DriveScan();
    DriveScan(const DriveScan&) = delete;
    DriveScan& operator=(const DriveScan&) = delete;

    // Reads the drives again for the innermost scan in effect (nothing to do without one), for
    // a caller that must see the drives as they are now, as the drive list before it opens.
    static void rescan();

private:
    friend QList<Drive> machineDrives();
    const QList<Drive>& drives();

    DriveScan* outer_;
    Scanner scanner_;
    std::optional<QList<Drive>> drives_;
};
// The native root of a letter, empty when no drive has it.
QString rootOf(QChar letter);
// The letter of the drive that holds a native or drive-letter path: the longest root containing it.
QChar letterOf(const QString& path);
// Translates "c:\a\b" (or "c:/a/b", "c:") through the map to a native path; a native path comes
// back cleaned but otherwise unchanged. Empty for a letter that no drive has.
QString toNative(const QString& path);
// Joins a folder and a name with the native separator, adding none when the folder ends with one.
QString joinPath(const QString& folder, const QString& name);

} // namespace drivemap
