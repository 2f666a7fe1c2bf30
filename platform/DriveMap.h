#pragma once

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
// The machine's own drives.
QList<Drive> machineDrives();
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
