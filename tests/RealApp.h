#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "app/dialogs/frmSelectVideoConfFile.h"
#include "app/frmMain.h"
#include "sdk/QelFactory.h"
#include "tests/WindowControls.h"
#include "tests/fakes/CallLog.h"

// A main window on the SDK's own components at 15 twips per pixel, loaded with a configuration
// file as a user opens one. The configuration dialog takes the next of `answers` at each showing
// (an empty or missing answer leaves it without a path, as Cancel does); the save dialog goes to
// onSaveDialog. Message boxes and the trace are answered and recorded by the log. makeWindow, when
// given, builds the window instead of frmMain's public constructor.
struct RealApp
{
    using WindowMaker = std::function<std::unique_ptr<frmMain>(const Services&, QelFactory&)>;

    explicit RealApp(const QString& path, const WindowMaker& makeWindow = {})
    {
        log.services.twipsPerPixelX = 15;
        log.services.twipsPerPixelY = 15;
        log.services.applicationTitle = QStringLiteral("QELSample");
        factory = makeDefaultFactory();
        window = makeWindow ? makeWindow(log.services, *factory)
                            : std::make_unique<frmMain>(log.services, *factory);
        log.onDialog = [this](QDialog& dialog) {
            if (dialog.objectName() == QLatin1String("frmFileSave")) {
                if (onSaveDialog)
                    onSaveDialog(dialog);
            } else if (!answers.isEmpty()) {
                const QString next = answers.takeFirst();
                if (!next.isEmpty())
                    window->selectVideoConfFileDialog().strVideoConfFilePath(next);
            }
        };
        answers << path;
        window->Form_Load();
    }
    ~RealApp() { window.reset(); }

    // A control of the window, by its objectName.
    template<class T> T* control(const char* name) const { return ::control<T>(*window, name); }

    QStringList answers;
    std::function<void(QDialog&)> onSaveDialog;
    CallLog log;
    std::unique_ptr<QelFactory> factory;
    std::unique_ptr<frmMain> window;
};
