// The application's main window on the SDK's own components, opened on one configuration file and
// left in free run for a given time, then stopped and closed as a user does. scripts/soak.sh runs
// it and samples its memory from outside.
//   qel_soak <configuration file> <seconds>
// The configuration dialog is answered with the file, as the integration tests answer it; any
// message box (a failed open, a failed grab) ends the run with exit code 1.
#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/dialogs/frmSelectVideoConfFile.h"
#include "app/frmMain.h"
#include "platform/IntervalTimer.h"
#include "platform/Logging.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "platform/Services.h"
#include "sdk/QelFactory.h"
#include "tests/WindowControls.h"

int main(int argc, char* argv[])
{
    qellog::installMessageHandler();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QELSample"));
    Services services;
    services.applicationTitle = QStringLiteral("QELSample");

    const QStringList args = QApplication::arguments();
    bool ok = false;
    const double seconds = args.value(2).toDouble(&ok);
    if (args.size() != 3 || !ok || seconds <= 0) {
        std::fprintf(stderr, "usage: qel_soak <configuration file> <seconds>\n");
        return 2;
    }
    const QString path = QFileInfo(args.at(1)).absoluteFilePath();

    const std::unique_ptr<QelFactory> factory = makeDefaultFactory();
    frmMain window(services, *factory);

    int boxes = 0;
    services.onMessageBox = [&](const MsgBoxRequest& r) {
        std::fprintf(stderr, "qel_soak: message box: %s\n", qPrintable(r.text));
        ++boxes;
        QTimer::singleShot(0, &app, [] { QApplication::exit(1); });
    };
    int dialogs = 0;
    services.onModal = [&](QDialog&) {
        // Only the start-up asks for a file; a second showing is the end of the run.
        if (dialogs++ == 0)
            window.selectVideoConfFileDialog().strVideoConfFilePath(path);
        return int(QDialog::Rejected);
    };

    window.Form_Load();
    if (!window.videoOpen()) {
        std::fprintf(stderr, "qel_soak: %s did not open\n", qPrintable(path));
        return 1;
    }

    long long ticks = 0;
    QObject::connect(control<IntervalTimer>(window, "Timer1"), &IntervalTimer::Timer, &app,
                     [&] { ++ticks; });
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(control<QPushButton>(window, "cmdFreerun"), Qt::LeftButton);
    if (window.freerunState() != 1) {
        std::fprintf(stderr, "qel_soak: free run did not start\n");
        return 1;
    }
    std::printf("qel_soak: free run on %s for %.0f s\n", qPrintable(path), seconds);
    std::fflush(stdout);

    bool halted = false;
    QTimer::singleShot(qint64(seconds * 1000), &app, [&] {
        halted = !control<IntervalTimer>(window, "Timer1")->Enabled();
        QTest::mouseClick(control<QPushButton>(window, "cmdFreerun"), Qt::LeftButton);
        window.close();
        QApplication::quit();
    });
    const int code = QApplication::exec();

    std::printf("qel_soak: %lld free-run grabs in %.1f s\n", ticks, clock.elapsed() / 1000.0);
    if (halted) {
        std::fprintf(stderr, "qel_soak: free run halted before the end\n");
        return 1;
    }
    return code != 0 || boxes > 0 ? 1 : 0;
}
