#pragma once

#include <QString>

#include "ChooserWindow.h"

class QLabel;
class QPushButton;
class DriveList;
class FileList;
class FolderList;

// The window of frmSelectVideoConfFile: drive, folder and file lists bound together and an OK
// button. Only OK with a selected file accepts; the close box rejects; Escape does nothing.
class frmSelectVideoConfFileWindow : public ChooserWindow
{
    Q_OBJECT
public:
    explicit frmSelectVideoConfFileWindow(const Services& services, QWidget* owner = nullptr);

    // Opens the default folder when it exists, and offers only "*.ini" files.
    void Form_Load();
    // The path confirmed with OK; empty unless the window was accepted.
    QString confirmedPath() const { return confirmedPath_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Centres the window, frame included, on the screen of its owner (or the primary screen).
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void setTabOrder();
    void connectHandlers();

    void drvConfFile_Change();
    void dirConfFile_Change();
    void cmdOK_Click();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    DriveList* drvConfFile = nullptr;
    FolderList* dirConfFile = nullptr;
    FileList* filConfFile = nullptr;
    QPushButton* cmdOK = nullptr;

    QString confirmedPath_;
};
