/*
 * Checks the log history: lines reported through the lcPlatform category are read back with
 * after() and compared by text, type, time and serial. The history is shared by the whole process,
 * so init() empties it before each test, but its serials run on, and the tests count from a
 * lastSerial() taken first. Each test holds a Capture of the category for its whole length. The
 * last two watch LogNotifier, whose signal comes only when the event loop runs, so main() makes
 * the application object first.
 */
#include <thread>

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "platform/LogHistory.h"
#include "platform/Logging.h"

namespace {

// Stands for foreign code: its warnings must reach neither the history nor the notifier.
Q_LOGGING_CATEGORY(lcOther, "other.part")

QStringList texts(const std::vector<qellog::LoggedLine>& lines)
{
    QStringList out;
    for (const qellog::LoggedLine& line : lines)
        out << line.text;
    return out;
}

} // namespace

class TestLogHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void keepsOwnLinesWithTheirTime();
    void afterGivesOnlyNewerLines();
    void keepsLinesFromOtherThreads();
    void keepsTheNewestLinesOnly();
    void clearForgetsButSerialsGoOn();
    void notifierDeliversQueuedAndCoalesced();
    void notifierDeliversInItsOwnThread();
};

void TestLogHistory::initTestCase()
{
    qellog::installMessageHandler();
}

void TestLogHistory::init()
{
    qellog::history::clear();
}

void TestLogHistory::keepsOwnLinesWithTheirTime()
{
    const qellog::Capture capture(lcPlatform());
    const quint64 before = qellog::history::lastSerial();
    // The two clock readings bracket the reports. Both ends count as inside, since everything may
    // happen within one millisecond.
    const qint64 from = QDateTime::currentMSecsSinceEpoch();
    // Without noquote() the stream would put the string in quotes and escape the inner ones, and
    // the text would not compare equal.
    qCWarning(lcPlatform).noquote() << QStringLiteral("board.ini:6: Board.Offset: \"300\" is out");
    qCInfo(lcPlatform, "code %d", 5);
    qCDebug(lcPlatform, "debug is off: not reported");
    qCWarning(lcOther, "not one of ours");
    const qint64 to = QDateTime::currentMSecsSinceEpoch();

    // A captured line is kept in the history as well.
    QCOMPARE(capture.lines(),
             (QStringList {"board.ini:6: Board.Offset: \"300\" is out", "code 5"}));
    const std::vector<qellog::LoggedLine> lines = qellog::history::after(0);
    // Also guards the indexing below: a failed QCOMPARE leaves the test, so lines[0] and lines[1]
    // exist from here on.
    QCOMPARE(texts(lines), capture.lines());
    // With before at 40 the two lines must be 41 and 42. The debug line and the foreign one use up
    // no serial, which the last check confirms.
    QCOMPARE(lines[0].serial, before + 1);
    QCOMPARE(lines[1].serial, before + 2);
    QCOMPARE(lines[0].type, QtWarningMsg);
    QCOMPARE(lines[1].type, QtInfoMsg);
    for (const qellog::LoggedLine& line : lines) {
        QCOMPARE(line.category, QByteArray("qel.platform"));
        QVERIFY(line.time >= from && line.time <= to);
    }
    QCOMPARE(qellog::history::lastSerial(), before + 2);
}

void TestLogHistory::afterGivesOnlyNewerLines()
{
    const qellog::Capture capture(lcPlatform());
    qCWarning(lcPlatform, "one");
    const quint64 mark = qellog::history::lastSerial();
    qCWarning(lcPlatform, "two");
    qCWarning(lcPlatform, "three");
    // The bound is exclusive: mark is the serial of "one", so "one" is left out.
    QCOMPARE(texts(qellog::history::after(mark)), (QStringList {"two", "three"}));
    QVERIFY(qellog::history::after(qellog::history::lastSerial()).empty());
    // Reading takes nothing away: the earlier calls leave all three lines in place.
    QCOMPARE(texts(qellog::history::after(0)), (QStringList {"one", "two", "three"}));
}

void TestLogHistory::keepsLinesFromOtherThreads()
{
    const qellog::Capture capture(lcPlatform());
    const auto report = [](const char* name) {
        for (int i = 0; i < 300; ++i)
            qCWarning(lcPlatform, "%s %d", name, i);
    };
    std::thread a(report, "a");
    std::thread b(report, "b");
    a.join();
    b.join();
    // Read only after both joins, when no thread can add a line any more.
    const std::vector<qellog::LoggedLine> lines = qellog::history::after(0);
    QCOMPARE(int(lines.size()), 600);
    // Serials follow the order of the history; each thread's lines keep their own order.
    int nextA = 0;
    // How the two threads interleave is not fixed, so each line is matched with the next number
    // due from its own thread: a 0, b 0, b 1, a 1 passes, a 1 before a 0 fails.
    int nextB = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QCOMPARE(lines[i].serial, lines[i - 1].serial + 1);
        if (lines[i].text.startsWith(QLatin1Char('a')))
            QCOMPARE(lines[i].text, QStringLiteral("a %1").arg(nextA++));
        else
            QCOMPARE(lines[i].text, QStringLiteral("b %1").arg(nextB++));
        QVERIFY(i == 0 || lines[i].time >= lines[i - 1].time);
    }
    QCOMPARE(nextA, 300);
    QCOMPARE(nextB, 300);
}

void TestLogHistory::keepsTheNewestLinesOnly()
{
    const qellog::Capture capture(lcPlatform());
    const quint64 before = qellog::history::lastSerial();
    const int reported = qellog::history::kCapacity + 500;
    for (int i = 1; i <= reported; ++i)
        qCWarning(lcPlatform, "line %d", i);
    const std::vector<qellog::LoggedLine> lines = qellog::history::after(0);
    QCOMPARE(int(lines.size()), qellog::history::kCapacity);
    QCOMPARE(lines.front().text, QStringLiteral("line 501"));
    QCOMPARE(lines.back().text, QStringLiteral("line %1").arg(reported));
    // Lines pushed out keep their serials, so the last one is before + reported, not before +
    // kCapacity.
    QCOMPARE(lines.back().serial, before + quint64(reported));
    // A reader that had seen only the first lines gets what is still kept, not a gap filler.
    QCOMPARE(int(qellog::history::after(before + 1).size()), qellog::history::kCapacity);
}

void TestLogHistory::clearForgetsButSerialsGoOn()
{
    const qellog::Capture capture(lcPlatform());
    qCWarning(lcPlatform, "before");
    const quint64 mark = qellog::history::lastSerial();
    qellog::history::clear();
    QVERIFY(qellog::history::after(0).empty());
    QCOMPARE(qellog::history::lastSerial(), mark);
    qCWarning(lcPlatform, "after");
    const std::vector<qellog::LoggedLine> lines = qellog::history::after(0);
    QCOMPARE(texts(lines), QStringList {"after"});
    // A reader that remembers mark from before the clearing still finds the new line with
    // after(mark); serials starting again from 1 could hide it.
    QCOMPARE(lines[0].serial, mark + 1);
}

void TestLogHistory::notifierDeliversQueuedAndCoalesced()
{
    const qellog::Capture capture(lcPlatform());
    qellog::LogNotifier notifier;
    QSignalSpy spy(&notifier, &qellog::LogNotifier::added);
    for (int i = 0; i < 50; ++i)
        qCWarning(lcPlatform, "line %d", i);
    QCOMPARE(spy.count(), 0); // not from inside the report
    // All 50 reports share one pending delivery, so this round gives one signal, and the next
    // round shows that none is left over.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    // A delivery must make room for the next: a report after it gives a signal again.
    qCWarning(lcPlatform, "one more");
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 2);
    // A line of another category is not the history's.
    qCWarning(lcOther, "not one of ours");
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 2);
}

void TestLogHistory::notifierDeliversInItsOwnThread()
{
    const qellog::Capture capture(lcPlatform());
    qellog::LogNotifier notifier;
    QThread* deliveredIn = nullptr;
    connect(&notifier, &qellog::LogNotifier::added, this,
            [&] { deliveredIn = QThread::currentThread(); });
    // The reporting thread has no event loop and has ended before the wait begins, so the delivery
    // cannot depend on it.
    std::thread streaming([] { qCWarning(lcPlatform, "genicam: frame lost"); });
    streaming.join();
    // Runs this thread's event loop while it waits, which join() does not do.
    QTRY_VERIFY(deliveredIn != nullptr);
    QCOMPARE(deliveredIn, QThread::currentThread());
    QCOMPARE(texts(qellog::history::after(0)), QStringList {"genicam: frame lost"});
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestLogHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform_loghistory.moc"
