/*
 * Drives an IntervalTimer through its two switches, the interval and the enabled flag, and counts
 * the Timer signals that come out. Ticks arrive either from the timer's own clock, which needs a
 * running event loop, or at once through fireTick(). Two tests hold a tick open in a nested event
 * loop, where further ticks fall due, and check that none starts inside it.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "platform/CallRefused.h"
#include "platform/IntervalTimer.h"
#include "platform/MessageBox.h"

namespace {

// Spins the event loop for ms milliseconds, as a handler waiting in a modal box would.
void runNestedLoop(int ms)
{
    QEventLoop loop;
    // Set before exec(), which blocks until this quit arrives.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class TestIntervalTimer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsEnabledWithoutTicks();
    void ticksNeedEnabledAndInterval_data();
    void ticksNeedEnabledAndInterval();
    void clockTicksOnceIntervalIsSet();
    void noTickStartsWhileATickWaits();
    void noTickStartsWhileATickShowsAMessageBox();
    void disablingInsideATickStopsTheTicks();
    void negativeIntervalIsRefused();
};

void TestIntervalTimer::startsEnabledWithoutTicks()
{
    IntervalTimer timer;
    QSignalSpy spy(&timer, &IntervalTimer::Timer);

    QVERIFY(timer.Enabled());
    QCOMPARE(timer.Interval(), 0);
    QVERIFY(!timer.isTicking());
    // Ticks come through the event loop, so it has to run for a while before a count of 0 means
    // anything.
    QTest::qWait(60);

    QCOMPARE(spy.count(), 0);
}

void TestIntervalTimer::ticksNeedEnabledAndInterval_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("ticks");

    // The last column is the expected answer of both isTicking() and fireTick(): true needs the
    // flag and a nonzero interval together.
    QTest::newRow("enabled with interval 0") << 0 << true << false;
    QTest::newRow("disabled with interval 50") << 50 << false << false;
    QTest::newRow("enabled with interval 50") << 50 << true << true;
}

void TestIntervalTimer::ticksNeedEnabledAndInterval()
{
    QFETCH(int, interval);
    QFETCH(bool, enabled);
    QFETCH(bool, ticks);

    IntervalTimer timer;
    timer.setInterval(interval);
    timer.setEnabled(enabled);
    // No event loop runs in this test, so the 50 ms clock cannot add a signal and the count comes
    // from fireTick() alone.
    QSignalSpy spy(&timer, &IntervalTimer::Timer);

    QCOMPARE(timer.isTicking(), ticks);
    QCOMPARE(timer.fireTick(), ticks);
    QCOMPARE(spy.count(), ticks ? 1 : 0);
}

void TestIntervalTimer::clockTicksOnceIntervalIsSet()
{
    IntervalTimer timer;
    QSignalSpy spy(&timer, &IntervalTimer::Timer);
    timer.setInterval(10);

    // Two ticks show that the clock repeats and is not a single shot.
    QTRY_VERIFY(spy.count() >= 2);

    timer.setInterval(0);
    // Interval 0 has stopped the clock by now. The count may already be past 2, so it is read
    // afresh before waiting five old intervals.
    const int count = spy.count();
    QTest::qWait(50);
    QCOMPARE(spy.count(), count);
}

void TestIntervalTimer::noTickStartsWhileATickWaits()
{
    IntervalTimer timer;
    timer.setInterval(5);
    int depth = 0;
    int deepest = 0;
    int ticks = 0;
    bool nestedFireRefused = false;
    connect(&timer, &IntervalTimer::Timer, this, [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        // Only the first tick waits; later ones return at once, so that the count can go on to 3.
        if (ticks++ == 0) {
            QVERIFY(timer.tickInProgress());
            nestedFireRefused = !timer.fireTick();
            // Re-arming while the tick waits starts a fresh clock that falls due meanwhile.
            QTimer::singleShot(20, &timer, [&] { timer.setInterval(6); });
            // The re-arming comes after 20 ms, which leaves about 60 ms, or some ten intervals of
            // 6 ms, in which a tick could wrongly start.
            runNestedLoop(80);
        }
        --depth;
    });

    QTRY_VERIFY(ticks >= 3);

    // A tick started inside the waiting one would have raised this to 2.
    QCOMPARE(deepest, 1);
    QVERIFY(nestedFireRefused);
    QVERIFY(!timer.tickInProgress());
}

void TestIntervalTimer::noTickStartsWhileATickShowsAMessageBox()
{
    IntervalTimer timer;
    timer.setInterval(5);
    int depth = 0;
    int deepest = 0;
    int ticks = 0;
    connect(&timer, &IntervalTimer::Timer, this, [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        if (ticks++ == 0) {
            // Closes the real box after several intervals have fallen due.
            QTimer::singleShot(80, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->accept();
            });
            // Blocks in the box's own event loop for about 80 ms, some sixteen intervals of 5 ms.
            MsgBox("Taking-in error generating (3)", MsgIcon::Exclamation, "Error");
            // Disabling here makes the first tick the last, so a count above 1 can only come from
            // a tick let in while the box was open.
            timer.setEnabled(false);
        }
        --depth;
    });

    // The cleared flag tells that the handler has got past the box.
    QTRY_VERIFY(!timer.Enabled());
    QTest::qWait(40);

    QCOMPARE(ticks, 1);
    QCOMPARE(deepest, 1);
}

void TestIntervalTimer::disablingInsideATickStopsTheTicks()
{
    IntervalTimer timer;
    QSignalSpy spy(&timer, &IntervalTimer::Timer);
    connect(&timer, &IntervalTimer::Timer, this, [&] { timer.setEnabled(false); });
    timer.setInterval(5);

    QTRY_COMPARE(spy.count(), 1);
    QTest::qWait(50);

    QCOMPARE(spy.count(), 1);
    // The interval is still 5, so the refusal comes from the cleared flag.
    QVERIFY(!timer.fireTick());

    // Enabling again restarts the clock with the interval kept from before. The connected slot
    // then disables it once more at the second tick.
    timer.setEnabled(true);
    QTRY_COMPARE(spy.count(), 2);
}

void TestIntervalTimer::negativeIntervalIsRefused()
{
    IntervalTimer timer;
    timer.setInterval(50);

    // The call has to throw before it changes anything: the old interval and the running clock are
    // checked below.
    QVERIFY_THROWS_EXCEPTION(CallRefused, timer.setInterval(-1));

    QCOMPARE(timer.Interval(), 50);
    QVERIFY(timer.isTicking());
}

QTEST_MAIN(TestIntervalTimer)
#include "test_platform_intervaltimer.moc"
