/*
 * Checks QelSteadyCounter against real time, with bounds that a short sleep guarantees, and
 * against a clock in Services that the test moves by hand, where exact milliseconds can be
 * expected.
 */
#include <cmath>
#include <thread>

#include <QtTest>

#include "platform/Services.h"
#include "sdk/QelSteadyCounter.h"

class TestStopwatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsMillisecondsWithFractionFromStartCount();
    void readsTheServicesClock();
};

void TestStopwatch::countsMillisecondsWithFractionFromStartCount()
{
    QelSteadyCounter counter(QStringLiteral("QelPerformanceCounter1"));
    double first = -1;
    counter.GetElapsedTime(first);
    QVERIFY(first >= 0);

    counter.StartCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    double a = -1;
    double b = -1;
    counter.GetElapsedTime(a);
    counter.GetElapsedTime(b);
    QVERIFY(a >= 15);
    QVERIFY(b >= a);
    // Readings of a nanosecond clock are not whole milliseconds.
    QVERIFY(a != std::floor(a) || b != std::floor(b));

    counter.StartCount();
    double c = -1;
    counter.GetElapsedTime(c);
    // The restart drops the earlier time; a holds at least the 15 ms slept, so a fresh reading
    // should stay below it.
    QVERIFY(c >= 0 && c < a);
}

void TestStopwatch::readsTheServicesClock()
{
    Services services;
    Services::Clock::time_point now {};
    // Captured by reference, so moving now moves the clock. It is set before the counter exists,
    // because the first reading counts from creation.
    services.clock = [&now] {
        return now;
    };
    QelSteadyCounter counter(QStringLiteral("QelPerformanceCounter1"));
    now += std::chrono::microseconds(2500);
    double sinceCreation = -1;
    counter.GetElapsedTime(sinceCreation);
    QCOMPARE(sinceCreation, 2.5);

    counter.StartCount();
    // 190 000 ns are 0.19 ms.
    now += std::chrono::nanoseconds(190'000);
    double elapsed = -1;
    counter.GetElapsedTime(elapsed);
    QCOMPARE(elapsed, 0.19);
}

QTEST_GUILESS_MAIN(TestStopwatch)
#include "test_sdk_stopwatch.moc"
