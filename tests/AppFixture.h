#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QStringList>

#include "app/dialogs/frmSelectVideoConfFile.h"
#include "app/frmMain.h"
#include "platform/Twips.h"
#include "tests/WindowControls.h"
#include "tests/fakes/CallLog.h"
#include "tests/fakes/FakeComponents.h"

// The guard states of the window's setting handlers, set directly: a closed session or an image
// type without binarization while the controls are still enabled. And the window built with its
// operator's tools made before it connects its own handlers.
struct frmMainTestAccess
{
    static bool& blnVideoOpen(frmMain& window) { return window.blnVideoOpen; }
    static bool& blnBinarizeUsable(frmMain& window) { return window.blnBinarizeUsable; }
    static std::unique_ptr<frmMain> withToolsFirst(const Services& services, QelFactory& factory)
    {
        return std::unique_ptr<frmMain>(
            new frmMain(services, factory, nullptr, frmMain::ToolsOrder::BeforeHandlers));
    }
};

// A main window on the recording fakes, with the calls logged and the configuration dialog
// answered from a queue of paths: each showing confirms the next path, or is closed with the close
// box when the entry is empty or the queue has run out. The save dialog is played by onSaveDialog;
// without it the dialog is left as the close box leaves it.
struct AppFixture
{
    // The window is built at the given screen resolution (15 twips per pixel is 96 dpi).
    // setUp, when given, prepares the factory before the window is built.
    explicit AppFixture(double twipsPerPixel = 15,
                        const std::function<void(RecordingFactory&)>& setUp = {})
    {
        if (setUp)
            setUp(factory);
        log.services.twipsPerPixelX = twipsPerPixel;
        log.services.twipsPerPixelY = twipsPerPixel;
        log.services.applicationTitle = QStringLiteral("QELSample");
        window = std::make_unique<frmMain>(log.services, factory);
        log.onDialog = [this](QDialog& dialog) {
            if (dialog.objectName() == QLatin1String("frmFileSave")) {
                if (onSaveDialog)
                    onSaveDialog(dialog);
                return;
            }
            const QString path = answers.isEmpty() ? QString() : answers.takeFirst();
            if (!path.isEmpty())
                window->selectVideoConfFileDialog().strVideoConfFilePath(path);
        };
    }
    ~AppFixture() { window.reset(); }

    // Loads the window, confirming path in the dialog (empty: the close box).
    void load(const QString& path = QStringLiteral("/cfg/board.ini"))
    {
        answers << path;
        window->Form_Load();
    }

    // A control of the window, by its objectName.
    template<class T> T* control(const char* name) const { return ::control<T>(*window, name); }

    QStringList answers;
    std::function<void(QDialog&)> onSaveDialog;
    RecordingFactory factory;
    CallLog log;
    std::unique_ptr<frmMain> window;
};
