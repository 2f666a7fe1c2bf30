/*
 * Checks the file, folder and drive lists against a real folder tree in a temporary directory.
 * TreeFixture builds the tree and puts services in effect that map drive c to it and drive d to a
 * root that does not exist. The tests set a path, pattern or drive from code or by simulated
 * input, then compare the entries, the selection and the number of signals. A path that cannot be
 * listed makes the lists throw FileSystemError and keep their state, while a folder the user opens
 * reports the error in a message box.
 */
#include <cerrno>
#include <functional>
#include <utility>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include "platform/DriveList.h"
#include "platform/DriveMap.h"
#include "platform/FileList.h"
#include "platform/FileSystemError.h"
#include "platform/FolderList.h"
#include "platform/FolderListing.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"

// A folder tree standing for drive c, and a drive d whose root is missing (a drive without medium).
class TreeFixture
{
public:
    // Makes folders whose names differ in case, hidden entries and two links, so that sorting and
    // filtering have something to get wrong. Files are created after the folders that hold them.
    TreeFixture()
    {
        QDir root(tmp.path());
        root.mkpath("ORBEN_QEL/Video_IniFiles/sub");
        root.mkpath("alpha");
        root.mkpath("Beta");
        root.mkpath(".hidden");
        for (const char* name :
             {"ORBEN_QEL/Video_IniFiles/board.ini", "ORBEN_QEL/Video_IniFiles/CAM.INI",
              "ORBEN_QEL/Video_IniFiles/notes.txt", "ORBEN_QEL/Video_IniFiles/README",
              "ORBEN_QEL/Video_IniFiles/.secret.ini", "file.txt"})
            touch(path(name));
        // The first argument is the target and the second the link. "linked" leads to a real
        // folder, while "broken" points to a name that is never created.
        QFile::link(path("alpha"), path("linked"));
        QFile::link(path("nowhere"), path("broken"));
        // Drive c is the tree itself. The root of d is deliberately never created, so listing it
        // fails.
        services.drives = {{u'c', tmp.path(), ""}, {u'd', path("no-medium"), "USB"}};
    }

    // Cleaned, so that the result can be compared directly with the paths the lists return.
    QString path(const QString& relative) const
    {
        return QDir::cleanPath(tmp.path() + '/' + relative);
    }

    static void touch(const QString& file)
    {
        QFile f(file);
        // On failure QVERIFY marks the test as failed but leaves only this function, so the
        // constructor would go on with the next file.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // The texts are trimmed because FolderList indents its entries by depth.
    static QStringList texts(const QListWidget& list)
    {
        QStringList result;
        for (int i = 0; i < list.count(); ++i)
            result.append(list.item(i)->text().trimmed());
        return result;
    }

    // The lists keep an entry's full path under Qt::UserRole, apart from the text they show.
    static QStringList paths(const QListWidget& list)
    {
        QStringList result;
        for (int i = 0; i < list.count(); ++i)
            result.append(list.item(i)->data(Qt::UserRole).toString());
        return result;
    }

    // Declared before the services and so destroyed after them: the folder is still there for as
    // long as the drives refer to it.
    QTemporaryDir tmp;
    // In effect with the tree's drives; a test may answer the message boxes on it too.
    Services services;
};

using Step = std::function<void(FileList&, const TreeFixture&)>;
// Steps are kept in a table column, as in the drop-down list tests. A step also gets the tree,
// because its paths are not known until the fixture exists.
Q_DECLARE_METATYPE(Step)

class TestFileLists : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void patternMatching_data();
    void patternMatching();

    void fileListShowsMatchingBareNames_data();
    void fileListShowsMatchingBareNames();
    void fileListSelectionIsClearedByPathOrPattern_data();
    void fileListSelectionIsClearedByPathOrPattern();
    void fileListFocusSelectsNothing();
    void fileListClickOnUsersChoice();
    void unlistableFolderKeepsThePreviousPath_data();
    void unlistableFolderKeepsThePreviousPath();

    void folderListShowsAncestorsThenSubfolders();
    void folderListActivationOpensTheFolder();
    void folderListReportsAFolderRemovedSinceListing();
    void folderListIconsAreTheStyles_data();
    void folderListIconsAreTheStyles();

    void listsStartAtTheCurrentFolder();
    void driveListRaisesChangeForEveryChoice();
    void driveListRefusesAnUnknownLetter_data();
    void driveListRefusesAnUnknownLetter();
};

void TestFileLists::patternMatching_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");

    QTest::newRow("extension") << "board.ini"
                               << "*.ini" << true;
    QTest::newRow("extension in another case") << "CAM.INI"
                                               << "*.ini" << true;
    QTest::newRow("other extension") << "notes.txt"
                                     << "*.ini" << false;
    QTest::newRow("extension only at the end") << "board.ini.bak"
                                               << "*.ini" << false;
    // By the old wildcard convention "*.*" means all files, even those without a dot. Read
    // literally, it would miss README.
    QTest::newRow("star-dot-star takes names without a dot") << "README"
                                                             << "*.*" << true;
    QTest::newRow("star alone") << "README"
                                << "*" << true;
    QTest::newRow("empty pattern takes all") << "README"
                                             << "" << true;
    QTest::newRow("second of several patterns") << "image.bmp"
                                                << "*.ini;*.bmp" << true;
    // Blanks around the parts between semicolons are ignored, so "*.ini ; *.bmp " is the same as
    // "*.ini;*.bmp".
    QTest::newRow("blanks around a pattern") << "image.bmp"
                                             << "*.ini ; *.bmp " << true;
    QTest::newRow("question mark is one character") << "a1.ini"
                                                    << "a?.ini" << true;
    QTest::newRow("question mark is not two") << "a12.ini"
                                              << "a?.ini" << false;
    // Plus signs and brackets have a meaning in regular expressions and must stand for themselves
    // here, as must the dot in the row below.
    QTest::newRow("regex characters are literal") << "a+b(1).ini"
                                                  << "a+b(1).ini" << true;
    QTest::newRow("dot is literal") << "axini"
                                    << "a.ini" << false;
    QTest::newRow("question mark takes no line break") << "a\n.ini"
                                                       << "a?.ini" << false;
    QTest::newRow("star takes no line break") << "a\nb.ini"
                                              << "*.ini" << false;
    QTest::newRow("accented letters in another case")
        << QString::fromUtf8("\u00c9T\u00c9.INI") << QString::fromUtf8("\u00e9t\u00e9.ini") << true;
    // The character takes two UTF-16 units in a QString, but one question mark must match it as a
    // whole.
    QTest::newRow("question mark is one character beyond the basic plane")
        << QString::fromUcs4(U"\U0001F600.ini") << "?.ini" << true;
}

void TestFileLists::patternMatching()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(folderlisting::matchesPattern(name, pattern), matches);
}

void TestFileLists::fileListShowsMatchingBareNames_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("names");

    // "board.ini" comes before "CAM.INI" because sorting ignores case; by character code the
    // capital C would come first. The hidden .secret.ini fits the pattern but is left out.
    QTest::newRow("ini files, any case") << "*.ini" << QStringList {"board.ini", "CAM.INI"};
    QTest::newRow("every file, no folders or hidden files")
        << "*.*" << QStringList {"board.ini", "CAM.INI", "notes.txt", "README"};
    // The order of the patterns has no bearing on the list, which is sorted by name as a whole.
    QTest::newRow("several patterns")
        << "*.txt;*.ini" << QStringList {"board.ini", "CAM.INI", "notes.txt"};
    QTest::newRow("nothing matches") << "*.bmp" << QStringList {};
}

void TestFileLists::fileListShowsMatchingBareNames()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, names);
    TreeFixture tree;
    FileList list;

    list.setPattern(pattern);
    // The folder is given by drive letter, but Path() returns the native path, here inside the
    // temporary tree.
    list.setPath("c:\\ORBEN_QEL\\Video_IniFiles");

    QCOMPARE(list.Path(), QDir::toNativeSeparators(tree.path("ORBEN_QEL/Video_IniFiles")));
    QCOMPARE(TreeFixture::texts(list), names);
    QCOMPARE(list.ListIndex(), -1);
}

void TestFileLists::fileListSelectionIsClearedByPathOrPattern_data()
{
    QTest::addColumn<Step>("step");

    QTest::newRow("another folder")
        << Step([](FileList& l, const TreeFixture& t) { l.setPath(t.path("ORBEN_QEL")); });
    // Setting the path the list already has is no empty operation: it clears the selection like
    // any other path.
    QTest::newRow("the same folder again")
        << Step([](FileList& l, const TreeFixture&) { l.setPath(l.Path()); });
    QTest::newRow("another pattern")
        << Step([](FileList& l, const TreeFixture&) { l.setPattern("*.*"); });
    QTest::newRow("selection cleared from code")
        << Step([](FileList& l, const TreeFixture&) { l.setListIndex(-1); });
}

void TestFileLists::fileListSelectionIsClearedByPathOrPattern()
{
    QFETCH(Step, step);
    TreeFixture tree;
    FileList list;
    list.setPattern("*.ini");
    list.setPath(tree.path("ORBEN_QEL/Video_IniFiles"));
    QSignalSpy clicks(&list, &FileList::Click);

    // The pattern leaves board.ini and CAM.INI, so row 1 is CAM.INI. This is the one click that
    // the test allows.
    list.setListIndex(1);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(list.FileName(), QString("CAM.INI"));

    step(list, tree);

    QCOMPARE(list.ListIndex(), -1);
    QCOMPARE(list.FileName(), QString());
    // Still 1: losing the selection raises no Click, whichever step caused it.
    QCOMPARE(clicks.count(), 1);
}

void TestFileLists::fileListFocusSelectsNothing()
{
    TreeFixture tree;
    FileList list;
    list.setPath(tree.path("ORBEN_QEL/Video_IniFiles"));
    QSignalSpy clicks(&list, &FileList::Click);
    list.show();
    // Only a widget in the active window can take the keyboard focus, so the window is activated
    // and awaited first.
    QApplication::setActiveWindow(&list);
    QVERIFY(QTest::qWaitForWindowActive(&list));

    // Qt's item views make an item current when they receive the focus without having one. The
    // list must not treat that as a selection or raise Click.
    list.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list.hasFocus());

    QCOMPARE(list.ListIndex(), -1);
    QCOMPARE(list.FileName(), QString());
    QCOMPARE(clicks.count(), 0);

    QTest::keyClick(&list, Qt::Key_Down);
    // Which row Down reaches first is left open. It matters only that a real key press does select
    // an entry and raises a single click.
    QVERIFY(list.ListIndex() >= 0);
    QCOMPARE(clicks.count(), 1);
}

void TestFileLists::fileListClickOnUsersChoice()
{
    TreeFixture tree;
    FileList list;
    list.setPattern("*.ini");
    list.setPath(tree.path("ORBEN_QEL/Video_IniFiles"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QStringList namesInClick;
    connect(&list, &FileList::Click, &list, [&] { namesInClick.append(list.FileName()); });
    // visualItemRect() is in viewport coordinates, so the clicks below go to the viewport and not
    // to the list itself.
    const QPoint second = list.visualItemRect(list.item(1)).center();
    const QPoint first = list.visualItemRect(list.item(0)).center();

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);

    // The second click on CAM.INI is reported although the selection does not change, and the name
    // can already be read while Click runs.
    QCOMPARE(namesInClick, (QStringList {"CAM.INI", "CAM.INI", "board.ini"}));
    QCOMPARE(list.ListIndex(), 0);
}

// A row fills one of two columns: "relative" for a place in the tree, whose full path is known
// only once the fixture exists, or "path" for a text used as it is. With both empty, the empty
// path itself is tested.
void TestFileLists::unlistableFolderKeepsThePreviousPath_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");

    QTest::newRow("missing folder") << "missing"
                                    << "" << ENOENT;
    QTest::newRow("a file given as folder") << "file.txt"
                                            << "" << ENOTDIR;
    // Two different errors for drives: d exists but its root is missing, giving ENOENT, while no
    // drive has the letter q, giving ENODEV.
    QTest::newRow("drive without medium") << ""
                                          << "d:\\" << ENOENT;
    QTest::newRow("letter no drive has") << ""
                                         << "q:\\" << ENODEV;
    QTest::newRow("empty path") << ""
                                << "" << ENOENT;
}

void TestFileLists::unlistableFolderKeepsThePreviousPath()
{
    QFETCH(QString, relative);
    QFETCH(QString, path);
    QFETCH(int, number);
    TreeFixture tree;
    if (!relative.isEmpty())
        path = tree.path(relative);
    const QString start = tree.path("ORBEN_QEL/Video_IniFiles");

    FolderList folders;
    folders.setPath(start);
    const QStringList folderEntries = TreeFixture::paths(folders);
    QSignalSpy changes(&folders, &FolderList::Change);
    try {
        folders.setPath(path);
        // Reached only if setPath() did not throw. QFAIL records the failure and returns, so the
        // checks below are not run on a changed list.
        QFAIL("setPath accepted a folder that cannot be listed");
    } catch (const FileSystemError& error) {
        QCOMPARE(error.number(), number);
        QVERIFY(!error.description().isEmpty());
        // The text of the exception is the number, " : " and the description, so a missing folder
        // starts with the value of ENOENT.
        QCOMPARE(QString::fromStdString(error.what()),
                 QString::number(number) + " : " + error.description());
    }
    QCOMPARE(folders.Path(), start);
    // The entries are compared too, as a list that was emptied before the error was noticed would
    // still report the old path.
    QCOMPARE(TreeFixture::paths(folders), folderEntries);
    QCOMPARE(changes.count(), 0);

    FileList files;
    files.setPath(start);
    files.setListIndex(0);
    QVERIFY_THROWS_EXCEPTION(FileSystemError, files.setPath(path));
    QCOMPARE(files.Path(), start);
    // The four visible files are board.ini, CAM.INI, notes.txt and README. The failed call must
    // leave both them and the selection of row 0 in place.
    QCOMPARE(files.count(), 4);
    QCOMPARE(files.ListIndex(), 0);
}

void TestFileLists::folderListShowsAncestorsThenSubfolders()
{
    TreeFixture tree;
    FolderList folders;
    QSignalSpy changes(&folders, &FolderList::Change);

    folders.setPath("c:\\");
    QCOMPARE(changes.count(), 1);
    QCOMPARE(folders.Path(), QDir::toNativeSeparators(tree.tmp.path()));
    // Hidden folders and broken links are left out; a link to a folder is one.
    QCOMPARE(TreeFixture::texts(folders).mid(1),
             (QStringList {"alpha", "Beta", "linked", "ORBEN_QEL"}));

    folders.setPath(tree.path("ORBEN_QEL/Video_IniFiles"));
    QCOMPARE(changes.count(), 2);
    // The list starts at the root of the drive, not at the root of the file system, goes down to
    // the open folder and ends with its subfolders. Siblings of the open folders do not appear.
    const QStringList expected {tree.tmp.path(), tree.path("ORBEN_QEL"),
                                tree.path("ORBEN_QEL/Video_IniFiles"),
                                tree.path("ORBEN_QEL/Video_IniFiles/sub")};
    QCOMPARE(TreeFixture::paths(folders), expected);

    QList<qsizetype> indents;
    for (int i = 0; i < folders.count(); ++i) {
        const QString text = folders.item(i)->text();
        // The number of leading blanks, which is how the depth is shown. The test asks only that
        // it grows from level to level, not by how much.
        indents.append(text.size() - text.trimmed().size());
    }
    QVERIFY(indents.at(0) < indents.at(1));
    QVERIFY(indents.at(1) < indents.at(2));
    QVERIFY(indents.at(2) < indents.at(3));
}

void TestFileLists::folderListIconsAreTheStyles_data()
{
    // The theme's icons, each drawn in its own colour, and the colours the style then gives the
    // open and the closed folder (invalid: Qt's own images).
    QTest::addColumn<QStringList>("themeIcons");
    QTest::addColumn<QColor>("openColour");
    QTest::addColumn<QColor>("closedColour");
    QTest::newRow("Qt's own images") << QStringList() << QColor() << QColor();
    QTest::newRow("an icon theme with both folder icons")
        << QStringList {"folder-open", "folder"} << QColor(Qt::red) << QColor(Qt::blue);
    // The theme's "folder" stands in for the open folder too.
    QTest::newRow("an icon theme with the closed folder only")
        << QStringList {"folder"} << QColor(Qt::blue) << QColor(Qt::blue);
}

// The open folders and the subfolders show the style's open and closed folder icons, also where
// an icon theme has its own.
void TestFileLists::folderListIconsAreTheStyles()
{
    QFETCH(QStringList, themeIcons);
    QFETCH(QColor, openColour);
    QFETCH(QColor, closedColour);
    TreeFixture tree;
    // The icon theme is global to the application, so its settings are saved here and put back by
    // the guard below, also when a failed check leaves the function early.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QTemporaryDir themes;
    if (!themeIcons.isEmpty()) {
        QDir(themes.path()).mkpath("qeltest/16x16/places");
        QFile index(themes.path() + "/qeltest/index.theme");
        QVERIFY(index.open(QIODevice::WriteOnly));
        // The smallest theme description Qt needs: a name and one folder with icons of a fixed
        // size of 16.
        index.write("[Icon Theme]\nName=qeltest\nDirectories=16x16/places\n\n"
                    "[16x16/places]\nSize=16\nType=Fixed\n");
        index.close();
        for (const QString& name : themeIcons) {
            QImage image(16, 16, QImage::Format_ARGB32);
            // Gives "folder" blue and "folder-open" red, matching the colours in the data rows.
            image.fill(name == "folder" ? Qt::blue : Qt::red);
            QVERIFY(image.save(themes.path() + "/qeltest/16x16/places/" + name + ".png"));
        }
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName("qeltest");
    }
    // Declared after the temporary theme folder, so it runs before that folder is deleted.
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    });

    // Created after the theme is switched, since icons fetched before would not come from it.
    FolderList folders;
    folders.setPath(tree.path("ORBEN_QEL"));
    QCOMPARE(folders.count(), 3); // root, ORBEN_QEL open; Video_IniFiles closed
    // Icons cannot be compared directly, so they are drawn into images of one size and format. 16
    // x 16 is the size of the theme's images, which avoids scaling.
    const auto image = [](const QIcon& icon) {
        return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage open = image(folders.style()->standardIcon(QStyle::SP_DirOpenIcon));
    const QImage closed = image(folders.style()->standardIcon(QStyle::SP_DirClosedIcon));
    QVERIFY(!open.isNull() && !closed.isNull());
    // Checks first that the style really takes its icons from the theme. Otherwise the comparisons
    // with the list would pass without having tested it. Any pixel would do, as the images are
    // filled with one colour.
    if (openColour.isValid()) {
        QCOMPARE(open.pixelColor(8, 8), openColour);
        QCOMPARE(closed.pixelColor(8, 8), closedColour);
    } else {
        // If the two images were alike, the checks below could not tell an open folder from a
        // closed one.
        QVERIFY(open != closed);
    }
    QCOMPARE(image(folders.item(0)->icon()), open);
    QCOMPARE(image(folders.item(1)->icon()), open);
    QCOMPARE(image(folders.item(2)->icon()), closed);
}

void TestFileLists::folderListActivationOpensTheFolder()
{
    TreeFixture tree;
    FolderList folders;
    folders.setPath(tree.path("ORBEN_QEL"));
    folders.show();
    QVERIFY(QTest::qWaitForWindowExposed(&folders));
    QSignalSpy changes(&folders, &FolderList::Change);

    // Subfolders follow the ancestors, and ORBEN_QEL has just one, so it is the last entry.
    QListWidgetItem* sub = folders.item(folders.count() - 1);
    QCOMPARE(sub->text().trimmed(), QString("Video_IniFiles"));
    const QPoint onSub = folders.visualItemRect(sub).center();
    // The widget overload sends the double click alone; a real one follows a click.
    QTest::mouseClick(folders.viewport(), Qt::LeftButton, {}, onSub);
    // A single click only selects the entry; opening takes a double click or Return.
    QCOMPARE(changes.count(), 0);
    QTest::mouseDClick(folders.viewport(), Qt::LeftButton, {}, onSub);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(folders.Path(), tree.path("ORBEN_QEL/Video_IniFiles"));

    // Row 0 is the root of the drive, so Return leads back up to it from two levels below.
    folders.setCurrentRow(0);
    QTest::keyClick(&folders, Qt::Key_Return);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(folders.Path(), QDir::toNativeSeparators(tree.tmp.path()));
}

void TestFileLists::folderListReportsAFolderRemovedSinceListing()
{
    TreeFixture tree;
    FolderList folders;
    folders.setPath(tree.path("ORBEN_QEL/Video_IniFiles"));
    QSignalSpy changes(&folders, &FolderList::Change);
    QList<MsgBoxRequest> boxes;
    // Takes the place of a real message box, which would wait for a user and stop the test.
    tree.services.onMessageBox = [&](const MsgBoxRequest& r) {
        boxes.append(r);
    };

    // The list still shows "sub" at this point, because it was read before the folder went away.
    QVERIFY(QDir(tree.path("ORBEN_QEL/Video_IniFiles/sub")).removeRecursively());
    QListWidgetItem* sub = folders.item(folders.count() - 1);
    // Emits the signal directly, so the test does not depend on where the entry lies or how it is
    // clicked.
    Q_EMIT folders.itemActivated(sub);

    // Called from code, setPath() throws the error to its caller. An activation by the user has no
    // such caller, so the error has to end in a message box.
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().text.startsWith(QString::number(ENOENT) + " : "));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(folders.Path(), tree.path("ORBEN_QEL/Video_IniFiles"));
    // The path stays and no Change is raised, yet the entries are read again, so the folder that
    // has gone is no longer offered.
    QVERIFY(!TreeFixture::paths(folders).contains(tree.path("ORBEN_QEL/Video_IniFiles/sub")));
}

void TestFileLists::listsStartAtTheCurrentFolder()
{
    TreeFixture tree;
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process, so it is set back right after the three
    // lists are made and before a check can leave the function.
    QVERIFY(QDir::setCurrent(tree.path("ORBEN_QEL/Video_IniFiles")));

    DriveList drive;
    FolderList folders;
    FileList files;
    QDir::setCurrent(before);

    // Drive() may carry a label after the letter, so only its beginning is compared.
    QVERIFY(drive.Drive().startsWith("c:"));
    QCOMPARE(folders.Path(), tree.path("ORBEN_QEL/Video_IniFiles"));
    QCOMPARE(files.Path(), tree.path("ORBEN_QEL/Video_IniFiles"));
    QCOMPARE(files.count(), 4);
}

void TestFileLists::driveListRaisesChangeForEveryChoice()
{
    TreeFixture tree;
    DriveList drive;
    QCOMPARE(drive.count(), 2);
    QCOMPARE(drive.itemText(1), QString("d: [USB]"));
    QSignalSpy changes(&drive, &DriveList::Change);

    // Only the letter counts and the rest is ignored. The drive can be chosen although its root is
    // missing, as the error arises only when a folder on it is listed.
    drive.setDrive("d:\\somewhere");
    QVERIFY(drive.Drive().startsWith("d:"));
    // Choosing d again raises Change once more, and a capital letter without a colon is accepted,
    // which makes two.
    drive.setDrive("D");
    QCOMPARE(changes.count(), 2);

    drive.setDrive("C:\\");
    QVERIFY(drive.Drive().startsWith("c:"));
    QCOMPARE(changes.count(), 3);

    drive.show();
    QVERIFY(QTest::qWaitForWindowExposed(&drive));
    // The list stands on c, the first of two drives, so Down moves to d, and the key press raises
    // Change like the calls from code.
    QTest::keyClick(&drive, Qt::Key_Down);
    QVERIFY(drive.Drive().startsWith("d:"));
    QCOMPARE(changes.count(), 4);
}

void TestFileLists::driveListRefusesAnUnknownLetter_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("letter no drive has") << "q:\\";
    QTest::newRow("empty") << "";
    QTest::newRow("not a letter") << "/";
}

void TestFileLists::driveListRefusesAnUnknownLetter()
{
    QFETCH(QString, value);
    TreeFixture tree;
    DriveList drive;
    // Starts on d, the second drive, so that a refused value falling back to the first drive would
    // be noticed.
    drive.setDrive("d");
    QSignalSpy changes(&drive, &DriveList::Change);

    QVERIFY_THROWS_EXCEPTION(FileSystemError, drive.setDrive(value));

    QVERIFY(drive.Drive().startsWith("d:"));
    QCOMPARE(changes.count(), 0);
}

QTEST_MAIN(TestFileLists)
#include "test_platform_filelists.moc"
