#pragma once

#include <QString>
#include <QStringList>

// Reading folders for the folder and file lists. Hidden entries (names starting with ".") are
// left out; names are sorted without regard to case.
namespace folderlisting {

struct Listing
{
    QStringList folders;
    QStringList files; // regular files, also through symbolic links
};

// Lists a native folder; throws FileSystemError with the platform's error number and description
// when it cannot be read.
Listing list(const QString& nativeFolder);

// Resolves a native or drive-letter path to an absolute native folder path; throws
// FileSystemError for an empty path or a drive letter that no drive has.
QString resolveFolder(const QString& path);

// Whether a bare file name matches a pattern such as "*.ini", "*.*" or "*.bmp;*.jpg" ("*" any run
// of characters, "?" one character). Letter case is ignored, as on the platforms with drive
// letters, so "*.ini" also offers "SETUP.INI". "*.*", "*" and an empty pattern match every name.
bool matchesPattern(const QString& name, const QString& pattern);

} // namespace folderlisting
