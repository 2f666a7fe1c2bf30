// Single grab, free run and the acquisition settings of the main window.
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "AppFixture.h"
#include "platform/DropDownList.h"
#include "platform/HSlider.h"
#include "platform/IntervalTimer.h"
#include "platform/MessageBox.h"
#include "platform/NumberText.h"

namespace {

// The trace of one refresh of both views. The image is shown in the first view, switched to page 1
// for the second, then put back to page 0, so the order of the four lines matters. Rows that
// expect a refresh append this list to their own calls.
const QStringList kShowBoth = {"QelDisplayEx1.ShowImage(QelImage1)", "QelImage1.CurrentPage = 1",
                               "QelDisplayEx2.ShowImage(QelImage1)", "QelImage1.CurrentPage = 0"};

// A window with an open session on a board of type 2 with two boards, the log cleared.
struct OpenApp : AppFixture
{
    // The board's type and count are set before load() because opening the session reads them. The
    // log is cleared last, so a test can compare the whole trace with just the calls its own
    // action caused.
    OpenApp()
    {
        factory.board.boardType = 2;
        factory.board.boardCount = 2;
        load();
        log.clear();
    }
    frmMain& w() { return *window; }
};

// Where the slider's style draws the thumb, as the slider itself asks its style.
QRect handleRect(const QSlider& s)
{
    // QSlider::initStyleOption() is protected, so the option is filled by hand. initFrom() comes
    // first because it supplies the rectangle and the layout direction that upsideDown needs
    // below.
    QStyleOptionSlider opt;
    opt.initFrom(&s);
    opt.subControls = QStyle::SC_All;
    opt.orientation = s.orientation();
    // Set whatever the orientation, and upsideDown follows the rule for horizontal sliders too, so
    // the helper fits horizontal sliders alone.
    opt.state |= QStyle::State_Horizontal;
    opt.minimum = s.minimum();
    opt.maximum = s.maximum();
    opt.sliderPosition = s.sliderPosition();
    opt.sliderValue = s.value();
    opt.singleStep = s.singleStep();
    opt.pageStep = s.pageStep();
    opt.tickPosition = s.tickPosition();
    opt.tickInterval = s.tickInterval();
    opt.upsideDown = s.invertedAppearance() != (opt.direction == Qt::RightToLeft);
    return s.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &s);
}

} // namespace

// Each test drives the window through its real controls and compares the fakes' call trace, so a
// missing, extra or reordered call fails it. Tests build their own fixture and share no window;
// the default locale is the one setting that outlives a test. Timer ticks are started by hand with
// fireTick(), whose result tells whether a tick ran, so no test waits for real time.
class TestGrab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Grab times are formatted with the default locale. Fixing it to C makes texts such as
    // "16.67ms" independent of the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void singleGrab_data();
    void singleGrab();
    void freerunTick_data();
    void freerunTick();
    void freerunStates();
    void haltedFreerunRestarts();
    void tickWhileNoSessionCallsNothing();
    void noTickStartsWhileAnErrorMessageIsOpen();
    void resetButtonStopsFreerunFirst();
    void closingDuringFreerunStopsTicksAndClosesDevice();
    void grabTimeUsesLocaleSeparatorWithoutGrouping();
    void signalsComeOnceAfterEverythingElse_data();
    void signalsComeOnceAfterEverythingElse();

    void listSettings_data();
    void listSettings();
    void sliderSettings_data();
    void sliderSettings();
    void sliderDragSendsEveryPosition_data();
    void sliderDragSendsEveryPosition();
    void slidersSetFromCodeSendNothing();
};

// The rows fix the order of a single grab: start the counter, grab, read the error code, read the
// time, then either the message or the refresh of the views. A free-run tick reads the last two
// values the other way round.
void TestGrab::singleGrab_data()
{
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("timeText");

    const QString start = "QelPerformanceCounter1.StartCount()";
    const QString grab = "QelVideo1.Grab(QelImage1)";
    // The time is rounded to two decimals: 16.666 is shown as 16.67.
    QTest::newRow("success: views updated, then the time")
        << 0 << QString() << 16.666
        << QStringList {start, grab, "QelVideo1.GetErrorCode() -> 0",
                        "QelPerformanceCounter1.GetElapsedTime() -> 16.666"}
            + kShowBoth
        << "16.67ms";
    // An error leaves out kShowBoth, so the views keep their old picture, yet the elapsed 1234.5
    // is still written, padded to two decimals and without a thousands separator.
    QTest::newRow("code 3: message, views untouched, time still written")
        << 3 << QString() << 1234.5
        << QStringList {start, grab, "QelVideo1.GetErrorCode() -> 3",
                        "QelPerformanceCounter1.GetElapsedTime() -> 1234.5",
                        "MsgBox(\"Taking-in error generating (3)\", Exclamation, \"Error\")"}
        << "1234.50ms";
    // Failure is any code other than 0, not just a positive one. The tiny time also shows rounding
    // down to 0.00.
    QTest::newRow("negative code")
        << -1 << QString() << 0.004
        << QStringList {start, grab, "QelVideo1.GetErrorCode() -> -1",
                        "QelPerformanceCounter1.GetElapsedTime() -> 0.004",
                        "MsgBox(\"Taking-in error generating (-1)\", Exclamation, \"Error\")"}
        << "0.00ms";
    // The board holds code 3, but the refused call never delivers it. The window goes on as if it
    // had read 0: no message, and both views are refreshed.
    QTest::newRow("refused GetErrorCode counts as success")
        << 3 << "GetErrorCode" << 5.0
        << QStringList {start, grab, "QelVideo1.GetErrorCode() refused",
                        "QelPerformanceCounter1.GetElapsedTime() -> 5"}
            + kShowBoth
        << "5.00ms";
    // The counter is set to 5, but the refusal keeps that value from the window, which writes
    // 0.00ms and still refreshes the views.
    QTest::newRow("refused GetElapsedTime shows zero")
        << 0 << "GetElapsedTime" << 5.0
        << QStringList {start, grab, "QelVideo1.GetErrorCode() -> 0",
                        "QelPerformanceCounter1.GetElapsedTime() refused"}
            + kShowBoth
        << "0.00ms";
}

void TestGrab::singleGrab()
{
    QFETCH(qint32, code);
    QFETCH(QString, refused);
    QFETCH(double, elapsed);
    OpenApp app;
    // Set after the session was opened, so the code goes to the click below and not to the test
    // grab made while opening.
    app.factory.board.grabCodes = {code};
    // The counter and the board are separate fakes with their own lists of refused calls, so the
    // name must go to the one that owns the call.
    if (refused == QLatin1String("GetElapsedTime"))
        app.factory.counter->refused << refused;
    else if (!refused.isEmpty())
        app.factory.board.refused << refused;
    app.factory.counter->elapsed = elapsed;
    QString textWhileMessage;
    // Samples the time box while the message is open. The final text alone could not tell whether
    // the time was written before or after the message.
    app.log.onMessageBox = [&] {
        textWhileMessage = control<QLineEdit>(app.w(), "txtGrabTime")->text();
    };

    QTest::mouseClick(control<QPushButton>(app.w(), "cmdGrab"), Qt::LeftButton);
    QTEST(app.log.calls(), "expected");
    QTEST(control<QLineEdit>(app.w(), "txtGrabTime")->text(), "timeText");
    // With GetErrorCode refused no message appears, the hook never runs and textWhileMessage stays
    // empty, so that row is left out here.
    if (code != 0 && refused.isEmpty())
        QCOMPARE(textWhileMessage, QStringLiteral("0ms")); // the time comes after the message
}

void TestGrab::freerunTick_data()
{
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("ticking");

    // A tick reads the elapsed time before the error code, so the time is already on screen when a
    // message opens.
    const QStringList head = {"QelPerformanceCounter1.StartCount()", "QelVideo1.Grab(QelImage1)",
                              "QelPerformanceCounter1.GetElapsedTime() -> 20"};
    QTest::newRow("success") << 0
                             << head + QStringList {"QelVideo1.GetErrorCode() -> 0"} + kShowBoth
                             << true;
    // Unlike a failed single grab, a failed tick goes on to refresh both views after its message.
    // The false in the last column means the timer no longer ticks.
    QTest::newRow("error: message, halted, views updated all the same") << 4
                                                                        << head
            + QStringList {"QelVideo1.GetErrorCode() -> 4",
                           "MsgBox(\"Taking-in error generating (4)\", Exclamation, \"Error\")"}
            + kShowBoth << false;
}

void TestGrab::freerunTick()
{
    QFETCH(qint32, code);
    OpenApp app;
    app.factory.counter->elapsed = 20;
    // Starting a free run traces nothing itself, so the log needs no clearing before the tick.
    QTest::mouseClick(control<QPushButton>(app.w(), "cmdFreerun"), Qt::LeftButton);
    app.factory.board.grabCodes = {code};
    QString textWhileMessage;
    app.log.onMessageBox = [&] {
        textWhileMessage = control<QLineEdit>(app.w(), "txtGrabTime")->text();
    };
    QVERIFY(control<IntervalTimer>(app.w(), "Timer1")->fireTick());
    QTEST(app.log.calls(), "expected");
    QTEST(control<IntervalTimer>(app.w(), "Timer1")->isTicking(), "ticking");
    QCOMPARE(control<QLineEdit>(app.w(), "txtGrabTime")->text(), QStringLiteral("20.00ms"));
    if (code != 0) {
        QCOMPARE(textWhileMessage, QStringLiteral("20.00ms")); // the time comes before the message
        // Halted is not the same as off: the timer has stopped, but the button, the disabled Grab
        // and the state value 1 stay as they are in a running free run until the user clicks.
        QCOMPARE(control<QPushButton>(app.w(), "cmdFreerun")->text(), QStringLiteral("Stop"));
        QVERIFY(!control<QPushButton>(app.w(), "cmdGrab")->isEnabled());
        QCOMPARE(app.w().freerunState(), qint16(1));
    }
}

// One click takes the state from 0 to 1 and the next back to 0. The button text, the Grab button
// and the timer must change with it, and neither click may call the device.
void TestGrab::freerunStates()
{
    OpenApp app;
    frmMain& w = app.w();
    QVERIFY(!control<IntervalTimer>(w, "Timer1")->isTicking());
    QTest::mouseClick(control<QPushButton>(w, "cmdFreerun"), Qt::LeftButton);
    QCOMPARE(control<QPushButton>(w, "cmdFreerun")->text(), QStringLiteral("Stop"));
    QVERIFY(!control<QPushButton>(w, "cmdGrab")->isEnabled());
    QCOMPARE(control<IntervalTimer>(w, "Timer1")->Interval(), 50);
    QVERIFY(control<IntervalTimer>(w, "Timer1")->isTicking());
    QCOMPARE(w.freerunState(), qint16(1));

    QTest::mouseClick(control<QPushButton>(w, "cmdFreerun"), Qt::LeftButton);
    QCOMPARE(control<QPushButton>(w, "cmdFreerun")->text(), QStringLiteral("Freerun"));
    QVERIFY(control<QPushButton>(w, "cmdGrab")->isEnabled());
    QVERIFY(!control<IntervalTimer>(w, "Timer1")->isTicking());
    QCOMPARE(w.freerunState(), qint16(0));
    // A tick that comes due after the stop must be dropped, otherwise it would grab and leave
    // calls in the trace checked next.
    QVERIFY(!control<IntervalTimer>(w, "Timer1")->fireTick());
    QVERIFY(app.log.calls().isEmpty());
}

// After an error the first click just leaves the halted state, since the button still reads Stop.
// It takes a second click to run again.
void TestGrab::haltedFreerunRestarts()
{
    OpenApp app;
    frmMain& w = app.w();
    QTest::mouseClick(control<QPushButton>(w, "cmdFreerun"), Qt::LeftButton);
    app.factory.board.grabCodes = {9};
    QVERIFY(control<IntervalTimer>(w, "Timer1")->fireTick());
    QVERIFY(!control<IntervalTimer>(w, "Timer1")->isTicking()); // halted
    QVERIFY(!control<IntervalTimer>(w, "Timer1")->fireTick());
    QTest::mouseClick(control<QPushButton>(w, "cmdFreerun"), Qt::LeftButton); // halted to off
    QCOMPARE(control<QPushButton>(w, "cmdFreerun")->text(), QStringLiteral("Freerun"));
    QVERIFY(control<QPushButton>(w, "cmdGrab")->isEnabled());
    QTest::mouseClick(control<QPushButton>(w, "cmdFreerun"), Qt::LeftButton); // and running again
    QVERIFY(control<IntervalTimer>(w, "Timer1")->isTicking());
    QCOMPARE(control<QPushButton>(w, "cmdFreerun")->text(), QStringLiteral("Stop"));
}

void TestGrab::tickWhileNoSessionCallsNothing()
{
    OpenApp app;
    frmMain& w = app.w();
    QTest::mouseClick(control<QPushButton>(w, "cmdFreerun"), Qt::LeftButton);
    // Clears the session flag behind the window's back, leaving the free run on. The tick is still
    // delivered, but it must call nothing, leave the time as it was and keep the timer going.
    frmMainTestAccess::blnVideoOpen(w) = false;
    const QString before = control<QLineEdit>(w, "txtGrabTime")->text();
    QVERIFY(control<IntervalTimer>(w, "Timer1")->fireTick());
    QVERIFY(app.log.calls().isEmpty());
    QVERIFY(control<IntervalTimer>(w, "Timer1")->isTicking());
    QCOMPARE(control<QLineEdit>(w, "txtGrabTime")->text(), before);
}

void TestGrab::noTickStartsWhileAnErrorMessageIsOpen()
{
    OpenApp app;
    frmMain& w = app.w();
    QTest::mouseClick(control<QPushButton>(w, "cmdFreerun"), Qt::LeftButton);
    // Two failing codes, so that a nested tick would fail as well and show up as a second message
    // and a second grab.
    app.factory.board.grabCodes = {2, 2};
    // Starts as true so that the test also fails if no message opens and the hook never runs.
    bool nestedTickRan = true;
    app.log.onMessageBox = [&] {
        // The message is open: the timer is still enabled, yet a due tick must not start.
        QVERIFY(control<IntervalTimer>(w, "Timer1")->Enabled());
        nestedTickRan = control<IntervalTimer>(w, "Timer1")->fireTick();
    };
    QVERIFY(control<IntervalTimer>(w, "Timer1")->fireTick());
    QVERIFY(!nestedTickRan);
    QCOMPARE(app.log.messageBoxes().size(), 1);
    QCOMPARE(app.log.calls().filter("Grab(").size(), 1);
}

void TestGrab::resetButtonStopsFreerunFirst()
{
    OpenApp app;
    frmMain& w = app.w();
    QTest::mouseClick(control<QPushButton>(w, "cmdFreerun"), Qt::LeftButton);
    // Stays false unless the dialog really opens, so the check below also proves that it was
    // shown.
    bool stoppedAtDialog = false;
    // Looks at the window at the moment the dialog appears. The free run must be fully off by
    // then, yet Grab is disabled, whereas a plain stop enables it.
    app.log.onDialog = [&](QDialog&) {
        stoppedAtDialog = !control<IntervalTimer>(w, "Timer1")->isTicking() && w.freerunState() == 0
            && control<QPushButton>(w, "cmdFreerun")->text() == QLatin1String("Freerun")
            && !control<QPushButton>(w, "cmdGrab")->isEnabled();
    };
    QTest::mouseClick(control<QPushButton>(w, "cmdResetVideoConfFile"), Qt::LeftButton);
    QVERIFY(stoppedAtDialog);
    // Closing the device is the first call after the click, so no further grab slips in before it.
    QCOMPARE(app.log.calls().first(), QStringLiteral("QelVideo1.CloseVideo()"));
}

void TestGrab::closingDuringFreerunStopsTicksAndClosesDevice()
{
    OpenApp app;
    frmMain& w = app.w();
    QTest::mouseClick(control<QPushButton>(w, "cmdFreerun"), Qt::LeftButton);
    QVERIFY(w.close());
    QVERIFY(!control<IntervalTimer>(w, "Timer1")->isTicking());
    QVERIFY(!control<IntervalTimer>(w, "Timer1")->fireTick());
    // Exactly one call: closing neither grabs once more nor closes the device twice.
    QCOMPARE(app.log.calls(), QStringList {"QelVideo1.CloseVideo()"});
}

void TestGrab::grabTimeUsesLocaleSeparatorWithoutGrouping()
{
    // German writes a decimal comma and groups thousands with a dot, so 1234.5 must become 1234,50
    // and not 1.234,50. The locale is set before the window is built, so that anything taking the
    // default at construction gets it too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    OpenApp app;
    app.factory.counter->elapsed = 1234.5;
    QTest::mouseClick(control<QPushButton>(app.w(), "cmdGrab"), Qt::LeftButton);
    // Restored before the comparison because a failing QCOMPARE returns at once and would leave
    // the German locale to the tests that follow.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(control<QLineEdit>(app.w(), "txtGrabTime")->text(), QStringLiteral("1234,50ms"));
}

// What the window is asked to do in signalsComeOnceAfterEverythingElse.
enum class Step {
    Load,
    Grab,
    FailedGrab,
    Tick,
    FailedTick,
    TickWithoutSession,
    Reopen,
    FailedReopen,
    ReopenClosedWithCloseBox,
    Close,
};

// Each row expects one signal of one kind and none of the other. Grabs and ticks give grabHandled,
// whether they succeed or fail; opening, reopening and closing give sessionChanged.
void TestGrab::signalsComeOnceAfterEverythingElse_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("grabs"); // grabHandled emissions expected
    QTest::addColumn<int>("sessions"); // sessionChanged emissions expected

    QTest::newRow("opening at start-up") << int(Step::Load) << 0 << 1;
    QTest::newRow("Grab") << int(Step::Grab) << 1 << 0;
    QTest::newRow("Grab failing: after its message") << int(Step::FailedGrab) << 1 << 0;
    QTest::newRow("tick") << int(Step::Tick) << 1 << 0;
    QTest::newRow("tick failing: after its message and the halt")
        << int(Step::FailedTick) << 1 << 0;
    // The signal comes even though nothing was grabbed: it tells that the tick was dealt with, not
    // that there is a new picture.
    QTest::newRow("tick finding no session") << int(Step::TickWithoutSession) << 1 << 0;
    QTest::newRow("reopened") << int(Step::Reopen) << 0 << 1;
    QTest::newRow("reopening failing: after its message") << int(Step::FailedReopen) << 0 << 1;
    // No new session follows, but the click has already ended the old one, so the change is still
    // announced once.
    QTest::newRow("reopen dialog closed with the close box")
        << int(Step::ReopenClosedWithCloseBox) << 0 << 1;
    QTest::newRow("window closed") << int(Step::Close) << 0 << 1;
}

void TestGrab::signalsComeOnceAfterEverythingElse()
{
    QFETCH(int, step);
    QFETCH(int, grabs);
    QFETCH(int, sessions);
    // The plain fixture, not OpenApp, because the Load step has to be watched from before the
    // session opens.
    AppFixture app;
    frmMain& w = *app.window;
    auto* grabTime = control<QLineEdit>(w, "txtGrabTime");
    auto* timer = control<IntervalTimer>(w, "Timer1");
    // The other steps open their session here, before the signals are connected, so that opening
    // is not counted.
    if (Step(step) != Step::Load) {
        app.load();
        app.log.clear();
    }

    // What the window had done when each signal came: its trace and the grab time shown.
    struct Seen
    {
        int count = 0;
        QStringList lines;
        QString time;
    };
    Seen grab;
    Seen session;
    // Copies the trace and the shown time as they are when the signal arrives. Comparing the
    // copies with the final state then reveals anything done later.
    const auto note = [&](Seen& seen) {
        ++seen.count;
        seen.lines = app.log.lines;
        seen.time = grabTime->text();
    };
    QObject::connect(&w, &frmMain::grabHandled, &w, [&] { note(grab); });
    QObject::connect(&w, &frmMain::sessionChanged, &w, [&] { note(session); });

    app.factory.counter->elapsed = 20;
    switch (Step(step)) {
    case Step::Load:
        app.load();
        break;
    // The failing variants prepare their error code and fall through to the same action as the
    // good ones, so both take the same path through the window.
    case Step::FailedGrab:
        app.factory.board.grabCodes = {3};
        [[fallthrough]];
    case Step::Grab:
        QTest::mouseClick(control<QPushButton>(w, "cmdGrab"), Qt::LeftButton);
        break;
    case Step::FailedTick:
    case Step::Tick:
    case Step::TickWithoutSession:
        QTest::mouseClick(control<QPushButton>(w, "cmdFreerun"), Qt::LeftButton);
        // Drops whatever starting the free run left, so that the trace belongs to the tick alone.
        app.log.clear();
        if (Step(step) == Step::FailedTick)
            app.factory.board.grabCodes = {4};
        if (Step(step) == Step::TickWithoutSession)
            frmMainTestAccess::blnVideoOpen(w) = false;
        QVERIFY(timer->fireTick());
        break;
    case Step::FailedReopen:
        app.factory.board.openCode = 5;
        [[fallthrough]];
    case Step::Reopen:
        // Queues the file the dialog will return. The close-box case enters below this line and so
        // has no answer waiting.
        app.answers << QStringLiteral("/cfg/other.ini");
        [[fallthrough]];
    case Step::ReopenClosedWithCloseBox:
        QTest::mouseClick(control<QPushButton>(w, "cmdResetVideoConfFile"), Qt::LeftButton);
        break;
    case Step::Close:
        QVERIFY(w.close());
        break;
    }

    QCOMPARE(grab.count, grabs);
    QCOMPARE(session.count, sessions);
    // Two empty traces would compare equal and prove nothing, so something must have been traced.
    // A tick without a session is the exception, as it calls nothing.
    QVERIFY(!app.log.lines.isEmpty() || Step(step) == Step::TickWithoutSession);
    // Nothing is traced, no box shown and no time written after the signal.
    for (const Seen* seen : {&grab, &session}) {
        if (seen->count == 0)
            continue;
        QCOMPARE(seen->lines, app.log.lines);
        QCOMPARE(seen->time, grabTime->text());
    }
    const bool failing = Step(step) == Step::FailedGrab || Step(step) == Step::FailedTick
        || Step(step) == Step::FailedReopen;
    QCOMPARE(app.log.messageBoxes().size(), failing ? 1 : 0);
}

void TestGrab::listSettings_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");
    // A pair covers two channels, so the list entry is doubled: entry 2 sends channel 4.
    QTest::newRow("third channel pair sends 4")
        << "cboChannel" << 2 << QStringList {"QelVideo1.SetChannel(4)"};
    QTest::newRow("first channel pair sends 0")
        << "cboChannel" << 0 << QStringList {"QelVideo1.SetChannel(0)"};
    QTest::newRow("external trigger")
        << "cboTrigger" << 2 << QStringList {"QelVideo1.SetTriggerMode(2)"};
    // The type must reach the device before the image is allocated, since the new buffer has to
    // suit it.
    QTest::newRow("image type reshapes the image")
        << "cboImageType" << 2
        << QStringList {"QelVideo1.SetImageType(2)", "QelVideo1.AllocImage(QelImage1)"};
}

void TestGrab::listSettings()
{
    QFETCH(QString, list);
    QFETCH(int, index);
    OpenApp app;
    auto* l = app.w().findChild<DropDownList*>(list);
    QVERIFY(l);
    if (list == QLatin1String("cboChannel")) {
        // A third pair needs a board with four channels.
        app.factory.board.boardType = 1;
        // The new board type takes effect when a session opens, so the window is sent through a
        // reopen, and the calls that makes are then cleared.
        app.answers << QStringLiteral("/cfg/board.ini");
        QTest::mouseClick(control<QPushButton>(app.w(), "cmdResetVideoConfFile"), Qt::LeftButton);
        app.log.clear();
    }
    l->setListIndex(index);
    QTEST(app.log.calls(), "expected");

    app.log.clear();
    // The same choice with the session flag off must not reach the device.
    frmMainTestAccess::blnVideoOpen(app.w()) = false;
    l->setListIndex(index);
    QVERIFY(app.log.calls().isEmpty());
}

void TestGrab::sliderSettings_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("binarizeUsable");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // The slider's 250 is sent multiplied by 1000. The text has a leading blank where a negative
    // number has its minus sign, as in "-128" further down.
    QTest::newRow("exposure to 250 in microseconds")
        << "sldExposure" << int(Qt::Key_End) << true << true << " 250"
        << QStringList {"QelVideo1.SetExposureTime(250000)"};
    QTest::newRow("exposure while closed: text only")
        << "sldExposure" << int(Qt::Key_Right) << false << true << " 6" << QStringList {};
    QTest::newRow("offset to its left end") << "sldOffset" << int(Qt::Key_Home) << true << true
                                            << "-128" << QStringList {"QelVideo1.SetOffset(-128)"};
    // The offset starts at 0 and a page step is 5.
    QTest::newRow("offset page step") << "sldOffset" << int(Qt::Key_PageUp) << true << true << " 5"
                                      << QStringList {"QelVideo1.SetOffset(5)"};
    QTest::newRow("threshold with a blank") << "sldBinLevel" << int(Qt::Key_Right) << true << true
                                            << " 129" << QStringList {"QelVideo1.SetBinLevel(129)"};
    // The session is open, but with binarization not usable the threshold moves from 128 to 127 in
    // the text box alone.
    QTest::newRow("threshold without binarization: text only")
        << "sldBinLevel" << int(Qt::Key_Left) << true << false << " 127" << QStringList {};
}

void TestGrab::sliderSettings()
{
    QFETCH(QString, slider);
    QFETCH(int, key);
    QFETCH(bool, open);
    QFETCH(bool, binarizeUsable);
    OpenApp app;
    // Both flags are changed after loading, so the sliders keep the start values the session gave
    // them.
    frmMainTestAccess::blnVideoOpen(app.w()) = open;
    frmMainTestAccess::blnBinarizeUsable(app.w()) = binarizeUsable;
    auto* s = app.w().findChild<HSlider*>(slider);
    QVERIFY(s);
    // The session started the sliders from the device: exposure 5, offset 0, threshold 128.
    QTest::keyClick(s, Qt::Key(key));
    QTEST(app.log.calls(), "expected");
    // Slider and text box share the name after a three-letter prefix: sldOffset gives txtOffset.
    const QString box = QStringLiteral("txt") + slider.mid(3);
    QTEST(app.w().findChild<QLineEdit*>(box)->text(), "text");
}

void TestGrab::sliderDragSendsEveryPosition_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("factor");
    QTest::addColumn<bool>("open");
    QTest::newRow("offset") << "sldOffset"
                            << "QelVideo1.SetOffset(%1)" << 1 << true;
    QTest::newRow("exposure in microseconds") << "sldExposure"
                                              << "QelVideo1.SetExposureTime(%1)" << 1000 << true;
    QTest::newRow("threshold") << "sldBinLevel"
                               << "QelVideo1.SetBinLevel(%1)" << 1 << true;
    // No call pattern is needed, because a closed session expects an empty trace.
    QTest::newRow("exposure while closed: the text follows, nothing is sent")
        << "sldExposure" << QString() << 1000 << false;
}

// The thumb is dragged with the mouse a pixel at a time, then past the right end: every position
// the slider reports on the way is sent, in order, and the text box ends with the last.
void TestGrab::sliderDragSendsEveryPosition()
{
    QFETCH(QString, slider);
    QFETCH(QString, call);
    QFETCH(int, factor);
    QFETCH(bool, open);
    OpenApp app;
    frmMainTestAccess::blnVideoOpen(app.w()) = open;
    // The thumb's position depends on the laid-out size, so the window must be on screen before it
    // is measured.
    app.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.w()));
    auto* s = app.w().findChild<HSlider*>(slider);
    QVERIFY(s);
    const QString box = QStringLiteral("txt") + slider.mid(3);
    auto* text = app.w().findChild<QLineEdit*>(box);
    const QString textBefore = text->text();
    QList<int> reported;
    // Records the slider's own reports as the reference. How many values a pixel covers depends on
    // the style and the width, so the expected calls cannot be written down in advance.
    connect(s, &QAbstractSlider::sliderMoved, s, [&](int position) { reported << position; });

    const QPoint grip = handleRect(*s).center();
    QTest::mousePress(s, Qt::LeftButton, {}, grip);
    QVERIFY(s->isSliderDown());
    QVERIFY(app.log.calls().isEmpty()); // taking hold of the thumb moves nothing
    QCOMPARE(text->text(), textBefore);
    for (int dx = 1; dx <= 8; ++dx)
        QTest::mouseMove(s, grip + QPoint(dx, 0));
    const qsizetype stepsTaken = reported.size();
    // Demands several steps, so that sending just the final position could not pass. It also
    // ensures that last() below has an element to return.
    QVERIFY2(stepsTaken >= 3, qPrintable(QStringLiteral("%1 positions").arg(stepsTaken)));
    // Well outside the slider on the right, where the position is held at the maximum.
    const QPoint beyond(s->width() + 40, grip.y());
    QTest::mouseMove(s, beyond);
    QTest::mouseRelease(s, Qt::LeftButton, {}, beyond);
    QVERIFY(!s->isSliderDown());

    // Strictly rising values show that no position was repeated or reported out of order.
    for (qsizetype i = 1; i < reported.size(); ++i)
        QVERIFY(reported[i] > reported[i - 1]);
    QCOMPARE(reported.last(), s->maximum());
    QStringList expected;
    // While closed the list stays empty, but the text and the slider's value are still checked
    // against the maximum.
    if (open)
        for (const int position : reported)
            expected << call.arg(position * factor);
    QCOMPARE(app.log.calls(), expected);
    QCOMPARE(text->text(), signedNumberText(s->maximum()));
    QCOMPARE(s->Value(), s->maximum());
}

// Setting a value from code is not a user's move: nothing is sent, and the exposure box keeps the
// 5 from the opening although the slider was set to 100.
void TestGrab::slidersSetFromCodeSendNothing()
{
    OpenApp app;
    control<HSlider>(app.w(), "sldExposure")->SetValue(100);
    control<HSlider>(app.w(), "sldOffset")->SetValue(-3);
    QVERIFY(app.log.calls().isEmpty());
    QCOMPARE(control<QLineEdit>(app.w(), "txtExposure")->text(), QStringLiteral(" 5"));
}

// The test class is declared in this source file, so the moc output for its Q_OBJECT has to be
// included after it.
QTEST_MAIN(TestGrab)
#include "test_grab.moc"
