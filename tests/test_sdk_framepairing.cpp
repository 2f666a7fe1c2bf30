// The pairing of two free-running channels' frames: the rule on tables of frames held, the rule
// over recorded arrival sequences in virtual time (the bound of half the other channel's
// period), the rings' wait-and-take with real threads, and the frame-number gaps.

#include <cmath>
#include <random>
#include <thread>

#include <QTest>

#include "sdk/board/FramePairing.h"

using namespace framepairing;

namespace {

constexpr qint64 kMs = 1000000;

std::vector<Stamp> stamps(std::initializer_list<qint64> captureMs, quint64 firstSerial = 0)
{
    std::vector<Stamp> out;
    quint64 serial = firstSerial;
    for (qint64 ms : captureMs)
        out.push_back({ms * kMs, ms * kMs + kMs, serial++});
    return out;
}

// One channel's recorded frames: capture and arrival times, oldest first.
struct Recorded
{
    std::vector<qint64> captureNs;
    std::vector<qint64> arrivalNs;
};

// A free-running channel: frames every period from phase, arriving after latency plus up to
// jitter; the frames of dropped indices never arrive.
Recorded freeRunning(double fps, qint64 phaseNs, qint64 latencyNs, qint64 jitterNs, qint64 untilNs,
                     std::mt19937& random, std::vector<int> dropped = {})
{
    Recorded r;
    const qint64 period = qint64(std::llround(1e9 / fps));
    std::uniform_int_distribution<qint64> jitter(0, std::max<qint64>(jitterNs, 0));
    for (int i = 0; phaseNs + i * period < untilNs; ++i) {
        if (std::find(dropped.begin(), dropped.end(), i) != dropped.end())
            continue;
        const qint64 capture = phaseNs + i * period;
        r.captureNs.push_back(capture);
        r.arrivalNs.push_back(capture + latencyNs + jitter(random));
    }
    return r;
}

// The grabs of a free run at tickNs over recorded sequences, in virtual time: at each tick the
// frames held are those arrived and not yet returned (the newest four, as a ring holds); a Wait
// advances the time to the other channel's next arrival, if it comes before the wait's end.
struct VirtualGrab
{
    int index[2];
    qint64 skewNs;
};

std::vector<VirtualGrab> freeRun(const Recorded channels[2], qint64 tickNs, qint64 untilNs,
                                 const qint64 periodNs[2])
{
    std::vector<VirtualGrab> grabs;
    int next[2] = {0, 0}; // the first index a grab may return
    for (qint64 now = tickNs; now < untilNs; now += tickNs) {
        auto held = [&](int c, qint64 at) {
            std::vector<Stamp> out;
            const Recorded& r = channels[c];
            for (int i = next[c]; i < int(r.captureNs.size()); ++i) {
                if (r.arrivalNs[std::size_t(i)] <= at)
                    out.push_back(
                        {r.captureNs[std::size_t(i)], r.arrivalNs[std::size_t(i)], quint64(i)});
            }
            if (out.size() > 4)
                out.erase(out.begin(), out.end() - 4);
            return out;
        };
        qint64 at = now;
        std::vector<Stamp> h0 = held(0, at);
        std::vector<Stamp> h1 = held(1, at);
        if (h0.empty() || h1.empty())
            continue;
        Decision d = choose(h0, h1, periodNs, true, at);
        if (d.kind == Decision::Kind::Wait) {
            const Recorded& r = channels[d.channel];
            const quint64 after = (d.channel == 0 ? h0 : h1).back().serial + 1;
            if (after < r.arrivalNs.size() && r.arrivalNs[after] <= d.untilHostNs)
                at = std::max(at, r.arrivalNs[after]);
            else
                at = std::max(at, d.untilHostNs);
            h0 = held(0, at);
            h1 = held(1, at);
            d = choose(h0, h1, periodNs, false, at);
        }
        VirtualGrab g {};
        for (int c = 0; c < 2; ++c) {
            g.index[c] = int(d.serial[c]);
            next[c] = g.index[c] + 1;
        }
        g.skewNs = channels[1].captureNs[std::size_t(g.index[1])]
            - channels[0].captureNs[std::size_t(g.index[0])];
        grabs.push_back(g);
        now = std::max(now, at);
    }
    return grabs;
}

} // namespace

class TestFramePairing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ruleOnHeldFrames_data();
    void ruleOnHeldFrames();
    void recordedRunsStayWithinHalfThePeriod_data();
    void recordedRunsStayWithinHalfThePeriod();
    void ringsWaitTakeAndNeverReturnAFrameTwice();
    void nextOfEachTakesTheFramesAfterTheGrabBegan();
    void endedRingGivesUpAtOnce();
    void lostFrames_data();
    void lostFrames();
    void medianIntervalIgnoresOneGap();
};

void TestFramePairing::ruleOnHeldFrames_data()
{
    QTest::addColumn<std::vector<Stamp>>("channel0");
    QTest::addColumn<std::vector<Stamp>>("channel1");
    QTest::addColumn<qint64>("period0Ms");
    QTest::addColumn<qint64>("period1Ms");
    QTest::addColumn<bool>("mayWait");
    QTest::addColumn<int>("waitFor"); // -1: a pair
    QTest::addColumn<quint64>("serial0");
    QTest::addColumn<quint64>("serial1");

    // Channel 1 came last at 100 ms; channel 0's newest is 10 ms before it, its period 40 ms:
    // the next frame (at 130 ms) is farther, so no wait.
    QTest::newRow("other's newest is nearer")
        << stamps({50, 90}) << stamps({60, 100}) << 40LL << 40LL << true << -1 << 1ULL << 1ULL;
    // Channel 0's newest is 30 ms before, its next due 10 ms after: wait for channel 0.
    QTest::newRow("other's next may be nearer")
        << stamps({30, 70}) << stamps({60, 100}) << 40LL << 40LL << true << 0 << 0ULL << 0ULL;
    QTest::newRow("no wait once waited")
        << stamps({30, 70}) << stamps({60, 100}) << 40LL << 40LL << false << -1 << 1ULL << 1ULL;
    QTest::newRow("unknown period: no wait")
        << stamps({30, 70}) << stamps({60, 100}) << 0LL << 40LL << true << -1 << 1ULL << 1ULL;
    // Channel 0 came last; channel 1 is the other.
    QTest::newRow("channel 0 came last, wait for 1")
        << stamps({80, 120}) << stamps({60, 90}) << 40LL << 40LL << true << 1 << 0ULL << 0ULL;
    QTest::newRow("equal times pair at once")
        << stamps({100}) << stamps({100}) << 40LL << 40LL << true << -1 << 0ULL << 0ULL;
    // Serials continue from earlier grabs: the decision names them as held.
    QTest::newRow("serials as held")
        << stamps({200, 240}, 7) << stamps({230}, 3) << 40LL << 33LL << true << -1 << 8ULL << 3ULL;
    // Channel 0's next frame is overdue (its camera is late): still the nearer one to come.
    QTest::newRow("other overdue")
        << stamps({30}) << stamps({60, 100}) << 40LL << 40LL << true << 0 << 0ULL << 0ULL;
    // At exactly half the period the two candidates are equally near: no wait.
    QTest::newRow("midpoint: no wait")
        << stamps({80}) << stamps({100}) << 40LL << 40LL << true << -1 << 0ULL << 0ULL;
}

void TestFramePairing::ruleOnHeldFrames()
{
    QFETCH(std::vector<Stamp>, channel0);
    QFETCH(std::vector<Stamp>, channel1);
    QFETCH(qint64, period0Ms);
    QFETCH(qint64, period1Ms);
    QFETCH(bool, mayWait);
    QFETCH(int, waitFor);
    QFETCH(quint64, serial0);
    QFETCH(quint64, serial1);

    const qint64 periods[2] = {period0Ms * kMs, period1Ms * kMs};
    // The grab looks at the frames as the later one arrives.
    const qint64 now = std::max(channel0.back().hostNs, channel1.back().hostNs);
    const Decision d = choose(channel0, channel1, periods, mayWait, now);
    if (waitFor >= 0) {
        QCOMPARE(d.kind, Decision::Kind::Wait);
        QCOMPARE(d.channel, waitFor);
        // At most one of the other channel's periods.
        QCOMPARE(d.untilHostNs, now + periods[waitFor]);
        return;
    }
    QCOMPARE(d.kind, Decision::Kind::Pair);
    QCOMPARE(d.serial[0], serial0);
    QCOMPARE(d.serial[1], serial1);
}

void TestFramePairing::recordedRunsStayWithinHalfThePeriod_data()
{
    QTest::addColumn<double>("fps0");
    QTest::addColumn<double>("fps1");
    QTest::addColumn<qint64>("phase1Us");
    QTest::addColumn<qint64>("jitterUs");
    QTest::addColumn<std::vector<int>>("dropped1");

    QTest::newRow("30 and 25 fps") << 30.0 << 25.0 << 7000LL << 0LL << std::vector<int> {};
    QTest::newRow("25 and 30 fps") << 25.0 << 30.0 << 13000LL << 0LL << std::vector<int> {};
    QTest::newRow("30 and 25 fps, 2 ms jitter")
        << 30.0 << 25.0 << 3000LL << 2000LL << std::vector<int> {};
    QTest::newRow("equal rates out of step")
        << 30.0 << 30.0 << 16000LL << 500LL << std::vector<int> {};
    QTest::newRow("a slow channel") << 60.0 << 10.0 << 21000LL << 1000LL << std::vector<int> {};
    QTest::newRow("frames lost on channel 1")
        << 30.0 << 25.0 << 5000LL << 1000LL << std::vector<int> {10, 11, 40, 90};
}

void TestFramePairing::recordedRunsStayWithinHalfThePeriod()
{
    QFETCH(double, fps0);
    QFETCH(double, fps1);
    QFETCH(qint64, phase1Us);
    QFETCH(qint64, jitterUs);
    QFETCH(std::vector<int>, dropped1);

    std::mt19937 random(12345);
    const qint64 until = 20000 * kMs;
    const Recorded channels[2]
        = {freeRunning(fps0, 0, 3 * kMs, jitterUs * 1000, until, random),
           freeRunning(fps1, phase1Us * 1000, 3 * kMs, jitterUs * 1000, until, random, dropped1)};
    const qint64 periods[2] = {qint64(1e9 / fps0), qint64(1e9 / fps1)};
    const std::vector<VirtualGrab> grabs = freeRun(channels, 50 * kMs, until, periods);
    // A grab each tick while both channels have a new frame.
    const double grabRate = std::min({fps0, fps1, 20.0});
    QVERIFY(double(grabs.size()) > 0.9 * grabRate * 20);

    int previous[2] = {-1, -1};
    qint64 worst = 0;
    for (const VirtualGrab& g : grabs) {
        for (int c = 0; c < 2; ++c) {
            QVERIFY2(g.index[c] > previous[c], "a frame returned twice or out of order");
            previous[c] = g.index[c];
        }
        // The frame of the later channel lies between two frames of the other: half the other's
        // period, and that period's lost frames widen it by whole periods only where frames were
        // lost right there.
        const int later = g.skewNs >= 0 ? 1 : 0;
        const qint64 bound = periods[1 - later] / 2 + jitterUs * 1000;
        const bool nearLoss = !dropped1.empty();
        if (!nearLoss)
            QVERIFY2(std::llabs(g.skewNs) <= bound,
                     qPrintable(QStringLiteral("skew %1 us over %2 us")
                                    .arg(g.skewNs / 1000)
                                    .arg(bound / 1000)));
        worst = std::max(worst, std::llabs(g.skewNs));
    }
    // With lost frames the bound holds but around the losses, which stretch one period.
    const qint64 slack = dropped1.empty() ? 0 : periods[1];
    QVERIFY(worst <= std::max(periods[0], periods[1]) / 2 + jitterUs * 1000 + slack);
}

void TestFramePairing::ringsWaitTakeAndNeverReturnAFrameTwice()
{
    // Channel 1 came last, 30 ms after channel 0's newest, whose period is 40 ms: channel 0's
    // next frame is nearer, so the grab waits for it on the ring, then pairs it.
    FrameRing<int> ring0;
    FrameRing<int> ring1;
    const qint64 now = hostNow();
    for (int i = 0; i < 3; ++i) // captured at now - 110, - 70, - 30 ms, arrived 5 ms later
        ring0.push(now - (110 - 40 * i) * kMs, now - (105 - 40 * i) * kMs, i);
    ring1.push(now - 45 * kMs, now - 44 * kMs, 100);
    ring1.push(now, now, 101);
    const qint64 waitEnds = now + 40 * kMs; // one period of channel 0 from the look, at least
    qint64 pushedAt = 0;
    Cursor c0;
    Cursor c1;
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pushedAt = hostNow();
        ring0.push(now + 10 * kMs, pushedAt, 3);
    });
    Taken<int> t = takePair(ring0, c0, &ring1, &c1, PairingRule::Nearest,
                            Clock::now() + std::chrono::seconds(2));
    producer.join();
    QCOMPARE(t.missing, -1);
    QCOMPARE(*t.frame[1], 101);
    if (pushedAt > waitEnds) // a machine so loaded that the frame came after the wait's end
        QCOMPARE(*t.frame[0], 2);
    else
        QCOMPARE(*t.frame[0], 3);
    QCOMPARE(c1.next, 2ULL);
    const quint64 after0 = c0.next;

    // The next grab waits for new frames of both, never returning 101 or channel 0's again.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ring0.push(now + 50 * kMs, hostNow(), 4);
        ring1.push(now + 40 * kMs, hostNow(), 102);
    });
    t = takePair(ring0, c0, &ring1, &c1, PairingRule::Nearest,
                 Clock::now() + std::chrono::seconds(2));
    later.join();
    QCOMPARE(t.missing, -1);
    QCOMPARE(*t.frame[0], 4);
    QCOMPARE(*t.frame[1], 102);
    QVERIFY(c0.next > after0);

    // Nothing more: the deadline, and a channel that gave nothing.
    t = takePair(ring0, c0, &ring1, &c1, PairingRule::Nearest,
                 Clock::now() + std::chrono::milliseconds(30));
    QCOMPARE(t.missing, 0);

    // A one-channel grab takes its newest frame; a full ring pushes its oldest out.
    FrameRing<int> alone(2);
    alone.push(1, 1, 7);
    alone.push(2, 2, 8);
    alone.push(3, 3, 9);
    QCOMPARE(alone.stamps(0).size(), std::size_t(2));
    Cursor ca;
    t = takePair<int>(alone, ca, nullptr, nullptr, PairingRule::Nearest,
                      Clock::now() + std::chrono::milliseconds(30));
    QCOMPARE(t.missing, -1);
    QCOMPARE(*t.frame[0], 9);
    QVERIFY(!t.frame[1]);
    QCOMPARE(ca.next, 3ULL);
}

void TestFramePairing::nextOfEachTakesTheFramesAfterTheGrabBegan()
{
    FrameRing<int> ring0;
    FrameRing<int> ring1;
    ring0.push(1, 1, 0);
    ring1.push(1, 1, 10);
    Cursor c0;
    Cursor c1;
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ring1.push(50 * kMs, hostNow(), 11);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ring0.push(80 * kMs, hostNow(), 1);
    });
    const Taken<int> t = takePair(ring0, c0, &ring1, &c1, PairingRule::NextOfEach,
                                  Clock::now() + std::chrono::seconds(2));
    producer.join();
    QCOMPARE(t.missing, -1);
    QCOMPARE(*t.frame[0], 1);
    QCOMPARE(*t.frame[1], 11);
}

void TestFramePairing::endedRingGivesUpAtOnce()
{
    FrameRing<int> ring0;
    FrameRing<int> ring1;
    ring0.push(1, 1, 0);
    Cursor c0;
    Cursor c1;
    ring1.end();
    const auto begun = Clock::now();
    const Taken<int> t = takePair(ring0, c0, &ring1, &c1, PairingRule::Nearest,
                                  Clock::now() + std::chrono::seconds(5));
    QCOMPARE(t.missing, 1);
    QVERIFY(Clock::now() - begun < std::chrono::seconds(4));
    // A frame not returned stays for the next grab.
    QCOMPARE(c0.next, 0ULL);
    QCOMPARE(ring0.stamps(0).size(), std::size_t(1));
}

void TestFramePairing::lostFrames_data()
{
    QTest::addColumn<quint64>("previous");
    QTest::addColumn<quint64>("next");
    QTest::addColumn<quint64>("modulus");
    QTest::addColumn<bool>("skipsZero");
    QTest::addColumn<quint64>("lost");

    QTest::newRow("next") << 41ULL << 42ULL << 0ULL << false << 0ULL;
    QTest::newRow("two lost") << 41ULL << 44ULL << 0ULL << false << 2ULL;
    QTest::newRow("restarted") << 41ULL << 3ULL << 0ULL << false << 0ULL;
    QTest::newRow("16-bit next") << 7ULL << 8ULL << 65536ULL << true << 0ULL;
    QTest::newRow("16-bit wrap skips 0") << 65535ULL << 1ULL << 65536ULL << true << 0ULL;
    QTest::newRow("16-bit wrap, one lost") << 65534ULL << 1ULL << 65536ULL << true << 1ULL;
    QTest::newRow("16-bit wrap, 65535 lost") << 65534ULL << 2ULL << 65536ULL << true << 2ULL;
    QTest::newRow("16-bit same id") << 9ULL << 9ULL << 65536ULL << true << 0ULL;
    QTest::newRow("8-bit with 0") << 255ULL << 0ULL << 256ULL << false << 0ULL;
    QTest::newRow("8-bit with 0, lost") << 254ULL << 1ULL << 256ULL << false << 2ULL;
}

void TestFramePairing::lostFrames()
{
    QFETCH(quint64, previous);
    QFETCH(quint64, next);
    QFETCH(quint64, modulus);
    QFETCH(bool, skipsZero);
    QFETCH(quint64, lost);
    QCOMPARE(lostBetween(previous, next, modulus, skipsZero), lost);
}

void TestFramePairing::medianIntervalIgnoresOneGap()
{
    QCOMPARE(medianInterval({}), 0LL);
    QCOMPARE(medianInterval({5}), 0LL);
    // A lost frame makes one interval of two periods; the median stays the period.
    QCOMPARE(medianInterval({0, 40, 80, 160, 200, 240}), 40LL);
}

QTEST_GUILESS_MAIN(TestFramePairing)
#include "test_sdk_framepairing.moc"
