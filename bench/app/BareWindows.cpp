// The reference for the application's start-up: a bare Qt Widgets program that shows the same two
// windows empty, the main window at its client size and then, modal over it, a dialog of the
// configuration dialog's size, in the order the application shows them.
// Usage: qel_bare_windows [Qt options]

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QWidget>

#include "bench/app/WindowSizes.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const Twips twips(*QGuiApplication::primaryScreen());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare main window"));
    window.resize(twips.toPixels(windowsizes::mainClient));
    window.show();

    QDialog dialog(&window);
    dialog.setWindowTitle(QStringLiteral("Bare dialog"));
    dialog.setFixedSize(twips.toPixels(windowsizes::configDialogClient));
    dialog.exec();
    return QApplication::exec();
}
