#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "sdk/CameraListing.h"

class QTextStream;

// The program's options, read before any window or display exists. With no option the program
// starts as it always has.
struct CommandLine
{
    static constexpr qint64 kDefaultRecordLimit = 1000;

    enum class Action {
        Run, ///< make the main window and run
        Help, ///< print the options and end
        Version, ///< print the program's version and end
        ListCameras, ///< print the cameras found and end
        Refuse, ///< print the one-line reason and end with exit code 2
    };

    Action action = Action::Run;
    // The configuration file the first showing of the configuration dialog starts at: an absolute
    // path of an existing file; empty when not given.
    QString configFile;
    // Where snapshots and recordings go (--snapshot-dir): an absolute, clean path that need not
    // exist yet; empty when not given, for the pictures folder's QELSample subfolder.
    QString snapshotDir;
    // The most frames one recording takes (--record-limit), at least 1.
    qint64 recordLimit = kDefaultRecordLimit;
    // The reason for Refuse, one line.
    QString error;
};

// Reads the arguments (the program's name first) without a QCoreApplication. Relative paths are
// resolved against the current folder.
CommandLine parseCommandLine(const QStringList& arguments);

// The text --help prints: the options, then shortcutHelp() when it has any text.
QString commandLineHelp();
// The main window's keyboard shortcuts as --help lists them after the options: a heading line
// and one line each, or empty.
QString shortcutHelp();
// The text --version prints: the program's name and version.
QString versionText();

// Finds the cameras for --list-cameras; tests put a listing of their own in its place.
using CameraFinder = std::function<CameraListing()>;

// Carries out an action that ends the program before any window is made, writing to out (help,
// version, cameras) or err (the refusal); returns the exit code. For Action::Run it does nothing
// and returns -1.
int runWithoutWindow(const CommandLine& commandLine, QTextStream& out, QTextStream& err,
                     const CameraFinder& findCameras);
