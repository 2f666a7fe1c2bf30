// The operator's tools on the real main window, driven by key presses as a user drives them: the
// shortcuts click their controls, snapshots and recordings land in the snapshot folder with how
// they were taken, and the tool windows come and go with the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "app/frmMain.h"
#include "app/tools/LogWindow.h"
#include "app/tools/OperatorTools.h"
#include "app/tools/Recorder.h"
#include "app/tools/StatisticsWindow.h"
#include "platform/FolderList.h"
#include "platform/HSlider.h"
#include "platform/IntervalTimer.h"
#include "platform/LogHistory.h"
#include "platform/Logging.h"
#include "sdk/QelImage.h"
#include "sdk/QelVideo.h"
#include "sdk/display/QelDisplayView.h"
#include "tests/AppFixture.h"
#include "tests/RealApp.h"

namespace {

// Joins the name to the folder named by QEL_SAMPLES_DIR, which must expand to a string literal
// because QStringLiteral takes nothing else. The result is absolute, and the snapshot test
// compares the Configuration text with this same string.
QString sample(const char* name)
{
    return QDir(QStringLiteral(QEL_SAMPLES_DIR)).absoluteFilePath(QString::fromLatin1(name));
}

// A window on the sample, active, so that its shortcuts are live.
std::unique_ptr<RealApp> activeApp(const char* sampleName = "board2.ini",
                                   const RealApp::WindowMaker& makeWindow = {})
{
    auto app = std::make_unique<RealApp>(sample(sampleName), makeWindow);
    app->window->activateWindow();
    if (!QTest::qWaitForWindowActive(app->window.get()))
        qWarning("the main window did not become active");
    return app;
}

// A folder that does not exist gives an empty list, so a caller's check on the number of files
// fails plainly instead of raising an error here.
QStringList pngsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

QelDisplayView* upperView(RealApp& app)
{
    return app.control<QelDisplayView>("QelDisplayEx1");
}

// The text fields of a picture file, by name.
QMap<QString, QString> fieldsOf(const QString& path)
{
    QImageReader reader(path);
    QMap<QString, QString> fields;
    for (const QString& key : reader.textKeys())
        fields.insert(key, reader.text(key));
    return fields;
}

// The file names of a folder's entries, sub-folders' entries as "sub/name".
QStringList treeOf(const QString& folder)
{
    QStringList names;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        names << entry.fileName();
        if (entry.isDir())
            for (const QString& inner : treeOf(entry.filePath()))
                names << entry.fileName() + QLatin1Char('/') + inner;
    }
    return names;
}

// A grab's record with both pages known, page 1 taken skewNs after page 0.
GrabCapture skewed(qint64 skewNs)
{
    GrabCapture capture;
    for (PageCapture& page : capture.pages) {
        page.known = true;
        page.hostNs = 1'000'000'000;
        page.captureNs = 1'000'000'000;
    }
    capture.pages[1].captureNs += skewNs;
    return capture;
}

// The lines of a view's status box.
QStringList boxLines(const frmMain& window, const char* view)
{
    return control<QelDisplayView>(window, view)->statusText().split(u'\n');
}

// Both views' boxes hold `line` second, under the counters; with an empty line, no skew line.
void skewLineInBothBoxes(const frmMain& window, const QString& line)
{
    for (const char* view : {"QelDisplayEx1", "QelDisplayEx2"}) {
        const auto matches = [&] {
            const QStringList lines = boxLines(window, view);
            if (line.isEmpty())
                return lines.filter(QStringLiteral("\u0394t")).isEmpty();
            return lines.size() >= 2 && lines[1] == line;
        };
        QTRY_VERIFY2(matches(), qPrintable(boxLines(window, view).join(QStringLiteral(" | "))));
    }
}

} // namespace

class TestOperatorTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The program's handler keeps the reasons for the log window, as in the program.
    void initTestCase() { qellog::installMessageHandler(); }
    void shortcutDoesWhatItsControlDoes_data();
    void shortcutDoesWhatItsControlDoes();
    void shortcutOfDisabledControlDoesNothing();
    void focusedTextBoxAndListKeepTheirKeys();
    void toggles();
    void viewsCountGrabsAndFailures();
    void snapshotWritesBothPagesWithTheirDescription();
    void savedPicturesDescribeTheGrabTheyShow_data();
    void savedPicturesDescribeTheGrabTheyShow();
    void tenSnapshotsInOneSecondGiveTenFiles();
    void snapshotIntoUnwritableFolderShowsTheReason();
    void oneFailureOneLine_data();
    void oneFailureOneLine();
    void recordingInFreeRunWritesOrCountsEveryFrame();
    void recordingLeavesNoFolderWithoutFramesAndItsLineGoes_data();
    void recordingLeavesNoFolderWithoutFramesAndItsLineGoes();
    void recordingOfAHundredFramesHasAHundredRecords();
    void cornerBoxShowsTheSkewOfTheShownGrab();
    void logWindowHoldsTheReasonOfAFailedOpen();
    void toolWindowsCloseWithTheMainWindow();
    void toolsFollowTheWindowInEitherConstructionOrder_data();
    void toolsFollowTheWindowInEitherConstructionOrder();
};

void TestOperatorTools::shortcutDoesWhatItsControlDoes_data()
{
    // Key and modifiers travel as int and are cast back to the Qt types by the test. Each value in
    // a row must have exactly the type of its column, hence the int casts.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("control");
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("F5 Grab") << int(Qt::Key_F5) << 0 << "cmdGrab";
    QTest::newRow("F6 Freerun") << int(Qt::Key_F6) << 0 << "cmdFreerun";
    QTest::newRow("Ctrl+S Save Image") << int(Qt::Key_S) << ctrl << "cmdSaveImage";
    QTest::newRow("Ctrl++ +") << int(Qt::Key_Plus) << ctrl << "cmdDispPlus";
    // Both Ctrl++ and Ctrl+= must reach cmdDispPlus, since on many keyboard layouts plus is the
    // shifted equals key.
    QTest::newRow("Ctrl+= +") << int(Qt::Key_Equal) << ctrl << "cmdDispPlus";
    QTest::newRow("Ctrl+- -") << int(Qt::Key_Minus) << ctrl << "cmdDispMinus";
    QTest::newRow("Ctrl+1 *1") << int(Qt::Key_1) << ctrl << "cmdDisp1";
    QTest::newRow("Ctrl+0 Full") << int(Qt::Key_0) << ctrl << "cmdDispFull";
    QTest::newRow("Ctrl+Shift+A AScope")
        << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier) << "chkAScope";
}

// Runs the same command on two fresh windows, once by its shortcut and once by a mouse click on
// its control, and requires the same outcome. Nothing here states what a command should do, only
// that both ways agree and that the click had an effect.
void TestOperatorTools::shortcutDoesWhatItsControlDoes()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, control);
    const QByteArray name = control.toLatin1();

    // What a press or a click did: the calls (timings aside) and the controls it changes.
    const auto outcome = [&](RealApp& app) {
        // Timings differ from run to run, so the value is cut off before the comparison:
        // "GetElapsedTime() -> 31" and "GetElapsedTime() -> 34" both become "GetElapsedTime() ->
        // t".
        static const QRegularExpression time(QStringLiteral("GetElapsedTime\\(\\) -> .*"));
        // Works on a copy, because replaceInStrings changes the list in place and the window's log
        // must stay as it was.
        QStringList lines = app.log.lines;
        lines.replaceInStrings(time, QStringLiteral("GetElapsedTime() -> t"));
        // States that a command may change without logging a call. They are added in a fixed
        // order, so two outcomes can be compared as plain lists, with the flags written as 0 or 1.
        lines << app.control<QPushButton>("cmdFreerun")->text()
              << QString::number(app.control<QPushButton>("cmdGrab")->isEnabled())
              << QString::number(app.control<QCheckBox>("chkAScope")->isChecked())
              << QString::number(app.window->freerunState());
        return lines;
    };
    QStringList byKey;
    {
        // The block destroys this window before the second one is made, so the two never exist at
        // the same time.
        auto app = activeApp();
        // Drops the calls made while the window opened, so that the outcome holds those of the key
        // press alone.
        app->log.clear();
        QTest::keyClick(app->window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        byKey = outcome(*app);
    }
    QStringList byClick;
    QStringList untouched;
    {
        auto app = activeApp();
        app->log.clear();
        untouched = outcome(*app);
        // QAbstractButton is the common base of the push buttons and the check box, so one lookup
        // serves all the rows.
        auto* button = app->control<QAbstractButton>(name.constData());
        QVERIFY(button);
        // A check box takes clicks on its box and text, not on the rest of its area.
        const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2)
                                                           : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
        byClick = outcome(*app);
    }
    // Without this check a row would pass when neither the key nor the click did anything, as two
    // outcomes without effect are equal too.
    QVERIFY(byClick != untouched);
    QCOMPARE(byKey, byClick);
}

void TestOperatorTools::shortcutOfDisabledControlDoesNothing()
{
    auto app = activeApp();
    QTest::keyClick(app->window.get(), Qt::Key_F6); // free run: Grab is disabled
    QVERIFY(!app->control<QPushButton>("cmdGrab")->isEnabled());
    // Starting free run has logged calls of its own. They are cleared, so that an empty list after
    // F5 proves the key caused no call at all.
    app->log.clear();
    QTest::keyClick(app->window.get(), Qt::Key_F5);
    QCOMPARE(app->log.lines, QStringList());
    // The second F6 ends free run, and the caption going back to "Freerun" shows that the ignored
    // F5 left the toggle working.
    QTest::keyClick(app->window.get(), Qt::Key_F6);
    QCOMPARE(app->control<QPushButton>("cmdFreerun")->text(), QStringLiteral("Freerun"));
}

void TestOperatorTools::focusedTextBoxAndListKeepTheirKeys()
{
    auto app = activeApp();
    QTest::keyClick(app->window.get(), Qt::Key_F5); // the views show no page before a grab
    QTest::keyClick(app->window.get(), Qt::Key_0, Qt::ControlModifier); // Full: nothing to pan
    QTest::keyClick(app->window.get(), Qt::Key_1, Qt::ControlModifier); // *1: the page scrolls
    QelDisplayView* view = upperView(*app);
    // The position to which the view must hold while the text box and the combo box have the
    // focus. Their keys are ones the view reacts to as well, so a key that leaked through would
    // move it.
    const QPoint scroll = view->scrollPosition();

    auto* grabTime = app->control<QLineEdit>("txtGrabTime");
    grabTime->setFocus();
    // Puts the cursor at the end, so that Home has a way to go. The step from 0 to 1 after it
    // needs at least one character in the box.
    grabTime->setCursorPosition(grabTime->text().size());
    QTest::keyClick(grabTime, Qt::Key_Home);
    QCOMPARE(grabTime->cursorPosition(), 0);
    QTest::keyClick(grabTime, Qt::Key_Right);
    QCOMPARE(grabTime->cursorPosition(), 1);
    QCOMPARE(view->scrollPosition(), scroll);

    auto* channel = app->control<QComboBox>("cboTrigger");
    channel->setFocus();
    const int before = channel->currentIndex();
    // Expects an entry below the current one. On the last entry the index would stay and the
    // comparison would fail.
    QTest::keyClick(channel, Qt::Key_Down);
    QCOMPARE(channel->currentIndex(), before + 1);
    QCOMPARE(view->scrollPosition(), scroll);

    // The focused view pans with the arrow keys and goes home with Home.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Down);
    // Movement along one axis is enough, because a page may be larger than the view in one
    // direction only.
    QVERIFY(view->scrollPosition().x() > scroll.x() || view->scrollPosition().y() > scroll.y());
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(view->scrollPosition(), QPoint(0, 0));
}

// Works through three toggles on one window, so the order matters: the crosshair part relies on
// the *1 zoom being set and on no panning before it, and the link part on the views still being
// linked.
void TestOperatorTools::toggles()
{
    auto app = activeApp();
    QWidget* window = app->window.get();
    QelDisplayView* upper = upperView(*app);
    auto* lower = app->control<QelDisplayView>("QelDisplayEx2");
    // The opening has already made one test grab, so this one is number 2, which is the "#2"
    // awaited below. The text is polled because it need not be up to date when the key press
    // returns.
    QTest::keyClick(window, Qt::Key_F5);

    // Ctrl+I: the counters' box off and on again.
    QTRY_VERIFY2(upper->statusText().contains(QStringLiteral("#2")),
                 qPrintable(upper->statusText()));
    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
    QTRY_COMPARE(upper->statusText(), QString());
    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
    QTRY_VERIFY(!upper->statusText().isEmpty());

    // Ctrl+H: a crosshair on both views at the pixel under the pointer.
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    QTest::mouseMove(upper, QPoint(30, 40));
    // The pointer is already over the upper view, yet there is no crosshair before Ctrl+H.
    QCOMPARE(lower->crosshairAt(), std::optional<QPoint>());
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    // One pixel further than the move before, so that this is a real movement. At *1 and
    // unscrolled, the point (31, 40) in the view is also the pixel (31, 40) of the page.
    QTest::mouseMove(upper, QPoint(31, 40));
    QCOMPARE(upper->crosshairAt(), std::optional<QPoint>(QPoint(31, 40)));
    QCOMPARE(lower->crosshairAt(), upper->crosshairAt());

    // Ctrl+L: with the link off, panning one view leaves the other where it is.
    upper->setFocus();
    QTest::keyClick(upper, Qt::Key_Right);
    QCOMPARE(lower->scrollPosition(), upper->scrollPosition());
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);
    // The views were linked until now and stand at the same position, so this value also serves as
    // the upper view's old position in the check that it moved.
    const QPoint lowerBefore = lower->scrollPosition();
    QTest::keyClick(upper, Qt::Key_Right);
    QVERIFY(upper->scrollPosition() != lowerBefore);
    QCOMPARE(lower->scrollPosition(), lowerBefore);
}

void TestOperatorTools::viewsCountGrabsAndFailures()
{
    auto app = activeApp("fail-every-5th-grab.ini");
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(app->window.get(), Qt::Key_F5);
    const QelVideo::Session& session = app->window->video().session();
    // The numbers fit together as follows: one grab at opening plus ten presses of F5 make 11, and
    // if each fifth grab fails, numbers 5 and 10 do, which satisfies the minimum of 2. The exact
    // count of failures is taken from the session and must equal the number of message boxes.
    QCOMPARE(session.grabs, qint64(11)); // the test grab of the opening and ten
    QCOMPARE(app->log.messageBoxes().size(), int(session.failedGrabs));
    QVERIFY(session.failedGrabs >= 2);
    // With two failures this gives "#11  failed 2", with two blanks after the number. Both views
    // must show it.
    const QString expected = QStringLiteral("#11  failed %1").arg(session.failedGrabs);
    for (const char* name : {"QelDisplayEx1", "QelDisplayEx2"})
        QTRY_VERIFY2(app->control<QelDisplayView>(name)->statusText().contains(expected),
                     qPrintable(app->control<QelDisplayView>(name)->statusText()));
}

void TestOperatorTools::snapshotWritesBothPagesWithTheirDescription()
{
    QTemporaryDir dir;
    // Neither "shots" nor "new" exists yet, so the snapshot has to create both levels.
    const QString folder = dir.filePath(QStringLiteral("shots/new"));
    auto app = activeApp();
    app->window->operatorTools().setSnapshotFolder(folder);
    QTest::keyClick(app->window.get(), Qt::Key_F5);
    QTest::keyClick(app->window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);

    const QStringList files = pngsIn(folder);
    QCOMPARE(files.size(), 1);
    // The name is eight, six and three digits joined by hyphens, then the channel pair, as in
    // 12345678-123456-123_CH0-1.png.
    QVERIFY2(
        files[0].contains(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}_CH0-1\\.png$"))),
        qPrintable(files[0]));
    // The size and the texts are asked of the reader before read() decodes the pixels. 640 x 960
    // is two pages of 480 lines, one above the other.
    QImageReader reader(QDir(folder).filePath(files[0]));
    QCOMPARE(reader.size(), QSize(640, 960));
    QCOMPARE(reader.text(QStringLiteral("ChannelPair")), QStringLiteral("CH0-1"));
    QCOMPARE(reader.text(QStringLiteral("Configuration")), sample("board2.ini"));
    QCOMPARE(reader.text(QStringLiteral("BoardType")), QStringLiteral("2"));
    QCOMPARE(reader.text(QStringLiteral("Threshold")), QStringLiteral("128"));
    QCOMPARE(reader.text(QStringLiteral("GrabNumber")), QStringLiteral("2"));
    QVERIFY(!reader.text(QStringLiteral("TriggerMode")).isEmpty());
    QVERIFY(!reader.text(QStringLiteral("ImageType")).isEmpty());
    QVERIFY(!reader.text(QStringLiteral("Time")).isEmpty());
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(640, 960));
    // The pages as the grab left them, page 0 above page 1.
    const ImageData& data = app->window->image().data();
    for (int page = 0; page < 2; ++page)
        for (int y : {0, 240, 479})
            QCOMPARE(std::memcmp(image.constScanLine(page * 480 + y),
                                 data.page(page) + std::size_t(y) * data.stride(), 640),
                     0);
    QTRY_VERIFY2(upperView(*app)->statusText().contains(files[0]),
                 qPrintable(upperView(*app)->statusText()));
}

void TestOperatorTools::savedPicturesDescribeTheGrabTheyShow_data()
{
    QTest::addColumn<QString>("after"); // what happens after grab 4 was shown
    QTest::addColumn<QString>("laterGrab");
    QTest::newRow("threshold moved") << "threshold" << QString();
    QTest::newRow("single grab 5 failed") << "grab"
                                          << "grab 5 failed (code 4)";
    QTest::newRow("free run halted at grab 5") << "free run"
                                               << "grab 5 failed (code 4)";
}

// A snapshot and a save describe the grab whose pages the views show, as it was taken: a control
// moved since, or a later grab that failed and left the pages, changes none of its facts; the
// failed grab is named beside them.
void TestOperatorTools::savedPicturesDescribeTheGrabTheyShow()
{
    QFETCH(QString, after);
    QFETCH(QString, laterGrab);
    QTemporaryDir dir;
    const QString shots = dir.filePath(QStringLiteral("shots"));
    // Grabs 5, 10, ... fail with code 4; the opening's test grab is grab 1.
    auto app = activeApp("fail-every-5th-grab.ini");
    OperatorTools& tools = app->window->operatorTools();
    tools.setSnapshotFolder(shots);
    QWidget* window = app->window.get();
    auto* timer = app->control<IntervalTimer>("Timer1");
    if (after == QLatin1String("free run")) {
        QTest::keyClick(window, Qt::Key_F6);
        for (int i = 0; i < 3; ++i)
            Q_EMIT timer->Timer();
    } else {
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(window, Qt::Key_F5);
    }
    QCOMPARE(app->window->video().session().grabs, qint64(4));
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QStringList files = pngsIn(shots);
    QCOMPARE(files.size(), 1);
    const QString first = QDir(shots).filePath(files[0]);
    const QMap<QString, QString> shown = fieldsOf(first);
    QCOMPARE(shown.value(QStringLiteral("GrabNumber")), QStringLiteral("4"));
    QCOMPARE(shown.value(QStringLiteral("Threshold")), QStringLiteral("128"));
    QVERIFY(!shown.contains(QStringLiteral("LaterGrab")));

    auto* threshold = app->control<HSlider>("sldBinLevel");
    if (after == QLatin1String("threshold")) {
        threshold->setFocus();
        QTest::keyClick(threshold, Qt::Key_PageUp);
        QCOMPARE(threshold->Value(), 133);
    } else if (after == QLatin1String("grab")) {
        QTest::keyClick(window, Qt::Key_F5);
    } else {
        Q_EMIT timer->Timer();
    }
    if (!laterGrab.isEmpty()) {
        QCOMPARE(app->log.messageBoxes().size(), 1);
        QCOMPARE(app->window->video().session().grabs, qint64(5));
    }

    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    app->onSaveDialog = [&](QDialog& d) {
        d.show();
        d.findChild<FolderList*>(QStringLiteral("dirFile"))->setPath(dir.path());
        d.findChild<QLineEdit*>(QStringLiteral("txtFilename"))
            ->setText(QStringLiteral("saved.png"));
        d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    };
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    const QString saved = dir.filePath(QStringLiteral("saved.png"));
    QVERIFY(QFileInfo::exists(saved));

    // The second snapshot is named from the same grab's time: it takes the next number.
    const QString firstName = files[0];
    files = pngsIn(shots);
    QCOMPARE(files.size(), 2);
    files.removeOne(firstName);
    const QString second = QDir(shots).filePath(files[0]);
    QCOMPARE(QFileInfo(second).completeBaseName(), QFileInfo(first).completeBaseName() + "-2");
    QMap<QString, QString> expected = shown;
    if (!laterGrab.isEmpty())
        expected.insert(QStringLiteral("LaterGrab"), laterGrab);
    QCOMPARE(fieldsOf(second), expected);
    QCOMPARE(fieldsOf(saved), expected);
    // And both hold grab 4's pages.
    const QImage pages(first);
    QCOMPARE(QImage(second), pages);
    QCOMPARE(QImage(saved).convertToFormat(pages.format()), pages);
}

// File names carry milliseconds, and several presses may fall into the same one. Ten files
// therefore mean that no snapshot replaced another. The count follows without waiting, so each
// file must be in place when its key press returns.
void TestOperatorTools::tenSnapshotsInOneSecondGiveTenFiles()
{
    QTemporaryDir dir;
    auto app = activeApp();
    app->window->operatorTools().setSnapshotFolder(dir.path());
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(app->window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(pngsIn(dir.path()).size(), 10);
}

void TestOperatorTools::snapshotIntoUnwritableFolderShowsTheReason()
{
    QTemporaryDir dir;
    // A file where the folder should be: the folder cannot be made.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto app = activeApp();
    // The path runs through "blocked", which is a plain file, so no folder can be created below
    // it.
    app->window->operatorTools().setSnapshotFolder(dir.filePath(QStringLiteral("blocked/shots")));
    // Only message boxes caused by the snapshot itself may count in the check below.
    app->log.clear();
    QTest::keyClick(app->window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(app->log.messageBoxes(), QStringList()); // no message box blocks a burst
    QTRY_VERIFY2(upperView(*app)->statusText().contains(QStringLiteral("snapshot failed")),
                 qPrintable(upperView(*app)->statusText()));
}

void TestOperatorTools::oneFailureOneLine_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("linePart"); // after the temporary folder
    QTest::newRow("snapshot into a folder below a file")
        << "snapshot"
        << "snapshot failed: cannot make the folder: \"%1/blocked\": is a file";
    QTest::newRow("recording whose folder is taken away") << "recording"
                                                          << "cannot write \"%1/rec-";
    QTest::newRow("recording whose folder is taken away as the window closes")
        << "recording at close"
        << "cannot write \"%1/rec-";
    QTest::newRow("save onto a folder")
        << "save"
        << "cannot save \"%1/taken.bmp\": is a folder, not a regular file";
}

// A failed snapshot, recording or save is reported once: one line in the log, which the message
// handler writes to standard error as it keeps it, with the reason.
void TestOperatorTools::oneFailureOneLine()
{
    QFETCH(QString, what);
    QFETCH(QString, linePart);
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.bmp")));
    auto app = activeApp();
    OperatorTools& tools = app->window->operatorTools();
    QTest::keyClick(app->window.get(), Qt::Key_F5);
    quint64 mark = qellog::history::lastSerial();

    if (what == QLatin1String("snapshot")) {
        tools.setSnapshotFolder(dir.filePath(QStringLiteral("blocked/shots")));
        QTest::keyClick(app->window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    } else if (what.startsWith(QLatin1String("recording"))) {
        tools.setSnapshotFolder(dir.path());
        QTest::keyClick(app->window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(tools.recording());
        // The folder comes with the first frame.
        QTest::keyClick(app->window.get(), Qt::Key_F5);
        QVERIFY(tools.recorder() && tools.recorder()->active());
        QTRY_COMPARE(tools.recorder()->written(), qint64(1));
        mark = qellog::history::lastSerial(); // after the line saying where it records
        QVERIFY(!tools.recorder()->folder().isEmpty());
        QVERIFY(QDir(tools.recorder()->folder()).removeRecursively());
        QTest::keyClick(app->window.get(), Qt::Key_F5);
        if (what == QLatin1String("recording")) {
            QTRY_VERIFY_WITH_TIMEOUT(!tools.recorder()->active(), 10000);
            // Its end is reported from the window's own event loop.
            QTRY_VERIFY(upperView(*app)->statusText().contains(QStringLiteral("recorded")));
        } else {
            // Ended on the worker, and the window goes before its event loop hears of it: the
            // closing reports the end, once, whichever of its steps gets there first.
            QDeadlineTimer deadline(10000);
            while (tools.recorder()->active() && !deadline.hasExpired())
                QThread::msleep(5);
            QVERIFY(!tools.recorder()->active());
        }
    } else {
        app->onSaveDialog = [&](QDialog& d) {
            d.show();
            d.findChild<FolderList*>(QStringLiteral("dirFile"))->setPath(dir.path());
            d.findChild<QLineEdit*>(QStringLiteral("txtFilename"))
                ->setText(QStringLiteral("taken.bmp"));
            d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        };
        QTest::keyClick(app->window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(app->log.messageBoxes().size(), 1);
    }
    // Anything reported late, or at the window's end, would come in here.
    app->window->close();
    app.reset();
    QCoreApplication::processEvents();

    QStringList lines;
    for (const qellog::LoggedLine& line : qellog::history::after(mark))
        lines << line.text;
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(linePart.arg(dir.path())), qPrintable(lines[0]));
}

void TestOperatorTools::recordingInFreeRunWritesOrCountsEveryFrame()
{
    QTemporaryDir dir;
    auto app = activeApp();
    OperatorTools& tools = app->window->operatorTools();
    tools.setSnapshotFolder(dir.path());
    QTest::keyClick(app->window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(tools.recording());
    QTest::keyClick(app->window.get(), Qt::Key_F6);
    auto* timer = app->control<IntervalTimer>("Timer1");
    // The ticks come one after another, as fast as the board gives frames.
    for (int i = 0; i < 100; ++i)
        Q_EMIT timer->Timer();
    QTest::keyClick(app->window.get(), Qt::Key_F6);
    QTest::keyClick(app->window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!tools.recording());
    const Recorder* recorder = tools.recorder();
    QVERIFY(recorder);
    // The writer finishes the queue after the stop has returned.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->active(), 10000);
    QCOMPARE(recorder->written() + recorder->dropped(), qint64(100));
    QCOMPARE(qint64(pngsIn(recorder->folder()).size()), recorder->written());
    QVERIFY(recorder->folder().startsWith(dir.path()));
}

void TestOperatorTools::recordingLeavesNoFolderWithoutFramesAndItsLineGoes_data()
{
    QTest::addColumn<QString>("sampleName"); // empty: the dialog was left without a file
    QTest::addColumn<int>("written");
    QTest::newRow("no session") << QString() << 0;
    QTest::newRow("three grabs") << "board2.ini" << 3;
}

// A recording makes its folder with its first frame: one of nothing leaves nothing. Its line in
// the views follows it while it runs, ends as one notice (and one line of the log) when its files
// are written, and goes 3 s later like every notice; a grab after the end does not bring it back.
void TestOperatorTools::recordingLeavesNoFolderWithoutFramesAndItsLineGoes()
{
    QFETCH(QString, sampleName);
    QFETCH(int, written);
    QTemporaryDir dir;
    const QString shots = dir.filePath(QStringLiteral("shots"));
    auto app = std::make_unique<RealApp>(sampleName.isEmpty() ? QString()
                                                              : sample(qPrintable(sampleName)));
    app->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app->window.get()));
    auto now = Services::Clock::now();
    app->log.services.clock = [&now] {
        return now;
    };
    OperatorTools& tools = app->window->operatorTools();
    tools.setSnapshotFolder(shots);
    QWidget* window = app->window.get();
    const QString ended = QStringLiteral("recorded: %1 written, 0 dropped").arg(written);
    const auto status = [&] {
        return upperView(*app)->statusText();
    };

    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(tools.recording());
    QTRY_VERIFY2(status().contains(QStringLiteral("recording: 0 written")), qPrintable(status()));
    for (int i = 0; i < 3; ++i) // three grabs; none without a session
        QTest::keyClick(window, Qt::Key_F5);
    const quint64 mark = qellog::history::lastSerial();
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!tools.recording());
    QTRY_VERIFY2(status().contains(ended), qPrintable(status()));
    QCOMPARE(status().count(QStringLiteral("record")), 1);

    QStringList made = treeOf(shots);
    if (written == 0) {
        QVERIFY2(!QFileInfo::exists(shots), qPrintable(made.join(u' ')));
    } else {
        QCOMPARE(made.size(), 2 + written); // the folder, its PNGs and frames.csv
        QCOMPARE(pngsIn(QDir(shots).filePath(made[0])).size(), written);
    }
    QStringList lines;
    for (const qellog::LoggedLine& line : qellog::history::after(mark))
        lines << line.text;
    QCOMPARE(lines, QStringList {ended});

    // The boxes are redrawn at most ten times a second, at once when due: the second of two
    // grabs 200 ms apart draws what the first one left in the box.
    const auto twoGrabs = [&] {
        for (int i = 0; i < 2; ++i) {
            now += std::chrono::milliseconds(200);
            QTest::keyClick(window, Qt::Key_F5);
        }
    };
    twoGrabs();
    QVERIFY2(status().count(QStringLiteral("record")) == 1, qPrintable(status()));
    now += std::chrono::milliseconds(2700);
    QTRY_VERIFY2(!status().contains(QStringLiteral("record")), qPrintable(status()));
    twoGrabs();
    QVERIFY2(!status().contains(QStringLiteral("record")), qPrintable(status()));
}

void TestOperatorTools::logWindowHoldsTheReasonOfAFailedOpen()
{
    auto app = activeApp("fail-open.ini");
    // The open failed while the window was being made, before the log window was shown. The window
    // therefore has to show lines kept from earlier, which is why the handler is installed before
    // any test runs.
    QTest::keyClick(app->window.get(), Qt::Key_F4);
    LogWindow* log = app->window->operatorTools().logWindow();
    QVERIFY(log && log->isVisible());
    auto* lines = log->findChild<QListWidget*>(QStringLiteral("lstLines"));
    QVERIFY(lines);
    // All lines are gathered into one text, so that a failure prints the whole log and not just
    // one line.
    QStringList texts;
    for (int i = 0; i < lines->count(); ++i)
        texts << lines->item(i)->text();
    QVERIFY2(texts.join('\n').contains(QStringLiteral("simulated open failure, code 5")),
             qPrintable(texts.join('\n')));
}

void TestOperatorTools::toolWindowsCloseWithTheMainWindow()
{
    auto app = activeApp();
    QTest::keyClick(app->window.get(), Qt::Key_F3);
    QTest::keyClick(app->window.get(), Qt::Key_F4);
    OperatorTools& tools = app->window->operatorTools();
    QVERIFY(tools.statisticsWindow()->isVisible());
    QVERIFY(tools.logWindow()->isVisible());
    // Closing hides the main window but does not destroy it, as app still owns it. The tools and
    // their windows can therefore still be asked afterwards.
    app->window->close();
    QVERIFY(!tools.statisticsWindow()->isVisible());
    QVERIFY(!tools.logWindow()->isVisible());
}

void TestOperatorTools::toolsFollowTheWindowInEitherConstructionOrder_data()
{
    QTest::addColumn<bool>("toolsFirst");
    QTest::newRow("tools made after the window's handlers") << false;
    QTest::newRow("tools made before the window's handlers") << true;
}

void TestOperatorTools::toolsFollowTheWindowInEitherConstructionOrder()
{
    QFETCH(bool, toolsFirst);
    QTemporaryDir dir;
    auto app = activeApp("board2.ini",
                         toolsFirst ? RealApp::WindowMaker(&frmMainTestAccess::withToolsFirst)
                                    : RealApp::WindowMaker());
    QWidget* window = app->window.get();
    const auto countersRead = [&](const QString& counters) {
        for (const char* name : {"QelDisplayEx1", "QelDisplayEx2"})
            QTRY_VERIFY2(app->control<QelDisplayView>(name)->statusText().contains(counters),
                         qPrintable(app->control<QelDisplayView>(name)->statusText()));
    };

    // The opening's test grab and one more.
    QTest::keyClick(window, Qt::Key_F5);
    countersRead(QStringLiteral("#2  failed 0"));

    // Every tick of the free run is recorded, each frame with its own grab's number.
    OperatorTools& tools = app->window->operatorTools();
    tools.setSnapshotFolder(dir.path());
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_F6);
    auto* timer = app->control<IntervalTimer>("Timer1");
    constexpr int kTicks = 20;
    for (int i = 0; i < kTicks; ++i)
        Q_EMIT timer->Timer();
    QTest::keyClick(window, Qt::Key_F6);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    const Recorder* recorder = tools.recorder();
    QVERIFY(recorder);
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->active(), 10000);
    QCOMPARE(recorder->written() + recorder->dropped(), qint64(kTicks));
    const QStringList files = pngsIn(recorder->folder());
    QVERIFY(!files.isEmpty());
    // The queue is empty when the first frame comes: it is never the one dropped.
    QImageReader first(QDir(recorder->folder()).filePath(files.first()));
    QCOMPARE(first.text(QStringLiteral("GrabNumber")), QStringLiteral("3"));
    countersRead(QStringLiteral("#%1  failed 0").arg(2 + kTicks));

    // A new session: the counters start again from its test grab.
    app->answers << sample("board2.ini");
    QTest::mouseClick(app->control<QPushButton>("cmdResetVideoConfFile"), Qt::LeftButton);
    QCOMPARE(app->window->video().session().grabs, qint64(1));
    countersRead(QStringLiteral("#1  failed 0"));
}

// The simulated board's 100 recorded frames: frames.csv has a header and 100 lines, the n-th
// naming the grab, the frame numbers and the skew that the n-th PNG's description gives.
void TestOperatorTools::recordingOfAHundredFramesHasAHundredRecords()
{
    QTemporaryDir dir;
    auto app = activeApp();
    OperatorTools& tools = app->window->operatorTools();
    tools.setSnapshotFolder(dir.path());
    QTest::keyClick(app->window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    for (qint64 n = 1; n <= 100; ++n) {
        QTest::keyClick(app->window.get(), Qt::Key_F5);
        // One frame at a time, so that none is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(tools.recorder()->written(), n, 10000);
    }
    QTest::keyClick(app->window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    const Recorder* recorder = tools.recorder();
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->active(), 10000);
    QCOMPARE(recorder->dropped(), qint64(0));

    QFile csv(QDir(recorder->folder()).filePath(QStringLiteral("frames.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    QVERIFY(text.endsWith('\n'));
    QList<QByteArray> lines = text.chopped(1).split('\n');
    QCOMPARE(lines.size(), 101);
    const QList<QByteArray> header = lines.takeFirst().split(',');
    QCOMPARE(header.first(), QByteArray("GrabNumber"));
    const QStringList pngs = pngsIn(recorder->folder());
    QCOMPARE(pngs.size(), 100);
    for (int n = 0; n < 100; ++n) {
        const QMap<QString, QString> fields = fieldsOf(QDir(recorder->folder()).filePath(pngs[n]));
        const QList<QByteArray> cells = lines[n].split(',');
        QCOMPARE(cells.size(), header.size());
        // The test grab of the opening is grab 1: the recorded ones are 2 to 101.
        QCOMPARE(cells[0], QByteArray::number(n + 2));
        for (int c = 0; c < header.size(); ++c) {
            const QString name = QString::fromLatin1(header[c]);
            QVERIFY2(fields.contains(name), qPrintable(name));
            QCOMPARE(QString::fromLatin1(cells[c]), fields.value(name));
        }
        // Both pages of one frame of the board's clock.
        QCOMPARE(fields.value(QStringLiteral("SkewNs")), QStringLiteral("0"));
        QVERIFY(!fields.value(QStringLiteral("Page0FrameNumber")).isEmpty());
        QCOMPARE(fields.value(QStringLiteral("Page1FrameNumber")),
                 fields.value(QStringLiteral("Page0FrameNumber")));
    }
}

// The views' boxes say how far apart the shown grab's pages were taken, only when both pages
// have a record; a failed grab leaves the line of the pages it left in place, a closed session
// takes it away.
void TestOperatorTools::cornerBoxShowsTheSkewOfTheShownGrab()
{
    AppFixture app(15, [](RecordingFactory& factory) {
        factory.makeDisplay = [](const QString& name, QWidget* parent) -> QelDisplayEx* {
            return new QelDisplayView(name, parent);
        };
        GrabCapture onePage = skewed(0);
        onePage.pages[1] = {};
        factory.board.captures = {skewed(400'000), skewed(-1'250'000), onePage, skewed(-30'000)};
        factory.board.grabCodes = {0, 0, 0, 0, 4};
    });
    app.load();
    const frmMain& window = *app.window;
    const auto grab = [&] {
        QTest::mouseClick(app.control<QPushButton>("cmdGrab"), Qt::LeftButton);
    };
    skewLineInBothBoxes(window, QStringLiteral("\u0394t 0.4 ms")); // the opening's test grab
    grab();
    skewLineInBothBoxes(window, QStringLiteral("\u0394t -1.3 ms"));
    grab();
    skewLineInBothBoxes(window, QString()); // one page without a record
    grab();
    skewLineInBothBoxes(window, QStringLiteral("\u0394t 0.0 ms"));
    grab(); // fails: grab 4's pages stay, and their line
    QCOMPARE(app.window->video().session().failedGrabs, qint64(1));
    skewLineInBothBoxes(window, QStringLiteral("\u0394t 0.0 ms"));
    // The session closes and the next one fails to open.
    app.factory.board.openCode = 3;
    app.answers << QStringLiteral("/cfg/board.ini");
    QTest::mouseClick(app.control<QPushButton>("cmdResetVideoConfFile"), Qt::LeftButton);
    QVERIFY(!app.window->videoOpen());
    skewLineInBothBoxes(window, QString());
}

// Supplies main() with a QApplication. The moc output is included below because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestOperatorTools)
#include "test_operator_tools.moc"
