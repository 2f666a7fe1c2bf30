/*
 * Composes the save dialog's file path and chooses the folders that saves and snapshots start
 * from; of these functions only the three-argument saveStartFolder touches the disk, making the
 * pictures subfolder when it is needed.
 */
#include "SavePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString composeSavePath(const QString& folder, const QString& name, const QString& defaultExtension,
                        QChar separator)
{
    QString path = folder;
    if (!path.endsWith(separator))
        path += separator;
    path += name;
    // "shot" in "D:\out" with "bmp" gives "D:\out\shot.bmp", while "shot.png" stays as typed.
    if (!path.contains(u'.'))
        path += u'.' + defaultExtension;
    return path;
}

QString saveStartFolder(const QString& programFolder, bool programFolderWritable,
                        const QString& picturesFolder)
{
    const QString snapshots = picturesSubfolder(picturesFolder);
    if (programFolderWritable || snapshots.isEmpty())
        return programFolder;
    // mkpath also succeeds when the folder is already there, so only a real failure falls back.
    if (!QDir().mkpath(snapshots))
        return programFolder;
    return QDir::toNativeSeparators(snapshots);
}

QString saveStartFolder()
{
    const QString programFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    return saveStartFolder(programFolder, QFileInfo(programFolder).isWritable(),
                           QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

QString picturesSubfolder(const QString& picturesFolder)
{
    if (picturesFolder.isEmpty())
        return {};
    return QDir::cleanPath(QDir(picturesFolder).filePath(QStringLiteral("QELSample")));
}

QString defaultSnapshotFolder()
{
    return picturesSubfolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}
