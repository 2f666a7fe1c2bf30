#include "Services.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>

#include "Twips.h"
#include "UiFont.h"

namespace {

// The object in effect. Process-wide because the declared free functions (Module1::Sleep, MsgBox,
// showModal) and the SDK's components, which trace from the grabbing threads, take no services
// argument; it is the only one of the kind.
std::atomic<const Services*> active {nullptr};

// Held while a trace sink runs and while the object in effect changes, so that a sink is never
// destroyed while another thread runs it.
std::mutex& changeMutex()
{
    static std::mutex mutex;
    return mutex;
}

QWidget* ownerWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

Services::Services()
{
    std::lock_guard lock(changeMutex());
    previous_ = active.load();
    active = this;
    installed_ = true;
}

Services::Services(Builtin) { }

Services::~Services()
{
    if (!installed_)
        return;
    std::lock_guard lock(changeMutex());
    // Objects are made and destroyed in nested scopes, so the one destroyed is the one in effect.
    Q_ASSERT(active.load() == this);
    if (active.load() == this)
        active = previous_;
}

const Services& Services::current()
{
    static const Services builtin {Builtin {}};
    const Services* in = active.load();
    return in ? *in : builtin;
}

void Services::messageBox(const QString& text, MsgIcon icon, const QString& title) const
{
    const MsgBoxRequest request {text, icon, title.isEmpty() ? this->title() : title};
    // A copy, so that a handler that replaces itself is not destroyed while it runs.
    const MsgBoxHandler handler = onMessageBox;
    if (handler) {
        handler(request);
        return;
    }
    QMessageBox box(icon == MsgIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    request.title, request.text, QMessageBox::Ok, ownerWindow());
    // The face of the windows it speaks for, not whatever the system's default face is.
    box.setFont(uiFont());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

int Services::showModal(QDialog& dialog) const
{
    const ModalHandler handler = onModal;
    if (handler)
        return handler(dialog);
    return dialog.exec();
}

void Services::sleep(qint32 ms) const
{
    const auto handler = onSleep;
    if (handler) {
        handler(ms);
        return;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double Services::perPixelX() const
{
    return twipsPerPixelX > 0 ? twipsPerPixelX : twips::screenPerPixelX();
}

double Services::perPixelY() const
{
    return twipsPerPixelY > 0 ? twipsPerPixelY : twips::screenPerPixelY();
}

Services::Clock::time_point Services::now() const
{
    return clock ? clock() : Clock::now();
}

QList<drivemap::Drive> Services::driveList() const
{
    return drives.isEmpty() ? drivemap::machineDrives() : drives;
}

QString Services::title() const
{
    return applicationTitle.isEmpty() ? QApplication::applicationDisplayName() : applicationTitle;
}

bool Services::trace(std::string_view line)
{
    std::lock_guard lock(changeMutex());
    const Services* in = active.load();
    if (!in || !in->onTrace)
        return false;
    in->onTrace(line);
    return true;
}

bool Services::tracing()
{
    std::lock_guard lock(changeMutex());
    const Services* in = active.load();
    return in && in->onTrace;
}
