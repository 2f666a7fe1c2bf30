/*
 * Checks the trace of SDK calls: the line a call leaves, how values are written in it, and what
 * happens when the trace file cannot be used. runSetUp makes a fixed series of calls and returns
 * the lines they should trace. One test collects the lines in this process through
 * Services::onTrace. The file tests start this same program again with --trace-child and the
 * environment variable QEL_TRACE set, then compare the file or the standard error with what is
 * expected.
 */
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Logging.h"
#include "platform/Services.h"
#include "sdk/QelImage.h"
#include "sdk/QelSteadyCounter.h"
#include "sdk/QelTrace.h"
#include "sdk/board/QelVideoBoard.h"

#include <sys/stat.h>

namespace {

// An absolute path, because the text handed to ConfFile comes back word for word in the first
// expected line.
const QString kBoard2
    = QDir(QStringLiteral(QEL_SAMPLES_DIR)).absoluteFilePath(QStringLiteral("board2.ini"));

// The calls of a set-up, with the lines they trace.
QStringList runSetUp()
{
    // The names given here are the prefixes of the traced lines.
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    QelImage image(QStringLiteral("QelImage1"));
    QelSteadyCounter counter(QStringLiteral("QelPerformanceCounter1"));
    qint32 v = 0;
    video.ConfFile(kBoard2);
    video.OpenVideo();
    video.GetErrorCode(v);
    video.GetSimultaneousCount(v);
    video.SetSimultaneousCount(2);
    video.AllocImage(image);
    image.PageCount(2);
    counter.StartCount();
    video.Grab(image);
    image.ImageWidth();
    video.SetOffset(-5);
    video.GetBinLevel(v);
    // One entry for each call above, in the same order, so a call added there needs its line here.
    // Results follow an arrow, and a value that was set as a property follows an equals sign.
    return {
        QStringLiteral("QelVideo1.ConfFile = \"%1\"").arg(kBoard2),
        QStringLiteral("QelVideo1.OpenVideo()"),
        QStringLiteral("QelVideo1.GetErrorCode() -> 0"),
        QStringLiteral("QelVideo1.GetSimultaneousCount() -> 1"),
        QStringLiteral("QelVideo1.SetSimultaneousCount(2)"),
        QStringLiteral("QelVideo1.AllocImage(QelImage1)"),
        QStringLiteral("QelImage1.PageCount = 2"),
        QStringLiteral("QelPerformanceCounter1.StartCount()"),
        QStringLiteral("QelVideo1.Grab(QelImage1)"),
        QStringLiteral("QelImage1.ImageWidth -> 640"),
        QStringLiteral("QelVideo1.SetOffset(-5)"),
        QStringLiteral("QelVideo1.GetBinLevel() -> 128"),
    };
}

// The child process of fileFormAppendsOneLinePerCall: traces to the file QEL_TRACE names and
// prints the lines it expects.
int runTraceChild()
{
    // The calls run before anything is printed. The lines are joined without a final newline, so
    // that the parent's split gives no empty last entry.
    const QStringList expected = runSetUp();
    std::fputs(expected.join(QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}

} // namespace

class TestTrace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void callsTraceOneLineEach();
    void refusedCallTracesRefused();
    void valueForms_data();
    void valueForms();
    void fileFormAppendsOneLinePerCall();
    void unusableTraceFileTurnsTracingOff_data();
    void unusableTraceFileTurnsTracingOff();

private:
    // Filled by the onTrace hooks of the tests that trace within this process.
    QStringList lines_;
    // Optional, so that a test creates it only when it wants a hook and cleanup can take it away
    // again.
    std::optional<Services> services_;
};

// Qt Test calls this after each test function and each table row. The services go first because
// their hook appends to lines_.
void TestTrace::cleanup()
{
    services_.reset();
    lines_.clear();
}

void TestTrace::callsTraceOneLineEach()
{
    services_.emplace();
    // The objects in runSetUp are never handed services_, so it has to exist, with its hook set,
    // before they make their calls.
    services_->onTrace = [this](std::string_view line) {
        // A string_view need not end in a null character, so its length is passed along; the text
        // is copied into the list.
        lines_ << QString::fromUtf8(line.data(), qsizetype(line.size()));
    };
    const QStringList expected = runSetUp();
    // The objects of runSetUp are destroyed by now, so a line traced by their construction or
    // destruction would show up as an extra one.
    QCOMPARE(lines_, expected);
}

void TestTrace::refusedCallTracesRefused()
{
    services_.emplace();
    services_->onTrace = [this](std::string_view line) {
        lines_ << QString::fromUtf8(line.data(), qsizetype(line.size()));
    };
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    video.ConfFile(QStringLiteral(QEL_SAMPLES_DIR "/refuse-calls.ini"));
    video.OpenVideo();
    // A value that no call here would set, to show that a refused getter leaves its argument
    // alone.
    qint32 offset = 77;
    QVERIFY_THROWS_EXCEPTION(QelRefused, video.GetOffset(offset));
    QVERIFY_THROWS_EXCEPTION(QelRefused, video.SetChannel(2));
    QCOMPARE(offset, 77);
    // Skips the lines of ConfFile and OpenVideo. A refused call keeps its arguments in the line
    // but ends in "refused" instead of a result.
    QCOMPARE(lines_.mid(2),
             (QStringList {QStringLiteral("QelVideo1.GetOffset() refused"),
                           QStringLiteral("QelVideo1.SetChannel(2) refused")}));
}

void TestTrace::valueForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    auto row = [](const char* name, const std::string& text, const char* expected) {
        QTest::newRow(name) << QString::fromStdString(text) << QString::fromUtf8(expected);
    };
    // Needs a form made for float: the same value widened to double would read
    // 0.10000000149011612.
    row("float 0.1 in its shortest form", qeltrace::text(0.1f), "0.1");
    row("float twips", qeltrace::text(4320.5f), "4320.5");
    row("double 0.1", qeltrace::text(0.1), "0.1");
    row("double third round-trips", qeltrace::text(1.0 / 3), "0.3333333333333333");
    row("whole double", qeltrace::text(5.0), "5");
    row("negative double", qeltrace::text(-2.5), "-2.5");
    // Written as a subtraction because 2147483648 alone does not fit a 32-bit int.
    row("lowest long", qeltrace::text(qint32(-2147483647 - 1)), "-2147483648");
    row("string quoted", qeltrace::text(QStringLiteral("/abs/board2.ini")), "\"/abs/board2.ini\"");
    // The input is C:\dir\"q".ini; each backslash and each inner quote gains a backslash, inside
    // the outer quotes.
    row("backslash and quote escaped", qeltrace::text(QStringLiteral("C:\\dir\\\"q\".ini")),
        "\"C:\\\\dir\\\\\\\"q\\\".ini\"");
    // The newline becomes \x0a and the tab \x09, always with two hex digits.
    row("control characters keep the call on one line", qeltrace::text(QStringLiteral("a\nb\tc")),
        "\"a\\x0ab\\x09c\"");
    // The literals are split before the "e" because it is a hex digit, and the escape \x9F would
    // otherwise take it in.
    row("non-ASCII kept as UTF-8",
        qeltrace::text(QString::fromUtf8("/tmp/Gr\xC3\xBC\xC3\x9F"
                                         "e.ini")),
        "\"/tmp/Gr\xC3\xBC\xC3\x9F"
        "e.ini\"");
}

void TestTrace::valueForms()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestTrace::fileFormAppendsOneLinePerCall()
{
    QTemporaryDir dir;
    const QString traceFile = dir.filePath(QStringLiteral("trace.txt"));
    {
        // The inner block closes the file before the child opens it. Its line must still stand
        // first afterwards, which shows that the trace appends.
        QFile f(traceFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier line\n");
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QEL_TRACE"), traceFile);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--trace-child")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList expected
        = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Guards the comparison below: a child that printed nothing would give a list with one empty
    // entry.
    QCOMPARE(expected.size(), 12);

    QFile f(traceFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()),
             QStringLiteral("earlier line\n") + expected.join(QLatin1Char('\n'))
                 + QLatin1Char('\n'));
}

void TestTrace::unusableTraceFileTurnsTracingOff_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Opening a FIFO for writing normally blocks until a reader comes, so this row would hang a
    // program that simply opened its trace.
    QTest::newRow("FIFO without a reader") << "fifo"
                                           << "is a FIFO, not a regular file";
    // With a reader present the opening would succeed, so the refusal has to come from the kind of
    // file.
    QTest::newRow("FIFO with a reader") << "fifo with reader"
                                        << "is a FIFO, not a regular file";
    QTest::newRow("folder") << "folder"
                            << "is a folder, not a regular file";
    // The reason here is the system's own text for the error.
    QTest::newRow("folder that does not exist") << "missing folder"
                                                << "No such file or directory";
    QTest::newRow("symbolic link to nothing")
        << "dangling link"
        << "is a symbolic link to a missing file, not a regular file";
    // A link is not followed even where it leads to a regular file that could be traced to.
    QTest::newRow("symbolic link to a regular file") << "link to file"
                                                     << "is a symbolic link, not a regular file";
}

// The program never waits for its trace: it runs as without one, after one line on standard error.
void TestTrace::unusableTraceFileTurnsTracingOff()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString traceFile = dir.filePath(QStringLiteral("trace"));
    const QByteArray name = QFile::encodeName(traceFile);
    int reader = -1;
    if (kind.startsWith(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // O_NONBLOCK lets the reading end open at once, although no writer exists yet.
        if (kind == QLatin1String("fifo with reader"))
            reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("trace")));
    } else if (kind == QLatin1String("missing folder")) {
        traceFile = dir.filePath(QStringLiteral("missing/trace"));
    } else if (kind == QLatin1String("dangling link")) {
        // The first argument is the target, which is never created; the link itself takes the
        // traced name.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nothing")), traceFile));
    } else if (kind == QLatin1String("link to file")) {
        QFile target(dir.filePath(QStringLiteral("elsewhere.txt")));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("kept\n");
        target.close();
        QVERIFY(QFile::link(target.fileName(), traceFile));
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QEL_TRACE"), traceFile);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--trace-child")});
    // Ten seconds bound the wait, so a child stuck on its trace becomes a failed test and not a
    // hanging one.
    const bool finished = child.waitForFinished(10000);
    if (!finished)
        child.kill();
    QVERIFY2(finished, "the program waits for its trace");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    // Other output on standard error is ignored. The comparison with a list of one entry also
    // demands that the report comes once, not once per call.
    const QStringList lines = QString::fromLocal8Bit(child.readAllStandardError())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .filter(QStringLiteral("QEL_TRACE"));
    QCOMPARE(lines,
             QStringList {QStringLiteral("QEL_TRACE: cannot trace to \"%1\": %2; tracing is off")
                              .arg(traceFile, reason)});
    // The target must keep its content, and the link must still be a link, not have been replaced
    // by a new file.
    if (kind == QLatin1String("link to file")) {
        QFile target(dir.filePath(QStringLiteral("elsewhere.txt")));
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("kept\n"));
        QVERIFY(QFileInfo(traceFile).isSymLink());
    }
    // With no writer left and nothing in the FIFO, read returns 0; a traced byte would make it
    // return 1.
    if (reader >= 0) {
        char byte;
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0)); // nothing was written into it
        ::close(reader);
    }
}

int main(int argc, char* argv[])
{
    // Must be tested before Qt Test sees the arguments, since this option is not one of its own.
    if (argc == 2 && std::string(argv[1]) == "--trace-child") {
        // As the application does at start-up, so that its reports read as they do there.
        qellog::installMessageHandler();
        return runTraceChild();
    }
    // The file tests need the application object for applicationFilePath(), which gives them the
    // program to start.
    QCoreApplication app(argc, argv);
    TestTrace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sdk_trace.moc"
