// The backend registry: the sources every build lists, their lookup, a backend given its section.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Logging.h"
#include "sdk/board/BoardBackend.h"
#include "sdk/board/BoardBackendFactory.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/IniFile.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/sim/SimulatedBoard.h"

class TestBackends : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sourcesAreListedInTheirOrderWhateverTheBuild();
    void eachSourceResolvesAsTheBuildOffersIt_data();
    void eachSourceResolvesAsTheBuildOffersIt();
    void registryKeepsTheFirstOfTwoNames();
    void simulatedBoardOpensFromTheConfigurationItIsGiven();
    void simulatedBoardStillChecksItsOwnSection();
};

void TestBackends::sourcesAreListedInTheirOrderWhateverTheBuild()
{
    // The first is the default of the Source key; a source the build lacks is listed all the same.
    QCOMPARE(boardSourceNames(),
             (QStringList {QStringLiteral("simulated"), QStringLiteral("live"),
                           QStringLiteral("genicam")}));
}

void TestBackends::eachSourceResolvesAsTheBuildOffersIt_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("support");
#ifdef QEL_HAVE_GSTREAMER
    constexpr bool live = true;
#else
    constexpr bool live = false;
#endif
#ifdef QEL_HAVE_ARAVIS
    constexpr bool genicam = true;
#else
    constexpr bool genicam = false;
#endif
    QTest::newRow("simulated") << QStringLiteral("Simulated") << true
                               << QStringLiteral("simulation");
    QTest::newRow("live") << QStringLiteral("LIVE") << live << QStringLiteral("live-video");
    QTest::newRow("genicam") << QStringLiteral("GenICam") << genicam << QStringLiteral("GenICam");
}

// A source is found without regard to case; one the build lacks makes no backend, and OpenVideo
// fails on it as a configuration error naming the support the build lacks.
void TestBackends::eachSourceResolvesAsTheBuildOffersIt()
{
    QFETCH(QString, source);
    QFETCH(bool, offered);
    QFETCH(QString, support);
    QCOMPARE(bool(makeBoardBackend(source)), offered);
    QCOMPARE(boardSourceSupport(source), support);
    if (offered)
        return;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("board.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Board]\nSource = " + source.toUtf8()
               + "\nType = 2\nCount = 1\nPageWidth = 16\nPageHeight = 8\n");
    file.close();
    // The message names the source as registered, not as the file spells it.
    const qellog::Capture errors(lcSdkBoard());
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    video.ConfFile(path);
    video.OpenVideo();
    qint32 code = 0;
    video.GetErrorCode(code);
    QCOMPARE(code, BoardError::ConfigurationError);
    QCOMPARE(errors.lines(),
             QStringList {path
                          + QStringLiteral(":2: Board.Source: source '%1' is not available: this "
                                           "build has no %2 support")
                                .arg(source.toLower(), support)});
}

void TestBackends::registryKeepsTheFirstOfTwoNames()
{
    BackendRegistry registry;
    registry.add(QStringLiteral("simulated"), QStringLiteral("simulation"),
                 [] { return std::make_unique<SimulatedBoard>(); });
    registry.add(QStringLiteral("Simulated"), QStringLiteral("other"));
    QCOMPARE(registry.names(), QStringList {QStringLiteral("simulated")});
    const BackendRegistry::Source* s = registry.find(QStringLiteral("SIMULATED"));
    QVERIFY(s);
    QCOMPARE(s->support, QStringLiteral("simulation"));
    QVERIFY(s->factory);
    QVERIFY(!registry.find(QStringLiteral("simulate")));
}

// The backend takes the page size and the timing from the configuration it is given: it does not
// read [Board] again, which this file does not even have.
void TestBackends::simulatedBoardOpensFromTheConfigurationItIsGiven()
{
    IniFile ini;
    QVERIFY(ini.parse("[Simulation]\nTriggerPeriodMs = 0\n", QStringLiteral("sim.ini")));
    BoardConfig board;
    board.boardType = 2;
    board.boardCount = 1;
    board.pageWidth = 6;
    board.pageHeight = 3;
    board.framePeriodMs = 300;
    SimulatedBoard backend;
    QString error;
    QVERIFY2(backend.open(board, ini, error), qPrintable(error));
    QVERIFY2(ini.checkNoUnknownKeys(error), qPrintable(error));

    // Pages one byte longer than the configured size: the last byte must stay as it was.
    std::vector<std::uint8_t> page0(6 * 3 + 1, 0xA5);
    std::vector<std::uint8_t> page1(6 * 3 + 1, 0xA5);
    // The first frame is due one period after open: the period given, not the default of 33.3 ms.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(backend.grab(GrabSettings(), page0.data(), page1.data()), BoardError::NoError);
    QVERIFY2(timer.elapsed() >= 250, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(
        std::any_of(page0.cbegin(), page0.cend() - 1, [](std::uint8_t v) { return v != 0xA5; }));
    QCOMPARE(page0.back(), std::uint8_t(0xA5));
    QCOMPARE(page1.back(), std::uint8_t(0xA5));

    backend.close();
    QCOMPARE(backend.grab(GrabSettings(), page0.data(), page1.data()), BoardError::NotOpen);
}

void TestBackends::simulatedBoardStillChecksItsOwnSection()
{
    IniFile ini;
    QVERIFY(ini.parse("[Simulation]\nTriggerPeriodMs = -1\n", QStringLiteral("sim.ini")));
    BoardConfig board;
    board.pageWidth = 4;
    board.pageHeight = 4;
    SimulatedBoard backend;
    QString error;
    QVERIFY(!backend.open(board, ini, error));
    QVERIFY2(error.startsWith(QLatin1String("sim.ini:2: Simulation.TriggerPeriodMs: ")),
             qPrintable(error));
    std::vector<std::uint8_t> page(16);
    QCOMPARE(backend.grab(GrabSettings(), page.data(), page.data()), BoardError::NotOpen);
}

QTEST_GUILESS_MAIN(TestBackends)
#include "test_sdk_backends.moc"
