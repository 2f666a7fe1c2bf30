/*
 * Checks the log categories, the captures that collect their lines, the replacement of control
 * characters and the text the message handler writes. The program plays two parts: started with
 * the child argument it installs the handler and logs four fixed lines, otherwise it runs the
 * tests. The handler test starts its own executable in the child's part, because handler and rules
 * hold for a whole process, and compares what arrives on standard error. A capture works from its
 * construction to the end of its scope.
 */
#include <cstring>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "platform/Logging.h"

namespace {

// A category outside the "qel" names, to see what happens to lines that are not the program's own.
Q_LOGGING_CATEGORY(lcOther, "other.part")

const char* kChild = "--log-child";

// The child of handlerWritesOwnLinesAsTheyAre: what a program logs once the handler is in.
int childLogging()
{
    qellog::installMessageHandler();
    // Without noquote() the stream would put the string in quotes and escape the ones inside it.
    qCWarning(lcSdkBoard).noquote() << QStringLiteral("board.ini:6: Board.Offset: \"300\" is out");
    // Gives the text "live video: Channel0: no frame (code 4)", which the expected lists spell
    // out.
    qCInfo(lcSdkLive, "live video: %s (code %d)", "Channel0: no frame", 4);
    // Debug is off by default, so this line shows up only under the rule that turns it on.
    qCDebug(lcSdkSim).noquote() << QStringLiteral("frame 1 drawn");
    qCWarning(lcOther).noquote() << QStringLiteral("not one of ours");
    return 0;
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void categoriesAreNamedAndQuietByDefault();
    void captureTakesItsCategoryOnly();
    void newestCaptureOfACategoryTakesItsLines();
    void captureTakesLinesFromAnyThread();
    void oneLineReplacesControlCharacters_data();
    void oneLineReplacesControlCharacters();
    void handlerWritesOwnLinesAsTheyAre_data();
    void handlerWritesOwnLinesAsTheyAre();
};

void TestLogging::categoriesAreNamedAndQuietByDefault()
{
    // Rules from the environment override the defaults checked here.
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES is set: the defaults do not hold");
    std::set<QByteArray> names;
    for (const QLoggingCategory* category : qellog::categories()) {
        const QByteArray name = category->categoryName();
        // Either the bare root or the root with its dot, so a name such as "qelx" would fail.
        QVERIFY2(name == "qel" || name.startsWith("qel."), name.constData());
        // insert() reports false for a name already in the set, which catches two categories
        // sharing one name.
        QVERIFY2(names.insert(name).second, name.constData());
        QVERIFY2(category->isWarningEnabled() && category->isInfoEnabled(), name.constData());
        QVERIFY2(!category->isDebugEnabled(), name.constData());
    }
    // Looking for two known names also makes sure that the loop above did not pass on an empty
    // list.
    QVERIFY(names.count("qel.sdk.board") && names.count("qel.app"));
}

void TestLogging::captureTakesItsCategoryOnly()
{
    // Stays open around the board's capture and must receive nothing from it.
    const qellog::Capture live(lcSdkLive());
    {
        qellog::Capture board(lcSdkBoard());
        qCWarning(lcSdkBoard).noquote() << QStringLiteral("a \"quoted\" line");
        qCWarning(lcSdkBoard, "code %d", 3);
        // Neither open capture is for this category, so the line must be missing from the list
        // compared next.
        qCWarning(lcSdkFile).noquote() << QStringLiteral("for the file writer");
        QCOMPARE(board.lines(), (QStringList {"a \"quoted\" line", "code 3"}));
        // Empties the list.
        board.clear();
        QVERIFY(board.lines().isEmpty());
    }
    qCWarning(lcSdkLive).noquote() << QStringLiteral("after the board's capture");
    QCOMPARE(live.lines(), QStringList {"after the board's capture"});
}

void TestLogging::newestCaptureOfACategoryTakesItsLines()
{
    const qellog::Capture outer(lcSdkBoard());
    qCWarning(lcSdkBoard, "first");
    {
        const qellog::Capture inner(lcSdkBoard());
        qCWarning(lcSdkBoard, "second");
        QCOMPARE(inner.lines(), QStringList {"second"});
    }
    // The inner capture is gone, so the outer one receives lines again; "second" went to the inner
    // one and is not handed on.
    qCWarning(lcSdkBoard, "third");
    QCOMPARE(outer.lines(), (QStringList {"first", "third"}));
}

void TestLogging::captureTakesLinesFromAnyThread()
{
    const qellog::Capture capture(lcSdkLive());
    std::thread a([] {
        for (int i = 0; i < 200; ++i)
            qCWarning(lcSdkLive, "a");
    });
    std::thread b([] {
        for (int i = 0; i < 200; ++i)
            qCWarning(lcSdkLive, "b");
    });
    // Both threads have to be finished before the lines are read, or the total of 2 x 200 could
    // still be growing.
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
    // Each control character gives one question mark, so "\r\n" becomes two and the text keeps its
    // length.
    QTest::newRow("line breaks") << "a\nb\r\nc"
                                 << "a?b??c";
    // Only the escape character itself is replaced; the "[0m" behind it is printable and stays.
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
    // Own lines are expected bare, without a category name in front.
    const QString board = QStringLiteral("board.ini:6: Board.Offset: \"300\" is out");
    const QString live = QStringLiteral("live video: Channel0: no frame (code 4)");
    // Other categories keep the form of the handler that was there before.
    const QString other = QStringLiteral("other.part: not one of ours");
    // An empty rules string makes the test remove the variable, so the child runs with the
    // defaults.
    QTest::newRow("default rules") << QString() << QStringList {board, live, other};
    // The lists follow the order in which childLogging() reports, so the debug line stands before
    // the foreign one.
    QTest::newRow("debug of the simulated board on")
        << "qel.sdk.sim.debug=true" << QStringList {board, live, "frame 1 drawn", other};
    QTest::newRow("the live backend off")
        << "qel.sdk.live.info=false\nqel.sdk.live.warning=false" << QStringList {board, other};
    // The pattern covers the "qel." categories only, so the foreign line still comes out.
    QTest::newRow("everything of ours off") << "qel.*=false" << QStringList {other};
}

void TestLogging::handlerWritesOwnLinesAsTheyAre()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, expected);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited pattern would change the form of the foreign line, which is expected in Qt's
    // default "category: message" layout.
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    if (rules.isEmpty())
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
    else
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChild)});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // The whole output is compared, so a surplus line fails as well as a missing one. Every line
    // ends in a line break, the last included.
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardError()),
             expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

int main(int argc, char** argv)
{
    // Decided before QTest sees the arguments, since the child's argument is not one of its
    // options.
    if (argc == 2 && std::strcmp(argv[1], kChild) == 0)
        return childLogging();
    QCoreApplication app(argc, argv);
    TestLogging test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform_logging.moc"
