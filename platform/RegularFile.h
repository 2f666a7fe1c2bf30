#pragma once

#include <cstdio>

#include <QByteArray>
#include <QString>

// Files that the program writes or reads by name, where a name that stands for something other
// than a regular file (a FIFO, a device, a socket, a folder) must neither be waited on nor
// replaced.
namespace regularfile {

// What an existing path names when that is not a regular file ("a FIFO", "a folder", ...); empty
// when the path names a regular file, directly or through symbolic links, or nothing at all. A
// symbolic link that leads nowhere is "a symbolic link to a missing file".
QString otherKind(const QString& path);

// The error number (ENOENT, EACCES, ENOTDIR, ...) that looking the path up gives; 0 when it exists.
// Tells a missing file from one behind a folder that cannot be entered.
int lookUpError(const QString& path);

// Replaces the file at path by bytes, or creates it: the bytes go to a new file in the same folder,
// are flushed to the disk and renamed over the old one, so that a failure at any point leaves the
// old file as it was and no new file behind. A symbolic link to a regular file keeps pointing at
// it, and the file it points at is the one replaced. A path that names anything but a regular file
// is refused before anything is opened. Returns an empty string on success, otherwise the reason,
// with the system's own description of the error that stopped the write ("File too large",
// "No space left on device", ...).
QString replace(const QString& path, const QByteArray& bytes);

// Writes bytes as a new file at path, never over an existing one: the bytes go to a new file in
// the same folder, are flushed to the disk and then given the name only if no file holds it, in
// one step, so that two writers racing for a name cannot both get it. A failure leaves nothing
// behind. Returns an empty string on success, otherwise the reason; *nameTaken (when given) is
// set when the reason is that the name exists already, so that the caller can try another.
QString createNew(const QString& path, const QByteArray& bytes, bool* nameTaken = nullptr);

// Makes the folder and any missing folders above it; an existing folder is fine. Returns an
// empty string on success, otherwise the reason with the part of the path that stopped it
// ("\"/data/shots\": is a file, not a folder", "\"/media/ro/shots\": Permission denied").
QString makeFolder(const QString& path);

// Why the folder can never be made at path, found without making anything: a part of the path
// that exists and is not a folder, or a loop of symbolic links (ENOTDIR, ELOOP). The reason names
// the part, as makeFolder's do ("\"/data/notes.txt\": is a file, not a folder"); empty when the
// folder exists or its missing part may still be made. A part that cannot be entered or written
// is not looked behind: makeFolder reports it when the folder is used.
QString folderObstacle(const QString& path);

// Makes the folder, whose parent must exist, only if nothing holds the name yet. Returns an empty
// string on success, otherwise the reason; *nameTaken (when given) is set when something holds
// the name already.
QString makeNewFolder(const QString& path, bool* nameTaken = nullptr);

// Opens path for appending, creating a missing file, without waiting: a path that names anything
// but a regular file, or a file that cannot be opened at once, gives nullptr and the reason. A
// symbolic link is not followed, wherever it leads: it is refused as "a symbolic link" (the
// folders above the file may be links).
std::FILE* openForAppend(const QString& path, QString& reason);

// Cuts an open file back to its first size bytes, through the open file, never by name, after
// flushing what the stream holds. Returns an empty string on success, otherwise the reason.
QString truncateOpenFile(std::FILE* file, qint64 size);

} // namespace regularfile
