#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QStringList>
#include <QTextStream>

#include "AppLogging.h"
#include "CommandLine.h"
#include "app/dialogs/frmSelectVideoConfFile.h"
#include "app/tools/OperatorTools.h"
#include "frmMain.h"
#include "platform/FreedMemory.h"
#include "platform/Logging.h"
#include "platform/ProcessSignals.h"
#include "platform/Services.h"
#include "platform/UiFont.h"
#include "sdk/CameraListing.h"
#include "sdk/QelBackgroundWork.h"
#include "sdk/QelFactory.h"

namespace {

// How long the exit waits for what goes on after the window has closed: a recording's last
// files, a live source still stopping.
constexpr std::chrono::seconds kExitWait {2};

// Returns code once the background work is done; past kExitWait, one line and the end of the
// process, whose threads still blocked (in a driver, say) cannot be waited for.
int finishBackgroundWork(frmMain& window, int code)
{
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    QStringList unfinished;
    if (!window.operatorTools().finishRecording(deadline))
        unfinished << QStringLiteral("writing the recording");
    unfinished << qelbackground::finish(deadline);
    if (unfinished.isEmpty())
        return code;
    qCWarning(lcApp).noquote() << QStringLiteral("QELSample: ending without %1, which did not "
                                                 "finish within %2 s")
                                      .arg(unfinished.join(QStringLiteral(" and ")))
                                      .arg(kExitWait.count());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace

int main(int argc, char* argv[])
{
    // The SDK's reports reach standard error as one line each, without a category prefix.
    qellog::installMessageHandler();

    // The options are read before QApplication exists, so that --help, --version and
    // --list-cameras need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = parseCommandLine(arguments);
    if (commandLine.action != CommandLine::Action::Run) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runWithoutWindow(commandLine, out, err, [] { return listCameras(); });
    }

    // A save past the file-size limit then fails and is reported instead of ending the program.
    ignoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QELSample"));
    // Every window the program and Qt open, the message boxes and tool windows included, in the
    // face the layout is measured in; the system's default may be a fixed-pitch one.
    QApplication::setFont(uiFont());
    Services services;
    services.applicationTitle = QStringLiteral("QELSample");

    const std::unique_ptr<QelFactory> factory = makeDefaultFactory();
    frmMain window(services, *factory);
    if (!commandLine.configFile.isEmpty())
        window.selectVideoConfFileDialog().startFirstShowingAt(commandLine.configFile);
    window.operatorTools().setSnapshotFolder(commandLine.snapshotDir);
    window.operatorTools().setRecordLimit(commandLine.recordLimit);
    // SIGINT and SIGTERM close the window as the user does, which closes the device.
    const TerminationSignals termination(window);
    window.Form_Load();
    // Asked to end during start-up: the window is closed already and no loop would end.
    if (termination.requested())
        return finishBackgroundWork(window, 0);
    // The dialog's window and the start-up's scratch are gone; their heap pages need not stay.
    releaseFreedMemory();
    return finishBackgroundWork(window, QApplication::exec());
}
