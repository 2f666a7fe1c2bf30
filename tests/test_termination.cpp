// The application stopped by SIGINT or SIGTERM: it ends as when its main window is closed.
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "AppFixture.h"
#include "platform/IntervalTimer.h"
#include "platform/ProcessSignals.h"

#include <sys/stat.h>

namespace {

const QString kApplication = QStringLiteral(QEL_BUILD_DIR "/app/QELSample");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The real program, headless, tracing to trace, in a folder of its own.
void startApplication(QProcess& process, const QString& folder, const QString& trace)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QEL_TRACE"), trace);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(kApplication, {});
}

} // namespace

class TestTermination : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalClosesTheDevice_data();
    void signalClosesTheDevice();
    void signalAtStartUpEndsTheProgram_data();
    void signalAtStartUpEndsTheProgram();
    void traceToAFifoNeitherWaitsNorKeepsTheProgram();
};

void TestTermination::signalClosesTheDevice_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("session");
    QTest::addColumn<bool>("freerun");
    QTest::addColumn<QStringList>("expected");

    const QStringList close = {"QelVideo1.CloseVideo()"};
    QTest::newRow("SIGTERM with a session") << SIGTERM << true << false << close;
    QTest::newRow("SIGINT with a session") << SIGINT << true << false << close;
    QTest::newRow("SIGTERM during free run") << SIGTERM << true << true << close;
    QTest::newRow("SIGTERM without a session") << SIGTERM << false << false << QStringList();
}

// The main window's own shut-down runs: free run stops, an open device is closed, and nothing else
// is called.
void TestTermination::signalClosesTheDevice()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, session);
    QFETCH(bool, freerun);
    QFETCH(QStringList, expected);

    AppFixture app;
    app.factory.board.boardType = 2;
    app.factory.board.boardCount = 2;
    const TerminationSignals termination(*app.window);
    app.load(session ? QStringLiteral("/cfg/board.ini") : QString());
    QCOMPARE(app.window->videoOpen(), session);
    if (freerun) {
        QTest::mouseClick(app.control<QPushButton>("cmdFreerun"), Qt::LeftButton);
        QVERIFY(app.control<IntervalTimer>("Timer1")->isTicking());
    }
    app.log.clear();

    ::raise(signalNumber);

    QTRY_VERIFY(!app.window->isVisible());
    QVERIFY(termination.requested());
    QVERIFY(!app.control<IntervalTimer>("Timer1")->isTicking());
    QCOMPARE(app.log.calls(), expected);
}

void TestTermination::signalAtStartUpEndsTheProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

// The program, with its configuration dialog open at start-up, closes the dialog as its close box
// does, finishes its start-up without a session, closes the main window and ends with code 0.
void TestTermination::signalAtStartUpEndsTheProgram()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    QProcess process;
    startApplication(process, dir.path(), trace);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // The last call before the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(trace).contains("QelDisplayEx2.InitWindow()"), 30000);

    ::kill(pid_t(process.processId()), signalNumber);

    const bool finished = process.waitForFinished(10000);
    if (!finished)
        process.kill();
    QVERIFY2(finished, "the program did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray calls = readAll(trace);
    QVERIFY2(calls.endsWith("QelDisplayEx1.RefreshWindow()\nQelImage1.CurrentPage = 1\n"
                            "QelDisplayEx2.RefreshWindow()\nQelImage1.CurrentPage = 0\n"),
             calls.right(200).constData());
    QVERIFY(!calls.contains("QelVideo1."));
}

// A trace FIFO without a reader once hung the program at its first traced call, where no signal
// could end it.
void TestTermination::traceToAFifoNeitherWaitsNorKeepsTheProgram()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("trace"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess process;
    startApplication(process, dir.path(), fifo);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += process.readAllStandardError()).contains("QEL_TRACE"),
                             30000);

    process.terminate();

    const bool finished = process.waitForFinished(10000);
    if (!finished)
        process.kill();
    QVERIFY2(finished, "the program did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    errors += process.readAllStandardError();
    const QStringList lines = QString::fromLocal8Bit(errors)
                                  .split(QLatin1Char('\n'))
                                  .filter(QStringLiteral("QEL_TRACE"));
    QCOMPARE(lines,
             QStringList {QStringLiteral("QEL_TRACE: cannot trace to \"%1\": is a FIFO, not a "
                                         "regular file; tracing is off")
                              .arg(fifo)});
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

QTEST_MAIN(TestTermination)
#include "test_termination.moc"
