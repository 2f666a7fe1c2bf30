/*
 * Calls backendplugin::load on temporary folders, on the folder of probe libraries and on the
 * build's own app folder, and checks the Plugin that comes back: its create and list entries and
 * its error text. Refusal texts are also given to backendplugin::unavailable, whose backend must
 * repeat them through the ini file's message for Board.Source. The matching probe is opened a
 * second time with QLibrary, so that addresses seen from inside it can be compared with the
 * program's own. Two compile definitions name the probe and build folders, and the libraries there
 * must be built before the tests run.
 */
#include <QFile>
#include <QLibrary>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Services.h"
#include "sdk/backends/BackendPlugin.h"
#include "sdk/board/BoardBackend.h"
#include "sdk/board/BoardBackendFactory.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/IniFile.h"

// Loading the backend plug-ins: whatever is wrong with one is told in one line, and the source
// it serves refuses to open with that line instead of the program failing.
class TestBackendPlugin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aPluginThatCannotBeUsedIsOneLineOfWhy_data();
    void aPluginThatCannotBeUsedIsOneLineOfWhy();
    void theFirstFolderHoldingThePluginIsTheOneTried();
    void anUnavailableSourceRefusesToOpenOnItsSourceLine();
    void theDefaultFoldersStartWithTheProgramsOwn();
    void aPluginOfAnotherBuildIsRefusedOnTheSourceLine_data();
    void aPluginOfAnotherBuildIsRefusedOnTheSourceLine();
    void aPluginOfThisBuildLoadsAndSharesTheProgramsState();
    void theBuildsOwnPluginsLoad_data();
    void theBuildsOwnPluginsLoad();
};

namespace {

const QString probeFolder = QStringLiteral(QEL_PROBE_PLUGIN_DIR);

// Composes the full file name that a refusal must begin with: "matching" gives
// libqelbackend_probe_matching.so in the probe folder. load() is given the name without "lib" and
// ".so", so this must agree with how the loader puts the path together.
QString probePath(const QString& variant)
{
    return probeFolder + QStringLiteral("/libqelbackend_probe_%1.so").arg(variant);
}

} // namespace

void TestBackendPlugin::aPluginThatCannotBeUsedIsOneLineOfWhy_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QByteArray() << "its plug-in qelbackend_test is not installed";
    QTest::newRow("not a library")
        << QByteArray("garbage, not a shared object\n") << "its plug-in could not be loaded: ";
    // An empty array stands for no file at all, so this row holds one zero byte to make sure that
    // a file is written.
    QTest::newRow("empty file") << QByteArray(1, '\0') << "its plug-in could not be loaded: ";
}

void TestBackendPlugin::aPluginThatCannotBeUsedIsOneLineOfWhy()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    // The block closes the file before load() runs: the QFile destructor flushes the bytes, so the
    // loader meets the complete content.
    if (!content.isEmpty()) {
        QFile file(folder.filePath("libqelbackend_test.so"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const backendplugin::Plugin plugin = backendplugin::load("qelbackend_test", {folder.path()});
    QVERIFY(!plugin.create);
    // Only the beginning is compared, because what follows the colon in the two load failures is
    // not fixed by the table.
    QVERIFY2(plugin.error.startsWith(expected), qPrintable(plugin.error));
    QVERIFY(!plugin.error.contains('\n'));
    // Where nothing was found, the line must also name the folder that was searched.
    if (content.isEmpty())
        QVERIFY2(plugin.error.contains(folder.path()), qPrintable(plugin.error));
}

void TestBackendPlugin::theFirstFolderHoldingThePluginIsTheOneTried()
{
    QTemporaryDir empty;
    QTemporaryDir holding;
    QFile file(holding.filePath("libqelbackend_test.so"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    // Without the close the text could still sit in the buffer of the QFile, which lives on until
    // the end of the test.
    file.close();
    const backendplugin::Plugin plugin
        = backendplugin::load("qelbackend_test", {empty.path(), holding.path()});
    // This wording, rather than "is not installed", shows that the search went past the empty
    // folder and stopped at the file in the second one.
    QVERIFY2(plugin.error.startsWith("its plug-in could not be loaded: "),
             qPrintable(plugin.error));
    QVERIFY2(plugin.error.contains(holding.path()), qPrintable(plugin.error));
}

void TestBackendPlugin::anUnavailableSourceRefusesToOpenOnItsSourceLine()
{
    IniFile ini;
    QVERIFY(ini.parse("[Board]\nSource = live\n", "board.ini"));
    const BoardConfig config;
    const std::unique_ptr<BoardBackend> backend
        = backendplugin::unavailable("live", "its plug-in qelbackend_live is not installed");
    QString error;
    QVERIFY(!backend->open(config, ini, error));
    // The expected text is built by the same IniFile, so the test fixes the reason but leaves the
    // form of the file and line prefix to message().
    QCOMPARE(error,
             ini.message("Board", "Source",
                         "source 'live' is not available: its plug-in qelbackend_live is "
                         "not installed"));
    QVERIFY(error.contains("board.ini"));
    // Closing after a refused open must be possible, since a caller may close whatever it tried to
    // open.
    backend->close();
}

void TestBackendPlugin::theDefaultFoldersStartWithTheProgramsOwn()
{
    const QStringList folders = backendplugin::defaultFolders();
    // With at least two entries, the first and the last checked below are different folders.
    QVERIFY(folders.size() >= 2);
    QCOMPARE(folders.first(), QCoreApplication::applicationDirPath());
    QVERIFY(folders.last().endsWith("/app"));
}

// The probe plug-ins (tests/plugins/ProbePlugin.cpp) differ from this build only in what they
// report: each that is not this build's, or says nothing, is refused with its own reason.
void TestBackendPlugin::aPluginOfAnotherBuildIsRefusedOnTheSourceLine_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("reason"); // what follows the plug-in's path
    const QString id = backendplugin::buildId();
    QTest::newRow("another build identity")
        << "otherbuild"
        << QStringLiteral(" was built by another build of the program (build 0123456789abcdef, "
                          "this program's %1)")
               .arg(id);
    // An empty identity is written as "none", so the sentence does not end up with a gap.
    QTest::newRow("an empty build identity")
        << "emptybuild"
        << QStringLiteral(" was built by another build of the program (build none, this "
                          "program's %1)")
               .arg(id);
    QTest::newRow("no build identity") << "noidentity"
                                       << " is not a QELSample backend plug-in";
    // The identity equals this build's, so only the interface number, one higher than the
    // program's, can be the cause of the refusal.
    QTest::newRow("another interface version, this build's identity")
        << "otherversion"
        << QStringLiteral(" was built for another version of the program (interface %1, this "
                          "program's %2)")
               .arg(backendplugin::kInterfaceVersion + 1)
               .arg(backendplugin::kInterfaceVersion);
}

void TestBackendPlugin::aPluginOfAnotherBuildIsRefusedOnTheSourceLine()
{
    QFETCH(QString, variant);
    QFETCH(QString, reason);
    const backendplugin::Plugin plugin
        = backendplugin::load("qelbackend_probe_" + variant, {probeFolder});
    QVERIFY(!plugin.create);
    QVERIFY(!plugin.list);
    QCOMPARE(plugin.error, probePath(variant) + reason);

    IniFile ini;
    QVERIFY(ini.parse("[Board]\nSource = live\n", "board.ini"));
    QString error;
    // The backend is a temporary that is gone after this statement; the text survives because
    // open() writes it to the local error string.
    QVERIFY(!backendplugin::unavailable("live", plugin.error)->open(BoardConfig(), ini, error));
    QCOMPARE(error,
             ini.message("Board", "Source", "source 'live' is not available: " + plugin.error));
    QVERIFY(!error.contains('\n'));
}

// The plug-in links the program's core library: the services in effect and the backend
// registry it reaches are the program's objects, not copies of its own.
void TestBackendPlugin::aPluginOfThisBuildLoadsAndSharesTheProgramsState()
{
    QVERIFY2(QRegularExpression("^[0-9a-f]{16}$").match(backendplugin::buildId()).hasMatch(),
             qPrintable(backendplugin::buildId()));
    const backendplugin::Plugin plugin
        = backendplugin::load("qelbackend_probe_matching", {probeFolder});
    QVERIFY2(plugin.error.isEmpty(), qPrintable(plugin.error));
    QVERIFY(plugin.create);
    QVERIFY(!plugin.list);

    // create() hands over ownership, so the result goes straight into a unique_ptr.
    const std::unique_ptr<BoardBackend> backend(plugin.create());
    QVERIFY(backend);
    IniFile ini;
    QVERIFY(ini.parse("[Board]\nSource = live\n", "board.ini"));
    QString error;
    QVERIFY(!backend->open(BoardConfig(), ini, error));
    // The refusal carries the probe's own words, which shows that the object made by create() runs
    // the code of the plug-in.
    QCOMPARE(error, ini.message("Board", "Source", "the probe plug-in opens nothing"));

    using Address = const void* (*)();
    QLibrary library(probePath("matching"));
    // resolve() loads the library if needed and gives null for an absent symbol, so both pointers
    // are checked before they are called.
    const auto services = reinterpret_cast<Address>(library.resolve("qelProbeServices"));
    const auto registry = reinterpret_cast<Address>(library.resolve("qelProbeRegistry"));
    QVERIFY(services && registry);
    QCOMPARE(services(), static_cast<const void*>(&Services::current()));
    {
        // Constructing a Services object puts it in effect. The plug-in must see this change too,
        // which a private copy of the state would not show.
        const Services installed;
        QCOMPARE(services(), static_cast<const void*>(&installed));
    }
    QCOMPARE(registry(), static_cast<const void*>(&boardBackends()));
}

void TestBackendPlugin::theBuildsOwnPluginsLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("lists");
#ifdef QEL_HAVE_GSTREAMER
    QTest::newRow("live") << "qelbackend_live" << false;
#endif
#ifdef QEL_HAVE_ARAVIS
    QTest::newRow("genicam") << "qelbackend_genicam" << true;
#endif
}

void TestBackendPlugin::theBuildsOwnPluginsLoad()
{
    QFETCH(QString, name);
    QFETCH(bool, lists);
    const backendplugin::Plugin plugin
        = backendplugin::load(name, {QStringLiteral(QEL_BUILD_DIR "/app")});
    QVERIFY2(plugin.error.isEmpty(), qPrintable(plugin.error));
    QVERIFY(plugin.create);
    // A list entry is expected from genicam and must be null for live, so a missing and a surplus
    // entry both fail.
    QCOMPARE(plugin.list != nullptr, lists);
}

QTEST_MAIN(TestBackendPlugin)
#include "test_sdk_backendplugin.moc"
