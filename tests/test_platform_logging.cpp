/*
 * Tests the log categories, the capture of logged lines, the replacement of control characters and
 * the message handler. The handler is tested in a second process: the test starts its own
 * executable with kChild as the only argument, main() then runs childLogging() instead of the
 * tests, and the parent compares what came out on standard error. So the handler is not installed
 * in the test process, and each row can give the child its own logging rules through the
 * environment. The texts in childLogging() and in the expected rows must be changed together.
 */
#include <cstring>
#include <thread>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "platform/Logging.h"

namespace {

// Stand-ins for the categories of the layers above, which define theirs as platform does its own.
Q_LOGGING_CATEGORY(lcLayer, "qel.layer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLayerPart, "qel.layer.part", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOther, "other.part")
// Begins as the program's names do, but is not one of them.
Q_LOGGING_CATEGORY(lcLookalike, "qelsample.part")

const char* kChild = "--log-child";

// The child of handlerWritesOwnLinesAsTheyAre: what a program logs once the handler is in.
int childLogging()
{
    // Must come before the first message, or that line would be written by the handler that was
    // there before.
    qellog::installMessageHandler();
    // Without noquote() QDebug would put the string in quotes and escape the ones inside it.
    qCWarning(lcPlatform).noquote() << QStringLiteral("board.ini:6: Board.Offset: \"300\" is out");
    qCInfo(lcLayer, "live video: %s (code %d)", "Channel0: no frame", 4);
    // The category starts at QtInfoMsg, so this line appears only where a rule turns its debug
    // messages on.
    qCDebug(lcLayerPart).noquote() << QStringLiteral("frame 1 drawn");
    qCWarning(lcOther).noquote() << QStringLiteral("not one of ours");
    qCWarning(lcLookalike).noquote() << QStringLiteral("not ours either");
    return 0;
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void platformCategoryIsNamedAndQuietByDefault();
    void captureTakesItsCategoryOnly();
    void newestCaptureOfACategoryTakesItsLines();
    void captureTakesLinesFromAnyThread();
    void oneLineReplacesControlCharacters_data();
    void oneLineReplacesControlCharacters();
    void handlerWritesOwnLinesAsTheyAre_data();
    void handlerWritesOwnLinesAsTheyAre();
};

// The categories of the layers above are checked with the whole program (test_log_categories).
void TestLogging::platformCategoryIsNamedAndQuietByDefault()
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES is set: the defaults do not hold");
    QCOMPARE(QByteArray(lcPlatform().categoryName()), QByteArray("qel.platform"));
    QVERIFY(lcPlatform().isWarningEnabled() && lcPlatform().isInfoEnabled());
    QVERIFY(!lcPlatform().isDebugEnabled());
}

void TestLogging::captureTakesItsCategoryOnly()
{
    // Stays open across the inner block, so that a line of another category taken by mistake would
    // show up in the last comparison.
    const qellog::Capture layer(lcLayer());
    {
        qellog::Capture platform(lcPlatform());
        qCWarning(lcPlatform).noquote() << QStringLiteral("a \"quoted\" line");
        qCWarning(lcPlatform, "code %d", 3);
        // The name qel.layer.part begins with qel.layer, yet neither capture may take this line: a
        // capture goes by the category itself, not by a name prefix.
        qCWarning(lcLayerPart).noquote() << QStringLiteral("for the layer's part");
        QCOMPARE(platform.lines(), (QStringList {"a \"quoted\" line", "code 3"}));
        platform.clear();
        QVERIFY(platform.lines().isEmpty());
    }
    qCWarning(lcLayer).noquote() << QStringLiteral("after the platform's capture");
    QCOMPARE(layer.lines(), QStringList {"after the platform's capture"});
}

void TestLogging::newestCaptureOfACategoryTakesItsLines()
{
    const qellog::Capture outer(lcPlatform());
    qCWarning(lcPlatform, "first");
    {
        const qellog::Capture inner(lcPlatform());
        qCWarning(lcPlatform, "second");
        QCOMPARE(inner.lines(), QStringList {"second"});
    }
    // The inner capture has ended with its block, so the outer one takes lines again. "second"
    // must not reach it afterwards.
    qCWarning(lcPlatform, "third");
    QCOMPARE(outer.lines(), (QStringList {"first", "third"}));
}

void TestLogging::captureTakesLinesFromAnyThread()
{
    const qellog::Capture capture(lcLayer());
    std::thread a([] {
        for (int i = 0; i < 200; ++i)
            qCWarning(lcLayer, "a");
    });
    std::thread b([] {
        for (int i = 0; i < 200; ++i)
            qCWarning(lcLayer, "b");
    });
    // Both threads must have ended before the lines are read, or the count could fall short of 2 *
    // 200 = 400.
    a.join();
    b.join();
    const QStringList lines = capture.lines();
    QCOMPARE(lines.size(), 400);
    QCOMPARE(lines.count(QStringLiteral("a")), 200);
}

void TestLogging::oneLineReplacesControlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "board.ini:3: Board.Type: missing"
                           << "board.ini:3: Board.Type: missing";
    // Each character is replaced on its own: "\r\n" gives two question marks, not one.
    QTest::newRow("line breaks") << "a\nb\r\nc"
                                 << "a?b??c";
    // Only the escape character itself goes. The printable rest of the sequence, "[0m", stays.
    QTest::newRow("tab and escape") << QStringLiteral("a\tb\x1b[0m") << "a?b?[0m";
    QTest::newRow("letters beyond ASCII kept")
        << QStringLiteral("caf\u00e9 \u00b5s") << QStringLiteral("caf\u00e9 \u00b5s");
    QTest::newRow("empty") << ""
                           << "";
}

void TestLogging::oneLineReplacesControlCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(qellog::oneLine(text), expected);
}

void TestLogging::handlerWritesOwnLinesAsTheyAre_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("expected");
    const QString board = QStringLiteral("board.ini:6: Board.Offset: \"300\" is out");
    const QString live = QStringLiteral("live video: Channel0: no frame (code 4)");
    // Other categories keep the form of the handler that was there before.
    const QString other = QStringLiteral("other.part: not one of ours");
    const QString lookalike = QStringLiteral("qelsample.part: not ours either");
    QTest::newRow("default rules") << QString() << QStringList {board, live, other, lookalike};
    QTest::newRow("debug of one part on")
        << "qel.layer.part.debug=true"
        << QStringList {board, live, "frame 1 drawn", other, lookalike};
    // A rule without a wildcard matches the exact category name, so the first two leave
    // qel.layer.part alone. Of the child's lines only the live video one drops out, and "frame 1
    // drawn" comes in.
    QTest::newRow("a layer off, not its part")
        << "qel.layer.info=false\nqel.layer.warning=false\nqel.layer.part.debug=true"
        << QStringList {board, "frame 1 drawn", other, lookalike};
    // The dot before the wildcard matters: qelsample.part does not begin with "qel." and keeps its
    // line.
    QTest::newRow("everything of ours off") << "qel.*=false" << QStringList {other, lookalike};
}

void TestLogging::handlerWritesOwnLinesAsTheyAre()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, expected);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited pattern would change the form of the lines from the other categories, which are
    // expected as "category: text".
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    // The default rules are tested with the variable removed, since rules inherited from the
    // caller would otherwise reach the child.
    if (rules.isEmpty())
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
    else
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChild)});
    QVERIFY(child.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // Compares the whole output, so an additional line, a missing one or a changed order fails
    // too.
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardError()),
             expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

int main(int argc, char** argv)
{
    // Decided before the application object and the tests exist. Other arguments go on to
    // QTest::qExec(), so the usual test options still work.
    if (argc == 2 && std::strcmp(argv[1], kChild) == 0)
        return childLogging();
    QCoreApplication app(argc, argv);
    TestLogging test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform_logging.moc"
