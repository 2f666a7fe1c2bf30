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
    // The path composed by OK; empty unless the window was accepted.
    QString confirmedPath() const { return confirmedPath_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Leaves the window where the window system places new windows.
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void setTabOrder();
    void connectHandlers();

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
    QString confirmedPath_;
};
