#pragma once

#include <QChar>
#include <QString>

// The save dialog's file path: the folder, one separator (none added when the folder ends with
// one) and the name as typed; "." and the default extension follow when the whole path holds no
// "." at all, folder included.
QString composeSavePath(const QString& folder, const QString& name, const QString& defaultExtension,
                        QChar separator);

// The folder the save dialog opens at: the program's folder, unless the program may not write
// there (as when it is installed); then the subfolder QELSample of the user's pictures folder,
// made when missing. The program's folder when the pictures folder is unknown or the subfolder
// cannot be made.
QString saveStartFolder(const QString& programFolder, bool programFolderWritable,
                        const QString& picturesFolder);

// saveStartFolder for this process: its program's folder and the user's pictures folder.
QString saveStartFolder();

// The program's own subfolder QELSample of a pictures folder; empty when that is unknown (empty).
// Only the path: nothing is made.
QString picturesSubfolder(const QString& picturesFolder);

// Where snapshots and recordings go without --snapshot-dir: the QELSample subfolder of the user's
// pictures folder, as the save dialog uses it; empty when the system names no pictures folder.
QString defaultSnapshotFolder();
