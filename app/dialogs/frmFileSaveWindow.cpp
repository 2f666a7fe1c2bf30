/*
 * Lets the user choose a drive, a folder and a file name and joins them into one path to save to.
 * Changes pass down a chain: the drive list moves the folder list, the folder list moves the file
 * list, and a click in the file list fills the name box. OK reads the folder list and the name
 * box, not the file list's selection, so a name typed for a new file counts as much as a clicked
 * one. Form_Load comes after construction, since it works on controls that the constructor made.
 */
#include "frmFileSaveWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "SavePath.h"
#include "platform/DriveList.h"
#include "platform/DriveMap.h"
#include "platform/FileList.h"
#include "platform/FolderList.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "platform/Twips.h"
#include "platform/UiFont.h"

frmFileSaveWindow::frmFileSaveWindow(const Services& services, QWidget* owner)
    : ChooserWindow(services, owner,
                    Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                        | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint,
                    Placement::ByWindowSystem)
{
    setObjectName(QStringLiteral("frmFileSave"));
    setWindowTitle(QStringLiteral("Save file"));
    setFont(uiFont());
    // No layout: the controls keep their places and sizes when the window is resized.
    resize(twips::toPixelsX(7020), twips::toPixelsY(3510));

    // Called from this body because a virtual call made during the base constructor would not
    // reach this class's overrides. The control pointers are null until it has run, so the focus
    // is set after it.
    buildControls();
    cmdCancel->setFocus();
}

void frmFileSaveWindow::createControls()
{
    // Places are left, top, width and height in twips. The right column starts at 3600 and ends at
    // 3600 + 3375 = 6975, just inside the window's 7020.
    Label2 = addControl<QLabel>("Label2", twips::toPixels(120, 120, 735, 255),
                                QStringLiteral("Drive"));
    drvFile = addControl<DriveList>("drvFile", twips::toPixels(120, 360, 3375, 315));
    Label3 = addControl<QLabel>("Label3", twips::toPixels(120, 840, 735, 195),
                                QStringLiteral("Folder"));
    dirFile = addControl<FolderList>("dirFile", twips::toPixels(120, 1080, 3375, 1890));
    Label1 = addControl<QLabel>("Label1", twips::toPixels(3600, 120, 1335, 255),
                                QStringLiteral("Save file"));
    txtFilename = addControl<QLineEdit>("txtFilename", twips::toPixels(3600, 360, 3375, 330));
    filFile = addControl<FileList>("filFile", twips::toPixels(3600, 1080, 3375, 1845));
    cmdOK = addControl<QPushButton>("cmdOK", twips::toPixels(3840, 3060, 1455, 375),
                                    QStringLiteral("OK"));
    cmdCancel = addControl<QPushButton>("cmdCancel", twips::toPixels(5400, 3060, 1455, 375),
                                        QStringLiteral("Cancel"));

    // No default button: Enter presses a button only while it has the focus (see keyPressEvent).
    for (QPushButton* button : {cmdOK, cmdCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void frmFileSaveWindow::setTabOrder()
{
    // This method's name hides QWidget's static one, hence the qualified calls. Each call puts its
    // second control right after its first, so the links must be made in chain order.
    QWidget::setTabOrder(cmdCancel, cmdOK);
    QWidget::setTabOrder(cmdOK, filFile);
    QWidget::setTabOrder(filFile, dirFile);
    QWidget::setTabOrder(dirFile, drvFile);
    QWidget::setTabOrder(drvFile, txtFilename);
}

void frmFileSaveWindow::connectHandlers()
{
    connect(drvFile, &DriveList::Change, this, &frmFileSaveWindow::drvFile_Change);
    connect(dirFile, &FolderList::Change, this, &frmFileSaveWindow::dirFile_Change);
    connect(filFile, &FileList::Click, this, &frmFileSaveWindow::filFile_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmFileSaveWindow::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFileSaveWindow::cmdCancel_Click);
}

void frmFileSaveWindow::Form_Load(const QString& pattern)
{
    filFile->setPattern(pattern);
    const QString startFolder = saveStartFolder();
    // The drive goes first: its change handling works on the folder list too, so the start folder
    // has to be set last to be the one that stands.
    drvFile->setDrive(QString(drivemap::letterOf(startFolder)));
    dirFile->setPath(startFolder);
}

void frmFileSaveWindow::setPattern(const QString& pattern)
{
    filFile->setPattern(pattern);
}

void frmFileSaveWindow::drvFile_Change()
{
    // No icon and no title of its own: the application's title.
    followDrive(*drvFile, *dirFile, MsgIcon::None, QString());
}

void frmFileSaveWindow::dirFile_Change()
{
    followFolder(*dirFile, *filFile);
}

void frmFileSaveWindow::filFile_Click()
{
    // Replaces whatever was typed; the text can still be edited before OK.
    txtFilename->setText(filFile->FileName());
}

void frmFileSaveWindow::cmdOK_Click()
{
    // An empty name returns before confirm, so the window stays open with the drive and folder as
    // chosen.
    if (txtFilename->text().isEmpty()) {
        services_.messageBox(QStringLiteral("Please input a file name."), MsgIcon::Exclamation,
                             QStringLiteral("Error"));
        return;
    }
    // The extension is an empty string unless setDefaultExtension was called.
    confirm(composeSavePath(dirFile->Path(), txtFilename->text(), defaultExtension_,
                            QDir::separator()));
}

void frmFileSaveWindow::cmdCancel_Click()
{
    close();
}
