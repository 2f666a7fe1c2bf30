#pragma once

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
    // After Form_Load: shows the drive and folder of file (an absolute native path) and selects
    // it in the file list. What cannot be shown is left as Form_Load left it.
    void openAtFile(const QString& file);

private:
    void createControls() override;
    void setTabOrder() override;
    void connectHandlers() override;

    // The handlers and controls of this window alone; those of frmFileSaveWindow look alike but
    // are other controls, with other places and names, and what the two share is ChooserWindow.
    void drvConfFile_Change();
    void dirConfFile_Change();
    void cmdOK_Click();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    DriveList* drvConfFile = nullptr;
    FolderList* dirConfFile = nullptr;
    FileList* filConfFile = nullptr;
    QPushButton* cmdOK = nullptr;
};
