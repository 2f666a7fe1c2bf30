// Start-up, opening a capture session, reopening and shut-down of the main window.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "AppFixture.h"
#include "platform/DropDownList.h"
#include "platform/HSlider.h"
#include "platform/MessageBox.h"

// Lets a script travel through a QVariant, which the data columns and QFETCH need.
Q_DECLARE_METATYPE(FakeBoardScript)

namespace {

// Several expected lists below spell this path out, and tests that call load() without a path
// expect it too, so all of them have to change together.
const QString kPath = QStringLiteral("/cfg/board.ini");

// What the log holds before a path is known: both displays are set up, then the dialog asks for
// the configuration.
QStringList start()
{
    return {QStringLiteral("QelDisplayEx1.InitWindow()"),
            QStringLiteral("QelDisplayEx2.InitWindow()"),
            QStringLiteral("ShowModal(\"Selection Of The Video Configuration\")")};
}

// The calls from naming the file to the error check after the test grab, all of them succeeding.
// Rows for a failing or refused step take this list and alter single lines.
QStringList openUpToTestGrab(const QString& path = kPath, bool setSimultaneous = true)
{
    QStringList l = {QStringLiteral("QelVideo1.ConfFile = \"%1\"").arg(path),
                     QStringLiteral("QelVideo1.OpenVideo()"),
                     QStringLiteral("QelVideo1.GetErrorCode() -> 0"), QStringLiteral("Sleep(350)")};
    // The count is set only when the device does not report 2 already. On a reopen it does,
    // because the device keeps what the first session set.
    if (setSimultaneous)
        l << QStringLiteral("QelVideo1.GetSimultaneousCount() -> 1")
          << QStringLiteral("QelVideo1.SetSimultaneousCount(2)");
    else
        l << QStringLiteral("QelVideo1.GetSimultaneousCount() -> 2");
    // The first error check closes the step of the simultaneous count and is made even when
    // nothing was set. The last line is the check after the grab, which the row "test grab fails"
    // replaces.
    l << QStringLiteral("QelVideo1.GetErrorCode() -> 0")
      << QStringLiteral("QelVideo1.AllocImage(QelImage1)")
      << QStringLiteral("QelImage1.PageCount = 2") << QStringLiteral("QelVideo1.Grab(QelImage1)")
      << QStringLiteral("QelVideo1.GetErrorCode() -> 0");
    return l;
}

// The first display is refreshed while page 0 is current and the second while page 1 is; the page
// then goes back to 0. Start-up ends with these lines even when opening fails or no file is
// chosen.
QStringList refresh()
{
    return {QStringLiteral("QelDisplayEx1.RefreshWindow()"),
            QStringLiteral("QelImage1.CurrentPage = 1"),
            QStringLiteral("QelDisplayEx2.RefreshWindow()"),
            QStringLiteral("QelImage1.CurrentPage = 0")};
}

// Sets the two values that decide the lists. The rest keeps the script's defaults, which the
// expected lines show as threshold 128, exposure 5000 and offset 0.
FakeBoardScript board(qint32 type, qint32 count)
{
    FakeBoardScript s;
    s.boardType = type;
    s.boardCount = count;
    return s;
}

// Copies the entries in list order, so that one comparison covers number, text and order.
QStringList entries(const DropDownList* list)
{
    QStringList out;
    for (int i = 0; i < list->ListCount(); ++i)
        out << list->List(i);
    return out;
}

// The lists an opened session fills, their first selections, and the binarize controls enabled
// as the board allows, against the test's columns channels, triggers, imageTypes,
// imageTypeIndex and binarizeUsable.
void checkListsOfTheSession(const frmMain& w)
{
    // QTEST takes the expected value from the current data row. A failed check returns from this
    // helper alone, so the caller has to ask currentTestFailed() before it goes on.
    QTEST(entries(control<DropDownList>(w, "cboChannel")), "channels");
    // The first channel is selected if there is one; an empty list has index -1.
    QCOMPARE(control<DropDownList>(w, "cboChannel")->ListIndex(),
             control<DropDownList>(w, "cboChannel")->ListCount() > 0 ? 0 : -1);
    QTEST(entries(control<DropDownList>(w, "cboTrigger")), "triggers");
    QCOMPARE(control<DropDownList>(w, "cboTrigger")->ListIndex(), 0);
    QTEST(entries(control<DropDownList>(w, "cboImageType")), "imageTypes");
    // This index is not tied to the number of entries: type 1 has four image types and none
    // selected, so each row states it.
    QTEST(control<DropDownList>(w, "cboImageType")->ListIndex(), "imageTypeIndex");
    QTEST(w.binarizeUsable(), "binarizeUsable");
    // The element type is spelled out because the pointers are of different widget classes and no
    // common type would be deduced. The object name tells which control failed.
    for (QWidget* c : std::initializer_list<QWidget*> {
             control<DropDownList>(w, "cboImageType"), control<QLineEdit>(w, "txtBinLevel"),
             control<HSlider>(w, "sldBinLevel"), control<QLineEdit>(w, "txtExposure"),
             control<HSlider>(w, "sldExposure")})
        QVERIFY2(c->isEnabled() == w.binarizeUsable(), qPrintable(c->objectName()));
}

} // namespace

// Each test builds its own AppFixture, so no window, log or script passes from one test to the
// next. A slot ending in _data fills the rows for the slot of the same name without that ending.
class TestSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:

    void openingSequence_data();
    void openingSequence();
    void controlsAfterOpening_data();
    void controlsAfterOpening();
    void failedOpening_data();
    void failedOpening();
    void readBack_data();
    void readBack();
    void noFileAtFirstStartLeavesInitialState();
    void windowIsOnScreenBeforeTheDialog();
    void reopenWithCloseBoxReopensPreviousFile();
    void failedSetupLeavesDeviceOpenButNeverClosesIt();
    void failedReopenAfterAGoodSession_data();
    void failedReopenAfterAGoodSession();
    void boardTypeChangesAcrossAReopen_data();
    void boardTypeChangesAcrossAReopen();
    void shutdown_data();
    void shutdown();
    void absurdBoardCountKeepsListBounded();
    void tabOrder();
};

void TestSession::openingSequence_data()
{
    QTest::addColumn<FakeBoardScript>("script");
    QTest::addColumn<QStringList>("expected");

    // The settings sent after the board type is known, then the values read back. Sending an image
    // type is followed by a second AllocImage; types 0 and 1 have neither of the two.
    const QStringList type2Tail = {QStringLiteral("QelVideo1.SetChannel(0)"),
                                   QStringLiteral("QelVideo1.SetTriggerMode(0)"),
                                   QStringLiteral("QelVideo1.SetImageType(0)"),
                                   QStringLiteral("QelVideo1.AllocImage(QelImage1)"),
                                   QStringLiteral("QelVideo1.GetBinLevel() -> 128"),
                                   QStringLiteral("QelVideo1.GetExposureTime() -> 5000"),
                                   QStringLiteral("QelVideo1.GetOffset() -> 0")};

    QTest::newRow("board type 2, one board") << board(2, 1)
                                             << start() + openUpToTestGrab()
            + QStringList {"QelVideo1.GetBoardCount() -> 1", "QelVideo1.GetBoardType() -> 2"}
            + type2Tail + refresh();

    // With no image type to send, the second AllocImage is gone as well, and neither threshold nor
    // exposure is read.
    QTest::newRow("board type 1: no image type, only the offset read back")
        << board(1, 1)
        << start() + openUpToTestGrab()
            + QStringList {"QelVideo1.GetBoardCount() -> 1", "QelVideo1.GetBoardType() -> 1",
                           "QelVideo1.SetChannel(0)", "QelVideo1.SetTriggerMode(0)",
                           "QelVideo1.GetOffset() -> 0"}
            + refresh();

    // An empty channel list leaves out SetChannel alone; the trigger mode and the image type are
    // still sent.
    QTest::newRow("board type 4: no channels, no SetChannel") << board(4, 1)
                                                              << start() + openUpToTestGrab()
            + QStringList {"QelVideo1.GetBoardCount() -> 1",      "QelVideo1.GetBoardType() -> 4",
                           "QelVideo1.SetTriggerMode(0)",         "QelVideo1.SetImageType(0)",
                           "QelVideo1.AllocImage(QelImage1)",     "QelVideo1.GetBinLevel() -> 128",
                           "QelVideo1.GetExposureTime() -> 5000", "QelVideo1.GetOffset() -> 0"}
            + refresh();

    // Two boards are reported here, and still no channel is sent: the type decides that, not the
    // count.
    QTest::newRow("board type 0: neither channels nor image type") << board(0, 2)
                                                                   << start() + openUpToTestGrab()
            + QStringList {"QelVideo1.GetBoardCount() -> 2", "QelVideo1.GetBoardType() -> 0",
                           "QelVideo1.SetTriggerMode(0)", "QelVideo1.GetOffset() -> 0"}
            + refresh();

    // The calls equal those of type 2. That the list ends with two entries and no selection shows
    // only in the controls, which controlsAfterOpening checks.
    QTest::newRow("board type 6: image type still sent before the list shrinks")
        << board(6, 1)
        << start() + openUpToTestGrab()
            + QStringList {"QelVideo1.GetBoardCount() -> 1", "QelVideo1.GetBoardType() -> 6"}
            + type2Tail + refresh();

    // With the count at 2 from the start, the log goes from reading it straight to the error
    // check.
    FakeBoardScript already2 = board(2, 1);
    already2.simultaneousCount = 2;
    QTest::newRow("simultaneous count already 2: no set")
        << already2
        << start() + openUpToTestGrab(kPath, false)
            + QStringList {"QelVideo1.GetBoardCount() -> 1", "QelVideo1.GetBoardType() -> 2"}
            + type2Tail + refresh();

    // The sequence stops at the first error check: no Sleep, no count and no board query. The
    // displays are refreshed all the same.
    FakeBoardScript openFails = board(2, 1);
    openFails.openCode = 5;
    QTest::newRow("open fails: message, nothing more sent") << openFails
                                                            << start()
            + QStringList {"QelVideo1.ConfFile = \"/cfg/board.ini\"", "QelVideo1.OpenVideo()",
                           "QelVideo1.GetErrorCode() -> 5",
                           "MsgBox(\"Opening of a video device went wrong.\", Exclamation, "
                           "\"Error\")"}
            + refresh();

    // The failing code comes from the second error check, so the first one and the Sleep are still
    // in the log. This message differs from the other two in icon and title.
    FakeBoardScript simFails = board(2, 1);
    simFails.simultaneousCode = 7;
    QTest::newRow("simultaneous step fails: message without icon, application title") << simFails
                                                                                      << start()
            + QStringList {"QelVideo1.ConfFile = \"/cfg/board.ini\"",
                           "QelVideo1.OpenVideo()",
                           "QelVideo1.GetErrorCode() -> 0",
                           "Sleep(350)",
                           "QelVideo1.GetSimultaneousCount() -> 1",
                           "QelVideo1.SetSimultaneousCount(2)",
                           "QelVideo1.GetErrorCode() -> 7",
                           "MsgBox(\"A setup of simultaneous taking in went wrong.\", NoIcon, "
                           "\"QELSample\")"}
            + refresh();

    // The list holds a code for one grab. failedSetupLeavesDeviceOpenButNeverClosesIt relies on
    // the grab after it succeeding.
    FakeBoardScript grabFails = board(2, 1);
    grabFails.grabCodes = {-3};
    QStringList grabFailLines = openUpToTestGrab();
    // Only the check after the grab changes; the two earlier ones still read 0. The code appears
    // again in the message text.
    grabFailLines.last() = QStringLiteral("QelVideo1.GetErrorCode() -> -3");
    QTest::newRow("test grab fails: message with the code") << grabFails
                                                            << start() + grabFailLines
            + QStringList {"MsgBox(\"Taking in of video went wrong. (-3)\", Exclamation, "
                           "\"Error\")"}
            + refresh();

    // The open code of 5 would stop the opening, as in the row "open fails". Here the call that
    // would report it is refused, so the code is never seen and the session opens.
    FakeBoardScript codeRefused = board(1, 1);
    codeRefused.openCode = 5;
    codeRefused.refused = {QStringLiteral("GetErrorCode")};
    QStringList refusedLines = openUpToTestGrab();
    // Changes all three error checks of the list, since each of them is refused.
    refusedLines.replaceInStrings(QStringLiteral("GetErrorCode() -> 0"),
                                  QStringLiteral("GetErrorCode() refused"));
    QTest::newRow("refused GetErrorCode counts as success") << codeRefused
                                                            << start() + refusedLines
            + QStringList {"QelVideo1.GetBoardCount() -> 1", "QelVideo1.GetBoardType() -> 1",
                           "QelVideo1.SetChannel(0)", "QelVideo1.SetTriggerMode(0)",
                           "QelVideo1.GetOffset() -> 0"}
            + refresh();

    // One refusal in each phase: the test grab, a setting and two of the values read back. A
    // refused call still leaves its line, marked as refused.
    FakeBoardScript stepsRefused = board(2, 1);
    stepsRefused.refused = {QStringLiteral("SetChannel"), QStringLiteral("GetBinLevel"),
                            QStringLiteral("GetOffset"), QStringLiteral("Grab")};
    QStringList stepsRefusedLines = openUpToTestGrab();
    // The error check after the refused grab stays in the list and reads 0, so the set-up goes on
    // to the board queries.
    stepsRefusedLines.replaceInStrings(QStringLiteral("Grab(QelImage1)"),
                                       QStringLiteral("Grab(QelImage1) refused"));
    QTest::newRow("refused calls are passed over, the next step runs")
        << stepsRefused
        << start() + stepsRefusedLines
            + QStringList {"QelVideo1.GetBoardCount() -> 1",  "QelVideo1.GetBoardType() -> 2",
                           "QelVideo1.SetChannel(0) refused", "QelVideo1.SetTriggerMode(0)",
                           "QelVideo1.SetImageType(0)",       "QelVideo1.AllocImage(QelImage1)",
                           "QelVideo1.GetBinLevel() refused", "QelVideo1.GetExposureTime() -> 5000",
                           "QelVideo1.GetOffset() refused"}
            + refresh();
}

void TestSession::openingSequence()
{
    QFETCH(FakeBoardScript, script);
    QFETCH(QStringList, expected);
    AppFixture app;
    // The script has to be in place before load(), because loading the form already opens the
    // device.
    app.factory.board = script;
    app.load();
    // Compares the complete log, so an extra, missing or reordered call fails the row.
    QCOMPARE(app.log.calls(), expected);
}

void TestSession::controlsAfterOpening_data()
{
    QTest::addColumn<qint32>("type");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("triggers");
    QTest::addColumn<QStringList>("imageTypes");
    QTest::addColumn<int>("imageTypeIndex");
    QTest::addColumn<bool>("binarizeUsable");

    // In these rows types 0 and 1 offer two trigger modes, and types 2, 3, 5 and 6 add External.
    const QStringList two = {"Normal", "Internal"};
    const QStringList three = {"Normal", "Internal", "External"};
    const QStringList four = {"Gray", "1 pixel 1 bit Binarization.", "1 pixel 8 bit Binarization.",
                              "1 pixel 8 bit and threshold."};
    // A single board of this type gives two channel pairs. The image types are listed although
    // binarization is off, but none is selected.
    QTest::newRow("type 1, one board")
        << 1 << 1 << QStringList {"CH0-1", "CH2-3"} << two << four << -1 << false;
    // Here it takes two boards to reach the same two pairs: one pair for each board.
    QTest::newRow("type 2, two boards")
        << 2 << 2 << QStringList {"CH0-1", "CH2-3"} << three << four << 0 << true;
    QTest::newRow("type 3, three boards")
        << 3 << 3 << QStringList {"CH0-1", "CH2-3", "CH4-5"} << three << four << 0 << true;
    // The list is cut from four entries to two and loses its selection, while the binarize
    // controls stay enabled.
    QTest::newRow("type 6: two image types, none selected")
        << 6 << 1 << QStringList {"CH0-1", "CH2-3"} << three
        << QStringList {"Gray", "1 pixel 1 bit Binarization."} << -1 << true;
    // Channels and binarization do not depend on each other: this type has no channels but offers
    // all four image types.
    QTest::newRow("type 5: no channels, binarization offered")
        << 5 << 1 << QStringList {} << three << four << 0 << true;
    QTest::newRow("type 0: no channels, no binarization")
        << 0 << 1 << QStringList {} << two << four << -1 << false;
    // Without boards the channel list is empty even for a type that has channels, so its index is
    // expected to be -1. The other lists follow from the type alone.
    QTest::newRow("no boards") << 2 << 0 << QStringList {} << three << four << 0 << true;
}

void TestSession::controlsAfterOpening()
{
    QFETCH(qint32, type);
    QFETCH(qint32, count);
    AppFixture app;
    app.factory.board = board(type, count);
    app.load();
    frmMain& w = *app.window;

    QVERIFY(w.videoOpen());
    QVERIFY(control<QPushButton>(w, "cmdGrab")->isEnabled());
    QVERIFY(control<QPushButton>(w, "cmdFreerun")->isEnabled());
    checkListsOfTheSession(w);
    // The checks in the helper return from the helper only; this keeps anything added below from
    // running after a failure.
    if (QTest::currentTestFailed())
        return;
}

void TestSession::failedOpening_data()
{
    QTest::addColumn<FakeBoardScript>("script");
    FakeBoardScript s = board(2, 1);
    // Each row starts from a fresh board(), so that a row carries one failure and not those of the
    // rows before it. The row keeps its own copy, which makes reusing the variable possible.
    s.openCode = 5;
    QTest::newRow("open") << s;
    s = board(2, 1);
    s.simultaneousCode = 1;
    QTest::newRow("simultaneous count") << s;
    s = board(2, 1);
    s.grabCodes = {-3};
    QTest::newRow("test grab") << s;
}

void TestSession::failedOpening()
{
    QFETCH(FakeBoardScript, script);
    AppFixture app;
    app.factory.board = script;
    app.load();
    frmMain& w = *app.window;
    // Exactly one message: the opening ends at the first failed step and no later step reports
    // anything.
    QCOMPARE(app.log.messageBoxes().size(), 1);
    QVERIFY(!w.videoOpen());
    QVERIFY(!control<QPushButton>(w, "cmdGrab")->isEnabled());
    QVERIFY(!control<QPushButton>(w, "cmdFreerun")->isEnabled());
    // The lists are filled after the test grab has succeeded, so all three failures leave them
    // empty.
    QCOMPARE(control<DropDownList>(w, "cboChannel")->ListCount(), 0);
    QCOMPARE(control<DropDownList>(w, "cboTrigger")->ListCount(), 0);
    QCOMPARE(control<DropDownList>(w, "cboImageType")->ListCount(), 0);
    QCOMPARE(control<QLineEdit>(w, "txtBinLevel")->text(), QStringLiteral("128"));
}

void TestSession::readBack_data()
{
    QTest::addColumn<qint32>("binLevel");
    QTest::addColumn<qint32>("exposureUs");
    QTest::addColumn<qint32>("offset");
    QTest::addColumn<int>("binSlider");
    QTest::addColumn<QString>("binText");
    QTest::addColumn<int>("exposureSlider");
    QTest::addColumn<QString>("exposureText");
    QTest::addColumn<int>("offsetSlider");
    QTest::addColumn<QString>("offsetText");

    // Exposure and offset texts keep a blank where a minus sign would stand, the threshold text
    // does not. 5000 us shows as 5 ms.
    QTest::newRow("defaults: threshold text without blank")
        << 128 << 5000 << 0 << 128 << "128" << 5 << " 5" << 0 << " 0";
    // 2500 us are 2.5 ms: the slider goes to the even neighbour 2 while the text keeps the
    // fraction. The minus sign of -12 takes the place of the blank.
    QTest::newRow("half a millisecond rounds to even, down")
        << 10 << 2500 << -12 << 10 << "10" << 2 << " 2.5" << -12 << "-12";
    // 3.5 ms goes up to 4. Only the two rows together show the rule, since rounding halves up
    // would give 3 in the row above.
    QTest::newRow("half a millisecond rounds to even, up")
        << 255 << 3500 << 12 << 255 << "255" << 4 << " 3.5" << 12 << " 12";
    // The slider drops the fraction of 1.234 ms, the text keeps all three decimals. Threshold 0
    // and offset -128 are still within their sliders.
    QTest::newRow("fractional exposure text")
        << 0 << 1234 << -128 << 0 << "0" << 1 << " 1.234" << -128 << "-128";
    // 300, 0 ms and 200 lie outside the three sliders, which therefore stay at their initial 128,
    // 5 and 0. The texts show what the device answered.
    QTest::newRow("out of range: sliders keep their place, texts show the device")
        << 300 << 0 << 200 << 128 << "300" << 5 << " 0" << 0 << " 200";
    // The largest qint32 in microseconds gives 2147483.647 ms, written without an exponent. -1 and
    // -129 lie just below the lower ends of their sliders.
    QTest::newRow("exposure beyond the slider and beyond int")
        << -1 << 2147483647 << -129 << 128 << "-1" << 5 << " 2147483.647" << 0 << "-129";
}

void TestSession::readBack()
{
    QFETCH(qint32, binLevel);
    QFETCH(qint32, exposureUs);
    QFETCH(qint32, offset);
    AppFixture app;
    app.factory.board = board(2, 1);
    // Set on the script before load(), because the values are read once, at the end of the
    // opening.
    app.factory.board.binLevel = binLevel;
    app.factory.board.exposureUs = exposureUs;
    app.factory.board.offset = offset;
    app.load();
    frmMain& w = *app.window;
    QTEST(control<HSlider>(w, "sldBinLevel")->Value(), "binSlider");
    QTEST(control<QLineEdit>(w, "txtBinLevel")->text(), "binText");
    QTEST(control<HSlider>(w, "sldExposure")->Value(), "exposureSlider");
    QTEST(control<QLineEdit>(w, "txtExposure")->text(), "exposureText");
    QTEST(control<HSlider>(w, "sldOffset")->Value(), "offsetSlider");
    QTEST(control<QLineEdit>(w, "txtOffset")->text(), "offsetText");
}

void TestSession::noFileAtFirstStartLeavesInitialState()
{
    AppFixture app;
    // A null path stands for a dialog left without a file. The log then holds no device call at
    // all, only the display lines.
    app.load(QString());
    frmMain& w = *app.window;
    QCOMPARE(app.log.calls(), start() + refresh());
    QVERIFY(!w.videoOpen());
    QVERIFY(!control<QPushButton>(w, "cmdGrab")->isEnabled());
    QVERIFY(!control<QPushButton>(w, "cmdFreerun")->isEnabled());
    for (DropDownList* l :
         {control<DropDownList>(w, "cboChannel"), control<DropDownList>(w, "cboTrigger"),
          control<DropDownList>(w, "cboImageType")}) {
        QCOMPARE(l->ListCount(), 0);
        QVERIFY(l->isEnabled());
    }
    // Goes through all descendants of the window, nested ones too. Without a session the two grab
    // buttons are the only disabled controls.
    for (QWidget* c : w.findChildren<QWidget*>()) {
        if (c != control<QPushButton>(w, "cmdGrab") && c != control<QPushButton>(w, "cmdFreerun"))
            QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    }
    QCOMPARE(control<HSlider>(w, "sldOffset")->Value(), 0);
    QCOMPARE(control<HSlider>(w, "sldExposure")->Value(), 5);
    QCOMPARE(control<HSlider>(w, "sldBinLevel")->Value(), 128);
    // "0" and "5" have no leading blank because they are the form's initial texts; a value read
    // back would show as " 0" or " 5", as in readBack.
    QCOMPARE(control<QLineEdit>(w, "txtOffset")->text(), QStringLiteral("0"));
    QCOMPARE(control<QLineEdit>(w, "txtExposure")->text(), QStringLiteral("5"));
    QCOMPARE(control<QLineEdit>(w, "txtBinLevel")->text(), QStringLiteral("128"));
    QCOMPARE(control<QLineEdit>(w, "txtGrabTime")->text(), QStringLiteral("0ms"));
}

void TestSession::windowIsOnScreenBeforeTheDialog()
{
    AppFixture app;
    bool visibleAtDialog = false;
    bool grabDisabledAtDialog = false;
    // Runs while the dialog is up. It only records the state, because a failing QVERIFY in here
    // would leave the lambda and not the test.
    app.log.onDialog = [&](QDialog&) {
        visibleAtDialog = app.window->isVisible();
        grabDisabledAtDialog = !app.control<QPushButton>("cmdGrab")->isEnabled()
            && !app.control<QPushButton>("cmdFreerun")->isEnabled();
    };
    // Both flags start as false, so the test also fails if the dialog never appears.
    app.window->Form_Load();
    QVERIFY(visibleAtDialog);
    QVERIFY(grabDisabledAtDialog);
}

void TestSession::reopenWithCloseBoxReopensPreviousFile()
{
    AppFixture app;
    app.factory.board = board(1, 1);
    app.load(QStringLiteral("/cfg/first.ini"));
    // From here the log holds the reopening alone.
    app.log.clear();
    app.answers << QString(); // the close box: the path confirmed earlier comes back
    QTest::mouseClick(app.control<QPushButton>("cmdResetVideoConfFile"), Qt::LeftButton);
    // The device is closed before the dialog appears, so it is already closed while the user
    // chooses.
    const QStringList expected = QStringList {"QelVideo1.CloseVideo()",
                                              "ShowModal(\"Selection Of The Video Configuration\")"}
        // The device kept the two simultaneous channels set by the first session.
        + openUpToTestGrab(QStringLiteral("/cfg/first.ini"), false)
        + QStringList {"QelVideo1.GetBoardCount() -> 1", "QelVideo1.GetBoardType() -> 1",
                       "QelVideo1.SetChannel(0)", "QelVideo1.SetTriggerMode(0)",
                       "QelVideo1.GetOffset() -> 0"}
        + refresh();
    QCOMPARE(app.log.calls(), expected);
    QVERIFY(app.window->videoOpen());
}

void TestSession::failedSetupLeavesDeviceOpenButNeverClosesIt()
{
    AppFixture app;
    // The first grab reports -3 and uses up the only code, so the grab of the reopen below
    // succeeds.
    app.factory.board.grabCodes = {-3};
    app.load();
    // Two separate states: the device is open, but the window counts a session as open only after
    // the whole set-up has succeeded.
    QVERIFY(app.factory.video->open);
    QVERIFY(!app.window->videoOpen());
    app.log.clear();
    // A reopen sends ConfFile and OpenVideo again without CloseVideo.
    app.answers << kPath;
    QTest::mouseClick(app.control<QPushButton>("cmdResetVideoConfFile"), Qt::LeftButton);
    // The window decides by its own state whether to send CloseVideo, and that state says no
    // session.
    QVERIFY(!app.log.calls().contains(QStringLiteral("QelVideo1.CloseVideo()")));
    QVERIFY(app.window->videoOpen());
}

void TestSession::failedReopenAfterAGoodSession_data()
{
    // Each row sets one of the three codes and leaves the others at 0, so one step fails at a
    // time.
    QTest::addColumn<qint32>("openCode");
    QTest::addColumn<qint32>("simultaneousCode");
    QTest::addColumn<qint32>("grabCode");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("deviceOpen");

    // The good session before it is what puts CloseVideo at the head; it is sent before the new
    // file is known.
    const QStringList head
        = {"QelVideo1.CloseVideo()", "ShowModal(\"Selection Of The Video Configuration\")",
           "QelVideo1.ConfFile = \"/cfg/board.ini\"", "QelVideo1.OpenVideo()"};
    // The device kept the two simultaneous channels the good session set.
    const QStringList upToCount = head
        + QStringList {"QelVideo1.GetErrorCode() -> 0", "Sleep(350)",
                       "QelVideo1.GetSimultaneousCount() -> 2"};
    const QStringList openFails = head
        + QStringList {"QelVideo1.GetErrorCode() -> 5",
                       "MsgBox(\"Opening of a video device went wrong.\", Exclamation, \"Error\")"}
        + refresh();
    // The count already reads 2, so nothing is set, but the error check of this step still runs
    // and can fail.
    const QStringList countFails = upToCount
        + QStringList {"QelVideo1.GetErrorCode() -> 4",
                       "MsgBox(\"A setup of simultaneous taking in went wrong.\", NoIcon, "
                       "\"QELSample\")"}
        + refresh();
    // The log ends after the test grab with the message and the refresh: no board query and no
    // read-back follow.
    const QStringList grabFails = upToCount
        + QStringList {"QelVideo1.GetErrorCode() -> 0",
                       "QelVideo1.AllocImage(QelImage1)",
                       "QelImage1.PageCount = 2",
                       "QelVideo1.Grab(QelImage1)",
                       "QelVideo1.GetErrorCode() -> -3",
                       "MsgBox(\"Taking in of video went wrong. (-3)\", Exclamation, \"Error\")"}
        + refresh();
    // The old session was closed first and the new open failed, hence a closed device. The other
    // two rows fail after a successful open, and nothing closes the device again.
    QTest::newRow("open fails: the device stays closed") << 5 << 0 << 0 << openFails << false;
    QTest::newRow("simultaneous step fails: the device is left open")
        << 0 << 4 << 0 << countFails << true;
    QTest::newRow("test grab fails: the device is left open") << 0 << 0 << -3 << grabFails << true;
}

// The controls keep what the good session left, the settings reach the device no more, and
// closing the window leaves the device alone.
void TestSession::failedReopenAfterAGoodSession()
{
    QFETCH(qint32, openCode);
    QFETCH(qint32, simultaneousCode);
    QFETCH(qint32, grabCode);
    AppFixture app;
    // Two boards of type 2 give two channel pairs, three triggers and four image types, so every
    // list has content that could get lost.
    app.factory.board = board(2, 2);
    app.factory.board.binLevel = 40;
    app.factory.board.exposureUs = 12000;
    app.factory.board.offset = -7;
    app.load();
    frmMain& w = *app.window;
    QVERIFY(w.videoOpen());
    control<DropDownList>(w, "cboTrigger")->setListIndex(1); // a choice of the user's, kept too

    // Values the failed run must not read.
    app.factory.board.binLevel = 99;
    app.factory.board.exposureUs = 30000;
    app.factory.board.offset = 3;
    app.factory.board.openCode = openCode;
    app.factory.board.simultaneousCode = simultaneousCode;
    // In the rows where another step fails this is a list with the single code 0, a grab that
    // succeeds.
    app.factory.board.grabCodes = {grabCode};
    app.log.clear();
    app.answers << kPath;
    QTest::mouseClick(control<QPushButton>(w, "cmdResetVideoConfFile"), Qt::LeftButton);
    // The whole log is compared, so reading any of the new values would show up as an extra line.
    QTEST(app.log.calls(), "expected");
    QTEST(app.factory.video->open, "deviceOpen");

    QVERIFY(!w.videoOpen());
    QVERIFY(!control<QPushButton>(w, "cmdGrab")->isEnabled());
    QVERIFY(!control<QPushButton>(w, "cmdFreerun")->isEnabled());
    // The lists are neither cleared nor filled again by the failed run, and the trigger chosen by
    // hand stays at index 1.
    QCOMPARE(entries(control<DropDownList>(w, "cboChannel")), (QStringList {"CH0-1", "CH2-3"}));
    QCOMPARE(control<DropDownList>(w, "cboChannel")->ListIndex(), 0);
    QCOMPARE(entries(control<DropDownList>(w, "cboTrigger")),
             (QStringList {"Normal", "Internal", "External"}));
    QCOMPARE(control<DropDownList>(w, "cboTrigger")->ListIndex(), 1);
    QCOMPARE(control<DropDownList>(w, "cboImageType")->ListCount(), 4);
    QCOMPARE(control<DropDownList>(w, "cboImageType")->ListIndex(), 0);
    // Stays true although no session is open: it belongs to the last board whose set-up was
    // completed.
    QVERIFY(w.binarizeUsable());
    for (QWidget* c : std::initializer_list<QWidget*> {
             control<DropDownList>(w, "cboImageType"), control<QLineEdit>(w, "txtBinLevel"),
             control<HSlider>(w, "sldBinLevel"), control<QLineEdit>(w, "txtExposure"),
             control<HSlider>(w, "sldExposure")})
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    // The values of the first session: 40, 12000 us as 12 ms, and -7. Had the failed run read the
    // device, 99, 30 and 3 would stand here.
    QCOMPARE(control<HSlider>(w, "sldBinLevel")->Value(), 40);
    QCOMPARE(control<QLineEdit>(w, "txtBinLevel")->text(), QStringLiteral("40"));
    QCOMPARE(control<HSlider>(w, "sldExposure")->Value(), 12);
    QCOMPARE(control<QLineEdit>(w, "txtExposure")->text(), QStringLiteral(" 12"));
    QCOMPARE(control<HSlider>(w, "sldOffset")->Value(), -7);
    QCOMPARE(control<QLineEdit>(w, "txtOffset")->text(), QStringLiteral("-7"));

    // The user goes on: the text boxes follow the sliders, the device hears nothing.
    app.log.clear();
    // These changes would each send a setting in an open session. The grab button is disabled, so
    // the click on it has no effect.
    control<DropDownList>(w, "cboTrigger")->setListIndex(2);
    control<DropDownList>(w, "cboImageType")->setListIndex(1);
    QTest::keyClick(control<HSlider>(w, "sldExposure"), Qt::Key_Right);
    QTest::keyClick(control<HSlider>(w, "sldBinLevel"), Qt::Key_Right);
    QTest::mouseClick(control<QPushButton>(w, "cmdGrab"), Qt::LeftButton);
    QVERIFY(app.log.calls().isEmpty());
    // One key press moves a slider by one: 12 to 13 and 40 to 41. A threshold set by its slider
    // has the leading blank that the value read back, "40", lacks.
    QCOMPARE(control<QLineEdit>(w, "txtExposure")->text(), QStringLiteral(" 13"));
    QCOMPARE(control<QLineEdit>(w, "txtBinLevel")->text(), QStringLiteral(" 41"));

    // The device may still be open at this point, but without a session the window sends no
    // CloseVideo.
    QVERIFY(w.close());
    QVERIFY(app.log.calls().isEmpty());
}

void TestSession::boardTypeChangesAcrossAReopen_data()
{
    QTest::addColumn<FakeBoardScript>("first");
    QTest::addColumn<FakeBoardScript>("second");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("triggers");
    QTest::addColumn<QStringList>("imageTypes");
    QTest::addColumn<int>("imageTypeIndex");
    QTest::addColumn<bool>("binarizeUsable");
    QTest::addColumn<QStringList>("reads");
    // Slider value and text of the threshold, the exposure and the offset.
    QTest::addColumn<QList<int>>("sliders");
    QTest::addColumn<QStringList>("texts");

    // The first session reads 40, 12000 us and -7, the second board answers 99, 30000 us and 3.
    auto firstBoard = [](qint32 type, qint32 count) {
        FakeBoardScript s = board(type, count);
        s.binLevel = 40;
        s.exposureUs = 12000;
        s.offset = -7;
        return s;
    };
    auto secondBoard = [](qint32 type, qint32 count) {
        FakeBoardScript s = board(type, count);
        s.binLevel = 99;
        s.exposureUs = 30000;
        s.offset = 3;
        return s;
    };
    const QStringList two = {"Normal", "Internal"};
    const QStringList three = {"Normal", "Internal", "External"};
    const QStringList four = {"Gray", "1 pixel 1 bit Binarization.", "1 pixel 8 bit Binarization.",
                              "1 pixel 8 bit and threshold."};
    const QStringList allReads
        = {"QelVideo1.GetBinLevel() -> 99", "QelVideo1.GetExposureTime() -> 30000",
           "QelVideo1.GetOffset() -> 3"};
    // Types 0 and 1 read the offset alone, so threshold and exposure keep the values of the first
    // session.
    const QStringList offsetRead = {"QelVideo1.GetOffset() -> 3"};

    // The kept 40 and 12 stand next to the new offset 3, which shows exactly which values were
    // read from the second board.
    QTest::newRow("type 2 to type 1: binarization off, threshold and exposure kept")
        << firstBoard(2, 2) << secondBoard(1, 1) << QStringList {"CH0-1", "CH2-3"} << two << four
        << -1 << false << offsetRead << QList<int> {40, 12, 3} << QStringList {"40", " 12", " 3"};
    // The opposite way: the image types get a selection again and none of the first session's
    // values is left.
    QTest::newRow("type 1 to type 2: binarization on, everything read anew")
        << firstBoard(1, 1) << secondBoard(2, 2) << QStringList {"CH0-1", "CH2-3"} << three << four
        << 0 << true << allReads << QList<int> {99, 30, 3} << QStringList {"99", " 30", " 3"};
    // Checks that a list cut to two entries is filled to four again, not left short. One board of
    // type 2 has one channel pair where type 6 had two.
    QTest::newRow("type 6 to type 2: four image types again, Gray selected")
        << firstBoard(6, 1) << secondBoard(2, 1) << QStringList {"CH0-1"} << three << four << 0
        << true << allReads << QList<int> {99, 30, 3} << QStringList {"99", " 30", " 3"};
    // The selection of the first session must not survive the shortening, although index 0 would
    // still be valid.
    QTest::newRow("type 2 to type 6: two image types, none selected")
        << firstBoard(2, 2) << secondBoard(6, 1) << QStringList {"CH0-1", "CH2-3"} << three
        << QStringList {"Gray", "1 pixel 1 bit Binarization."} << -1 << true << allReads
        << QList<int> {99, 30, 3} << QStringList {"99", " 30", " 3"};
    // The three old pairs have to go although the new board adds none of its own.
    QTest::newRow("three boards of type 3 to type 4: the channel pairs emptied")
        << firstBoard(3, 3) << secondBoard(4, 1) << QStringList {} << three << four << 0 << true
        << allReads << QList<int> {99, 30, 3} << QStringList {"99", " 30", " 3"};
    // All three lists are affected at once: channels emptied, External removed and the image type
    // left without a selection.
    QTest::newRow("type 2 to type 0: no channels, no External, binarization off")
        << firstBoard(2, 2) << secondBoard(0, 1) << QStringList {} << two << four << -1 << false
        << offsetRead << QList<int> {40, 12, 3} << QStringList {"40", " 12", " 3"};
}

// Nothing of the first board survives a reopen on another board but what the second leaves
// unread.
void TestSession::boardTypeChangesAcrossAReopen()
{
    QFETCH(FakeBoardScript, first);
    QFETCH(FakeBoardScript, second);
    QFETCH(QList<int>, sliders);
    QFETCH(QStringList, texts);
    AppFixture app;
    app.factory.board = first;
    app.load();
    frmMain& w = *app.window;
    QVERIFY(w.videoOpen());

    // Carries the current count over, so that exchanging the script does not put back the default
    // count of board().
    second.simultaneousCount = app.factory.board.simultaneousCount;
    app.factory.board = second;
    app.log.clear();
    app.answers << QStringLiteral("/cfg/other.ini");
    QTest::mouseClick(control<QPushButton>(w, "cmdResetVideoConfFile"), Qt::LeftButton);
    QVERIFY(w.videoOpen());
    QVERIFY(control<QPushButton>(w, "cmdGrab")->isEnabled());
    QVERIFY(control<QPushButton>(w, "cmdFreerun")->isEnabled());
    // Picks the read-back calls out of the log in their order. The names in the pattern keep out
    // the other getters, such as GetBoardType and GetErrorCode.
    QTEST(app.log.calls().filter(
              QRegularExpression(QStringLiteral("^QelVideo1\\.Get(BinLevel|ExposureTime|Offset)"))),
          "reads");

    checkListsOfTheSession(w);
    // A failure inside the helper does not end this function by itself; without the check the
    // comparisons below would run on.
    if (QTest::currentTestFailed())
        return;

    // The parentheses around the braces matter: the macro would otherwise take the commas of the
    // list as separators between its arguments.
    QCOMPARE(QList<int>({control<HSlider>(w, "sldBinLevel")->Value(),
                         control<HSlider>(w, "sldExposure")->Value(),
                         control<HSlider>(w, "sldOffset")->Value()}),
             sliders);
    QCOMPARE(QStringList({control<QLineEdit>(w, "txtBinLevel")->text(),
                          control<QLineEdit>(w, "txtExposure")->text(),
                          control<QLineEdit>(w, "txtOffset")->text()}),
             texts);
}

void TestSession::shutdown_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint32>("grabCode");
    QTest::addColumn<QStringList>("expected");
    // The three rows show that CloseVideo depends on the window's session and not on the state of
    // the device.
    QTest::newRow("session open: device closed")
        << kPath << 0 << QStringList {"QelVideo1.CloseVideo()"};
    QTest::newRow("no session: no device call") << QString() << 0 << QStringList {};
    QTest::newRow("set-up failed: the open device is not closed") << kPath << -3 << QStringList {};
}

void TestSession::shutdown()
{
    QFETCH(QString, path);
    QFETCH(qint32, grabCode);
    AppFixture app;
    // A grab code of 0 leaves the script as the fixture made it.
    if (grabCode != 0)
        app.factory.board.grabCodes = {grabCode};
    app.load(path);
    // Drops the lines of the opening, so the expected list holds only what closing the window
    // sends.
    app.log.clear();
    QVERIFY(app.window->close());
    QTEST(app.log.calls(), "expected");
}

void TestSession::absurdBoardCountKeepsListBounded()
{
    AppFixture app;
    // The largest qint32. With two pairs for each board of type 1, even the number of entries
    // would no longer fit an int.
    app.factory.board = board(1, 2147483647);
    app.load();
    // The limit must not be kept by dropping the list altogether: there are entries, at most 1024,
    // and the second still has its usual text.
    QVERIFY(app.control<DropDownList>("cboChannel")->ListCount() > 0);
    QVERIFY(app.control<DropDownList>("cboChannel")->ListCount() <= 1024);
    QCOMPARE(app.control<DropDownList>("cboChannel")->List(1), QStringLiteral("CH2-3"));
}

// The focus moves with the Tab key through the chain in this order, around to the start, and
// back with Shift+Tab.
void TestSession::tabOrder()
{
    AppFixture app;
    // The order is a fixed part of the form and does not follow the kinds of controls. A control
    // added to the window needs its place in this list.
    const QStringList expected = {"cmdGrab",
                                  "cmdSaveImage",
                                  "sldBinLevel",
                                  "txtBinLevel",
                                  "txtOffset",
                                  "txtExposure",
                                  "cmdFreerun",
                                  "cboChannel",
                                  "cboTrigger",
                                  "cboImageType",
                                  "sldOffset",
                                  "sldExposure",
                                  "cmdResetVideoConfFile",
                                  "txtGrabTime",
                                  "cmdDisp1",
                                  "cmdDispFull",
                                  "cmdDispMinus",
                                  "cmdDispPlus",
                                  "chkAScope",
                                  "QelDisplayEx1",
                                  "QelDisplayEx2"};
    frmMain& w = *app.window;
    // Shown without loading the form, because a start without a session disables cmdGrab and
    // cmdFreerun, and disabled widgets are left out of the Tab chain.
    w.show();
    w.activateWindow();
    // Focus needs an active window; without the wait the first key presses could go nowhere.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    control<QPushButton>(w, "cmdGrab")->setFocus();
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(w, "cmdGrab"));

    // Sends the key to whichever widget has the focus now and returns the name of the one that has
    // it afterwards, so that a wrong step shows up by name.
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus, key, modifiers);
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                           : QStringLiteral("(none)");
    };
    QStringList forward = {control<QPushButton>(w, "cmdGrab")->objectName()};
    // As many presses as there are names: the 21st leads from the last control back to cmdGrab, so
    // the list holds 22 names.
    for (qsizetype i = 1; i <= expected.size(); ++i)
        forward << press(Qt::Key_Tab);
    QCOMPARE(forward, expected + QStringList {"cmdGrab"});

    QStringList backward = {control<QPushButton>(w, "cmdGrab")->objectName()};
    for (qsizetype i = 1; i <= expected.size(); ++i)
        backward << press(Qt::Key_Backtab, Qt::ShiftModifier);
    // Going back from cmdGrab, the first step lands on QelDisplayEx2, the last of the chain, and
    // the reversed list ends with cmdGrab again.
    QStringList reversed(expected.rbegin(), expected.rend());
    QCOMPARE(backward, QStringList {"cmdGrab"} + reversed);
}

// Creates the QApplication that the widgets need before any test runs. The moc file has to be
// included after the class, since Q_OBJECT stands in this source file.
QTEST_MAIN(TestSession)
#include "test_session.moc"
