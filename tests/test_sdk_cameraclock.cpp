// A camera's clock against the host's: runs of frames made in code with a known capture time,
// camera clock (offset, rate, steps) and transport delay (a minimum plus seeded jitter and
// stalls), mapped back and compared with the capture time plus the minimum delay.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <QtTest>

#include "sdk/genicam/CameraClock.h"

namespace {

constexpr qint64 kMs = 1'000'000;
constexpr qint64 kUs = 1'000;
constexpr qint64 kS = 1'000'000'000;

// A uniform number in [0, 1) from the generator's bits alone, the same with every standard
// library.
double uniform(std::mt19937_64& random)
{
    return double(random() >> 11) * 0x1p-53;
}

struct Run
{
    double fps = 30;
    qint64 offsetNs = 0; // camera time - host time at the first frame
    double driftPpm = 0; // how much faster the host's clock runs than the camera's
    qint64 minDelayNs = 300 * kUs;
    qint64 jitterNs = 0; // delay above the minimum: below jitterNs, mostly near 0 (u² jitterNs)
    bool uniformJitter = false; // or spread evenly below jitterNs, the hardest for the estimate
    int stallEvery = 0; // every stallEvery-th frame waits 20 ms more
    double stepAtS = -1; // when the camera clock is set by stepNs (or reset to 0, below)
    qint64 stepNs = 0;
    bool resetToZero = false;
    double seconds = 10;
    double settleS = 2; // after the start and after a step, before the mapping is checked
    qint64 boundNs = 0;
    int steps = 0;
    double driftErrorPpm = 2; // how far the drift may be off at the end
};

struct Outcome
{
    qint64 worstNs = 0;
    int unmapped = 0; // frames past the settling time that had no host time
    double driftPpm = 0;
    int steps = 0;
};

Outcome play(const Run& run, quint64 seed)
{
    std::mt19937_64 random(seed);
    CameraClock clock;
    Outcome out;
    const qint64 hostStart = 1'234 * kS;
    const qint64 cameraStart = hostStart + run.offsetNs;
    const qint64 periodNs = qint64(std::llround(1e9 / run.fps));
    const qint64 frames = qint64(run.seconds * run.fps);
    const qint64 stepAt = run.stepAtS < 0 ? -1 : qint64(run.stepAtS * 1e9);
    qint64 cameraSet = 0; // what the step added to the camera clock
    bool stepped = false;
    for (qint64 k = 0; k < frames; ++k) {
        const qint64 since = k * periodNs + qint64(uniform(random) * 50 * kUs);
        const qint64 capture = hostStart + since;
        if (stepAt >= 0 && !stepped && since >= stepAt) {
            stepped = true;
            const qint64 cameraNow
                = cameraStart + qint64(std::llround(double(since) / (1 + run.driftPpm * 1e-6)));
            cameraSet = run.resetToZero ? -cameraNow + 5 * kMs : run.stepNs;
        }
        const qint64 device = cameraStart + cameraSet
            + qint64(std::llround(double(since) / (1 + run.driftPpm * 1e-6)));
        const double u = uniform(random);
        qint64 delay
            = run.minDelayNs + qint64((run.uniformJitter ? u : u * u) * double(run.jitterNs));
        if (run.stallEvery > 0 && k % run.stallEvery == run.stallEvery - 1)
            delay += 20 * kMs;
        clock.add(device, capture + delay);

        const double settledSince = stepped ? double(since - stepAt) : double(since);
        if (settledSince < run.settleS * 1e9)
            continue;
        const std::optional<qint64> mapped = clock.toHost(device);
        if (!mapped) {
            ++out.unmapped;
            continue;
        }
        out.worstNs = std::max(out.worstNs, std::abs(*mapped - (capture + run.minDelayNs)));
    }
    out.driftPpm = clock.driftPpm();
    out.steps = clock.steps();
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Run)

class TestSdkCameraClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFramesCaptureTimeMapsWithinTheBound_data();
    void aFramesCaptureTimeMapsWithinTheBound();
    void aCameraOnSystemTimeMapsExactly();
    void nothingBeforeTwoPairsOfAnEstimate();
    void outOfRangeInputNeitherCrashesNorSpoilsTheEstimate();
};

void TestSdkCameraClock::aFramesCaptureTimeMapsWithinTheBound_data()
{
    QTest::addColumn<Run>("run");
    // The bounds: the lowest of a few seconds' delays lies within a few tens of µs of the
    // minimum with jitter of 2 ms, and a drift error of some ppm adds as much over a window.
    auto row = [](const char* name, Run r) {
        QTest::newRow(name) << r;
    };
    row("offset only, no jitter", {.offsetNs = 5 * kS, .seconds = 4, .boundNs = 1 * kUs});
    row("offset only, 2 ms jitter",
        {.offsetNs = -7 * kS, .jitterNs = 2 * kMs, .boundNs = 100 * kUs});
    row("+100 ppm, 2 ms jitter, 30 fps",
        {.offsetNs = 3 * kS, .driftPpm = 100, .jitterNs = 2 * kMs, .boundNs = 100 * kUs});
    row("-100 ppm, 2 ms jitter, 30 fps",
        {.offsetNs = 3 * kS, .driftPpm = -100, .jitterNs = 2 * kMs, .boundNs = 100 * kUs});
    row("+300 ppm, 2 ms jitter, 25 fps",
        {.fps = 25, .driftPpm = 300, .jitterNs = 2 * kMs, .boundNs = 100 * kUs});
    // Spread evenly, the lowest of N frames lies about J/N above the minimum: 33 µs for 60
    // frames of 2 ms, and the line's two ends each rest on a third of them.
    row("+100 ppm, 2 ms spread evenly, 30 fps, after 2 s",
        {.driftPpm = 100,
         .jitterNs = 2 * kMs,
         .uniformJitter = true,
         .boundNs = 400 * kUs,
         .driftErrorPpm = 10});
    row("-100 ppm, 2 ms spread evenly, 30 fps, after a full window",
        {.driftPpm = -100,
         .jitterNs = 2 * kMs,
         .uniformJitter = true,
         .seconds = 90,
         .settleS = 40,
         .boundNs = 100 * kUs});
    row("-100 ppm, 5 ms jitter, 20 ms stalls, 25 fps",
        {.fps = 25,
         .driftPpm = -100,
         .jitterNs = 5 * kMs,
         .stallEvery = 17,
         .settleS = 3,
         .boundNs = 250 * kUs});
    row("+200 ppm, 1 ms jitter, stalls, 300 fps",
        {.fps = 300,
         .driftPpm = 200,
         .jitterNs = 1 * kMs,
         .stallEvery = 50,
         .seconds = 20,
         .boundNs = 20 * kUs});
    row("-50 ppm, 2 ms jitter, a minute past the window",
        {.driftPpm = -50,
         .jitterNs = 2 * kMs,
         .stallEvery = 23,
         .seconds = 60,
         .boundNs = 100 * kUs});
    row("camera clock reset to 0 mid-run",
        {.driftPpm = 100,
         .jitterNs = 2 * kMs,
         .stepAtS = 5,
         .resetToZero = true,
         .boundNs = 100 * kUs,
         .steps = 1});
    row("camera clock set 1 s ahead mid-run",
        {.driftPpm = -100,
         .jitterNs = 2 * kMs,
         .stepAtS = 5,
         .stepNs = 1 * kS,
         .boundNs = 100 * kUs,
         .steps = 1});
    row("camera clock set 10 ms back mid-run (still rising)",
        {.driftPpm = 100,
         .jitterNs = 2 * kMs,
         .stepAtS = 5,
         .stepNs = -10 * kMs,
         .seconds = 12,
         .settleS = 3,
         .boundNs = 100 * kUs,
         .steps = 1});
}

void TestSdkCameraClock::aFramesCaptureTimeMapsWithinTheBound()
{
    QFETCH(Run, run);
    for (quint64 seed : {1u, 2u, 3u}) {
        const Outcome out = play(run, seed);
        const QByteArray where = "seed " + QByteArray::number(seed) + ": worst "
            + QByteArray::number(out.worstNs / 1e3, 'f', 1) + " µs, drift "
            + QByteArray::number(out.driftPpm, 'f', 1) + " ppm";
        QVERIFY2(out.worstNs <= run.boundNs, where.constData());
        QCOMPARE(out.unmapped, 0);
        QCOMPARE(out.steps, run.steps);
        QVERIFY2(std::abs(out.driftPpm - run.driftPpm) <= run.driftErrorPpm, where.constData());
    }
}

// Device time = the host's wall clock at the frame, host time = the same instant brought to the
// monotonic clock: every pair differs by the same offset, which the mapping gives back exactly,
// however irregular the frames.
void TestSdkCameraClock::aCameraOnSystemTimeMapsExactly()
{
    const qint64 realtimeLessMonotonic = 1'767'225'600 * kS - 86'400 * kS;
    std::mt19937_64 random(7);
    CameraClock clock;
    qint64 system = 1'767'225'600 * kS;
    for (int k = 0; k < 3000; ++k) {
        system += 1 * kMs + qint64(uniform(random) * 60 * kMs) / kUs * kUs; // µs resolution
        const qint64 host = system - realtimeLessMonotonic;
        clock.add(system, host);
        if (k == 0)
            continue;
        QCOMPARE(clock.toHost(system), std::optional<qint64>(host));
        QCOMPARE(clock.toHost(system + 5 * kS), std::optional<qint64>(host + 5 * kS));
    }
    QCOMPARE(clock.driftPpm(), 0.0);
    QCOMPARE(clock.offsetNs(), -realtimeLessMonotonic);
    QCOMPARE(clock.referenceNs(), system);
    QCOMPARE(clock.steps(), 0);
}

void TestSdkCameraClock::nothingBeforeTwoPairsOfAnEstimate()
{
    CameraClock clock;
    QVERIFY(!clock.toHost(0));
    QCOMPARE(clock.driftPpm(), 0.0);
    clock.add(10 * kS, 2 * kS);
    QVERIFY(!clock.toHost(10 * kS));
    QCOMPARE(clock.offsetNs(), -8 * kS);
    clock.add(10 * kS + 33 * kMs, 2 * kS + 33 * kMs);
    QCOMPARE(clock.toHost(10 * kS + 33 * kMs), std::optional<qint64>(2 * kS + 33 * kMs));

    // A camera clock that goes back starts a new estimate from that frame: one pair, nothing.
    clock.add(1 * kS, 2 * kS + 66 * kMs);
    QCOMPARE(clock.steps(), 1);
    QCOMPARE(clock.pairs(), 1);
    QVERIFY(!clock.toHost(1 * kS));
    clock.add(1 * kS + 33 * kMs, 2 * kS + 99 * kMs);
    QCOMPARE(clock.toHost(1 * kS + 33 * kMs), std::optional<qint64>(2 * kS + 99 * kMs));

    clock.reset();
    QVERIFY(!clock.toHost(1 * kS + 33 * kMs));
    QCOMPARE(clock.pairs(), 0);
    QCOMPARE(clock.steps(), 0);
}

void TestSdkCameraClock::outOfRangeInputNeitherCrashesNorSpoilsTheEstimate()
{
    using L = std::numeric_limits<qint64>;
    CameraClock clock;
    clock.add(L::min(), L::max()); // a difference that fits nowhere: ignored
    QCOMPARE(clock.pairs(), 0);
    for (int k = 0; k < 90; ++k)
        clock.add(L::max() - 10 * kS + k * 33 * kMs, 5 * kS + k * 33 * kMs);
    // A device time so far from the estimate that its host time does not exist.
    QVERIFY(!clock.toHost(L::min()));
    QVERIFY(clock.toHost(L::max() - 10 * kS));
    QCOMPARE(*clock.toHost(L::max() - 10 * kS), 5 * kS);

    // The other end of the range, after a clock that went back past it.
    clock.add(L::min() + 10 * kS, 8 * kS);
    clock.add(L::min() + 10 * kS + 33 * kMs, 8 * kS + 33 * kMs);
    QCOMPARE(clock.steps(), 1);
    QCOMPARE(*clock.toHost(L::min() + 10 * kS + 33 * kMs), 8 * kS + 33 * kMs);
    QVERIFY(!clock.toHost(L::max()));
}

QTEST_GUILESS_MAIN(TestSdkCameraClock)
#include "test_sdk_cameraclock.moc"
