/*
 * Checks that SIGTERM and SIGINT close the program's windows in order, that a second signal ends
 * the process, and that signal handlers are put back afterwards. TerminationSignals takes the main
 * window and works while it lives; the closing itself happens in the event loop, not inside
 * raise(). Since a second signal kills its process, that case runs in a child: the program starts
 * itself with an extra argument and judges how the child ended. The last test covers writing past
 * the file size limit.
 */
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/ProcessSignals.h"

#include <sys/resource.h>

namespace {

const char* kChild = "--raise-sigterm";

// Records its closing in a shared list.
class Recorded : public QDialog
{
public:
    // Keeps a reference, so the list has to outlive the window.
    Recorded(QStringList& events, const QString& name) : events_(events), name_(name) { }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Noted before the base class handles the event, so the entry comes ahead of whatever
        // follows from the closing.
        events_ << name_ + QStringLiteral(" closed");
        QDialog::closeEvent(event);
    }

private:
    QStringList& events_;
    QString name_;
};

void raiseLater(int signalNumber)
{
    // The zero timer fires in whichever event loop runs next, so a caller can set it and then
    // enter exec(); the signal arrives with the dialog already open.
    QTimer::singleShot(0, [signalNumber] { ::raise(signalNumber); });
}

bool handledBy(int signalNumber, void (*handler)(int))
{
    // With a null new action sigaction() only reads the current one.
    struct sigaction now;
    ::sigaction(signalNumber, nullptr, &now);
    return now.sa_handler == handler;
}

// The child: a window on screen, SIGTERM raised `count` times before the event loop runs; exits 0
// when the window was closed.
int childRaising(int count)
{
    // QApplication keeps references to argc and argv, so both have to stay valid for as long as it
    // exists.
    int argc = 1;
    char name[] = "child";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    // Must exist before the first raise(), or SIGTERM's default action would end the child at
    // once.
    const TerminationSignals termination(window);
    // raise() returns only after the handler has run, so with a count of 2 the second signal comes
    // before any event could close the window.
    for (int i = 0; i < count; ++i)
        ::raise(SIGTERM);
    // Shorter than the parent's 30 seconds, so a window that never closes is reported by exit code
    // 1 and not by the parent's timeout.
    QDeadlineTimer deadline(10000);
    while (window.isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // The condition covers both parts: 1 if the window is still open or the request was not noted,
    // otherwise 0.
    return window.isVisible() || !termination.requested() ? 1 : 0;
}

} // namespace

class TestProcessSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalClosesTheWindows_data();
    void signalClosesTheWindows();
    void secondSignalEndsTheProcess_data();
    void secondSignalEndsTheProcess();
    void ignoredSignalStaysIgnored();
    void handlersRestoredAfterwards();
    void writePastFileSizeLimitFails();
};

void TestProcessSignals::signalClosesTheWindows_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("modalDepth");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("SIGTERM, no modal window") << SIGTERM << 0 << QStringList {"main closed"};
    QTest::newRow("SIGINT, no modal window") << SIGINT << 0 << QStringList {"main closed"};
    // "main closed" comes before "dialog rejected" because both windows close while dialog.exec()
    // is still on the stack; the code behind it runs only after its loop has ended.
    QTest::newRow("SIGTERM over a modal dialog")
        << SIGTERM << 1 << QStringList {"dialog closed", "main closed", "dialog rejected"};
    // The message box does not record its closing, so its entry is the one written after
    // box.exec() returns. That is again later than both windows, but before the outer exec()
    // returns.
    QTest::newRow("SIGINT over a message box on a modal dialog")
        << SIGINT << 2
        << QStringList {"dialog closed", "main closed", "message box done", "dialog rejected"};
}

// The windows close innermost first, as the user would close them, and the main window last.
void TestProcessSignals::signalClosesTheWindows()
{
    QFETCH(int, signalNumber);
    QFETCH(int, modalDepth);
    QFETCH(QStringList, expected);

    QStringList events;
    Recorded main(events, QStringLiteral("main"));
    main.show();
    TerminationSignals termination(main);
    QSignalSpy received(&termination, &TerminationSignals::received);

    if (modalDepth == 0) {
        ::raise(signalNumber);
        // The signal is only noted when raised; the window closes once this loop handles events.
        QTRY_VERIFY(!main.isVisible());
    } else {
        Recorded dialog(events, QStringLiteral("dialog"));
        // Qt::Dialog keeps it a window of its own despite the parent. Declared after main, it is
        // destroyed first, so the parent never tries to delete this stack object.
        dialog.setParent(&main, Qt::Dialog);
        if (modalDepth == 1) {
            raiseLater(signalNumber);
        } else {
            // The box has to open from inside dialog.exec(), and the signal from inside
            // box.exec(), so two zero timers are nested.
            QTimer::singleShot(0, &dialog, [&] {
                QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Title"),
                                QStringLiteral("Text"), QMessageBox::Ok, &dialog);
                raiseLater(signalNumber);
                box.exec();
                events << QStringLiteral("message box done");
            });
        }
        if (dialog.exec() == QDialog::Rejected)
            events << QStringLiteral("dialog rejected");
    }

    QCOMPARE(events, expected);
    QVERIFY(!main.isVisible());
    QVERIFY(termination.requested());
    // One signal gives one notification, however many windows had to close.
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toInt(), signalNumber);
}

void TestProcessSignals::secondSignalEndsTheProcess_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("endsNormally");
    QTest::newRow("one signal: the window closes") << 1 << true;
    // The second signal finds the first still pending, and the child dies of it.
    QTest::newRow("a second one before the window could close") << 2 << false;
}

void TestProcessSignals::secondSignalEndsTheProcess()
{
    QFETCH(int, count);
    QFETCH(bool, endsNormally);
    QProcess child;
    // The child's output appears in this program's own, where it helps to explain a failure.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {kChild, QString::number(count)});
    QVERIFY(child.waitForFinished(30000));
    // QProcess reports a process killed by a signal as CrashExit.
    QCOMPARE(child.exitStatus() == QProcess::NormalExit, endsNormally);
    // An exit code has a meaning only if the child ended by itself.
    if (endsNormally)
        QCOMPARE(child.exitCode(), 0);
}

// A program started in the background has SIGINT ignored; Ctrl+C in the terminal is not its own.
void TestProcessSignals::ignoredSignalStaysIgnored()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    // Keeps the earlier action, so that ignoring SIGINT does not outlast this test.
    struct sigaction before;
    ::sigaction(SIGINT, &ignore, &before);
    {
        QWidget window;
        const TerminationSignals termination(window);
        // The object must notice that the signal is ignored and leave it so, both while it lives
        // and, as checked below, when it ends.
        QVERIFY(handledBy(SIGINT, SIG_IGN));
    }
    QVERIFY(handledBy(SIGINT, SIG_IGN));
    ::sigaction(SIGINT, &before, nullptr);
}

// The handlers in place before (the test library's own here) come back with the object's end.
void TestProcessSignals::handlersRestoredAfterwards()
{
    // Read before the object exists; these are the handlers its destructor has to bring back.
    struct sigaction term, interrupt;
    ::sigaction(SIGTERM, nullptr, &term);
    ::sigaction(SIGINT, nullptr, &interrupt);
    {
        QWidget window;
        window.show();
        const TerminationSignals termination(window);
        // Without this check the comparison at the end would also pass if no handler had ever been
        // installed.
        QVERIFY(!handledBy(SIGTERM, term.sa_handler));
        QVERIFY(!handledBy(SIGINT, interrupt.sa_handler));
    }
    QVERIFY(handledBy(SIGTERM, term.sa_handler));
    QVERIFY(handledBy(SIGINT, interrupt.sa_handler));
}

// Without ignoring SIGXFSZ the second write would end this test program.
void TestProcessSignals::writePastFileSizeLimitFails()
{
    ignoreFileSizeSignal();
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("big")));
    rlimit before;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);

    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray bytes(8192, 'x');
    // 8192 bytes against a limit of 4096: the first write is cut short at the limit, and the
    // second starts there and has no room at all.
    const ssize_t first = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
    const ssize_t second = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
    // Saved at once, because the calls that follow may overwrite errno. The limit is restored
    // before the comparisons, as a failing one would leave the function with it still lowered.
    const int error = errno;
    ::close(fd);
    ::setrlimit(RLIMIT_FSIZE, &before);

    QCOMPARE(first, ssize_t(4096));
    QCOMPARE(second, ssize_t(-1));
    QCOMPARE(error, EFBIG);
}

int main(int argc, char** argv)
{
    // Handled before the QApplication below is made, because childRaising() creates its own and a
    // process may have only one. Three arguments are the program, the marker and the count.
    if (argc == 3 && std::strcmp(argv[1], kChild) == 0)
        return childRaising(std::atoi(argv[2]));
    QApplication app(argc, argv);
    TestProcessSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform_processsignals.moc"
