// Synchronised GenICam cameras: a line from the camera that sends its exposure signal to the
// camera that follows it, and IEEE 1588 clocks. The camera library has neither lines nor clocks
// in its simulated cameras, so everything here runs on the fake of the board's camera seam
// (FakeGenicamCamera.h), whose calls are logged and whose clock states the test sets.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "sdk/CaptureRecord.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/IniFile.h"

#ifdef QEL_HAVE_ARAVIS
#include "BoardTestSupport.h"
#include "FakeGenicamCamera.h"
#include "sdk/genicam/GenicamBoard.h"
#include "sdk/genicam/GenicamSync.h"
#endif

#ifdef QEL_HAVE_ARAVIS
// Drives a GenicamBoard against simulated cameras and checks what it writes to them, what it notes
// and what it grabs. In the board tests a FakeGenicamRig is filled with cameras, its opener is
// handed to the board, and openBoard then reads a configuration text built from channel and
// boardFile. After that the rig's log, its camera states and the collected notes are compared with
// what the keys should cause. The rig must have its cameras, wires and first clock states before
// the open, since the open already writes lines, switches clocks and reads states. The last tests
// leave the board out and call the genicamsync functions directly on one camera, on state names or
// on capture records. The metatype lets a test data column carry a GrabCapture.
Q_DECLARE_METATYPE(GrabCapture)

namespace {

using namespace std::chrono_literals;

// These two names tie three things together: the Camera keys in the configuration texts, the
// cameras added to the rig, and the prefix of each log entry, such as "A:TriggerSoftware".
// Changing one alone breaks the lookups and the log checks.
const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");

// The text in more must be whole lines, each ending in a line break, because the next section's
// header is appended straight after it.
QByteArray channel(int n, const QByteArray& camera, const QByteArray& more = {})
{
    return "[Channel" + QByteArray::number(n) + "]\nCamera = " + camera + "\n" + more;
}

// The text ends inside the [Board] section, so sections has to begin with a header of its own, or
// its first keys would be taken as keys of [Board]. The page size matches the buffers of Pages.
QByteArray boardFile(const QByteArray& sections)
{
    return "[Board]\nSource = genicam\nType = 2\nCount = 1\nPageWidth = 64\nPageHeight = 48\n"
        + sections;
}

// The usual pair: A sends on Line1, wired to B's Line2, which B follows.
const QByteArray kSyncedPair
    = channel(0, "A", "SyncOutputLine = Line1\n") + channel(1, "B", "SyncInputLine = Line2\n");

// Opens board with the file's text as the board component does: the whole file checked, no key
// left unread, and only then the cameras opened.
bool openBoard(GenicamBoard& board, const QTemporaryDir& dir, const QByteArray& text,
               QString& error)
{
    return openBackend(board, dir, QStringLiteral("sync.ini"), text, error);
}

GrabSettings settings(int triggerMode)
{
    // The mode comes in as a number so that a step table can hold it. As the tests use it, 0 lets
    // the sender run free, 1 triggers by software and 2 waits for the input line.
    GrabSettings s;
    s.triggerMode = TriggerMode(triggerMode);
    s.exposureUs = 5000;
    return s;
}

// Both buffers hold 64 x 48 = 3072 bytes, one page of the configured size. They start at 0xa5 so
// that a test can tell a page the board never wrote from one it filled.
struct Pages
{
    std::vector<std::uint8_t> page0 = std::vector<std::uint8_t>(64 * 48, 0xa5);
    std::vector<std::uint8_t> page1 = std::vector<std::uint8_t>(64 * 48, 0xa5);
};

qint32 grab(GenicamBoard& board, Pages& pages, int triggerMode)
{
    return board.grab(settings(triggerMode), pages.page0.data(), pages.page1.data());
}

// Cameras with three lines, Line1 and Line2 able to drive, each a trigger source.
FakeGenicamRig::Model lineCamera()
{
    FakeGenicamRig::Model model;
    model.lines = {QStringLiteral("Line0"), QStringLiteral("Line1"), QStringLiteral("Line2")};
    // Line0 is left out, so a SyncOutputLine naming it is refused with a note that LineMode offers
    // Input alone.
    model.outputLines = {QStringLiteral("Line1"), QStringLiteral("Line2")};
    // Line2 has to be in this list for a camera to follow it; the row "follower lacks the trigger
    // source" takes it out for that reason.
    model.triggerSources
        = {QStringLiteral("Line0"), QStringLiteral("Line2"), QStringLiteral("Software")};
    return model;
}

// A lists Line1 first among its trigger sources, so that its input line of mode External is
// not the first line it offers but the first it does not send on.
void addSyncedPair(FakeGenicamRig& rig, FakeGenicamRig::Model sender = lineCamera(),
                   const FakeGenicamRig::Model& follower = lineCamera())
{
    // Whatever trigger sources the caller gave the sender are replaced here. A test that needs
    // others has to change rig.state(A).model after this call and before the open, as
    // externalWithoutInputLineKeepsCode7 does.
    sender.triggerSources
        = {QStringLiteral("Line1"), QStringLiteral("Line0"), QStringLiteral("Software")};
    rig.add(A, sender);
    rig.add(B, follower);
    // The wire is laid whether or not the configuration uses it. Its two ends are the lines named
    // in kSyncedPair, so that an exposure of A reaches B as a trigger.
    rig.wire(A, QStringLiteral("Line1"), B, QStringLiteral("Line2"));
}

// The writes of the rig's log for camera, "Feature=value" (and commands), in order.
QStringList writesOf(FakeGenicamRig& rig, const QString& camera)
{
    QStringList out;
    // Entries that merely record a wait are dropped. The camera's name and the colon are cut off,
    // so "A:LineMode=Output" comes back as "LineMode=Output".
    for (const QString& line : rig.log()) {
        if (line.startsWith(camera + QLatin1Char(':')) && !line.endsWith(QLatin1String(":wait")))
            out << line.mid(camera.size() + 1);
    }
    return out;
}

QStringList triggerWrites(FakeGenicamRig& rig, const QString& camera)
{
    // The pattern also keeps the TriggerSoftware command, so an empty result means that the camera
    // got neither a new trigger setting nor a software trigger.
    return writesOf(rig, camera).filter(QRegularExpression(QStringLiteral("^Trigger|^Line")));
}

// Makes a known page with two unrelated times: sourceNs as the camera's own clock gives it, and
// captureNs as the estimate on the host's clock. Choosing them with different gaps shows which of
// the two a skew was computed from. The frame number stays unset.
PageCapture page(qint64 sourceNs, qint64 captureNs)
{
    PageCapture p;
    p.known = true;
    p.sourceNs = sourceNs;
    p.hostNs = captureNs;
    p.captureNs = captureNs;
    return p;
}

} // namespace
#endif

// Qt Test runs the private slots in the order declared here and feeds a test from the slot of the
// same name with _data added, so the two must be renamed together. Without Aravis the class
// shrinks to a single slot that skips.
class TestGenicamSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
#ifdef QEL_HAVE_ARAVIS
    void initTestCase();

    void badSyncKeysAreOneLine_data();
    void badSyncKeysAreOneLine();
    void openSetsTheLineOfEachCamera();
    void triggerModesDriveTheSenderOnly();
    void externalWithoutInputLineKeepsCode7();
    void missingLineFeaturesAreOneLine_data();
    void missingLineFeaturesAreOneLine();

    void ptpAtOpen_data();
    void ptpAtOpen();
    void pairLocksDuringARun();
    void stateIsReadAtMostOnceAnInterval();
    void lockedStates_data();
    void lockedStates();
    void sharedClockSkew_data();
    void sharedClockSkew();
#else
    void withoutAravisThereIsNothingToTest();
#endif

private:
#ifdef QEL_HAVE_ARAVIS
    // One directory serves the whole run and is deleted with the test object.
    QTemporaryDir dir_;
#endif
};

#ifdef QEL_HAVE_ARAVIS

void TestGenicamSync::initTestCase()
{
    // Qt Test calls this before the other slots and runs none of them if it fails, so an unusable
    // directory shows up once here and not as a string of failed opens.
    QVERIFY(dir_.isValid());
}

void TestGenicamSync::badSyncKeysAreOneLine_data()
{
    QTest::addColumn<QByteArray>("sections");
    // Just the end is compared, which leaves the test free of whatever the error puts in front of
    // the key's name.
    QTest::addColumn<QString>("expected"); // the end of the one line

    QTest::newRow("follower first")
        << channel(0, "A", "SyncInputLine = Line2\n") + channel(1, "B", "SyncOutputLine = Line1\n")
        << "Channel0.SyncInputLine: no channel comes before it to follow: the channel that sends "
           "its exposure signal (SyncOutputLine) is the one before the channel that follows it";
    QTest::newRow("nothing sent to follow")
        << channel(0, "A") + channel(1, "B", "SyncInputLine = Line2\n")
        << "Channel1.SyncInputLine: Channel0 sends no exposure signal to follow: give it "
           "SyncOutputLine";
    QTest::newRow("sends and follows")
        << channel(0, "A", "SyncOutputLine = Line1\n")
            + channel(1, "B", "SyncOutputLine = Line1\nSyncInputLine = Line2\n")
        << "Channel1.SyncInputLine: a channel either sends on a line (SyncOutputLine) or follows "
           "one (SyncInputLine), not both";
    QTest::newRow("follower with a TriggerSource")
        << channel(0, "A", "SyncOutputLine = Line1\n")
            + channel(1, "B", "SyncInputLine = Line2\nTriggerSource = Line0\n")
        << "Channel1.TriggerSource: the channel follows SyncInputLine Line2 in every trigger "
           "mode; a TriggerSource would have no effect";
    // Line names are compared without regard to case: line0 and Line0 are one line here, and the
    // message repeats the spelling of the key at fault.
    QTest::newRow("sends on its own input line")
        << channel(0, "A", "SyncOutputLine = line0\nTriggerSource = Line0\n") + channel(1, "B")
        << "Channel0.SyncOutputLine: line0 is the channel's TriggerSource, its input in trigger "
           "mode External; name another line";
    QTest::newRow("Software as a line")
        << channel(0, "A", "SyncOutputLine = software\n") + channel(1, "B")
        << "Channel0.SyncOutputLine: Software is no line; name a line of the camera, e.g. Line1";
    QTest::newRow("line name with a blank")
        << channel(0, "A", "SyncOutputLine = Line 1\n") + channel(1, "B")
        << "Channel0.SyncOutputLine: 'Line 1' is not a GenICam entry name (a letter, then "
           "letters, digits or '_', at most 64)";
    // The synced pair that follows is valid by itself, so the refusal can come from the Ptp value
    // alone. The next row uses it in the same way for a key placed in the wrong section.
    QTest::newRow("Ptp neither on nor off")
        << "[GenICam]\nPtp = yes\n" + kSyncedPair << "GenICam.Ptp: 'yes' is not one of: off, on";
    QTest::newRow("sync key in the board's section") << "[GenICam]\nSyncOutputLine = Line1\n"
            + kSyncedPair << "GenICam.SyncOutputLine: unknown key";
}

void TestGenicamSync::badSyncKeysAreOneLine()
{
    QFETCH(QByteArray, sections);
    QFETCH(QString, expected);
    FakeGenicamRig rig;
    // The cameras are there and wired, so a refused open cannot be put down to a missing camera,
    // and the counts of opens and writes below have something to count.
    addSyncedPair(rig);
    QStringList notes;
    GenicamBoard board(rig.opener(), [&](const QString& line) { notes << line; });
    QString error;
    QVERIFY(!openBoard(board, dir_, boardFile(sections), error));
    QVERIFY2(error.endsWith(expected), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1Char('\n')), qPrintable(error));
    // Refused before any camera was looked for.
    QCOMPARE(rig.opensSoFar(), 0);
    QCOMPARE(rig.writesSoFar(), 0);
    // A refusal is told through error; the note callback stays silent.
    QCOMPARE(notes, QStringList());
}

// Follows one open with the usual pair, from the configuration to the writes each camera receives.
// The follower starts with its input line set as an output, which shows that the open sets the
// line's direction itself and does not rely on how the camera was left.
void TestGenicamSync::openSetsTheLineOfEachCamera()
{
    FakeGenicamRig rig;
    addSyncedPair(rig);
    // Left an output by whoever used the camera before: as one it would never trigger.
    rig.state(B).lineEntries[QStringLiteral("Line2")][QStringLiteral("LineMode")]
        = QStringLiteral("Output");
    QStringList notes;
    GenicamBoard board(rig.opener(), [&](const QString& line) { notes << line; });
    QString error;
    QVERIFY2(openBoard(board, dir_, boardFile(kSyncedPair), error), qPrintable(error));
    QCOMPARE(notes, QStringList());

    // The end of the list is compared because the open may write other trigger settings first. The
    // order inside that end matters: LineSelector picks the line to which LineMode and LineSource
    // then apply.
    const QStringList sender = triggerWrites(rig, A);
    QVERIFY2(sender.join(QLatin1Char(' '))
                 .endsWith(QLatin1String("LineSelector=Line1 LineMode=Output "
                                         "LineSource=ExposureActive")),
             qPrintable(sender.join(QLatin1Char(' '))));
    // The sender has to run free after the open; waiting for a trigger, it would expose nothing
    // and the follower would have nothing to answer.
    QVERIFY(!sender.contains(QStringLiteral("TriggerMode=On")));
    // TriggerMode=On comes last, once the line, source and edge are in place, so the camera does
    // not begin to wait on a half-set trigger.
    const QStringList follower = triggerWrites(rig, B);
    QVERIFY2(follower.join(QLatin1Char(' '))
                 .endsWith(QLatin1String("LineSelector=Line2 LineMode=Input "
                                         "TriggerSelector=FrameStart TriggerSource=Line2 "
                                         "TriggerActivation=RisingEdge TriggerMode=On")),
             qPrintable(follower.join(QLatin1Char(' '))));
    // The follower's first frame answered the sender's.
    QCOMPARE(rig.state(A).framesMade, 1);
    QCOMPARE(rig.state(B).framesMade, 1);
}

// Takes the synced pair through all three trigger modes. Each grab may change A's trigger
// settings, while B must stay on Line2 with no write at all, since it gets its trigger over the
// wire from A's exposure.
void TestGenicamSync::triggerModesDriveTheSenderOnly()
{
    FakeGenicamRig rig;
    addSyncedPair(rig);
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, boardFile(kSyncedPair), error), qPrintable(error));
    rig.log().clear();

    struct Step
    {
        int mode;
        QString senderSource; // A's TriggerSource with TriggerMode On; empty: Off
    };
    // The order goes from software to line, to free-running and back to software, so each of these
    // grabs meets a changed mode; the last step repeats a mode to cover a grab without a change.
    const Step steps[] = {{1, QStringLiteral("Software")},
                          {2, QStringLiteral("Line0")},
                          {0, QString()},
                          {1, QStringLiteral("Software")},
                          {1, QStringLiteral("Software")}};
    Pages pages;
    int grabs = 0;
    int shown = 1; // the frame of the open
    for (const Step& step : steps) {
        const QString row = QStringLiteral("grab %1 in mode %2").arg(grabs).arg(step.mode);
        // Emptied before each grab, so that the checks below speak of this grab alone. The open's
        // own writes to B would otherwise make the check for no trigger writes fail.
        rig.log().clear();
        // The grab runs on this same thread and waits for the pulse, so the pulse has to be
        // scheduled beforehand. The 50 ms give the grab time to start waiting.
        if (step.mode == 2)
            rig.pulseAt(std::chrono::steady_clock::now() + 50ms);
        QVERIFY2(grab(board, pages, step.mode) == BoardError::NoError,
                 qPrintable(row + QStringLiteral(": ") + board.lastProblem()));
        ++grabs;
        const FakeGenicamRig::State& a = rig.state(A);
        QCOMPARE(a.entries.at(QStringLiteral("TriggerMode")),
                 step.senderSource.isEmpty() ? QStringLiteral("Off") : QStringLiteral("On"));
        if (!step.senderSource.isEmpty())
            QCOMPARE(a.entries.at(QStringLiteral("TriggerSource")), step.senderSource);
        // The follower keeps following its line, and only the sender is triggered.
        QVERIFY2(triggerWrites(rig, B).isEmpty(), qPrintable(row));
        QVERIFY2(!rig.log().contains(QStringLiteral("B:TriggerSoftware")), qPrintable(row));
        QCOMPARE(rig.log().contains(QStringLiteral("A:TriggerSoftware")), step.mode == 1);
        QCOMPARE(rig.state(B).entries.at(QStringLiteral("TriggerSource")), QStringLiteral("Line2"));
        QCOMPARE(rig.state(B).entries.at(QStringLiteral("TriggerMode")), QStringLiteral("On"));
        // Every frame of the follower is made by an exposure of the sender, and the pages are
        // the sender's latest frame and the follower's answer to it. (A restart for a new
        // trigger mode may cost the sender a frame made before it, which no grab takes.)
        QVERIFY(int(pages.page0[0]) > shown);
        // The first byte of a page is the low byte of the fake's frame count, so these comparisons
        // hold as long as fewer than 256 frames were made.
        shown = int(pages.page0[0]);
        // The follower's answer to that frame. In Normal right after a restart, whose two frames
        // come a moment apart (this fake sender has no frame period), the nearest rule may pair
        // the sender's frame with the answer to the one next to it.
        if (step.mode == 0)
            QVERIFY2(std::abs(int(pages.page1[0]) - shown) <= 1,
                     qPrintable(QStringLiteral("pages %1 and %2").arg(shown).arg(pages.page1[0])));
        else
            QCOMPARE(int(pages.page1[0]), shown);
        QVERIFY(a.framesMade >= shown);
        // B's frame may arrive a moment after A's, so the counts are polled until they agree and
        // not compared once.
        QTRY_COMPARE(rig.state(B).framesMade, rig.state(A).framesMade);
    }
}

// With TriggerSource unset, the board picks an input line from those the camera offers, leaving
// out the one it sends on. Here that leaves none: the open still succeeds with a note, and a grab
// in mode 2 fails.
void TestGenicamSync::externalWithoutInputLineKeepsCode7()
{
    FakeGenicamRig rig;
    FakeGenicamRig::Model sender = lineCamera();
    addSyncedPair(rig, sender);
    // The only line among A's trigger sources is the one it sends on: no input line is left.
    rig.state(A).model.triggerSources = {QStringLiteral("Line1"), QStringLiteral("Software")};
    QStringList notes;
    GenicamBoard board(rig.opener(), [&](const QString& line) { notes << line; });
    QString error;
    QVERIFY2(openBoard(board, dir_, boardFile(kSyncedPair), error), qPrintable(error));
    QCOMPARE(notes,
             QStringList({QStringLiteral("Channel0 (A): no trigger input line (TriggerSource "
                                         "Line<N>): grabs in trigger mode External fail with "
                                         "code 7")}));
    Pages pages;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(grab(board, pages, 2), BoardError::TriggerTimeout);
    // The failure has to come at once. Waiting out a grab timeout would be pointless, as no
    // trigger can arrive without an input line.
    QVERIFY(timer.elapsed() < 100);
    QCOMPARE(board.lastProblem(), QStringLiteral("Channel0: the camera has no trigger input line"));
    // The failed grab left the page as it was filled, and the next line shows that the board still
    // grabs in a mode that needs no line.
    QCOMPARE(pages.page0[0], std::uint8_t(0xa5));
    QCOMPARE(grab(board, pages, 0), BoardError::NoError);
}

void TestGenicamSync::missingLineFeaturesAreOneLine_data()
{
    // The fault is a plain name that the test turns into a change of one camera's model. An empty
    // one leaves both models whole, and the row's configuration then names an unsuitable line.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("sections");
    QTest::addColumn<QString>("expected");

    // When the sender cannot send, the follower loses its signal too. Both consequences go into
    // one note, so the test expects a single entry and none for Channel1.
    const QString follows = QStringLiteral(", and Channel1 runs as without its SyncInputLine");
    QTest::newRow("sender without lines")
        << QStringLiteral("no lines") << kSyncedPair
        << QStringLiteral("Channel0 (A): no LineSelector: SyncOutputLine has no effect") + follows;
    QTest::newRow("sender lacks the named line")
        << QString()
        << channel(0, "A", "SyncOutputLine = Line5\n") + channel(1, "B", "SyncInputLine = Line2\n")
        << QStringLiteral("Channel0 (A): no line Line5 (LineSelector offers Line0, Line1, Line2): "
                          "SyncOutputLine has no effect")
            + follows;
    QTest::newRow("line that cannot drive")
        << QString()
        << channel(0, "A", "SyncOutputLine = Line0\n") + channel(1, "B", "SyncInputLine = Line2\n")
        << QStringLiteral("Channel0 (A): Line0 cannot be an output (LineMode offers Input): "
                          "SyncOutputLine has no effect")
            + follows;
    QTest::newRow("no exposure signal")
        << QStringLiteral("no exposure signal") << kSyncedPair
        << QStringLiteral("Channel0 (A): Line1 carries no exposure signal (LineSource offers "
                          "UserOutput0, Timer0Active): SyncOutputLine has no effect")
            + follows;
    QTest::newRow("follower lacks the trigger source")
        << QStringLiteral("no trigger source") << kSyncedPair
        << QStringLiteral("Channel1 (B): no trigger source Line2 (TriggerSource offers Line0, "
                          "Software): SyncInputLine has no effect; the trigger modes drive the "
                          "camera");
}

void TestGenicamSync::missingLineFeaturesAreOneLine()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, sections);
    QFETCH(QString, expected);
    FakeGenicamRig rig;
    FakeGenicamRig::Model sender = lineCamera();
    FakeGenicamRig::Model follower = lineCamera();
    // The models are changed before the rig takes them. addSyncedPair overwrites the sender's
    // trigger sources but not its lines or line sources, so these changes survive the call.
    if (fault == QLatin1String("no lines"))
        sender.lines.clear();
    if (fault == QLatin1String("no exposure signal"))
        sender.lineSources = {QStringLiteral("UserOutput0"), QStringLiteral("Timer0Active")};
    if (fault == QLatin1String("no trigger source"))
        follower.triggerSources = {QStringLiteral("Line0"), QStringLiteral("Software")};
    addSyncedPair(rig, sender, follower);
    QStringList notes;
    GenicamBoard board(rig.opener(), [&](const QString& line) { notes << line; });
    QString error;
    QVERIFY2(openBoard(board, dir_, boardFile(sections), error), qPrintable(error));
    QCOMPARE(notes, QStringList({expected}));

    // The keys have no effect: both cameras are driven by the modes, as without them.
    rig.log().clear();
    Pages pages;
    QCOMPARE(grab(board, pages, 1), BoardError::NoError);
    QVERIFY(rig.log().contains(QStringLiteral("A:TriggerSoftware")));
    QVERIFY(rig.log().contains(QStringLiteral("B:TriggerSoftware")));
    // In the synced pair this would read Line2. Software shows that B went back to being driven by
    // the grab's mode, and the Normal grab below then turns its trigger off.
    QCOMPARE(rig.state(B).entries.at(QStringLiteral("TriggerSource")), QStringLiteral("Software"));
    QCOMPARE(grab(board, pages, 0), BoardError::NoError);
    QCOMPARE(rig.state(B).entries.at(QStringLiteral("TriggerMode")), QStringLiteral("Off"));
}

void TestGenicamSync::ptpAtOpen_data()
{
    using Ptp = FakeGenicamRig::Model::Ptp;
    QTest::addColumn<QByteArray>("keys");
    // The clock kinds travel as int and are cast back in the test, so the enum needs no metatype
    // of its own.
    QTest::addColumn<int>("kindA");
    QTest::addColumn<int>("kindB");
    QTest::addColumn<bool>("refusedA");
    QTest::addColumn<QStringList>("expected"); // the notes of the open
    // A switch the camera refused does not appear in the log, which is why the last row lists B
    // alone.
    QTest::addColumn<QStringList>("switched"); // the clocks switched on, "A:GevIEEE1588=true"

    QTest::newRow("GigE Vision and standard")
        << QByteArray("Ptp = on\n") << int(Ptp::GigEVision) << int(Ptp::Standard) << false
        << QStringList({QStringLiteral("Channel0 (A): IEEE 1588 clock: Initializing"),
                        QStringLiteral("Channel1 (B): IEEE 1588 clock: Initializing")})
        << QStringList({QStringLiteral("A:GevIEEE1588=true"), QStringLiteral("B:PtpEnable=true")});
    QTest::newRow("off by default") << QByteArray() << int(Ptp::GigEVision) << int(Ptp::GigEVision)
                                    << false << QStringList() << QStringList();
    QTest::newRow("off, written") << QByteArray("Ptp = OFF\n") << int(Ptp::Standard)
                                  << int(Ptp::Standard) << false << QStringList() << QStringList();
    QTest::newRow("one camera without the clock")
        << QByteArray("Ptp = on\n") << int(Ptp::None) << int(Ptp::GigEVision) << false
        << QStringList({QStringLiteral("Channel0 (A): no IEEE 1588 clock (GevIEEE1588, "
                                       "PtpEnable): Ptp has no effect"),
                        QStringLiteral("Channel1 (B): IEEE 1588 clock: Initializing")})
        << QStringList({QStringLiteral("B:GevIEEE1588=true")});
    QTest::newRow("the switch refused")
        << QByteArray("Ptp = on\n") << int(Ptp::Standard) << int(Ptp::Standard) << true
        << QStringList({QStringLiteral("Channel0 (A): PtpEnable true refused: PtpEnable: not "
                                       "writable: Ptp has no effect"),
                        QStringLiteral("Channel1 (B): IEEE 1588 clock: Initializing")})
        << QStringList({QStringLiteral("B:PtpEnable=true")});
}

void TestGenicamSync::ptpAtOpen()
{
    using Ptp = FakeGenicamRig::Model::Ptp;
    QFETCH(QByteArray, keys);
    QFETCH(int, kindA);
    QFETCH(int, kindB);
    QFETCH(bool, refusedA);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, switched);
    FakeGenicamRig rig;
    FakeGenicamRig::Model a;
    a.ptp = Ptp(kindA);
    a.ptpRefused = refusedA;
    FakeGenicamRig::Model b;
    b.ptp = Ptp(kindB);
    rig.add(A, a);
    rig.add(B, b);
    QStringList notes;
    // The third argument gives the board its time from the rig, so the test and not the machine's
    // speed decides when a clock state is due to be read again.
    GenicamBoard board(
        rig.opener(), [&](const QString& line) { notes << line; }, [&rig] { return rig.now(); });
    QString error;
    // Without keys there is no [GenICam] section at all, so the row "off by default" tests the
    // default and not an empty section.
    const QByteArray sections = (keys.isEmpty() ? QByteArray() : "[GenICam]\n" + keys)
        + channel(0, "A") + channel(1, "B");
    QVERIFY2(openBoard(board, dir_, boardFile(sections), error), qPrintable(error));
    QCOMPARE(notes, expected);
    QCOMPARE(rig.log().filter(QRegularExpression(QStringLiteral("IEEE1588|PtpEnable"))), switched);

    Pages pages;
    QCOMPARE(grab(board, pages, 0), BoardError::NoError);
    for (int c = 0; c < 2; ++c) {
        const QString camera = c == 0 ? A : B;
        // A clock counts as in use when its switch is in the expected list. In the row "one camera
        // without the clock" this is false for A, with no state and no reads, and true for B, with
        // Initializing and one read.
        const bool on = std::any_of(switched.cbegin(), switched.cend(), [&](const QString& s) {
            return s.startsWith(camera + QLatin1Char(':'));
        });
        QCOMPARE(board.clockState(c), on ? QStringLiteral("Initializing") : QString());
        // Read once at open, and not again within the second; never without the clock in use.
        QCOMPARE(rig.state(camera).ptpReads, on ? 1 : 0);
        // The standard state is latched before it is read.
        QCOMPARE(rig.state(camera).ptpLatches,
                 on && rig.state(camera).model.ptp == Ptp::Standard ? 1 : 0);
    }
}

// Plays a whole start-up of two clocks on the rig's time. At the reads A and B are both
// Initializing at 0 s, both Listening at 1 s, Master and Uncalibrated at 2 s, and Master and Slave
// from 3 s on, where the pair counts as locked.
void TestGenicamSync::pairLocksDuringARun()
{
    FakeGenicamRig rig;
    FakeGenicamRig::Model model;
    model.ptp = FakeGenicamRig::Model::Ptp::GigEVision;
    rig.add(A, model);
    rig.add(B, model);
    // The delays are laid out before the open and run on the rig's time, which the loop moves by
    // advance. Changes between two reads are seen at the later one: B turns Uncalibrated at 1.8 s
    // but is noted at 2 s.
    rig.setPtpState(A, QStringLiteral("Listening"), 400ms);
    rig.setPtpState(A, QStringLiteral("Master"), 1500ms);
    rig.setPtpState(B, QStringLiteral("Listening"), 400ms);
    rig.setPtpState(B, QStringLiteral("Uncalibrated"), 1800ms);
    rig.setPtpState(B, QStringLiteral("Slave"), 3000ms);
    QStringList notes;
    GenicamBoard board(
        rig.opener(), [&](const QString& line) { notes << line; }, [&rig] { return rig.now(); });
    QString error;
    QVERIFY2(openBoard(board, dir_,
                       boardFile("[GenICam]\nPtp = on\n" + channel(0, "A") + channel(1, "B")),
                       error),
             qPrintable(error));

    // Grabs every 250 ms of the rig's clock; what a record of each would show.
    Pages pages;
    std::vector<bool> locked;
    for (int n = 1; n <= 16; ++n) {
        rig.advance(250ms);
        QCOMPARE(grab(board, pages, 0), BoardError::NoError);
        // The record is made by hand, with fixed times, so its skew does not depend on the frames
        // just grabbed: the camera times are 300'000 ns apart and the estimates 900'000 ns.
        // addClockRecord adds the clock states the board last read and, when they are locked, sets
        // the skew from the camera times.
        GrabCapture record;
        record.pages[0] = page(5'000'000'000, 1'000'000);
        record.pages[1] = page(5'000'300'000, 1'900'000);
        board.addClockRecord(record, 0);
        locked.push_back(genicamsync::bothLocked(record.clockState[0], record.clockState[1]));
        // Locked, the device timestamps set the skew; until then the estimates stand.
        QCOMPARE(record.skewNs(), locked.back() ? 300'000 : 900'000);
    }
    // The state is read once a second (open, then at 1 s, 2 s, 3 s, 4 s of the rig's clock), so
    // the lock shows at the first read after both are synchronised.
    QCOMPARE(rig.state(A).ptpReads, 5);
    QCOMPARE(rig.state(B).ptpReads, 5);
    const auto first = std::find(locked.cbegin(), locked.cend(), true);
    // Index 11 is the twelfth grab, at 12 x 250 ms = 3 s. If the pair never locked, first would be
    // the end and the distance 16, so this line fails before the next one, which an empty range
    // would pass.
    QCOMPARE(int(first - locked.cbegin()), 11); // the grab at 3 s
    QVERIFY(std::all_of(first, locked.cend(), [](bool l) { return l; }));
    // A note is written for a change of state, not for a read: five reads of each clock give three
    // notes for A and four for B, and the read at 4 s adds none.
    QCOMPARE(notes,
             QStringList({QStringLiteral("Channel0 (A): IEEE 1588 clock: Initializing"),
                          QStringLiteral("Channel1 (B): IEEE 1588 clock: Initializing"),
                          QStringLiteral("Channel0 (A): IEEE 1588 clock: Initializing -> "
                                         "Listening"),
                          QStringLiteral("Channel1 (B): IEEE 1588 clock: Initializing -> "
                                         "Listening"),
                          QStringLiteral("Channel0 (A): IEEE 1588 clock: Listening -> Master"),
                          QStringLiteral("Channel1 (B): IEEE 1588 clock: Listening -> "
                                         "Uncalibrated"),
                          QStringLiteral("Channel1 (B): IEEE 1588 clock: Uncalibrated -> "
                                         "Slave")}));

    // A fault on demand unlocks the pair at the next read.
    notes.clear();
    rig.setPtpState(B, QStringLiteral("Faulty"));
    // The latest read was at 4 s, so a full second is needed before the next grab reads the state
    // again and sees Faulty.
    rig.advance(1000ms);
    QCOMPARE(grab(board, pages, 0), BoardError::NoError);
    QCOMPARE(board.clockState(1), QStringLiteral("Faulty"));
    QCOMPARE(notes,
             QStringList({QStringLiteral("Channel1 (B): IEEE 1588 clock: Slave -> Faulty")}));
    GrabCapture record;
    record.pages[0] = page(10, 100);
    record.pages[1] = page(20, 300);
    board.addClockRecord(record, 0);
    // This is 300 - 100 from the estimates; the camera times would have given 10.
    QCOMPARE(record.skewNs(), 200);

    // Closed, the board reports no clock.
    board.close();
    QCOMPARE(board.clockState(0), QString());
}

// Calls PtpWatch without a board and passes it the times by hand, to pin the interval to the
// millisecond. poll returns nothing when no read is due, when the state is unchanged or when the
// read fails; after a change it returns the state before, and state() holds the new one.
void TestGenicamSync::stateIsReadAtMostOnceAnInterval()
{
    FakeGenicamRig rig;
    FakeGenicamRig::Model model;
    model.ptp = FakeGenicamRig::Model::Ptp::Standard;
    rig.add(A, model);
    QString why;
    const std::unique_ptr<GenicamCamera> camera = rig.opener()(A, why);
    QVERIFY(camera);
    // enablePtp switches the clock on and returns the name of the feature that holds its state,
    // which the watch then reads. That name depends on the kind of clock, so it must be handed on
    // and not assumed.
    const std::optional<QString> status = genicamsync::enablePtp(*camera, why);
    QCOMPARE(status, std::optional<QString>(QStringLiteral("PtpStatus")));
    genicamsync::PtpWatch watch(*status);
    const auto t0 = rig.now();

    // The first read tells the state it found, from nothing.
    QCOMPARE(watch.poll(*camera, t0), std::optional<QString>(QString()));
    QCOMPARE(watch.state(), QStringLiteral("Initializing"));
    rig.setPtpState(A, QStringLiteral("Slave"));
    // One millisecond short of the interval nothing is read, so the change to Slave goes
    // unnoticed; at exactly 1000 ms the read is due.
    QCOMPARE(watch.poll(*camera, t0 + 999ms), std::nullopt);
    QCOMPARE(rig.state(A).ptpReads, 1);
    QCOMPARE(watch.poll(*camera, t0 + 1000ms),
             std::optional<QString>(QStringLiteral("Initializing")));
    QCOMPARE(watch.state(), QStringLiteral("Slave"));
    // Unchanged: read, nothing told.
    QCOMPARE(watch.poll(*camera, t0 + 2500ms), std::nullopt);
    QCOMPARE(rig.state(A).ptpReads, 3);
    // The standard clock is latched once for each read, never for a poll that comes too early.
    QCOMPARE(rig.state(A).ptpLatches, 3);
    // The interval runs from the latest read, not from the first.
    QCOMPARE(watch.poll(*camera, t0 + 3000ms), std::nullopt);
    // The latest read was at 2500 ms, so 3000 ms is just 500 ms later. Counted in whole seconds
    // from the first read, this poll would have read a fourth time.
    QCOMPARE(rig.state(A).ptpReads, 3);

    // A camera that stops answering keeps the state last read.
    rig.unplug(A);
    QCOMPARE(watch.poll(*camera, t0 + 9000ms), std::nullopt);
    QCOMPARE(watch.state(), QStringLiteral("Slave"));
}

// Two clocks are locked when each is Master or Slave, in any case, and they are not both Master.
// Two slaves pass because they follow the same third clock; two masters each keep their own time.
// Any other name, an empty one included, means not locked.
void TestGenicamSync::lockedStates_data()
{
    QTest::addColumn<QString>("state0");
    QTest::addColumn<QString>("state1");
    QTest::addColumn<bool>("locked");

    QTest::newRow("master and slave") << "Master"
                                      << "Slave" << true;
    QTest::newRow("slave and master") << "Slave"
                                      << "Master" << true;
    QTest::newRow("two slaves of a third master") << "Slave"
                                                  << "Slave" << true;
    QTest::newRow("any case") << "slave"
                              << "MASTER" << true;
    QTest::newRow("two masters are two clocks") << "Master"
                                                << "Master" << false;
    QTest::newRow("one uncalibrated") << "Master"
                                      << "Uncalibrated" << false;
    QTest::newRow("one listening") << "Listening"
                                   << "Slave" << false;
    QTest::newRow("one passive") << "Slave"
                                 << "Passive" << false;
    QTest::newRow("one about to be master") << "PreMaster"
                                            << "Slave" << false;
    QTest::newRow("one faulty") << "Master"
                                << "Faulty" << false;
    QTest::newRow("one disabled") << "Disabled"
                                  << "Slave" << false;
    QTest::newRow("one not in use") << ""
                                    << "Slave" << false;
    QTest::newRow("unknown state") << "Locked"
                                   << "Slave" << false;
}

void TestGenicamSync::lockedStates()
{
    QFETCH(QString, state0);
    QFETCH(QString, state1);
    QFETCH(bool, locked);
    QCOMPARE(genicamsync::bothLocked(state0, state1), locked);
}

void TestGenicamSync::sharedClockSkew_data()
{
    QTest::addColumn<GrabCapture>("record");
    QTest::addColumn<bool>("compared");
    QTest::addColumn<qint64>("skew"); // skewNs() afterwards, where both pages are known

    // The two skews differ in sign as well as size, so they cannot be mistaken for each other: the
    // camera times give -400'000 and the estimates 3'000'001 - 2'000'000 = 1'000'001. The rows
    // below copy this record and take away one condition each.
    GrabCapture locked;
    locked.clockState[0] = QStringLiteral("Master");
    locked.clockState[1] = QStringLiteral("Slave");
    locked.pages[0] = page(1'000'000'400'000, 2'000'000);
    locked.pages[1] = page(1'000'000'000'000, 3'000'001);
    QTest::newRow("locked: the device difference") << locked << true << qint64(-400'000);

    GrabCapture unlocked = locked;
    unlocked.clockState[1] = QStringLiteral("Uncalibrated");
    QTest::newRow("not locked: the estimates") << unlocked << false << qint64(1'000'001);

    GrabCapture noSource = locked;
    noSource.pages[1].sourceNs.reset();
    QTest::newRow("a page without its source time") << noSource << false << qint64(1'000'001);

    // The 0 is a filler: with one page known there is no skew, and the test checks for its
    // absence.
    GrabCapture oneKnown = locked;
    oneKnown.pages[1] = PageCapture();
    QTest::newRow("a one-channel grab") << oneKnown << false << qint64(0);
}

// compareOnSharedClock changes the record in place, so a copy is kept to compare with. For the
// locked row the estimates' mean is about 2'500'000; the pages move to about 2'700'000 and
// 2'300'000, which gives the skew of -400'000 and leaves the mean where it was.
void TestGenicamSync::sharedClockSkew()
{
    QFETCH(GrabCapture, record);
    QFETCH(bool, compared);
    QFETCH(qint64, skew);
    const GrabCapture before = record;
    QCOMPARE(genicamsync::compareOnSharedClock(record), compared);
    if (before.pages[1].known)
        QCOMPARE(record.skewNs(), std::optional<qint64>(skew));
    else
        QVERIFY(!record.skewNs());
    // The pair stays where the estimates put it: about their mean.
    const qint64 meanBefore = before.pages[0].captureNs / 2 + before.pages[1].captureNs / 2;
    const qint64 meanAfter = record.pages[0].captureNs / 2 + record.pages[1].captureNs / 2;
    QVERIFY2(std::abs(meanAfter - meanBefore) <= 1,
             qPrintable(QString::number(meanAfter - meanBefore)));
    // A refused comparison must leave both estimates exactly as they were, not merely near their
    // mean.
    if (!compared) {
        QCOMPARE(record.pages[0].captureNs, before.pages[0].captureNs);
        QCOMPARE(record.pages[1].captureNs, before.pages[1].captureNs);
    }
}

#else

void TestGenicamSync::withoutAravisThereIsNothingToTest()
{
    // A skip shows in the results as a test that did not run, so a build without Aravis neither
    // fails nor looks as if it had been tested.
    QSKIP("this build has no GenICam board");
}

#endif

// The main function made here sets up a core application without a display, so the tests run on a
// machine without a screen. The class is declared in this source file, so its moc output has to be
// included after it.
QTEST_GUILESS_MAIN(TestGenicamSync)
#include "test_sdk_genicam_sync.moc"
