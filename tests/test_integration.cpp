// The main window on the SDK's own components and the sample configuration files, as a user
// drives it: open a session, grab, run free, save, reopen and close.
#include <cstring>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/dialogs/SavePath.h"
#include "app/dialogs/frmSelectVideoConfFile.h"
#include "app/frmMain.h"
#include "platform/FileList.h"
#include "platform/FolderList.h"
#include "platform/IntervalTimer.h"
#include "platform/MessageBox.h"
#include "platform/Twips.h"
#include "sdk/QelDisplayEx.h"
#include "sdk/QelFactory.h"
#include "sdk/QelImage.h"
#include "tests/RealApp.h"
#include "tests/WindowControls.h"
#include "tests/fakes/CallLog.h"

namespace {

// The same string goes to RealApp and into the expected log text, so both sides of a comparison
// spell the path alike.
QString sample(const char* name)
{
    return QDir(QStringLiteral(QEL_SAMPLES_DIR)).absoluteFilePath(QString::fromLatin1(name));
}

// The full log of one successful open, in order. It is compared as a whole list, so an added,
// dropped or swapped call fails the test. The repeats belong to it: AllocImage is expected once
// before the first Grab and again after the channel, trigger and image type are set.
QStringList openingOf(const QString& path)
{
    return {QStringLiteral("QelVideo1.ConfFile = \"%1\"").arg(path),
            "QelVideo1.OpenVideo()",
            "QelVideo1.GetErrorCode() -> 0",
            "Sleep(350)",
            "QelVideo1.GetSimultaneousCount() -> 1",
            "QelVideo1.SetSimultaneousCount(2)",
            "QelVideo1.GetErrorCode() -> 0",
            "QelVideo1.AllocImage(QelImage1)",
            "QelImage1.PageCount = 2",
            "QelVideo1.Grab(QelImage1)",
            "QelVideo1.GetErrorCode() -> 0",
            "QelVideo1.GetBoardCount() -> 1",
            "QelVideo1.GetBoardType() -> 2",
            "QelVideo1.SetChannel(0)",
            "QelVideo1.SetTriggerMode(0)",
            "QelVideo1.SetImageType(0)",
            "QelVideo1.AllocImage(QelImage1)",
            "QelVideo1.GetBinLevel() -> 128",
            "QelVideo1.GetExposureTime() -> 5000",
            "QelVideo1.GetOffset() -> 0",
            "QelDisplayEx1.RefreshWindow()",
            "QelImage1.CurrentPage = 1",
            "QelDisplayEx2.RefreshWindow()",
            "QelImage1.CurrentPage = 0"};
}

// The log entry expected when the configuration dialog is shown, both at start and on a reopen.
const QString kConfDialog = QStringLiteral("ShowModal(\"Selection Of The Video Configuration\")");

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name without the ending, so such a pair must be renamed together. Each
// test builds its own RealApp, so no window or log carries over.
class TestIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:

    void startReopenAndClose();
    void grabShowsTwoDifferentPages();
    void failuresFromSamples_data();
    void failuresFromSamples();
    void firstUserGrabFailsAndHaltsFreerun();
    void viewsDrawTheSameInsideTheWindowAsAlone();
    void saveWritesBothPages();
    void saveIntoMissingFolderReportsFailure();
};

void TestIntegration::startReopenAndClose()
{
    const QString path = sample("board2.ini");
    RealApp app(path);
    // Constructing RealApp has already run the start: both displays are set up before the dialog,
    // and the video opens only after it.
    QCOMPARE(app.log.calls(),
             QStringList({"QelDisplayEx1.InitWindow()", "QelDisplayEx2.InitWindow()", kConfDialog})
                 + openingOf(path));
    // Emptying the log before each step lets the next comparison list that step's calls alone.
    app.log.clear();
    app.answers << QString(); // closed with the close box: the same file again
    QTest::mouseClick(app.control<QPushButton>("cmdResetVideoConfFile"), Qt::LeftButton);
    // The old video must be closed before the dialog appears, and the whole opening sequence then
    // runs again.
    QCOMPARE(app.log.calls(),
             QStringList({"QelVideo1.CloseVideo()", kConfDialog}) + openingOf(path));
    app.log.clear();
    app.window->close();
    QCOMPARE(app.log.calls(), QStringList {"QelVideo1.CloseVideo()"});
}

void TestIntegration::grabShowsTwoDifferentPages()
{
    RealApp app(sample("board2.ini"));
    // Drops the opening's entries, so that index 0 below is the first call made by the click.
    app.log.clear();
    QTest::mouseClick(app.control<QPushButton>("cmdGrab"), Qt::LeftButton);
    const QStringList calls = app.log.calls();
    // Checked before any indexing: QCOMPARE leaves the function on a mismatch, so a shorter log
    // never reaches calls[4].
    QCOMPARE(calls.size(), 8);
    QCOMPARE(calls[0], QStringLiteral("QelPerformanceCounter1.StartCount()"));
    QCOMPARE(calls[1], QStringLiteral("QelVideo1.Grab(QelImage1)"));
    QCOMPARE(calls[2], QStringLiteral("QelVideo1.GetErrorCode() -> 0"));
    // The measured time differs from run to run, so only the text before it is compared.
    QVERIFY(calls[3].startsWith(QStringLiteral("QelPerformanceCounter1.GetElapsedTime() -> ")));
    QCOMPARE(calls[4], QStringLiteral("QelDisplayEx1.ShowImage(QelImage1)"));
    QVERIFY(app.log.messageBoxes().isEmpty());
    // Needs exactly two decimals and the unit: "12.34ms" matches, "12.3ms" does not.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\dms$"))
                .match(app.control<QLineEdit>("txtGrabTime")->text())
                .hasMatch());
    const ImageData& d = app.window->image().data();
    // The comparison below reads page 1, so both pages have to exist first.
    QCOMPARE(d.pageCount(), 2);
    QVERIFY(std::memcmp(d.page(0), d.page(1), d.pageBytes()) != 0);
}

void TestIntegration::failuresFromSamples_data()
{
    QTest::addColumn<QString>("file");
    // Holds only the beginning of the box's text. The "test grab" row stops at the opening
    // parenthesis, which leaves what follows unchecked.
    QTest::addColumn<QString>("message");
    QTest::newRow("open") << "fail-open.ini"
                          << "Opening of a video device went wrong.";
    QTest::newRow("simultaneous count") << "fail-simultaneous.ini"
                                        << "A setup of simultaneous taking in went wrong.";
    QTest::newRow("test grab") << "fail-test-grab.ini"
                               << "Taking in of video went wrong. (";
}

void TestIntegration::failuresFromSamples()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    // The opening runs inside this constructor, so the message box is already in the log when it
    // returns.
    RealApp app(sample(file.toLatin1().constData()));
    const QStringList boxes = app.log.messageBoxes();
    // Exactly one box is allowed, and first() below needs a list that is not empty.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("MsgBox(\"") + message),
             qPrintable(boxes.first()));
    QVERIFY(!app.window->videoOpen());
    QVERIFY(!app.control<QPushButton>("cmdGrab")->isEnabled());
    // The last log entry is the one that ends a successful opening too, so a failed open must
    // still run through to that step.
    QVERIFY(app.log.calls().endsWith(QStringLiteral("QelImage1.CurrentPage = 0")));
}

void TestIntegration::firstUserGrabFailsAndHaltsFreerun()
{
    RealApp app(sample("fail-first-grab.ini"));
    // With this sample the opening itself succeeds, so the failure below comes from the user's own
    // grab.
    QVERIFY(app.window->videoOpen());
    QTest::mouseClick(app.control<QPushButton>("cmdGrab"), Qt::LeftButton);
    QCOMPARE(app.log.messageBoxes().size(), 1);
    QVERIFY(app.log.messageBoxes().first().startsWith(
        QStringLiteral("MsgBox(\"Taking-in error generating (")));
    // Without this the box of the failed click would be counted together with the one from free
    // running.
    app.log.clear();
    QTest::mouseClick(app.control<QPushButton>("cmdFreerun"), Qt::LeftButton);
    // Fires one tick by hand instead of waiting for the interval. The tick's failed grab must show
    // one box and stop the timer, while the button is expected to read "Stop".
    QVERIFY(app.control<IntervalTimer>("Timer1")->fireTick());
    QCOMPARE(app.log.messageBoxes().size(), 1);
    QVERIFY(!app.control<IntervalTimer>("Timer1")->isTicking());
    QCOMPARE(app.control<QPushButton>("cmdFreerun")->text(), QStringLiteral("Stop"));
}

void TestIntegration::viewsDrawTheSameInsideTheWindowAsAlone()
{
    RealApp app(sample("board2.ini"));
    QTest::mouseClick(app.control<QPushButton>("cmdGrab"), Qt::LeftButton);
    QTest::mouseClick(app.control<QPushButton>("cmdDispPlus"), Qt::LeftButton);
    // Rendering the whole window paints each view at its offset inside the window's pixels.
    QImage whole(app.window->size(), QImage::Format_RGB32);
    app.window->render(&whole);
    for (QelDisplayEx* view :
         {app.control<QelDisplayEx>("QelDisplayEx1"), app.control<QelDisplayEx>("QelDisplayEx2")}) {
        // QImage's comparison needs equal pixel formats, hence the conversion to the format of the
        // whole picture. The view's geometry, given in its parent's coordinates, then serves as
        // the rectangle to cut out.
        const QImage alone = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(whole.copy(view->geometry()), alone);
    }
}

void TestIntegration::saveWritesBothPages()
{
    RealApp app(sample("board2.ini"));
    QTest::mouseClick(app.control<QPushButton>("cmdGrab"), Qt::LeftButton);
    QTemporaryDir dir;
    QString openedAt;
    QString pattern;
    // Must be set before the click on cmdSaveImage, because the dialog is handled during that
    // click. It captures locals by reference, and the checks after the click read what it stored.
    app.onSaveDialog = [&](QDialog& dialog) {
        auto* folder = dialog.findChild<FolderList*>(QStringLiteral("dirFile"));
        // Read before setPath replaces it, since the folder the dialog opens with is what gets
        // checked.
        openedAt = folder->Path();
        pattern = dialog.findChild<FileList*>(QStringLiteral("filFile"))->Pattern();
        folder->setPath(dir.path());
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("txtFilename")),
                         QStringLiteral("shot"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    };
    QTest::mouseClick(app.control<QPushButton>("cmdSaveImage"), Qt::LeftButton);
    // Canonical paths make the comparison independent of symbolic links and of how each path is
    // written.
    QCOMPARE(QDir(openedAt).canonicalPath(),
             QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    QCOMPARE(pattern, QStringLiteral("*.bmp"));
    QVERIFY(app.log.messageBoxes().isEmpty());
    // "shot.bmp", unless the temporary folder's path has a dot: the dialog's rule then adds no
    // extension, and the writer's default format is BMP all the same.
    const QString name
        = QFileInfo(composeSavePath(QDir::toNativeSeparators(dir.path()), QStringLiteral("shot"),
                                    QStringLiteral("bmp"), QDir::separator()))
              .fileName();
    // The format is named explicitly, so reading does not depend on the file having an extension.
    const QImage saved(dir.filePath(name), "BMP");
    QVERIFY(!saved.isNull());
    // Two pages of 640 x 480 stacked give a height of 2 * 480 = 960.
    QCOMPARE(saved.size(), QSize(640, 960)); // page 0 above page 1
    // The save must leave this one file and no other beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {name});
}

void TestIntegration::saveIntoMissingFolderReportsFailure()
{
    RealApp app(sample("board2.ini"));
    QTemporaryDir dir;
    app.onSaveDialog = [&](QDialog& dialog) {
        dialog.findChild<FolderList*>(QStringLiteral("dirFile"))->setPath(dir.path());
        // The typed name leads into a subfolder "gone" that was never created, so the file cannot
        // be written there.
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("txtFilename")),
                         QStringLiteral("gone/shot"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    };
    QTest::mouseClick(app.control<QPushButton>("cmdSaveImage"), Qt::LeftButton);
    QCOMPARE(app.log.messageBoxes(),
             QStringList {
                 "MsgBox(\"Preservation went wrong.\", Exclamation, \"Preservation failure\")"});
    // AllEntries covers folders as well as files, so the failed save may leave neither a partial
    // image nor a new "gone" folder.
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

QTEST_MAIN(TestIntegration)
#include "test_integration.moc"
