// The configuration file dialog and the save dialog, driven through the modal seam on a folder
// tree that stands for drive c.
#include <functional>
#include <optional>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include "app/dialogs/ChooserWindow.h"
#include "app/dialogs/SavePath.h"
#include "app/dialogs/frmFileSave.h"
#include "app/dialogs/frmSelectVideoConfFile.h"
#include "platform/DriveList.h"
#include "platform/DriveMap.h"
#include "platform/FileList.h"
#include "platform/FolderList.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "platform/Services.h"
#include "platform/Twips.h"

using DialogAction = std::function<void(QDialog&)>;
// QFETCH and addColumn pass values through the meta-type system, so the std::function type has to
// be declared there before saveWaysOfClosing can carry lambdas as test data.
Q_DECLARE_METATYPE(DialogAction)

namespace {

// Looks a control up among the dialog's descendants by type and object name together, and gives
// null when either does not match. The callers dereference the result at once, so a control
// renamed in a dialog has to be renamed here too.
template<class T> T* child(QDialog& dialog, const char* name)
{
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// Returns the texts in the order of the list's rows, so that a comparison with a string list
// checks the sorting as well as the filtering.
QStringList entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Creates an empty file along with its missing parent folders. The QVERIFY macros leave just this
// helper on a failure; the test is marked as failed, but the caller's next line still runs.
void makeFile(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// The expected paths are written with slashes. Converting them here lets them be compared with
// what the dialogs show on a platform that uses the other separator.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Clicks a file list entry as the user does.
void clickFile(FileList* list, const QString& name)
{
    // The match is on the whole text, upper and lower case included. Requiring one hit guards the
    // call to first() below, which needs a list that is not empty.
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    // The viewport is the target because an item view takes its mouse input there and
    // visualItemRect gives viewport coordinates. The entry has to be scrolled into view for the
    // click to hit it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
}

// Opens a subfolder of the folder list as the user does: select it, press Enter.
void openFolder(FolderList* list, const QString& path)
{
    // The entry is found by the full path kept under Qt::UserRole, not by its label, and that path
    // is compared in native form.
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toString() == native(path)) {
            list->setFocus();
            list->setCurrentRow(i);
            // The loop is left straight after the key press, so a list that is refilled by opening
            // the folder is not walked any further.
            QTest::keyClick(list, Qt::Key_Return);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no entry for %1 in the folder list").arg(path)));
}

// The widgets that take the focus with Tab, in order, starting from the first.
QStringList tabChain(QWidget* first)
{
    // The focus chain is a ring that also holds labels and the dialog itself, so widgets without
    // the tab policy and disabled ones are passed over. The walk ends on coming back to the first
    // widget, or at 20 names if it does not.
    QStringList names;
    QWidget* w = first;
    do {
        if (w->focusPolicy() & Qt::TabFocus && w->isEnabled())
            names << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first && names.size() < 20);
    return names;
}

} // namespace

// A test sets onShow_ to play the user and then calls Show on a dialog. The dialog reaches the
// onModal hook in services_, which shows the window, runs onShow_ and hands back the result
// without waiting for anyone. Message boxes land in boxes_ instead of on the screen. A failed
// check inside an onShow_ lambda leaves just that lambda, so the lines after Show still run.
class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. The hooks installed here capture this and stay in force
    // for the whole run; what varies from test to test goes through onShow_ and the members that
    // init resets.
    void initTestCase()
    {
        services_.emplace();
        // With 15 twips to a pixel, a width of 8070 twips becomes 538 pixels and a height of 5010
        // becomes 334. The pixel sizes expected in the layout tests depend on this ratio.
        services_->twipsPerPixelX = 15;
        services_->twipsPerPixelY = 15;
        services_->applicationTitle = QStringLiteral("QELSample");
        // Remembered so that cleanup can step out of the temporary tree again.
        startFolder_ = QDir::currentPath();
        // Shown and active as a modal window would be; the test then plays the user.
        services_->onModal = [this](QDialog& dialog) {
            // Many checks sit inside onShow_ and would pass unnoticed if the window were not
            // shown. Tests compare this count to prove that their callback had its turn.
            ++showings_;
            dialog.show();
            dialog.activateWindow();
            if (!QTest::qWaitForWindowActive(&dialog))
                qWarning("dialog window not active");
            // An unset callback means that the window is just shown. When the callback returns,
            // the modal showing is over, even if the window is still visible.
            if (onShow_)
                onShow_(dialog);
            return dialog.result();
        };
        // The request is recorded and the hook returns at once, so the dialog code carries on as
        // if the user had dismissed the box.
        services_->onMessageBox = [this](const MsgBoxRequest& box) {
            boxes_.push_back(box);
        };
    }

    // Runs before each test and before each data row, so a test may delete or add files without
    // affecting the next one.
    void init()
    {
        // The new tree is made first, and the assignment then deletes the one of the previous
        // test. That needs the process to have left the old tree, which cleanup sees to.
        tree_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tree_->isValid());
        c_ = tree_->path() + QStringLiteral("/c");
        // The mix serves the filters: upper-case extensions show that a pattern ignores case, the
        // txt and png files have to stay out of the lists, sub gives a folder to open, and my.data
        // puts a dot into a folder name.
        for (const char* f :
             {"ORBEN_QEL/Video_IniFiles/board.ini", "ORBEN_QEL/Video_IniFiles/SECOND.INI",
              "ORBEN_QEL/Video_IniFiles/readme.txt", "ORBEN_QEL/Video_IniFiles/sub/deep.ini",
              "root.ini", "notes.txt", "cur/here.ini", "cur/here.txt", "data/old.bmp",
              "data/UPPER.BMP", "data/pic.png", "data/x.txt", "my.data/keep.txt"})
            makeFile(c_ + u'/' + QString::fromLatin1(f));
        // d stands for a drive without a medium; e for the machine's root folder.
        services_->drives = {{u'c', native(c_), QString()},
                             {u'd', native(tree_->path() + QStringLiteral("/nomedium")), QString()},
                             {u'e', native(QStringLiteral("/")), QString()}};
        // The current folder is where the configuration dialog falls back to when its default
        // folder is absent. It comes after the files because makeFile creates cur.
        QVERIFY(QDir::setCurrent(c_ + QStringLiteral("/cur")));
        // These members outlive a single test, so boxes or showings left from an earlier one would
        // upset the counts compared later.
        boxes_.clear();
        showings_ = 0;
        onShow_ = nullptr;
    }

    // Also runs after a failed test, so the process does not stay inside the temporary tree.
    void cleanup()
    {
        // The callback often captures locals of the test function by reference. They are gone by
        // now, so it must not be called again.
        onShow_ = nullptr;
        QDir::setCurrent(startFolder_);
        services_->drives.clear();
    }

    void cleanupTestCase() { services_.reset(); }

    // --- frmSelectVideoConfFile ---------------------------------------------------------------

    void confWindowLayout()
    {
        frmSelectVideoConfFile dlg(*services_);
        onShow_ = [](QDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Selection Of The Video Configuration"));
            QCOMPARE(d.size(), QSize(538, 334)); // 8070 x 5010 twips
            // Equal minimum and maximum sizes are how a window of fixed size shows itself; the
            // save dialog is checked for the opposite.
            QCOMPARE(d.minimumSize(), d.maximumSize());
            QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
            QVERIFY(
                !(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            QCOMPARE(child<QLabel>(d, "Label1")->text(),
                     QStringLiteral(
                         "Please select the video configuration file - OPAL/KM3/KM4/KM9300."));
            QCOMPARE(child<QLabel>(d, "Label2")->text(),
                     QStringLiteral("(The Ostrel capture card cannot be used.)"));
            QCOMPARE(child<QPushButton>(d, "cmdOK")->geometry(), QRect(392, 304, 137, 25));
            QCOMPARE(child<FileList>(d, "filConfFile")->geometry(), QRect(272, 88, 257, 201));
            QCOMPARE(child<FileList>(d, "filConfFile")->font().pointSizeF(), 8.25);
            // focusWidget reports a widget just while its window is active, which is why the modal
            // hook waits for activation before it runs the callback.
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(d, "drvConfFile"));
            QCOMPARE(tabChain(child<QWidget>(d, "drvConfFile")),
                     (QStringList {"drvConfFile", "dirConfFile", "filConfFile", "cmdOK"}));
        };
        dlg.Show(nullptr);
        QCOMPARE(showings_, 1);
    }

    void confOpensAtDefaultFolder_data()
    {
        QTest::addColumn<bool>("defaultPresent");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("default folder present")
            << true << "ORBEN_QEL/Video_IniFiles" << QStringList {"board.ini", "SECOND.INI"};
        // With ORBEN_QEL removed, the dialog has to fall back to cur, which init made the current
        // folder. There here.txt is filtered out and here.ini remains.
        QTest::newRow("default folder absent: the process's folder")
            << false << "cur" << QStringList {"here.ini"};
    }

    void confOpensAtDefaultFolder()
    {
        QFETCH(bool, defaultPresent);
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        // The folder goes before the dialog object is built, so that neither its construction nor
        // its showing can still find it.
        if (!defaultPresent)
            QVERIFY(QDir(c_ + QStringLiteral("/ORBEN_QEL")).removeRecursively());

        frmSelectVideoConfFile dlg(*services_);
        onShow_ = [&](QDialog& d) {
            // Just the start is compared, since a drive entry may carry more text after the letter
            // and the colon.
            QVERIFY(child<DriveList>(d, "drvConfFile")->Drive().startsWith(QStringLiteral("c:")));
            QCOMPARE(child<FolderList>(d, "dirConfFile")->Path(), native(c_ + u'/' + folder));
            auto* list = child<FileList>(d, "filConfFile");
            QCOMPARE(list->Path(), native(c_ + u'/' + folder));
            QCOMPARE(list->Pattern(), QStringLiteral("*.ini"));
            // From the four files under the default folder, readme.txt fails the pattern and
            // deep.ini lies one level down, which leaves two. SECOND.INI matches despite its case
            // and sorts after board.ini.
            QCOMPARE(entries(list), files);
            QCOMPARE(list->ListIndex(), -1);
        };
        dlg.Show(nullptr);
        QVERIFY(boxes_.empty());
    }

    void confOkComposesPath_data()
    {
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        // An empty drive column means that the dialog stays in the folder it opened at. A letter
        // sends it to the root of that drive, here the folder c of the tree, so root.ini follows
        // after a single separator.
        QTest::newRow("file in the default folder") << ""
                                                    << "board.ini"
                                                    << "ORBEN_QEL/Video_IniFiles/board.ini";
        QTest::newRow("file in a drive's root folder") << "c"
                                                       << "root.ini"
                                                       << "root.ini";
    }

    // The folder, one separator and the bare name.
    void confOkComposesPath()
    {
        QFETCH(QString, drive);
        QFETCH(QString, file);
        QFETCH(QString, expected);

        frmSelectVideoConfFile dlg(*services_);
        onShow_ = [&](QDialog& d) {
            if (!drive.isEmpty())
                child<DriveList>(d, "drvConfFile")->setDrive(drive);
            clickFile(child<FileList>(d, "filConfFile"), file);
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
            // OK has to close the window by itself; the modal hook would return even with the
            // window still open, so this is checked here.
            QVERIFY(!d.isVisible());
        };
        dlg.Show(nullptr);
        QCOMPARE(dlg.strVideoConfFilePath(), native(c_ + u'/' + expected));
        QVERIFY(boxes_.empty());
    }

    void confOkWithoutSelection()
    {
        frmSelectVideoConfFile dlg(*services_);
        // The overload with an argument sets the path. Starting from a marker value makes it
        // visible that a refused OK writes nothing, not even an empty string.
        dlg.strVideoConfFilePath(QStringLiteral("/before.ini"));
        onShow_ = [&](QDialog& d) {
            // A file is selected first, so that the index of -1 checked below comes from the
            // change of folder and is not just the state after opening.
            clickFile(child<FileList>(d, "filConfFile"), QStringLiteral("board.ini"));
            // Opening another folder clears the selection.
            openFolder(child<FolderList>(d, "dirConfFile"),
                       c_ + QStringLiteral("/ORBEN_QEL/Video_IniFiles/sub"));
            QCOMPARE(child<FileList>(d, "filConfFile")->ListIndex(), -1);
            // The folder sub still lists deep.ini, so OK is refused for want of a selection and
            // not because the list is empty.
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
            QVERIFY(d.isVisible());
            QCOMPARE(boxes_.size(), std::size_t(1));
            QCOMPARE(boxes_[0].text, QStringLiteral("The video setting file is not chosen."));
            QCOMPARE(boxes_[0].icon, MsgIcon::Exclamation);
            QCOMPARE(boxes_[0].title, QStringLiteral("Error"));
            // The refused OK left the window open, so the test has to leave by the close box,
            // which keeps the marker path.
            d.close();
        };
        dlg.Show(nullptr);
        QCOMPARE(dlg.strVideoConfFilePath(), QStringLiteral("/before.ini"));
    }

    // The close box keeps the path of the last OK; each showing starts at the default folder.
    void confCloseBoxKeepsLastConfirmedPath()
    {
        frmSelectVideoConfFile dlg(*services_);
        // First showing: the close box is used before anything has been confirmed, so the path is
        // still empty.
        onShow_ = [](QDialog& d) {
            d.close();
        };
        dlg.Show(nullptr);
        QCOMPARE(dlg.strVideoConfFilePath(), QString());

        // Second showing: OK stores a path, which gives the third showing something to lose.
        onShow_ = [&](QDialog& d) {
            clickFile(child<FileList>(d, "filConfFile"), QStringLiteral("SECOND.INI"));
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        };
        dlg.Show(nullptr);
        const QString confirmed
            = native(c_ + QStringLiteral("/ORBEN_QEL/Video_IniFiles/SECOND.INI"));
        QCOMPARE(dlg.strVideoConfFilePath(), confirmed);

        onShow_ = [&](QDialog& d) {
            QCOMPARE(child<FolderList>(d, "dirConfFile")->Path(),
                     native(c_ + QStringLiteral("/ORBEN_QEL/Video_IniFiles")));
            child<DriveList>(d, "drvConfFile")->setDrive(QStringLiteral("c"));
            // A different file is selected on purpose. The path must still be SECOND.INI
            // afterwards, which shows that a selection counts once OK confirms it and not before.
            clickFile(child<FileList>(d, "filConfFile"), QStringLiteral("root.ini"));
            d.close();
        };
        dlg.Show(nullptr);
        QCOMPARE(dlg.strVideoConfFilePath(), confirmed);
        QCOMPARE(showings_, 3);
    }

    // Escape, Enter outside OK and a double click in the file list leave the dialog open.
    void confKeysAndDoubleClick()
    {
        frmSelectVideoConfFile dlg(*services_);
        onShow_ = [&](QDialog& d) {
            auto* files = child<FileList>(d, "filConfFile");
            auto* ok = child<QPushButton>(d, "cmdOK");
            // A plain QDialog rejects itself on Escape. The key goes to the focused control, as it
            // would from the keyboard, and passes up to the dialog if the control leaves it
            // unhandled.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(d.isVisible());

            const QList<QListWidgetItem*> found
                = files->findItems(QStringLiteral("board.ini"), Qt::MatchExactly);
            // The double click has to select the entry and do no more. A file is chosen from here
            // on, so an unwanted press of OK below would close the window and be noticed.
            QTest::mouseDClick(files->viewport(), Qt::LeftButton, {},
                               files->visualItemRect(found.first()).center());
            QVERIFY(d.isVisible());
            QCOMPARE(files->FileName(), QStringLiteral("board.ini"));

            files->setFocus();
            // Return and the keypad's Enter are separate key codes in Qt, and a QDialog would
            // normally press its default button for either, so both are sent.
            QTest::keyClick(files, Qt::Key_Return);
            QTest::keyClick(files, Qt::Key_Enter);
            QVERIFY(d.isVisible());
            QVERIFY(boxes_.empty());

            // With the focus on OK the same key does confirm. The path compared at the end is the
            // one selected by the double click, so the keys in between did not disturb the
            // selection.
            ok->setFocus();
            QTest::keyClick(ok, Qt::Key_Return);
            QVERIFY(!d.isVisible());
        };
        dlg.Show(nullptr);
        QCOMPARE(dlg.strVideoConfFilePath(),
                 native(c_ + QStringLiteral("/ORBEN_QEL/Video_IniFiles/board.ini")));
    }

    void confDriveThatCannotBeOpened()
    {
        frmSelectVideoConfFile dlg(*services_);
        onShow_ = [&](QDialog& d) {
            chooseFailingDrive(d, "drvConfFile", "dirConfFile", "filConfFile");
        };
        dlg.Show(nullptr);
        // The helper counts the box while the window is up; counting again here shows that no
        // second message followed. Icon and title are checked by the caller because the two
        // dialogs report the same failure differently.
        QCOMPARE(boxes_.size(), std::size_t(1));
        QCOMPARE(boxes_[0].icon, MsgIcon::Exclamation);
        QCOMPARE(boxes_[0].title, QStringLiteral("Error"));
    }

    // The frame stands centred: with a title bar the client area sits lower than a centred
    // client area would, and the area's own origin counts.
    void centredFramePosition_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("position");

        const QSize client(538, 334);
        const QRect screen(0, 0, 800, 600);
        // The client area is centred by itself: (800 - 538) / 2 = 131 and (600 - 334) / 2 = 133.
        QTest::newRow("no frame") << client << QMargins() << screen << QPoint(131, 133);
        // The margins are left, top, right and bottom, so the frame measures 546 x 368. That gives
        // (800 - 546) / 2 = 127 and (600 - 368) / 2 = 116.
        QTest::newRow("title bar and borders")
            << client << QMargins(4, 30, 4, 4) << screen << QPoint(127, 116);
        // The sums of the borders count, not the single sides: 538 + 10 = 548 gives 126, and 334 +
        // 26 = 360 gives 120.
        QTest::newRow("uneven borders")
            << client << QMargins(1, 24, 9, 2) << screen << QPoint(126, 120);
        // The area's origin is added to the centred offset: 1920 + (1280 - 546) / 2 = 2287 and 40
        // + (984 - 368) / 2 = 348.
        QTest::newRow("a second screen below a panel")
            << client << QMargins(4, 30, 4, 4) << QRect(1920, 40, 1280, 984) << QPoint(2287, 348);
        // Its title bar stays on the area, where the user can take hold of it.
        QTest::newRow("a frame larger than the area") << QSize(900, 700) << QMargins(4, 30, 4, 4)
                                                      << QRect(10, 20, 800, 600) << QPoint(10, 20);
    }

    void centredFramePosition()
    {
        QFETCH(QSize, client);
        QFETCH(QMargins, frame);
        QFETCH(QRect, area);
        // The leading :: is needed because this test method has the same name as the function and
        // would hide it. The tests of composeSavePath and saveStartFolder do the same.
        const QPoint position = ::centredFramePosition(client, frame, area);
        QTEST(position, "position");
        // Within a pixel the frame's centre is the area's, whatever the rounding.
        const QRect outer(position, client.grownBy(frame));
        // A frame larger than the area is held at the area's corner and is not centred, so that
        // row is left out of this check.
        if (area.contains(outer))
            QVERIFY((outer.center() - area.center()).manhattanLength() <= 1);
    }

    // Through the window: shown without an owner and with one elsewhere on the screen, the frame
    // (offscreen frames windows with a margin of 2 pixels) stands centred on the screen.
    void confCentredOnTheScreen()
    {
        QWidget owner;
        // The owner stands well away from the middle of the screen, so a dialog centred over it
        // would fail the comparison with the screen's centre.
        owner.setGeometry(30, 40, 300, 200);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        // The cast gives both entries of the braced list one type; a bare nullptr next to a
        // QWidget pointer would not compile here.
        for (QWidget* shownBy : {static_cast<QWidget*>(nullptr), &owner}) {
            frmSelectVideoConfFile dlg(*services_);
            QRect frame;
            QRect client;
            // Both rectangles are copied out while the window is up and are compared after Show
            // has returned.
            onShow_ = [&](QDialog& d) {
                frame = d.frameGeometry();
                client = d.geometry();
            };
            dlg.Show(shownBy);
            const QScreen* screen = shownBy ? shownBy->screen() : QGuiApplication::primaryScreen();
            const QRect area = screen->availableGeometry();
            // Without a frame, centring the client area and centring the frame would give the same
            // place and the next check would prove little.
            QVERIFY2(frame != client, "the platform gives the window no frame to centre");
            QVERIFY2((frame.center() - area.center()).manhattanLength() <= 1,
                     qPrintable(QStringLiteral("frame centre %1, %2")
                                    .arg(frame.center().x())
                                    .arg(frame.center().y())));
        }
    }

    // --- frmFileSave -----------------------------------------------------------------------------

    void composeSavePath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        // The separator is a parameter of the function, so both path styles can be tested on one
        // platform.
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("expected");
        const QChar bs = u'\\';
        const QChar sl = u'/';
        QTest::newRow("name without extension") << "c:\\data"
                                                << "image" << bs << "c:\\data\\image.bmp";
        QTest::newRow("name with extension") << "c:\\data"
                                             << "image.png" << bs << "c:\\data\\image.png";
        // The search for a dot covers the folder as well as the name: my.data already holds one,
        // so image gets no extension.
        QTest::newRow("dot in the folder") << "c:\\my.data"
                                           << "image" << bs << "c:\\my.data\\image";
        // The root folder already ends in a separator, so no second one is put between it and the
        // name.
        QTest::newRow("root folder") << "c:\\"
                                     << "image" << bs << "c:\\image.bmp";
        QTest::newRow("name kept as typed") << "c:\\data"
                                            << " a b" << bs << "c:\\data\\ a b.bmp";
        QTest::newRow("slash: name without extension") << "/data"
                                                       << "image" << sl << "/data/image.bmp";
        QTest::newRow("slash: name with extension") << "/data"
                                                    << "image.png" << sl << "/data/image.png";
        QTest::newRow("slash: dot in the folder") << "/my.data"
                                                  << "image" << sl << "/my.data/image";
        QTest::newRow("slash: root folder") << "/"
                                            << "image" << sl << "/image.bmp";
        // A dot at the very end counts as a dot like another, so image. stays as it is and does
        // not become image..bmp.
        QTest::newRow("slash: dot only at the end of the name") << "/data"
                                                                << "image." << sl << "/data/image.";
    }

    void composeSavePath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QChar, separator);
        QFETCH(QString, expected);
        QCOMPARE(::composeSavePath(folder, name, QStringLiteral("bmp"), separator), expected);
    }

    void saveStartFolder_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("pictures"); // the pictures folder is known
        QTest::addColumn<bool>("blocked"); // a file stands where the subfolder would be made
        QTest::addColumn<bool>("inPictures"); // the dialog starts in the pictures subfolder
        QTest::newRow("program folder writable") << true << true << false << false;
        QTest::newRow("installed: pictures subfolder") << false << true << false << true;
        QTest::newRow("installed, no pictures folder") << false << false << false << false;
        // The pictures folder is known, but a plain file has the subfolder's name. The folder
        // cannot be made, and the program folder is the fallback.
        QTest::newRow("installed, subfolder cannot be made") << false << true << true << false;
    }

    void saveStartFolder()
    {
        QFETCH(bool, writable);
        QFETCH(bool, pictures);
        QFETCH(bool, blocked);
        QFETCH(bool, inPictures);
        QTemporaryDir home;
        const QString picturesFolder = home.filePath(QStringLiteral("Pictures"));
        QVERIFY(QDir().mkpath(picturesFolder));
        // The function is handed the pictures folder without a name for the subfolder, so this
        // name is the function's own choice and has to match it.
        const QString subfolder = QDir(picturesFolder).filePath(QStringLiteral("QELSample"));
        if (blocked) {
            QFile file(subfolder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString program = QStringLiteral("/usr/bin");
        // Whether the program folder is writable is passed in as a flag, so the outcome does not
        // depend on the rights of the account that runs the test. A null string stands for an
        // unknown pictures folder.
        const QString start
            = ::saveStartFolder(program, writable, pictures ? picturesFolder : QString());
        QCOMPARE(start, inPictures ? QDir::toNativeSeparators(subfolder) : program);
        // The test made just the pictures folder, so a subfolder found here was created by the
        // call and not merely named by it.
        if (inPictures)
            QVERIFY(QFileInfo(subfolder).isDir());
    }

    void saveWindowLayout()
    {
        frmFileSave dlg(*services_);
        onShow_ = [](QDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Save file"));
            QCOMPARE(d.size(), QSize(468, 234)); // 7020 x 3510 twips
            QVERIFY(d.windowFlags() & Qt::WindowMinimizeButtonHint);
            QVERIFY(d.windowFlags() & Qt::WindowMaximizeButtonHint);
            // Unlike the configuration dialog, this window can be resized.
            QVERIFY(d.minimumSize() != d.maximumSize());
            QCOMPARE(child<QLabel>(d, "Label1")->text(), QStringLiteral("Save file"));
            QCOMPARE(child<QLabel>(d, "Label2")->text(), QStringLiteral("Drive"));
            QCOMPARE(child<QLabel>(d, "Label3")->text(), QStringLiteral("Folder"));
            QCOMPARE(child<QPushButton>(d, "cmdCancel")->text(), QStringLiteral("Cancel"));
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(d, "cmdCancel"));
            QCOMPARE(tabChain(child<QWidget>(d, "cmdCancel")),
                     (QStringList {"cmdCancel", "cmdOK", "filFile", "dirFile", "drvFile",
                                   "txtFilename"}));
            const QRect ok(256, 204, 97, 25);
            QCOMPARE(child<QPushButton>(d, "cmdOK")->geometry(), ok);
            QCOMPARE(child<QLineEdit>(d, "txtFilename")->geometry(), QRect(240, 24, 225, 22));
            // The controls keep their places when the window grows: OK is compared with the same
            // rectangle before and after.
            d.resize(900, 700);
            QCOMPARE(child<QPushButton>(d, "cmdOK")->geometry(), ok);
            d.close();
        };
        dlg.Show(nullptr);
        QCOMPARE(showings_, 1);
    }

    // The pattern write builds the window at the application's folder; each save builds it anew.
    void saveOpensAtApplicationFolder()
    {
        const QString appFolder = native(QCoreApplication::applicationDirPath());
        // These files go into the real program folder, since the dialog opens there and not in the
        // tree. They exist before the pattern is set, because that is when the window is built,
        // and they are deleted when the objects go out of scope.
        QTemporaryFile bmp(appFolder + QStringLiteral("/probe_XXXXXX.bmp"));
        QTemporaryFile txt(appFolder + QStringLiteral("/probe_XXXXXX.txt"));
        QVERIFY(bmp.open() && txt.open());
        // Asking for the name gives the file its place in the folder.
        const QString bmpName = QFileInfo(bmp.fileName()).fileName();
        const QString txtName = QFileInfo(txt.fileName()).fileName();

        frmFileSave dlg(*services_);
        // The second round repeats the checks on a dialog object that was browsed and typed into
        // in the first, so leftovers of the first save would show.
        for (int round = 0; round < 2; ++round) {
            dlg.strDefaultExtension(QStringLiteral("bmp"));
            dlg.strPattern(QStringLiteral("*.bmp"));
            onShow_ = [&](QDialog& d) {
                QCOMPARE(child<DriveList>(d, "drvFile")->Drive().at(0),
                         drivemap::letterOf(appFolder));
                QCOMPARE(child<FolderList>(d, "dirFile")->Path(), appFolder);
                auto* files = child<FileList>(d, "filFile");
                QCOMPARE(files->Path(), appFolder);
                QVERIFY(entries(files).contains(bmpName));
                QVERIFY(!entries(files).contains(txtName));
                QCOMPARE(child<QLineEdit>(d, "txtFilename")->text(), QString());
                // Browsing is forgotten at the next save.
                child<FolderList>(d, "dirFile")->setPath(c_ + QStringLiteral("/data"));
                // The change of folder reaches the file list with the pattern still applied:
                // pic.png and x.txt are in data too but do not appear.
                QCOMPARE(entries(files), (QStringList {"old.bmp", "UPPER.BMP"}));
                // The text is left behind on purpose; the next round expects an empty name box.
                child<QLineEdit>(d, "txtFilename")->setText(QStringLiteral("left"));
                child<QPushButton>(d, "cmdCancel")->click();
            };
            dlg.Show(nullptr);
        }
        QCOMPARE(showings_, 2);
    }

    void saveWithoutPatternUsesEveryFile()
    {
        frmFileSave dlg(*services_);
        // Neither the pattern nor the extension has been set, so this is the state that Show
        // itself has to provide.
        onShow_ = [&](QDialog& d) {
            QCOMPARE(child<FileList>(d, "filFile")->Pattern(), QStringLiteral("*.*"));
            d.close();
        };
        dlg.Show(nullptr);
    }

    void saveOkComposesPath_data()
    {
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name without extension") << ""
                                                << "data"
                                                << "image"
                                                << "data/image.bmp";
        QTest::newRow("name with extension") << ""
                                             << "data"
                                             << "image.png"
                                             << "data/image.png";
        QTest::newRow("dot in the folder") << ""
                                           << "my.data"
                                           << "image"
                                           << "my.data/image";
        // The expected path is absolute here, while the other rows give theirs relative to the
        // folder c. Drive e stands for the machine's root folder.
        QTest::newRow("root folder") << "e"
                                     << ""
                                     << "image"
                                     << "/image.bmp";
    }

    void saveOkComposesPath()
    {
        QFETCH(QString, drive);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, expected);

        frmFileSave dlg(*services_);
        dlg.strDefaultExtension(QStringLiteral("bmp"));
        dlg.strPattern(QStringLiteral("*.bmp"));
        onShow_ = [&](QDialog& d) {
            if (!drive.isEmpty())
                child<DriveList>(d, "drvFile")->setDrive(drive);
            else
                child<FolderList>(d, "dirFile")->setPath(c_ + u'/' + folder);
            // The name is typed key by key into the box, which has to be empty at this point for
            // the expected path to come out.
            QTest::keyClicks(child<QLineEdit>(d, "txtFilename"), name);
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
            QVERIFY(!d.isVisible());
        };
        dlg.Show(nullptr);
        // The rule sees the whole path, the tree's own folders too: the expectation follows it
        // wherever the tree is made. The rows' paths hold where no folder of the tree has a dot;
        // "root folder" (no dot anywhere) and "dot in the folder" show both sides of the rule
        // wherever the tree is.
        const QString shownFolder
            = native(drive.isEmpty() ? c_ + u'/' + folder : QStringLiteral("/"));
        // composeSavePath has its own test with literal results, so here it can supply the
        // expected value for the folder that the dialog shows.
        QCOMPARE(dlg.strFilePath(),
                 ::composeSavePath(shownFolder, name, QStringLiteral("bmp"), QDir::separator()));
        // In a tree whose own path holds a dot, data and image give no extension and the literal
        // data/image.bmp would not apply. Rows with a dot in the folder or the name are not
        // affected, as nothing is appended to them in either case.
        if (!drive.isEmpty() || !c_.contains(u'.') || folder.contains(u'.') || name.contains(u'.'))
            QCOMPARE(dlg.strFilePath(), native(drive.isEmpty() ? c_ + u'/' + expected : expected));
        QVERIFY(boxes_.empty());
    }

    // A click in the file list fills the name box; OK then gives that file's path unchanged.
    void saveFileListClickFillsName()
    {
        frmFileSave dlg(*services_);
        dlg.strDefaultExtension(QStringLiteral("bmp"));
        dlg.strPattern(QStringLiteral("*.bmp"));
        onShow_ = [&](QDialog& d) {
            child<FolderList>(d, "dirFile")->setPath(c_ + QStringLiteral("/data"));
            clickFile(child<FileList>(d, "filFile"), QStringLiteral("old.bmp"));
            QCOMPARE(child<QLineEdit>(d, "txtFilename")->text(), QStringLiteral("old.bmp"));
            // The name already holds a dot, so the default extension is not added and old.bmp does
            // not turn into old.bmp.bmp.
            child<QPushButton>(d, "cmdOK")->click();
        };
        dlg.Show(nullptr);
        QCOMPARE(dlg.strFilePath(), native(c_ + QStringLiteral("/data/old.bmp")));
    }

    void saveOkWithEmptyName()
    {
        frmFileSave dlg(*services_);
        dlg.strDefaultExtension(QStringLiteral("bmp"));
        onShow_ = [&](QDialog& d) {
            // The name box is still empty, so OK must complain once and keep the window open. The
            // same window then has to accept a name and close.
            child<QPushButton>(d, "cmdOK")->click();
            QVERIFY(d.isVisible());
            QCOMPARE(boxes_.size(), std::size_t(1));
            QCOMPARE(boxes_[0].text, QStringLiteral("Please input a file name."));
            QCOMPARE(boxes_[0].icon, MsgIcon::Exclamation);
            QCOMPARE(boxes_[0].title, QStringLiteral("Error"));
            child<QLineEdit>(d, "txtFilename")->setText(QStringLiteral("later"));
            child<QPushButton>(d, "cmdOK")->click();
        };
        dlg.Show(nullptr);
        // The dialog opens at the program's folder, whose path may hold a dot wherever the build
        // is: the default extension follows the dialog's rule there.
        const QString appFolder = native(QCoreApplication::applicationDirPath());
        QCOMPARE(dlg.strFilePath(),
                 ::composeSavePath(appFolder, QStringLiteral("later"), QStringLiteral("bmp"),
                                   QDir::separator()));
        QVERIFY(dlg.strFilePath().startsWith(appFolder));
        // Both sides are truth values: the result ends in .bmp exactly when the program's folder
        // has no dot in its path.
        QCOMPARE(dlg.strFilePath().endsWith(QStringLiteral(".bmp")), !appFolder.contains(u'.'));
    }

    void saveWaysOfClosing_data()
    {
        using Close = DialogAction;
        // The column type is the std::function, so each lambda below is wrapped in Close to match
        // it; a bare lambda would have a type of its own.
        QTest::addColumn<Close>("leave");
        QTest::newRow("Cancel") << Close([](QDialog& d) {
            QTest::mouseClick(child<QPushButton>(d, "cmdCancel"), Qt::LeftButton);
        });
        QTest::newRow("Enter on the focused Cancel") << Close([](QDialog& d) {
            child<QPushButton>(d, "cmdCancel")->setFocus();
            QTest::keyClick(child<QPushButton>(d, "cmdCancel"), Qt::Key_Return);
        });
        QTest::newRow("close box") << Close([](QDialog& d) { d.close(); });
        QTest::newRow("the window system's cancel") << Close([](QDialog& d) { d.reject(); });
        // Escape is sent to the name box and to the Cancel button in turn, since each control
        // could treat the key in its own way before the dialog sees it.
        QTest::newRow("Escape is ignored, then the close box") << Close([](QDialog& d) {
            QTest::keyClick(child<QLineEdit>(d, "txtFilename"), Qt::Key_Escape);
            QTest::keyClick(child<QPushButton>(d, "cmdCancel"), Qt::Key_Escape);
            QVERIFY(d.isVisible());
            d.close();
        });
        QTest::newRow("Enter in the name box presses nothing, then Cancel")
            << Close([](QDialog& d) {
                   auto* name = child<QLineEdit>(d, "txtFilename");
                   name->setFocus();
                   QTest::keyClick(name, Qt::Key_Return);
                   QTest::keyClick(name, Qt::Key_Enter);
                   QVERIFY(d.isVisible());
                   child<QPushButton>(d, "cmdCancel")->click();
               });
    }

    // Every way out except OK empties the path, also after an earlier save used OK.
    void saveWaysOfClosing()
    {
        QFETCH(DialogAction, leave);
        frmFileSave dlg(*services_);
        dlg.strDefaultExtension(QStringLiteral("bmp"));
        // The first showing ends with OK so that a path is stored; otherwise the empty path at the
        // end would prove nothing.
        onShow_ = [](QDialog& d) {
            child<QLineEdit>(d, "txtFilename")->setText(QStringLiteral("first"));
            child<QPushButton>(d, "cmdOK")->click();
        };
        dlg.Show(nullptr);
        QVERIFY(!dlg.strFilePath().isEmpty());

        onShow_ = [&](QDialog& d) {
            // A name is typed before leaving, so an empty path afterwards comes from the way of
            // closing and not from an empty box.
            child<QLineEdit>(d, "txtFilename")->setText(QStringLiteral("second"));
            leave(d);
            QVERIFY(!d.isVisible());
        };
        dlg.Show(nullptr);
        QCOMPARE(dlg.strFilePath(), QString());
        QVERIFY(boxes_.empty());
    }

    // The save dialog stands where the window system puts a new window of its size that nobody
    // placed, not centred over the window that shows it.
    void savePlacedByTheWindowSystem()
    {
        QWidget owner;
        owner.setGeometry(200, 150, 500, 400);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        frmFileSave dlg(*services_);
        QRect frame;
        onShow_ = [&](QDialog& d) {
            frame = d.frameGeometry();
            d.close();
        };
        dlg.Show(&owner);
        QVERIFY(frame.isValid());

        // A plain window of the same size serves as the measure, so no coordinates of a certain
        // platform are written into the test. It is shown after the dialog has closed.
        QWidget fresh(nullptr, Qt::Window);
        fresh.resize(468, 234); // the dialog's client size
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QCOMPARE(frame.topLeft(), fresh.frameGeometry().topLeft());
        // Centred over the owner it would stand elsewhere.
        QVERIFY(frame.center() != owner.frameGeometry().center());
    }

    void saveDriveThatCannotBeOpened()
    {
        frmFileSave dlg(*services_);
        onShow_ = [&](QDialog& d) {
            // Start from drive c, so that the setting back has a drive of its own to go to.
            child<DriveList>(d, "drvFile")->setDrive(QStringLiteral("c"));
            // The helper needs the drive list on c with d as the next entry.
            chooseFailingDrive(d, "drvFile", "dirFile", "filFile");
            d.close();
        };
        dlg.Show(nullptr);
        QCOMPARE(boxes_.size(), std::size_t(1));
        // This dialog reports the failure without an icon and under the application title set in
        // initTestCase, while the configuration dialog uses an exclamation icon and the title
        // Error.
        QCOMPARE(boxes_[0].icon, MsgIcon::None);
        QCOMPARE(boxes_[0].title, QStringLiteral("QELSample"));
    }

private:
    // From drive c, the user picks drive d, which cannot be opened: one message, then the drive
    // list is back on c and the folder and file lists at its root.
    void chooseFailingDrive(QDialog& d, const char* drv, const char* dir, const char* fil)
    {
        auto* drives = child<DriveList>(d, drv);
        QVERIFY(drives->Drive().startsWith(QStringLiteral("c:")));
        drives->setFocus();
        // The key moves the selection by one entry, so this relies on init listing d straight
        // after c.
        QTest::keyClick(drives, Qt::Key_Down); // c -> d
        // The key event is delivered directly, so the message and the setting back have already
        // happened when keyClick returns.
        QCOMPARE(boxes_.size(), std::size_t(1));
        // The text has to begin with a number, then a colon between two spaces, then a
        // description, as in "12 : text". The wording itself is left open.
        QVERIFY2(boxes_[0].text.contains(QRegularExpression(QStringLiteral("^[0-9]+ : \\S"))),
                 qPrintable(boxes_[0].text));
        QVERIFY(drives->Drive().startsWith(QStringLiteral("c:")));
        // The lists go to the root of c, not to the folder shown before. The configuration dialog
        // was in ORBEN_QEL/Video_IniFiles until the key press.
        QCOMPARE(child<FolderList>(d, dir)->Path(), native(c_));
        QCOMPARE(child<FileList>(d, fil)->Path(), native(c_));
        QVERIFY(d.isVisible());
    }

    // Held by pointer so that init can replace the whole tree; the last one is deleted together
    // with the test object.
    std::unique_ptr<QTemporaryDir> tree_;
    QString c_;
    QString startFolder_;
    // Called once for each showing while the window is up. A test that shows a dialog repeatedly
    // assigns it anew or lets the same steps run again.
    DialogAction onShow_;
    std::vector<MsgBoxRequest> boxes_;
    int showings_ = 0;
    // Declared last: out of effect before the members its hooks use are destroyed.
    std::optional<Services> services_;
};

// Creates the QApplication that the widgets need and then runs the private slots, with init and
// cleanup around each test row. The moc file is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
