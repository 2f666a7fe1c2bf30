/*
 * Turns SIGINT and SIGTERM into an orderly closing of the windows. The signal handler writes the
 * signal's number to a pipe, a socket notifier wakes the object's thread, and onReadable() closes
 * the windows and emits received(). The pipe must exist before the handler is installed, and the
 * old actions are put back before it is closed.
 */
#include "ProcessSignals.h"

#include <cerrno>
#include <csignal>
#include <iterator>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX

// A modal window keeps the ones below it from closing, so the innermost goes first.
void closeWindows(QWidget& mainWindow)
{
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == &mainWindow)
            break;
        modal->close();
        // A message box whose only button is not its escape button ignores its close box.
        if (modal->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
        // A dialog that refuses both ways would be found again on each pass, so the loop gives up
        // here.
        if (modal->isVisible())
            break;
    }
    mainWindow.close();
}

constexpr int kSignals[] = {SIGINT, SIGTERM};

// The signal handler may only write to this pipe; the objects live on the thread that reads it.
int pipeFds[2] = {-1, -1};
struct sigaction previous[std::size(kSignals)];
bool installed[std::size(kSignals)] = {};

extern "C" void onTerminationSignal(int signalNumber)
{
    // The calls below may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // Both signals return to their default action, so a SIGTERM after a SIGINT ends the process
    // too.
    for (const int s : kSignals)
        ::sigaction(s, &fallback, nullptr);
    errno = savedErrno;
}

#endif

} // namespace

void ignoreFileSizeSignal()
{
#ifdef Q_OS_UNIX
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

TerminationSignals::TerminationSignals(QWidget& mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow)
{
#ifdef Q_OS_UNIX
    Q_ASSERT(pipeFds[0] < 0);
    // Non-blocking at both ends: a full pipe cannot hang the signal handler, and an empty one ends
    // the read loop in onReadable().
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &previous[i]);
        // installed stays false here, so the destructor leaves this signal alone.
        if (previous[i].sa_handler == SIG_IGN)
            continue;
        installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (installed[i])
            ::sigaction(kSignals[i], &previous[i], nullptr);
        installed[i] = false;
    }
    if (pipeFds[0] >= 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // The reset to -1 lets a later instance pass the constructor's assertion.
        pipeFds[0] = pipeFds[1] = -1;
    }
#endif
}

void TerminationSignals::onReadable()
{
#ifdef Q_OS_UNIX
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(pipeFds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            // Set before the windows close, so that code run by their closing already sees the
            // request.
            requested_ = true;
            closeWindows(mainWindow_);
            Q_EMIT received(bytes[i]);
        }
    }
#endif
}
