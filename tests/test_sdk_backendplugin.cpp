/*
 * Gives the plug-in loader folders that are empty or hold a file that is no library, and checks
 * that load() answers with no create function and a one-line reason. unavailable() then turns such
 * a reason into a backend whose open() fails with it, worded by the IniFile as a message about the
 * Source key. Each case builds its own temporary folders, so no installed plug-in takes part.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "sdk/backends/BackendPlugin.h"
#include "sdk/board/BoardBackend.h"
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
};

void TestBackendPlugin::aPluginThatCannotBeUsedIsOneLineOfWhy_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QByteArray() << "its plug-in qelbackend_test is not installed";
    QTest::newRow("not a library")
        << QByteArray("garbage, not a shared object\n") << "its plug-in could not be loaded: ";
    // Content of no bytes means that no file is written, so this row uses a file of one zero byte.
    QTest::newRow("empty file") << QByteArray(1, '\0') << "its plug-in could not be loaded: ";
}

void TestBackendPlugin::aPluginThatCannotBeUsedIsOneLineOfWhy()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    if (!content.isEmpty()) {
        // The QFile ends with this block, which flushes and closes it before load() looks at the
        // folder.
        QFile file(folder.filePath("libqelbackend_test.so"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const backendplugin::Plugin plugin = backendplugin::load("qelbackend_test", {folder.path()});
    QVERIFY(!plugin.create);
    QVERIFY2(plugin.error.startsWith(expected), qPrintable(plugin.error));
    QVERIFY(!plugin.error.contains('\n'));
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
    // This QFile is still alive during load(), so the buffered bytes have to reach the disk here.
    file.close();
    const backendplugin::Plugin plugin
        = backendplugin::load("qelbackend_test", {empty.path(), holding.path()});
    QVERIFY2(plugin.error.startsWith("its plug-in could not be loaded: "),
             qPrintable(plugin.error));
    // The empty folder is passed over, so the reason has to name the second one.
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
    QCOMPARE(error,
             ini.message("Board", "Source",
                         "source 'live' is not available: its plug-in qelbackend_live is "
                         "not installed"));
    // The expected text above comes from the same IniFile, so the file name is also checked on its
    // own.
    QVERIFY(error.contains("board.ini"));
    backend->close();
}

void TestBackendPlugin::theDefaultFoldersStartWithTheProgramsOwn()
{
    const QStringList folders = backendplugin::defaultFolders();
    // With two entries or more, first() and last() below look at different folders.
    QVERIFY(folders.size() >= 2);
    QCOMPARE(folders.first(), QCoreApplication::applicationDirPath());
    QVERIFY(folders.last().endsWith("/app"));
}

QTEST_MAIN(TestBackendPlugin)
#include "test_sdk_backendplugin.moc"
