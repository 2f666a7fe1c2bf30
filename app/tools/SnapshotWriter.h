#pragma once

#include <QDateTime>
#include <QString>

#include "CaptureDescription.h"

class ImageData;

// Writes snapshots: the image's pages as one lossless PNG, stacked as the save command writes
// them, with the description of how they were taken, under a name made of the time and the
// channel pair ("20261222-101512-034_CH0-1.png"). A name that exists gets the next free number
// ("..._CH0-1-2.png", "-3", ...); an existing file is never replaced, also not when another
// program takes the name in the same moment.
class SnapshotWriter
{
public:
    struct Result
    {
        bool ok = false;
        QString fileName; // the file's name, without the folder, when ok
        QString reason; // why nothing was written, when not ok; not logged here: the caller's
    };

    // Snapshots go to folder, made with the folders above it at the first snapshot when
    // missing; an empty folder stands for defaultSnapshotFolder() (SavePath.h).
    explicit SnapshotWriter(QString folder = QString());

    const QString& folder() const { return folder_; }

    // Writes one snapshot of image. facts.time names the file; an invalid time stands for now.
    Result take(const ImageData& image, const CaptureFacts& facts);

private:
    QString folder_;
};

// A snapshot's name without the number and the extension: the time to the millisecond and the
// channel pair, "20261222-101512-034_CH0-1"; without a channel pair only the time. Characters
// that do not belong in a file name become '-'.
QString snapshotBaseName(const QDateTime& time, const QString& channelPair);

// The n-th name tried for a base name: "base.png" for 1, "base-2.png" for 2, ...
QString snapshotFileName(const QString& baseName, int n);
