#pragma once

#include <QString>

#include "ChooserWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class DriveList;
class FileList;
class FolderList;

// The window of frmFileSave: drive, folder and file lists bound together, a name box, OK and
// Cancel. Only OK with a name accepts; Cancel and every other closing reject; Escape does nothing.
class frmFileSaveWindow : public ChooserWindow
{
    Q_OBJECT
public:
    explicit frmFileSaveWindow(const Services& services, QWidget* owner = nullptr);

    // Applies the pattern and opens the application's drive and folder.
    void Form_Load(const QString& pattern);
    void setPattern(const QString& pattern);
    void setDefaultExtension(const QString& extension) { defaultExtension_ = extension; }

private:
    void createControls() override;
    void setTabOrder() override;
    void connectHandlers() override;

    void drvFile_Change();
    void dirFile_Change();
    void filFile_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel* Label2 = nullptr;
    DriveList* drvFile = nullptr;
    QLabel* Label3 = nullptr;
    FolderList* dirFile = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtFilename = nullptr;
    FileList* filFile = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    QString defaultExtension_;
};
