// Why an open, a grab or a save failed, in the views' status boxes next to the window's own
// messages, and the hint a fresh session shows: on the recording fakes with the SDK's views, and
// on the simulated board as a user drives it.
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/tools/LogWindow.h"
#include "app/tools/OperatorTools.h"
#include "platform/FolderList.h"
#include "platform/IntervalTimer.h"
#include "platform/Logging.h"
#include "sdk/display/QelDisplayView.h"
#include "tests/AppFixture.h"
#include "tests/RealApp.h"

namespace {

const QString kHint = QStringLiteral("Grab: F5   Freerun: F6");
const QString kLogKey = QStringLiteral("  (F4: log)");

// The fakes with the SDK's own views, whose status boxes the tools write.
void realViews(RecordingFactory& factory)
{
    factory.makeDisplay = [](const QString& name, QWidget* parent) -> QelDisplayEx* {
        return new QelDisplayView(name, parent);
    };
}

// Both views' boxes contain `line` (or, with `present` false, neither does).
void bothBoxes(const frmMain& window, const QString& line, bool present = true)
{
    for (const char* name : {"QelDisplayEx1", "QelDisplayEx2"}) {
        auto* view = control<QelDisplayView>(window, name);
        QTRY_VERIFY2(view->statusText().contains(line) == present,
                     qPrintable(name + QStringLiteral(": ") + view->statusText()));
    }
}

// The save dialog confirmed with a name in the root folder.
void saveAs(QDialog& dialog, const QString& name)
{
    dialog.show();
    dialog.findChild<FolderList*>(QStringLiteral("dirFile"))->setPath(QDir::rootPath());
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("txtFilename")), name);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
}

void click(const AppFixture& app, const char* button)
{
    QTest::mouseClick(app.control<QPushButton>(button), Qt::LeftButton);
}

} // namespace

class TestFailureReasons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The program's handler keeps the lines in the history the tools read.
    void initTestCase() { qellog::installMessageHandler(); }
    void reasonOfEachFailureKind_data();
    void reasonOfEachFailureKind();
    void reasonStaysUntilTheNextGoodGrabOrOpen();
    void failureWithoutAReasonStillSaysWhatFailed();
    void hintUntilTheFirstShownGrab();
    void freeRunFailureNamesItsGrabInTheViewsAndTheLog();
    void missingCameraNamedAfterTheMessage();
};

void TestFailureReasons::reasonOfEachFailureKind_data()
{
    QTest::addColumn<int>("openCode");
    QTest::addColumn<int>("simultaneousCode");
    QTest::addColumn<QList<int>>("grabCodes"); // the test grab's, then the Grab click's
    QTest::addColumn<QString>("action"); // after the opening: "", "grab" or "save"
    QTest::addColumn<QString>("message"); // the window's one message box
    QTest::addColumn<QString>("line"); // what the boxes show before " (F4: log)"

    const QString reason = QStringLiteral("/dev/video0: no such device");
    QTest::newRow("open") << 3 << 0 << QList<int> {} << ""
                          << "MsgBox(\"Opening of a video device went wrong.\", Exclamation, "
                             "\"Error\")"
                          << "Opening failed: " + reason;
    QTest::newRow("simultaneous count")
        << 0 << 7 << QList<int> {} << ""
        << "MsgBox(\"A setup of simultaneous taking in went wrong.\", NoIcon, \"QELSample\")"
        << "Opening failed: " + reason;
    QTest::newRow("test grab") << 0 << 0 << QList<int> {-3} << ""
                               << "MsgBox(\"Taking in of video went wrong. (-3)\", Exclamation, "
                                  "\"Error\")"
                               << "Opening failed: " + reason;
    QTest::newRow("grab") << 0 << 0 << QList<int> {0, 4} << "grab"
                          << "MsgBox(\"Taking-in error generating (4)\", Exclamation, \"Error\")"
                          << reason;
    QTest::newRow("save") << 0 << 0 << QList<int> {0, 0} << "save"
                          << "MsgBox(\"Preservation went wrong.\", Exclamation, "
                             "\"Preservation failure\")"
                          << "cannot save: the disk is full";
}

void TestFailureReasons::reasonOfEachFailureKind()
{
    QFETCH(int, openCode);
    QFETCH(int, simultaneousCode);
    QFETCH(QList<int>, grabCodes);
    QFETCH(QString, action);
    QFETCH(QString, message);
    QFETCH(QString, line);

    AppFixture app(15, realViews);
    app.factory.board.openCode = openCode;
    app.factory.board.simultaneousCode = simultaneousCode;
    app.factory.board.grabCodes = grabCodes;
    app.factory.board.reason = QStringLiteral("/dev/video0: no such device");
    app.load();
    if (action == QLatin1String("grab")) {
        click(app, "cmdGrab");
    } else if (action == QLatin1String("save")) {
        click(app, "cmdGrab");
        app.factory.fileAccess->failSave = true;
        app.factory.fileAccess->failReason = QStringLiteral("cannot save: the disk is full");
        app.onSaveDialog = [](QDialog& d) {
            saveAs(d, QStringLiteral("shot"));
        };
        click(app, "cmdSaveImage");
    }
    // The window's message is the one it always shows; the reason is in the boxes after it.
    QCOMPARE(app.log.messageBoxes(), QStringList {message});
    bothBoxes(*app.window, line + kLogKey);
}

void TestFailureReasons::reasonStaysUntilTheNextGoodGrabOrOpen()
{
    AppFixture app(15, realViews);
    app.factory.board.grabCodes = {0, 4, 0, 4};
    app.factory.board.reason = QStringLiteral("no frame");
    app.load();

    click(app, "cmdGrab");
    bothBoxes(*app.window, QStringLiteral("no frame") + kLogKey);
    // A save that succeeds says nothing about the grab: its reason stays.
    app.onSaveDialog = [](QDialog& d) {
        saveAs(d, QStringLiteral("shot"));
    };
    click(app, "cmdSaveImage");
    QCOMPARE(app.factory.fileAccess->saves, 1);
    bothBoxes(*app.window, QStringLiteral("no frame"));

    click(app, "cmdGrab");
    bothBoxes(*app.window, QStringLiteral("no frame"), false);

    click(app, "cmdGrab");
    bothBoxes(*app.window, QStringLiteral("no frame"));
    app.answers << QStringLiteral("/cfg/board.ini");
    click(app, "cmdResetVideoConfFile");
    QVERIFY(app.window->videoOpen());
    bothBoxes(*app.window, QStringLiteral("no frame"), false);
}

// Nothing in the log (a refused call, a component that writes no reason): the box still names
// the failure.
void TestFailureReasons::failureWithoutAReasonStillSaysWhatFailed()
{
    AppFixture app(15, realViews);
    app.factory.board.grabCodes = {0, 6};
    app.load();
    click(app, "cmdGrab");
    bothBoxes(*app.window, QStringLiteral("grab 2 failed (code 6)") + kLogKey);

    app.factory.board.refused = {QStringLiteral("Grab")};
    click(app, "cmdGrab");
    bothBoxes(*app.window, QStringLiteral("grab 3 refused") + kLogKey);
}

void TestFailureReasons::hintUntilTheFirstShownGrab()
{
    AppFixture app(15, realViews);
    app.factory.board.grabCodes = {0, 4, 0};
    app.load();
    bothBoxes(*app.window, kHint);

    // A failed grab shows nothing new: the hint stays beside its reason.
    click(app, "cmdGrab");
    bothBoxes(*app.window, kHint);
    click(app, "cmdGrab");
    bothBoxes(*app.window, kHint, false);

    // A new session has shown nothing yet.
    app.answers << QStringLiteral("/cfg/board.ini");
    click(app, "cmdResetVideoConfFile");
    bothBoxes(*app.window, kHint);

    // A failed open: no session, nothing to grab, no hint.
    app.factory.board.openCode = 3;
    app.answers << QStringLiteral("/cfg/board.ini");
    click(app, "cmdResetVideoConfFile");
    QVERIFY(!app.window->videoOpen());
    bothBoxes(*app.window, kHint, false);
    bothBoxes(*app.window, QStringLiteral("Opening failed"));

    // No file chosen at the start: nothing opened, nothing failed.
    AppFixture cancelled(15, realViews);
    cancelled.load(QString());
    QVERIFY(!cancelled.window->videoOpen());
    bothBoxes(*cancelled.window, kHint, false);
    bothBoxes(*cancelled.window, QStringLiteral("failed:"), false);
}

void TestFailureReasons::freeRunFailureNamesItsGrabInTheViewsAndTheLog()
{
    RealApp app(QDir(QStringLiteral(QEL_SAMPLES_DIR))
                    .absoluteFilePath(QStringLiteral("fail-every-5th-grab.ini")));
    QVERIFY(app.window->videoOpen());
    QTest::mouseClick(app.control<QPushButton>("cmdFreerun"), Qt::LeftButton);
    auto* timer = app.control<IntervalTimer>("Timer1");
    for (int i = 0; i < 4; ++i)
        Q_EMIT timer->Timer();
    QCOMPARE(app.log.messageBoxes(),
             QStringList {"MsgBox(\"Taking-in error generating (4)\", Exclamation, \"Error\")"});

    const QString reason = QStringLiteral("grab 5 failed: [Faults] GrabFailEvery = 5 (code 4)");
    bothBoxes(*app.window, reason + kLogKey);
    // The same line in the log window.
    app.window->operatorTools().run(shortcuts::Command::Log);
    auto* lines = app.window->operatorTools().logWindow()->findChild<QListWidget*>(
        QStringLiteral("lstLines"));
    QVERIFY(lines);
    QTRY_VERIFY(!lines->findItems(reason, Qt::MatchContains).isEmpty());
}

void TestFailureReasons::missingCameraNamedAfterTheMessage()
{
#ifndef QEL_HAVE_GSTREAMER
    QSKIP("this build has no live-video support");
#else
    // A camera that is not there: the window's message, then the device named in the boxes.
    RealApp app(
        QDir(QStringLiteral(QEL_SAMPLES_DIR)).absoluteFilePath(QStringLiteral("live-v4l2.ini")));
    if (app.window->videoOpen())
        QSKIP("this machine has the sample's cameras");
    QCOMPARE(
        app.log.messageBoxes(),
        QStringList {"MsgBox(\"Opening of a video device went wrong.\", Exclamation, \"Error\")"});
    bothBoxes(*app.window, QStringLiteral("Opening failed: "));
    bothBoxes(*app.window, QStringLiteral("/dev/video"));
    bothBoxes(*app.window, kLogKey);
#endif
}

QTEST_MAIN(TestFailureReasons)
#include "test_failure_reasons.moc"
