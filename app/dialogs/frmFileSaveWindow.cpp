#include "frmFileSaveWindow.h"

#include <QCloseEvent>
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

namespace {

QRect twipsRect(double left, double top, double width, double height)
{
    return QRect(twips::toPixelsX(left), twips::toPixelsY(top), twips::toPixelsX(width),
                 twips::toPixelsY(height));
}

} // namespace

frmFileSaveWindow::frmFileSaveWindow(const Services& services, QWidget* owner)
    : ChooserWindow(services, owner,
                    Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                        | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmFileSave"));
    setWindowTitle(QStringLiteral("Save file"));
    setFont(uiFont());
    // No layout: the controls keep their places and sizes when the window is resized.
    resize(twips::toPixelsX(7020), twips::toPixelsY(3510));

    createControls();
    setTabOrder();
    connectHandlers();
    cmdCancel->setFocus();
}

void frmFileSaveWindow::createControls()
{
    Label2 = new QLabel(QStringLiteral("Drive"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(twipsRect(120, 120, 735, 255));

    drvFile = new DriveList(this);
    drvFile->setObjectName(QStringLiteral("drvFile"));
    drvFile->setGeometry(twipsRect(120, 360, 3375, 315));

    Label3 = new QLabel(QStringLiteral("Folder"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(twipsRect(120, 840, 735, 195));

    dirFile = new FolderList(this);
    dirFile->setObjectName(QStringLiteral("dirFile"));
    dirFile->setGeometry(twipsRect(120, 1080, 3375, 1890));

    Label1 = new QLabel(QStringLiteral("Save file"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(3600, 120, 1335, 255));

    txtFilename = new QLineEdit(this);
    txtFilename->setObjectName(QStringLiteral("txtFilename"));
    txtFilename->setGeometry(twipsRect(3600, 360, 3375, 330));

    filFile = new FileList(this);
    filFile->setObjectName(QStringLiteral("filFile"));
    filFile->setGeometry(twipsRect(3600, 1080, 3375, 1845));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(3840, 3060, 1455, 375));

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twipsRect(5400, 3060, 1455, 375));

    // No default button: Enter presses a button only while it has the focus (see keyPressEvent).
    for (QPushButton* button : {cmdOK, cmdCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void frmFileSaveWindow::setTabOrder()
{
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
    const QString appFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    drvFile->setDrive(QString(drivemap::letterOf(appFolder)));
    dirFile->setPath(appFolder);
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
    txtFilename->setText(filFile->FileName());
}

void frmFileSaveWindow::cmdOK_Click()
{
    if (txtFilename->text().isEmpty()) {
        services_.messageBox(QStringLiteral("Please input a file name."), MsgIcon::Exclamation,
                             QStringLiteral("Error"));
        return;
    }
    confirmedPath_ = composeSavePath(dirFile->Path(), txtFilename->text(), defaultExtension_,
                                     QDir::separator());
    done(Accepted);
}

void frmFileSaveWindow::cmdCancel_Click()
{
    close();
}

void frmFileSaveWindow::showEvent(QShowEvent* event)
{
    // Not the dialog's showing, which would centre the window over its owner: a window that
    // was never moved is placed by the window system.
    QWidget::showEvent(event);
}

void frmFileSaveWindow::closeEvent(QCloseEvent* event)
{
    confirmedPath_.clear();
    event->accept();
    done(Rejected);
}
