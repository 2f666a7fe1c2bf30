// The GenICam board's frames in time: the drained streams, the pairing of two free-running
// cameras, the frames that answer a software trigger, the capture record and the cameras' clocks,
// on the fake of the camera seam with clocks the test sets (FakeGenicamCamera.h). The pairing
// rule itself is tested on recorded arrival sequences in test_sdk_framepairing; here the bounds
// hold on live grabs, with margins for a loaded machine.
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "sdk/CaptureRecord.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/IniFile.h"

#ifdef QEL_HAVE_ARAVIS
#include "BoardTestSupport.h"
#include "FakeGenicamCamera.h"
#include "sdk/genicam/AravisCamera.h"
#include "sdk/genicam/GenicamBoard.h"
#endif

namespace {

#ifdef QEL_HAVE_ARAVIS

constexpr qint64 kMs = 1'000'000;

// Two channels of 64 x 48, cameras A and B, and the [GenICam] keys given.
QByteArray twoCameras(const QByteArray& genicamKeys = {})
{
    return "[Board]\nSource = genicam\nType = 2\nCount = 1\nPageWidth = 64\nPageHeight = 48\n"
           "[GenICam]\n"
        + genicamKeys + "[Channel0]\nCamera = A\n[Channel1]\nCamera = B\n";
}

bool openBoard(GenicamBoard& board, const QTemporaryDir& dir, const QByteArray& text,
               QString& error)
{
    return openBackend(board, dir, QStringLiteral("pairing.ini"), text, error);
}

GrabSettings settings(TriggerMode mode, int firstChannel = 0)
{
    GrabSettings s;
    s.triggerMode = mode;
    s.exposureUs = 5000;
    s.firstChannel = firstChannel;
    return s;
}

struct Pages
{
    std::vector<std::uint8_t> page0 = std::vector<std::uint8_t>(64 * 48, 0xa5);
    std::vector<std::uint8_t> page1 = std::vector<std::uint8_t>(64 * 48, 0xa5);
};

qint32 grab(GenicamBoard& board, Pages& pages, const GrabSettings& s)
{
    return board.grab(s, pages.page0.data(), pages.page1.data());
}

// A free-running camera at fps with its own clock: offset and drift against the host's, and
// frames that reach the host 1 ms after they are taken, give or take jitterNs.
FakeGenicamRig::Model freeRunning(double fps, qint64 offsetNs, double driftPpm, qint64 jitterNs,
                                  qint64 phaseNs = 0)
{
    FakeGenicamRig::Model m;
    m.periodNs = qint64(1e9 / fps);
    m.phaseNs = phaseNs;
    m.clockOffsetNs = offsetNs;
    m.clockDriftPpm = driftPpm;
    m.latencyNs = 1 * kMs;
    m.jitterNs = jitterNs;
    m.seed = unsigned(fps * 10);
    return m;
}

QString describe(const GrabCapture& record)
{
    QStringList parts;
    for (const PageCapture& p : record.pages)
        parts << QStringLiteral("#%1 at %2 skipped %3")
                     .arg(p.frameNumber.value_or(0))
                     .arg(p.captureNs)
                     .arg(p.skipped);
    return parts.join(QLatin1String(", "));
}

#endif

} // namespace

class TestGenicamPairing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
#ifdef QEL_HAVE_ARAVIS
    void normalPairsWithinHalfTheOtherPeriod_data();
    void normalPairsWithinHalfTheOtherPeriod();
    void captureTimesFollowTheCamerasClocks();
    void lostFramesAreCountedOnTheNextGrab_data();
    void lostFramesAreCountedOnTheNextGrab();
    void oneChannelGrabTakesTheNewestFrame();
    void internalPairsTheFramesOfOneTrigger();
    void cameraLostDuringAGrab();
    void wallClockTimesReachTheMonotonicClock_data();
    void wallClockTimesReachTheMonotonicClock();
#else
    void withoutAravisNothingToTest()
    {
        QSKIP("built without Aravis");
    }
#endif

private:
    QTemporaryDir dir_;
};

#ifdef QEL_HAVE_ARAVIS

void TestGenicamPairing::normalPairsWithinHalfTheOtherPeriod_data()
{
    QTest::addColumn<double>("fps0");
    QTest::addColumn<double>("fps1");
    QTest::addColumn<qint64>("jitterNs");
    QTest::addColumn<bool>("nearest");
    QTest::newRow("30 and 25 fps") << 30.0 << 25.0 << 300'000LL << true;
    QTest::newRow("25 and 30 fps, more jitter") << 25.0 << 30.0 << 2'000'000LL << true;
    QTest::newRow("30 and 25 fps, next of each") << 30.0 << 25.0 << 300'000LL << false;
}

void TestGenicamPairing::normalPairsWithinHalfTheOtherPeriod()
{
    QFETCH(double, fps0);
    QFETCH(double, fps1);
    QFETCH(qint64, jitterNs);
    QFETCH(bool, nearest);
    FakeGenicamRig rig;
    const FakeGenicamRig::Model models[2]
        = {freeRunning(fps0, 5'000 * kMs, 40, jitterNs),
           freeRunning(fps1, -3'000 * kMs, -25, jitterNs, 7 * kMs)};
    rig.add(QStringLiteral("A"), models[0]);
    rig.add(QStringLiteral("B"), models[1]);
    GenicamBoard board(rig.opener(), [](const QString&) {});
    board.setPairingRule(nearest ? PairingRule::Nearest : PairingRule::NextOfEach);
    QString error;
    QVERIFY2(openBoard(board, dir_, twoCameras(), error), qPrintable(error));
    const QString names[2] = {QStringLiteral("A"), QStringLiteral("B")};
    std::optional<quint64> previous[2];
    Pages pages;
    for (int n = 0; n < 30; ++n) {
        QCOMPARE(grab(board, pages, settings(TriggerMode::Normal)), BoardError::NoError);
        const GrabCapture record = board.lastCapture();
        QVERIFY(record.skewNs());
        qint64 taken[2] = {0, 0};
        for (int c = 0; c < 2; ++c) {
            const PageCapture& page = record.pages[c];
            QVERIFY(page.known && page.frameNumber && page.sourceNs);
            // A frame is never returned twice, and none older than one returned.
            if (previous[c])
                QVERIFY2(*page.frameNumber > *previous[c], qPrintable(describe(record)));
            previous[c] = page.frameNumber;
            QCOMPARE(page.skipped, quint64(0));
            const std::optional<qint64> at = rig.capturedAt(names[c], *page.frameNumber);
            QVERIFY(at);
            taken[c] = *at;
        }
        const qint64 trueSkew = taken[1] - taken[0];
        // The camera whose frame came first is the one the later frame was paired with.
        const int other = trueSkew >= 0 ? 0 : 1;
        // The first frames after the grab began: up to a whole period apart, and more by the
        // arrival's jitter and the time a loaded machine lets a drain thread wait.
        const qint64 bound = nearest
            ? models[other].periodNs / 2 + jitterNs
            : std::max(models[0].periodNs, models[1].periodNs) + jitterNs + 5 * kMs;
        QVERIFY2(std::abs(trueSkew) <= bound,
                 qPrintable(QStringLiteral("grab %1: %2 ns apart, bound %3: %4")
                                .arg(n)
                                .arg(trueSkew)
                                .arg(bound)
                                .arg(describe(record))));
        // The measured skew is the true one, to within the arrivals' jitter and the estimates'
        // margin (captureTimesFollowTheCamerasClocks).
        QVERIFY2(
            std::abs(*record.skewNs() - trueSkew) <= jitterNs + 300'000,
            qPrintable(QStringLiteral("measured %1, true %2").arg(*record.skewNs()).arg(trueSkew)));
    }
}

void TestGenicamPairing::captureTimesFollowTheCamerasClocks()
{
    // Clocks an hour apart that run 100 ppm fast and 80 ppm slow. Each frame reaches the host
    // 1 ms after it is taken plus up to 0.5 ms: every camera-host pair lies in that band above
    // the true line, and the estimate's line lies under the pairs, touching the lowest. Its
    // slope, while only the first few lowest pairs make it, may be off by up to the estimate's
    // limit of 1000 ppm, which over the 125 ms between a frame and the pair the line touches
    // puts it up to 125 us below the band: the bound is the band widened by 150 us. The first
    // frames, before two pairs, take their arrival, which lies in the band.
    constexpr qint64 jitter = 500'000;
    FakeGenicamRig rig;
    rig.add(QStringLiteral("A"), freeRunning(30, 3'600'000 * kMs, 100, jitter));
    rig.add(QStringLiteral("B"), freeRunning(25, -3'600'000 * kMs, -80, jitter, 11 * kMs));
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, twoCameras(), error), qPrintable(error));
    const QString names[2] = {QStringLiteral("A"), QStringLiteral("B")};
    Pages pages;
    for (int n = 0; n < 25; ++n) {
        QCOMPARE(grab(board, pages, settings(TriggerMode::Normal)), BoardError::NoError);
        const GrabCapture record = board.lastCapture();
        for (int c = 0; c < 2; ++c) {
            const PageCapture& page = record.pages[c];
            const qint64 taken = *rig.capturedAt(names[c], *page.frameNumber);
            const qint64 error = page.captureNs - (taken + 1 * kMs);
            QVERIFY2(
                error >= -150'000 && error <= jitter + 150'000,
                qPrintable(QStringLiteral("grab %1, page %2: %3 ns off").arg(n).arg(c).arg(error)));
            // The camera's own time is kept as it came.
            QVERIFY(std::abs(*page.sourceNs - taken) > 3'599'000 * kMs);
            QVERIFY(page.hostNs >= taken + 1 * kMs);
        }
    }
}

void TestGenicamPairing::lostFramesAreCountedOnTheNextGrab_data()
{
    QTest::addColumn<bool>("shortIds");
    QTest::addColumn<quint64>("firstId");
    QTest::addColumn<quint64>("droppedId");
    // 65530 .. 65535, 1, 2, ...: the wrap loses nothing.
    QTest::newRow("16-bit, across the wrap") << true << quint64(65530) << quint64(65533);
    QTest::newRow("16-bit, just after the wrap") << true << quint64(65532) << quint64(2);
    QTest::newRow("64-bit") << false << quint64(65530) << quint64(65536);
}

void TestGenicamPairing::lostFramesAreCountedOnTheNextGrab()
{
    QFETCH(bool, shortIds);
    QFETCH(quint64, firstId);
    QFETCH(quint64, droppedId);
    FakeGenicamRig rig;
    FakeGenicamRig::Model a = freeRunning(30, 0, 0, 0);
    a.shortIds = shortIds;
    a.firstId = firstId;
    a.droppedIds = {droppedId};
    rig.add(QStringLiteral("A"), a);
    rig.add(QStringLiteral("B"), freeRunning(25, 0, 0, 0, 5 * kMs));
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, twoCameras(), error), qPrintable(error));
    Pages pages;
    // Grabs come slower than camera A's frames, so the pairing passes some over: those are
    // not lost.
    std::vector<std::pair<quint64, quint64>> seen; // camera A's frame number, skipped
    quint64 skippedB = 0;
    for (int n = 0; n < 16; ++n) {
        QCOMPARE(grab(board, pages, settings(TriggerMode::Normal)), BoardError::NoError);
        const GrabCapture record = board.lastCapture();
        seen.emplace_back(*record.pages[0].frameNumber, record.pages[0].skipped);
        skippedB += record.pages[1].skipped;
    }
    QCOMPARE(skippedB, quint64(0));
    // In the camera's order: the ids as they came, unwrapped.
    quint64 total = 0;
    bool countedAfterDrop = false;
    bool passedDrop = false;
    auto order = [&](quint64 id) {
        return shortIds && id < firstId ? id + 65535 : id;
    };
    for (const auto& [id, skipped] : seen) {
        QVERIFY(id != droppedId);
        total += skipped;
        if (!passedDrop && order(id) > order(droppedId)) {
            passedDrop = true;
            countedAfterDrop = skipped == 1;
        }
    }
    QString list;
    for (const auto& [id, skipped] : seen)
        list += QStringLiteral(" %1/%2").arg(id).arg(skipped);
    QVERIFY2(passedDrop, qPrintable(list));
    QVERIFY2(countedAfterDrop, qPrintable(list));
    QVERIFY2(total == 1, qPrintable(list));
}

void TestGenicamPairing::oneChannelGrabTakesTheNewestFrame()
{
    FakeGenicamRig rig;
    rig.add(QStringLiteral("A"), freeRunning(30, 0, 0, 0));
    rig.add(QStringLiteral("B"), freeRunning(25, 0, 0, 0));
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, twoCameras(), error), qPrintable(error));
    Pages pages;
    QCOMPARE(grab(board, pages, settings(TriggerMode::Normal, 1)), BoardError::NoError);
    std::this_thread::sleep_for(std::chrono::milliseconds(130));
    // After a pause the ring holds several frames: the grab takes the newest.
    const qint64 before = FakeGenicamRig::nowNs();
    QCOMPARE(grab(board, pages, settings(TriggerMode::Normal, 1)), BoardError::NoError);
    const GrabCapture record = board.lastCapture();
    QVERIFY(record.pages[0].known);
    QVERIFY(!record.pages[1].known);
    QVERIFY(!record.skewNs());
    const qint64 taken = *rig.capturedAt(QStringLiteral("B"), *record.pages[0].frameNumber);
    QVERIFY2(before - taken < 80 * kMs, qPrintable(QString::number(before - taken)));
    QCOMPARE(pages.page1, std::vector<std::uint8_t>(64 * 48, 0));
}

void TestGenicamPairing::internalPairsTheFramesOfOneTrigger()
{
    FakeGenicamRig rig;
    FakeGenicamRig::Model a = freeRunning(30, 7'000 * kMs, 30, 200'000);
    a.triggerLatencyNs = 1 * kMs;
    FakeGenicamRig::Model b = freeRunning(25, -2'000 * kMs, -60, 200'000);
    b.triggerLatencyNs = 1600'000;
    rig.add(QStringLiteral("A"), a);
    rig.add(QStringLiteral("B"), b);
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, twoCameras("GrabTimeoutMs = 150\n"), error), qPrintable(error));
    Pages pages;
    QCOMPARE(grab(board, pages, settings(TriggerMode::Normal)), BoardError::NoError);
    std::optional<quint64> previous[2];
    for (int n = 0; n < 8; ++n) {
        QCOMPARE(grab(board, pages, settings(TriggerMode::Internal)), BoardError::NoError);
        const GrabCapture record = board.lastCapture();
        // One trigger, one frame of each: the page is the camera's latest frame.
        QCOMPARE(int(pages.page0[0]), rig.state(QStringLiteral("A")).framesMade & 0xff);
        QCOMPARE(int(pages.page1[0]), rig.state(QStringLiteral("B")).framesMade & 0xff);
        for (int c = 0; c < 2; ++c) {
            if (previous[c])
                QCOMPARE(*record.pages[c].frameNumber, *previous[c] + 1);
            previous[c] = record.pages[c].frameNumber;
        }
        QVERIFY2(std::abs(*record.skewNs()) <= 2 * kMs,
                 qPrintable(
                     QStringLiteral("grab %1: %2, taken at %3 and %4")
                         .arg(n)
                         .arg(describe(record))
                         .arg(*rig.capturedAt(QStringLiteral("A"), *record.pages[0].frameNumber))
                         .arg(*rig.capturedAt(QStringLiteral("B"), *record.pages[1].frameNumber))));
    }

    // Camera B answers one trigger too late for its grab; its frame comes while no grab waits,
    // and the next grab takes the frame of its own trigger, not that one.
    rig.change(QStringLiteral("B"),
               [](FakeGenicamRig::Model& m) { m.triggerLatencyNs = 250 * kMs; });
    QCOMPARE(grab(board, pages, settings(TriggerMode::Internal)), GenicamError::FrameTimeout);
    QCOMPARE(board.lastProblem(),
             QStringLiteral("Channel1: no frame came within the grab timeout (150 ms)"));
    QVERIFY(!board.lastCapture().pages[0].known);
    rig.change(QStringLiteral("B"), [](FakeGenicamRig::Model& m) { m.triggerLatencyNs = 1 * kMs; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const quint64 late = *previous[1] + 1;
    QVERIFY(rig.capturedAt(QStringLiteral("B"), late));
    QCOMPARE(grab(board, pages, settings(TriggerMode::Internal)), BoardError::NoError);
    const GrabCapture record = board.lastCapture();
    QCOMPARE(*record.pages[1].frameNumber, late + 1);
    QCOMPARE(record.pages[1].skipped, quint64(0));
    QVERIFY2(
        std::abs(*record.skewNs()) <= 2 * kMs,
        qPrintable(describe(record)
                   + QStringLiteral(", taken at %1 and %2")
                         .arg(*rig.capturedAt(QStringLiteral("A"), *record.pages[0].frameNumber))
                         .arg(*rig.capturedAt(QStringLiteral("B"), *record.pages[1].frameNumber))));
}

void TestGenicamPairing::cameraLostDuringAGrab()
{
    FakeGenicamRig rig;
    rig.add(QStringLiteral("A"), freeRunning(30, 0, 0, 0));
    FakeGenicamRig::Model b = freeRunning(25, 0, 0, 0);
    b.triggerLatencyNs = 5'000 * kMs; // a trigger that only the loss of the camera ends
    rig.add(QStringLiteral("B"), b);
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, twoCameras("GrabTimeoutMs = 3000\n"), error),
             qPrintable(error));
    Pages pages;
    for (int n = 0; n < 3; ++n)
        QCOMPARE(grab(board, pages, settings(TriggerMode::Normal)), BoardError::NoError);
    pages = Pages();
    std::thread unplug([&rig] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rig.unplug(QStringLiteral("B"));
    });
    QElapsedTimer timer;
    timer.start();
    const qint32 code = grab(board, pages, settings(TriggerMode::Internal));
    unplug.join();
    QCOMPARE(code, BoardError::SourceError);
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(board.lastProblem(), QStringLiteral("Channel1: the camera is gone"));
    QVERIFY(!board.lastCapture().pages[0].known);
    // The failed grab wrote neither page.
    QCOMPARE(pages.page0, std::vector<std::uint8_t>(64 * 48, 0xa5));
    QCOMPARE(grab(board, pages, settings(TriggerMode::Normal)), BoardError::SourceError);
    QCOMPARE(board.lastProblem(),
             QStringLiteral("Channel1: the camera was lost; open the device again"));
}

void TestGenicamPairing::wallClockTimesReachTheMonotonicClock_data()
{
    // The wall clock stands 1000 s ahead of the monotonic clock at the frame before.
    QTest::addColumn<qint64>("system"); // the buffer's wall-clock time
    QTest::addColumn<qint64>("wallNow");
    QTest::addColumn<qint64>("monotonicNow");
    QTest::addColumn<qint64>("expected");
    constexpr qint64 s = 1'000'000'000;
    QTest::newRow("steady clocks") << 1000 * s + 40 * s << 1000 * s + 41 * s << 41 * s << 40 * s;
    QTest::newRow("wall clock slewed by 1 ms")
        << 1000 * s + 40 * s << 1000 * s + 41 * s + kMs << 41 * s << 40 * s - kMs;
    QTest::newRow("wall clock stepped by 1 s")
        << 1001 * s + 40 * s << 1001 * s + 41 * s << 41 * s << 41 * s;
    QTest::newRow("time after the pickup")
        << 1000 * s + 42 * s << 1000 * s + 41 * s << 41 * s << 41 * s;
    QTest::newRow("time long before the pickup")
        << 1000 * s + 30 * s << 1000 * s + 41 * s << 41 * s << 41 * s;
    QTest::newRow("no time") << 0LL << 1000 * s + 41 * s << 41 * s << 41 * s;
}

void TestGenicamPairing::wallClockTimesReachTheMonotonicClock()
{
    QFETCH(qint64, system);
    QFETCH(qint64, wallNow);
    QFETCH(qint64, monotonicNow);
    QFETCH(qint64, expected);
    constexpr qint64 s = 1'000'000'000;
    WallToMonotonic clocks;
    // The frame before, on clocks 1000 s apart.
    QCOMPARE(clocks.convert(1000 * s + 39 * s, 1000 * s + 40 * s, 40 * s), 39 * s);
    QCOMPARE(clocks.convert(system, wallNow, monotonicNow), expected);
}

#endif

QTEST_GUILESS_MAIN(TestGenicamPairing)
#include "test_sdk_genicam_pairing.moc"
