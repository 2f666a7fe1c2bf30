#pragma once

#include <memory>

#include <QStringList>

#include "CallLog.h"
#include "FakeComponents.h"
#include "Twips.h"
#include "frmMain.h"
#include "frmSelectVideoConfFile.h"

// A main window on the recording fakes, with the calls logged and the configuration dialog
// answered from a queue of paths: each showing confirms the next path, or is closed with the close
// box when the entry is empty or the queue has run out.
struct AppFixture
{
    AppFixture()
    {
        twips::setPerPixelForTests(15, 15);
        window = std::make_unique<frmMain>(factory);
        log.onDialog = [this](QDialog&) {
            const QString path = answers.isEmpty() ? QString() : answers.takeFirst();
            if (!path.isEmpty())
                window->selectVideoConfFileDialog().strVideoConfFilePath(path);
        };
    }
    ~AppFixture()
    {
        window.reset();
        twips::setPerPixelForTests(0, 0);
    }

    // Loads the window, confirming path in the dialog (empty: the close box).
    void load(const QString& path = QStringLiteral("/cfg/board.ini"))
    {
        answers << path;
        window->Form_Load();
    }

    QStringList answers;
    RecordingFactory factory;
    CallLog log;
    std::unique_ptr<frmMain> window;
};
