/*
 * Turns one image and its capture facts into a new PNG in the snapshot folder.
 * SnapshotWriter::take makes the folder, builds a base name from the time and the channel pair,
 * encodes the picture in memory and then tries numbered names until one can be created. A failure
 * at any step ends the attempt and comes back as a Result holding its reason.
 */
#include "SnapshotWriter.h"

#include <QDir>

#include "app/dialogs/SavePath.h"
#include "platform/RegularFile.h"
#include "sdk/ImageData.h"
#include "sdk/ImageFiles.h"

namespace {

// More snapshots of one millisecond and channel pair than anyone takes; past it the folder is
// taken to be full of names not made here.
constexpr int kMaxNumber = 10000;

// The reason is the caller's to report, once.
SnapshotWriter::Result failed(const QString& reason)
{
    return {false, QString(), reason};
}

} // namespace

QString snapshotBaseName(const QDateTime& time, const QString& channelPair)
{
    QString base = time.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (channelPair.isEmpty())
        return base;
    QString pair = channelPair;
    // Only ASCII letters, digits and '-' stay, so "CH0/1" gives "CH0-1". An underscore is replaced
    // too, which leaves the one before the pair as the name's only underscore.
    for (QChar& c : pair) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-')
            c = u'-';
    }
    return base + u'_' + pair;
}

QString snapshotFileName(const QString& baseName, int n)
{
    return n <= 1 ? baseName + QStringLiteral(".png")
                  : QStringLiteral("%1-%2.png").arg(baseName).arg(n);
}

SnapshotWriter::SnapshotWriter(QString folder)
    : folder_(folder.isEmpty() ? defaultSnapshotFolder() : std::move(folder))
{ }

SnapshotWriter::Result SnapshotWriter::take(const ImageData& image, const CaptureFacts& facts)
{
    if (folder_.isEmpty())
        return failed(QStringLiteral("the system names no pictures folder; give one with "
                                     "--snapshot-dir"));
    const QString made = regularfile::makeFolder(folder_);
    if (!made.isEmpty())
        return failed(QStringLiteral("cannot make the folder: ") + made);

    // A copy, so that a time filled in here goes both into the file name and into the description
    // stored in the PNG.
    CaptureFacts described = facts;
    if (!described.time.isValid())
        described.time = QDateTime::currentDateTime();
    const QString base = snapshotBaseName(described.time, described.channelPair);
    const QDir folder(folder_);

    // Encoded once: only the name changes between tries.
    QByteArray bytes;
    const QString encoding = imagefile::encode(image, folder.filePath(snapshotFileName(base, 1)),
                                               describe(described), bytes);
    if (!encoding.isEmpty())
        return failed(QStringLiteral("cannot encode the picture: ") + encoding);

    // Only a taken name leads to the next number: with "base.png" and "base-2.png" present, n = 3
    // writes "base-3.png". Another failure ends the loop at once, as a new number would not cure
    // it.
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString name = snapshotFileName(base, n);
        const QString path = folder.filePath(name);
        bool taken = false;
        const QString failure = regularfile::createNew(path, bytes, &taken);
        if (failure.isEmpty())
            return {true, name, QString()};
        if (!taken)
            return failed(QStringLiteral("cannot write \"%1\": %2").arg(path, failure));
    }
    return failed(QStringLiteral("no free name for \"%1\" in \"%2\"")
                      .arg(snapshotFileName(base, 1), folder_));
}
