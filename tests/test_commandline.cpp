/*
 * Tests how command-line arguments become a parsed result, how the actions that need no window
 * print and exit, and how a configuration file given at start reaches the file dialog. The parser
 * and the printing are called directly, while a few rows start the built program as a process with
 * its display variables removed. The first setup builds one temporary tree that every later test
 * reads, and the tests that use relative paths first make its c/cur folder current. The cleanup
 * after each row restores the starting folder, so no row depends on where the previous one
 * stopped.
 */
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include "WindowControls.h"
#include "app/CommandLine.h"
#include "app/dialogs/frmSelectVideoConfFile.h"
#include "app/tools/WindowShortcuts.h"
#include "platform/DriveList.h"
#include "platform/FileList.h"
#include "platform/FolderList.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"

// Lets Qt Test carry the action as a data column and fetch it back by type. The macro has to stand
// outside any namespace and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// Creates an empty file together with its parent folders. A failed QVERIFY here records the
// failure but returns only from this helper, so the caller carries on with its next line.
void makeFile(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QString programPath()
{
    return QStringLiteral(QEL_BUILD_DIR "/app/QELSample");
}

// What one run of the program left behind. The exit code stays -1 unless the program ended
// normally, a value no data row expects, so a crash or a timeout cannot pass as an answer.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built program with no display at all: no platform plugin named, no X or Wayland.
Run runProgram(const QStringList& arguments)
{
    QProcess process;
    // A copy of this test's own environment, so that everything except the three names removed
    // below still reaches the program, such as the search paths for libraries.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(programPath(), arguments);
    Run run;
    // False both when the program does not start and when it is still running after 30 seconds.
    // The second wait lets a killed process end before the QProcess object is destroyed, and the
    // default result with -1 is returned.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // After a crash the exit code of QProcess means nothing, so it is taken over only for a normal
    // exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Taken before any test changes the current folder, because the cleanup after each row
        // returns here.
        startFolder_ = QDir::currentPath();
        QVERIFY(tree_.isValid());
        makeFile(tree_.path() + QStringLiteral("/c/confs/board.ini"));
        makeFile(tree_.path() + QStringLiteral("/c/confs/other.ini"));
        makeFile(tree_.path() + QStringLiteral("/c/confs/notes.txt"));
        // A folder whose name ends in .ini, so that a check of the extension alone would accept
        // it. The parser must refuse it as not a regular file, and the dialog's file list must
        // leave it out.
        QVERIFY(QDir().mkpath(tree_.path() + QStringLiteral("/c/confs/folder.ini")));
        makeFile(tree_.path() + QStringLiteral("/c/cur/here.ini"));
        // Links for --snapshot-dir: one to a folder, two that lead to each other.
        const QString c = tree_.path() + QStringLiteral("/c/");
        QVERIFY(QFile::link(c + QStringLiteral("confs"), c + QStringLiteral("linked")));
        // The target does not exist yet when this link is made, which a symbolic link allows. The
        // next line closes the circle, so following either name never arrives at a file or folder.
        QVERIFY(QFile::link(c + QStringLiteral("loop-b"), c + QStringLiteral("loop-a")));
        QVERIFY(QFile::link(c + QStringLiteral("loop-a"), c + QStringLiteral("loop-b")));
    }

    // Qt Test calls this after every data row, also after a failed one. It also moves the process
    // out of the temporary tree before that tree is removed.
    void cleanup() { QDir::setCurrent(startFolder_); }

    // What the arguments ask for, and the one-line reason where they are refused.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("configFile"); // relative to the tree's c/
        QTest::addColumn<QString>("errorPart");

        using A = CommandLine::Action;
        QTest::newRow("none") << QStringList {} << A::Run << QString() << QString();
        QTest::newRow("help") << QStringList {"--help"} << A::Help << QString() << QString();
        QTest::newRow("-h") << QStringList {"-h"} << A::Help << QString() << QString();
        // Help takes precedence although the camera listing comes first on the line. A wrong
        // option beats even help, as the row with --help and --frobnicate below shows.
        QTest::newRow("help wins")
            << QStringList {"--list-cameras", "--help"} << A::Help << QString() << QString();
        QTest::newRow("version") << QStringList {"--version"} << A::Version << QString()
                                 << QString();
        QTest::newRow("list") << QStringList {"--list-cameras"} << A::ListCameras << QString()
                              << QString();
        QTest::newRow("config relative") << QStringList {"--config", "../confs/board.ini"} << A::Run
                                         << QStringLiteral("confs/board.ini") << QString();
        QTest::newRow("config with =") << QStringList {"--config=here.ini"} << A::Run
                                       << QStringLiteral("cur/here.ini") << QString();
        // Both values name existing .ini files, so the result can differ only by which one is
        // kept: here.ini comes first, and other.ini has to win.
        QTest::newRow("config last wins")
            << QStringList {"--config", "here.ini", "--config", "../confs/other.ini"} << A::Run
            << QStringLiteral("confs/other.ini") << QString();
        // Covers three shapes: a value as a separate word, a value after an equals sign, and a
        // flag without a value. In the first, the word fusion must be consumed with -style, or it
        // would be refused as an unexpected argument.
        QTest::newRow("Qt's own options pass")
            << QStringList {"-style", "fusion", "--platform=offscreen", "-reverse"} << A::Run
            << QString() << QString();
        QTest::newRow("unknown") << QStringList {"--frobnicate"} << A::Refuse << QString()
                                 << QStringLiteral("frobnicate");
        QTest::newRow("unknown after help") << QStringList {"--help", "--frobnicate"} << A::Refuse
                                            << QString() << QStringLiteral("frobnicate");
        QTest::newRow("positional") << QStringList {"board.ini"} << A::Refuse << QString()
                                    << QStringLiteral("unexpected argument: board.ini");
        QTest::newRow("config without value")
            << QStringList {"--config"} << A::Refuse << QString() << QStringLiteral("config");
        // An empty value is present but useless, so its message differs from that of the row
        // above, where the value is absent altogether.
        QTest::newRow("config empty")
            << QStringList {"--config", ""} << A::Refuse << QString() << QStringLiteral("empty");
        QTest::newRow("config missing") << QStringList {"--config", "gone.ini"} << A::Refuse
                                        << QString() << QStringLiteral("no such file: gone.ini");
        QTest::newRow("config a folder")
            << QStringList {"--config", "../confs/folder.ini"} << A::Refuse << QString()
            << QStringLiteral("not a regular file");
        QTest::newRow("config not ini")
            << QStringList {"--config", "../confs/notes.txt"} << A::Refuse << QString()
            << QStringLiteral("not a .ini file");
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, configFile);
        QFETCH(QString, errorPart);

        // The relative paths in the rows count from here: ../confs/board.ini becomes
        // c/confs/board.ini, and here.ini becomes c/cur/here.ini.
        QVERIFY(QDir::setCurrent(tree_.path() + QStringLiteral("/c/cur")));
        // The program's name goes first, as in a real argument list, so even the row without
        // arguments hands over one entry.
        const CommandLine parsed = parseCommandLine(QStringList {"QELSample"} + arguments);
        QCOMPARE(parsed.action, action);
        // An empty column must stay an empty path. Joined to the tree's folder like the others, it
        // would turn into the path of c itself, and the rows without a file would fail.
        const QString expected = configFile.isEmpty()
            ? QString()
            : QDir::cleanPath(
                QFileInfo(tree_.path() + QStringLiteral("/c/") + configFile).absoluteFilePath());
        QCOMPARE(parsed.configFile, expected);
        if (errorPart.isEmpty()) {
            QVERIFY(parsed.error.isEmpty());
        } else {
            QVERIFY2(parsed.error.contains(errorPart), qPrintable(parsed.error));
            // The reason has to fit one line of output; the run of the built program below counts
            // that line on the error stream.
            QVERIFY(!parsed.error.contains(u'\n'));
        }
    }

    // --snapshot-dir and --record-limit: the folder resolved against the current folder (made
    // later, so it need not exist), the limit a whole number of at least 1.
    void toolOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("snapshotDir"); // relative to the tree's c/, "" for none
        QTest::addColumn<qint64>("recordLimit");
        QTest::addColumn<QString>("errorPart");

        // The limit expected wherever a row gives none. The refused rows carry it only to fill the
        // column, since the check returns before comparing it.
        const qint64 standard = CommandLine::kDefaultRecordLimit;
        QTest::newRow("neither") << QStringList {} << QString() << standard << QString();
        QTest::newRow("existing folder, relative")
            << QStringList {"--snapshot-dir", "../confs"} << "confs" << standard << QString();
        // Written with a trailing slash and two missing levels: from c/cur, shots/new/ must come
        // out as c/cur/shots/new, without the slash.
        QTest::newRow("missing folder is fine") << QStringList {"--snapshot-dir=shots/new/"}
                                                << "cur/shots/new" << standard << QString();
        // An absolute path is not joined to the current folder but is still tidied:
        // c/./confs/../cur becomes c/cur.
        QTest::newRow("absolute, cleaned")
            << QStringList {"--snapshot-dir", tree_.path() + "/c/./confs/../cur"} << "cur"
            << standard << QString();
        QTest::newRow("a file is refused")
            << QStringList {"--snapshot-dir", "../confs/notes.txt"} << QString() << standard
            << "--snapshot-dir: not a folder: ../confs/notes.txt";
        // What stands on the way to the folder is found at start, without making anything.
        const QString c = tree_.path() + "/c/";
        // The message gives the argument as typed and then, in quotes, the absolute path of the
        // part that stands in the way. For ../confs/notes.txt/shots/new that part is
        // c/confs/notes.txt, not the whole path.
        QTest::newRow("below a file is refused")
            << QStringList {"--snapshot-dir", "../confs/notes.txt/shots/new"} << QString()
            << standard
            << "--snapshot-dir: cannot be a folder: ../confs/notes.txt/shots/new: \"" + c
                + "confs/notes.txt\": is a file, not a folder";
        QTest::newRow("a loop of links is refused")
            << QStringList {"--snapshot-dir", "../loop-a"} << QString() << standard
            << "--snapshot-dir: cannot be a folder: ../loop-a: \"" + c
                + "loop-a\": Too many levels of symbolic links";
        // Here the loop is met on the way and not at the end: the argument ends in loop-b/shots,
        // but the quoted path stops at loop-b.
        QTest::newRow("below a loop of links is refused")
            << QStringList {"--snapshot-dir=" + c + "loop-b/shots"} << QString() << standard
            << "--snapshot-dir: cannot be a folder: " + c + "loop-b/shots: \"" + c
                + "loop-b\": Too many levels of symbolic links";
        // The expected folder is c/linked and not c/confs, so the link's own name has to survive
        // in the result.
        QTest::newRow("a link to a folder is fine")
            << QStringList {"--snapshot-dir", "../linked"} << "linked" << standard << QString();
        QTest::newRow("missing below a link to a folder is fine")
            << QStringList {"--snapshot-dir", "../linked/shots"} << "linked/shots" << standard
            << QString();
        QTest::newRow("empty folder name")
            << QStringList {"--snapshot-dir", ""} << QString() << standard
            << "--snapshot-dir: the folder name is empty";
        QTest::newRow("folder without value")
            << QStringList {"--snapshot-dir"} << QString() << standard << "snapshot-dir";
        QTest::newRow("limit") << QStringList {"--record-limit", "25"} << QString() << qint64(25)
                               << QString();
        QTest::newRow("limit of 1")
            << QStringList {"--record-limit=1"} << QString() << qint64(1) << QString();
        QTest::newRow("both, last limit wins")
            << QStringList {"--record-limit", "5", "--snapshot-dir", "../confs",
                            "--record-limit", "7"}
            << "confs" << qint64(7) << QString();
        // The largest value a qint64 holds must pass. The list below ends with the number one
        // higher, which must be refused and not wrapped around or cut to the maximum.
        QTest::newRow("large limit") << QStringList {"--record-limit", "9223372036854775807"}
                                     << QString() << qint64(9223372036854775807LL) << QString();
        // Apart from zero, the negative number and the overflow, these are spellings that a
        // lenient number reader could accept in whole or in part: a plus sign, a leading space, a
        // hexadecimal prefix, a trailing letter or a fraction.
        const char* refused[]
            = {"0", "-3", "ten", "", "1.5", "+4", " 4", "0x10", "4k", "9223372036854775808"};
        // Each text becomes its own named row, so a failure tells which spelling got through. The
        // quotes in the row name keep the empty text and the one with a leading space
        // recognizable.
        for (const char* limit : refused) {
            QTest::addRow("limit \"%s\" is refused", limit)
                << QStringList {"--record-limit", QString::fromLatin1(limit)} << QString()
                << standard
                << "--record-limit: not a whole number of at least 1: "
                    + QString::fromLatin1(limit);
        }
        QTest::newRow("limit without value")
            << QStringList {"--record-limit"} << QString() << standard << "record-limit";
    }

    void toolOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, snapshotDir);
        QFETCH(qint64, recordLimit);
        QFETCH(QString, errorPart);

        QVERIFY(QDir::setCurrent(tree_.path() + QStringLiteral("/c/cur")));
        const CommandLine parsed = parseCommandLine(QStringList {"QELSample"} + arguments);
        // A refused row ends here: the folder and the limit of a refused result are not compared,
        // so the values in those columns carry no promise.
        if (!errorPart.isEmpty()) {
            QCOMPARE(parsed.action, CommandLine::Action::Refuse);
            QVERIFY2(parsed.error.contains(errorPart), qPrintable(parsed.error));
            QVERIFY(!parsed.error.contains(u'\n'));
            return;
        }
        QCOMPARE(parsed.action, CommandLine::Action::Run);
        QCOMPARE(parsed.snapshotDir,
                 snapshotDir.isEmpty() ? QString()
                                       : QDir::cleanPath(tree_.path() + "/c/" + snapshotDir));
        QCOMPARE(parsed.recordLimit, recordLimit);
        // Nothing is made while the options are read.
        QVERIFY(!QFileInfo::exists(tree_.path() + "/c/cur/shots"));
        // The row with ../linked/shots would make its folder here, because linked leads to confs.
        QVERIFY(!QFileInfo::exists(tree_.path() + "/c/confs/shots"));
    }

    // --list-cameras prints each camera's line to paste, from a listing put in place of the
    // search, and ends with 0; the search runs only for that action.
    void listCamerasPrintsTheLinesToPaste()
    {
        // One camera of each kind and one note about a search that did not run. The texts are made
        // up, so the result does not depend on the cameras attached to the machine.
        CameraListing listing;
        listing.cameras.push_back({FoundCamera::Kind::Genicam, QStringLiteral("Camera = Fake-1"),
                                   QStringLiteral("Maker Model (serial 1)")});
        listing.cameras.push_back({FoundCamera::Kind::V4l2,
                                   QStringLiteral("Device = /dev/v4l/by-id/usb-cam-index0"),
                                   QStringLiteral("USB camera")});
        listing.notes << QStringLiteral("USB3 Vision: not searched");
        int searches = 0;
        // Captures by reference, so emptying the listing further down changes what the next search
        // returns, while the counter runs on through the whole test.
        const CameraFinder finder = [&] {
            ++searches;
            return listing;
        };

        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        QCOMPARE(runWithoutWindow(parseCommandLine({"QELSample", "--list-cameras"}), outStream,
                                  errStream, finder),
                 0);
        QCOMPARE(searches, 1);
        QVERIFY(err.isEmpty());
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        // Two cameras and one note give three lines, in the order of the listing with the notes
        // last.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(QStringLiteral("Camera = Fake-1")));
        // The camera's given texts contain no Source entry, so this part has to be added from the
        // camera's kind.
        QVERIFY(lines[0].contains(QStringLiteral("Source = genicam")));
        QVERIFY(lines[1].startsWith(QStringLiteral("Device = /dev/v4l/by-id/usb-cam-index0")));
        QVERIFY(lines[2].contains(QStringLiteral("not searched")));

        // Nothing found says so; the other actions never search.
        out.clear();
        listing = {};
        QCOMPARE(runWithoutWindow(parseCommandLine({"QELSample", "--list-cameras"}), outStream,
                                  errStream, finder),
                 0);
        QVERIFY(out.contains(QStringLiteral("no camera found")));
        for (const char* other : {"--help", "--version", "--bogus"})
            runWithoutWindow(parseCommandLine({"QELSample", QString::fromLatin1(other)}), outStream,
                             errStream, finder);
        // One search for each of the two listings so far; help, version and the refused option
        // must have added none.
        QCOMPARE(searches, 2);
        // A plain start is not handled here: -1 tells the caller that there is no exit code yet
        // and the window has to be opened.
        QCOMPARE(runWithoutWindow(parseCommandLine({"QELSample"}), outStream, errStream, finder),
                 -1);
    }

    // The built program answers --help, --version and a wrong option without any display.
    void programWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outPart");
        QTest::addColumn<QString>("errPart");
        QTest::newRow("help") << QStringList {"--help"} << 0 << QStringLiteral("--list-cameras")
                              << QString();
        QTest::newRow("version") << QStringList {"--version"} << 0 << versionText() << QString();
        // A refused command line ends with 2, while help and version end with 0. In each of these
        // rows the stream whose column is empty must stay empty.
        QTest::newRow("unknown") << QStringList {"--nope"} << 2 << QString()
                                 << QStringLiteral("nope");
        QTest::newRow("missing config") << QStringList {"--config", "/nonexistent/x.ini"} << 2
                                        << QString() << QStringLiteral("no such file");
        QTest::newRow("zero record limit") << QStringList {"--record-limit", "0"} << 2 << QString()
                                           << QStringLiteral("--record-limit");
        // The program's own file serves as a plain file that surely exists, since the test is
        // skipped when the program is not built.
        QTest::newRow("snapshot folder is a file")
            << QStringList {"--snapshot-dir", programPath()} << 2 << QString()
            << QStringLiteral("--snapshot-dir: not a folder");
        QTest::newRow("snapshot folder below a file")
            << QStringList {"--snapshot-dir", programPath() + "/shots"} << 2 << QString()
            << QStringLiteral("--snapshot-dir: cannot be a folder: ");
        QTest::newRow("snapshot folder in a loop of links")
            << QStringList {"--snapshot-dir", tree_.path() + "/c/loop-a/shots"} << 2 << QString()
            << QStringLiteral("Too many levels of symbolic links");
    }

    void programWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, outPart);
        QFETCH(QString, errPart);
        if (!QFileInfo(programPath()).isExecutable())
            QSKIP("the program is not built");
        const Run run = runProgram(arguments);
        QCOMPARE(run.exitCode, exitCode);
        if (outPart.isEmpty()) {
            QVERIFY(run.out.isEmpty());
        } else {
            QVERIFY2(run.out.contains(outPart), qPrintable(run.out));
        }
        if (errPart.isEmpty()) {
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        } else {
            QVERIFY2(run.err.contains(errPart), qPrintable(run.err));
            // Exactly one line break means that the reason is printed as one finished line with
            // nothing after it, such as a usage text or a warning from Qt.
            QCOMPARE(run.err.count(u'\n'), 1);
        }
    }

    // Every option --help names is one the parser takes, and every line fits a terminal.
    void helpListsWhatIsAccepted()
    {
        const QString help = commandLineHelp();
        for (const QString& line : help.split(u'\n'))
            QVERIFY2(line.size() <= 78, qPrintable(line));
        for (const char* option : {"--help", "--version", "--config FILE", "--list-cameras",
                                   "--snapshot-dir DIR", "--record-limit N"})
            QVERIFY2(help.contains(QString::fromLatin1(option)), option);
        // ... and every key of the main window's shortcut table.
        for (const shortcuts::Shortcut& s : shortcuts::table()) {
            // The portable form does not change with the platform or the language, so the help
            // text can be compared with it literally.
            const QString keys = s.keys.toString(QKeySequence::PortableText);
            QVERIFY2(help.contains(keys), qPrintable(keys));
        }
        QCOMPARE(parseCommandLine({"QELSample", "-v"}).action, CommandLine::Action::Version);
        // Wants the name, at least two number groups and a closing line break: 1.2 or 1.2.3 after
        // the name would match, a lone 1 would not.
        QVERIFY2(QRegularExpression(QStringLiteral("^QELSample \\d+\\.\\d+(\\.\\d+)*\n$"))
                     .match(versionText())
                     .hasMatch(),
                 qPrintable(versionText()));
    }

    // The first showing opens at the given file with it selected, and OK confirms it; the close
    // box confirms nothing; the next showing is the plain one, at the current folder.
    void firstShowingStartsAtTheFile()
    {
        Services services;
        std::vector<MsgBoxRequest> boxes;
        const QString c = dialogServices(services, boxes);
        QVERIFY(!c.isEmpty());

        struct Seen
        {
            QString folder;
            QString file;
            QStringList listed;
        };
        // One entry for each showing, in order, so seen[0] is the first showing and seen[1] the
        // second.
        std::vector<Seen> seen;
        std::function<void(QDialog&)> act;
        // Stands in for the modal loop: it shows the dialog, notes its state, lets the current
        // step act as the user and returns the result. The state is noted before the step, because
        // the step closes the dialog.
        services.onModal = [&](QDialog& dialog) {
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                qWarning("dialog window not exposed");
            const auto* files = control<FileList>(dialog, "filConfFile");
            QStringList listed;
            for (int i = 0; i < files->count(); ++i)
                listed << files->item(i)->text();
            seen.push_back(
                {control<FolderList>(dialog, "dirConfFile")->Path(), files->FileName(), listed});
            // Calling an empty function object would throw, so a showing without a step only has
            // its state noted.
            if (act)
                act(dialog);
            return dialog.result();
        };

        frmSelectVideoConfFile chooser(services);
        const QString board = QDir::cleanPath(c + QStringLiteral("/confs/other.ini"));
        // Applies to one showing only, which is why it is called again before the third one. The
        // file is not the first in the list, so selecting the first entry by default would not
        // pass.
        chooser.startFirstShowingAt(board);

        // Closed with the close box: nothing is confirmed although the file was selected.
        act = [](QDialog& dialog) {
            dialog.reject();
        };
        chooser.Show(nullptr);
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(QDir::cleanPath(seen[0].folder), QDir::cleanPath(c + QStringLiteral("/confs")));
        QCOMPARE(seen[0].file, QStringLiteral("other.ini"));
        // Only the two .ini files of the folder appear: notes.txt has another extension, and
        // folder.ini is a folder.
        QCOMPARE(seen[0].listed, (QStringList {"board.ini", "other.ini"}));
        QVERIFY(chooser.strVideoConfFilePath().isEmpty());

        // The second showing is the plain one: the current folder, nothing selected.
        act = [](QDialog& dialog) {
            dialog.reject();
        };
        chooser.Show(nullptr);
        QCOMPARE(QDir::cleanPath(seen[1].folder), QDir::cleanPath(c + QStringLiteral("/cur")));
        QVERIFY(seen[1].file.isEmpty());

        // Started at the file again, OK confirms the selected file as the user's own choice.
        chooser.startFirstShowingAt(board);
        act = [](QDialog& dialog) {
            QTest::mouseClick(control<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
        };
        chooser.Show(nullptr);
        QCOMPARE(QDir::cleanPath(chooser.strVideoConfFilePath()), board);
        // Covers all three showings: neither closing the dialog nor confirming the file may have
        // brought up a message box.
        QVERIFY(boxes.empty());
    }

    // A file whose folder went away after the start: the dialog opens as without the option.
    void vanishedFolderOpensThePlainDialog()
    {
        Services services;
        std::vector<MsgBoxRequest> boxes;
        const QString c = dialogServices(services, boxes);
        QVERIFY(!c.isEmpty());
        QString folder;
        QString file;
        // Never shows the dialog and returns at once as rejected. The controls are read inside the
        // call, while the dialog is certain to exist, and their values are kept for the checks
        // after it.
        services.onModal = [&](QDialog& dialog) {
            folder = control<FolderList>(dialog, "dirConfFile")->Path();
            file = control<FileList>(dialog, "filConfFile")->FileName();
            return QDialog::Rejected;
        };
        frmSelectVideoConfFile chooser(services);
        // The folder gone is not made anywhere in the tree, which gives the dialog the same
        // situation as a folder removed after the start.
        chooser.startFirstShowingAt(c + QStringLiteral("/gone/board.ini"));
        chooser.Show(nullptr);
        QVERIFY(file.isEmpty());
        QVERIFY(boxes.empty());
        QVERIFY(chooser.strVideoConfFilePath().isEmpty());
        QCOMPARE(QDir::cleanPath(folder), QDir::cleanPath(c + QStringLiteral("/cur")));
    }

private:
    // The dialog's services on the test tree: its folder c as drive "c", the current folder
    // c/cur, message boxes kept in boxes. Returns c's path, empty when it cannot be entered.
    QString dialogServices(Services& services, std::vector<MsgBoxRequest>& boxes)
    {
        // At 96 dpi one pixel is 1440 / 96 = 15 twips, set here so that the dialog's size does not
        // depend on the screen.
        services.twipsPerPixelX = 15;
        services.twipsPerPixelY = 15;
        const QString c = tree_.path() + QStringLiteral("/c");
        services.drives = {{u'c', QDir::toNativeSeparators(c), QString()}};
        // Keeps a reference to the caller's list, so that list has to outlive every use of these
        // services. Boxes are collected and not shown, so none can stop the test waiting for a
        // click.
        services.onMessageBox = [&boxes](const MsgBoxRequest& box) {
            boxes.push_back(box);
        };
        // Changes the current folder of the whole process, which the cleanup undoes. The empty
        // result lets the caller check for failure with its own QVERIFY, as this function returns
        // a value and cannot use one.
        return QDir::setCurrent(c + QStringLiteral("/cur")) ? c : QString();
    }

    QString startFolder_;
    // Removed with everything in it when the test object is destroyed. Each test shares it, so a
    // file added by one would be seen by the later ones, for example in the dialog's file list.
    QTemporaryDir tree_;
};

// Creates an application object with GUI support, which the tests that open the dialog inside this
// process need.
QTEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
