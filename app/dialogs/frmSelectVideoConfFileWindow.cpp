#include "frmSelectVideoConfFileWindow.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "platform/DriveList.h"
#include "platform/DriveMap.h"
#include "platform/FileList.h"
#include "platform/FileSystemError.h"
#include "platform/FolderList.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "platform/Twips.h"
#include "platform/UiFont.h"

namespace {

const QString kDefaultFolder = QStringLiteral("c:\\ORBEN_QEL\\Video_IniFiles");

QRect twipsRect(double left, double top, double width, double height)
{
    return QRect(twips::toPixelsX(left), twips::toPixelsY(top), twips::toPixelsX(width),
                 twips::toPixelsY(height));
}

bool folderExists(const QString& path)
{
    const QString native = drivemap::toNative(path);
    return !native.isEmpty() && QFileInfo(native).isDir();
}

} // namespace

frmSelectVideoConfFileWindow::frmSelectVideoConfFileWindow(const Services& services, QWidget* owner)
    : ChooserWindow(services, owner,
                    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                        | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmSelectVideoConfFile"));
    setWindowTitle(QStringLiteral("Selection Of The Video Configuration"));
    setFont(uiFont());
    setFixedSize(twips::toPixelsX(8070), twips::toPixelsY(5010));

    createControls();
    setTabOrder();
    connectHandlers();
    drvConfFile->setFocus();
}

void frmSelectVideoConfFileWindow::showEvent(QShowEvent* event)
{
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!event->spontaneous() && screen) {
        // The frame is known once the window system has framed the window; before that, the
        // owner's frame, drawn by the same window system, stands in for it.
        QMargins frame = frameMarginsOf(*this);
        if (frame.isNull() && owner)
            frame = frameMarginsOf(*owner);
        move(centredFramePosition(size(), frame, screen->availableGeometry()));
    }
    // The window has its position, so the dialog's own placement over the owner stays out.
    ChooserWindow::showEvent(event);
}

void frmSelectVideoConfFileWindow::createControls()
{
    Label1 = new QLabel(
        QStringLiteral("Please select the video configuration file - OPAL/KM3/KM4/KM9300."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(240, 120, 6015, 255));

    Label2 = new QLabel(QStringLiteral("(The Ostrel capture card cannot be used.)"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(twipsRect(240, 480, 4575, 255));

    drvConfFile = new DriveList(this);
    drvConfFile->setObjectName(QStringLiteral("drvConfFile"));
    drvConfFile->setGeometry(twipsRect(120, 960, 3855, 315));

    dirConfFile = new FolderList(this);
    dirConfFile->setObjectName(QStringLiteral("dirConfFile"));
    dirConfFile->setGeometry(twipsRect(120, 1320, 3855, 3240));

    filConfFile = new FileList(this);
    filConfFile->setObjectName(QStringLiteral("filConfFile"));
    filConfFile->setGeometry(twipsRect(4080, 1320, 3855, 3015));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(5880, 4560, 2055, 375));
    // No default button: Enter presses OK only while OK has the focus (see keyPressEvent).
    cmdOK->setAutoDefault(false);
    cmdOK->setDefault(false);
}

void frmSelectVideoConfFileWindow::setTabOrder()
{
    QWidget::setTabOrder(drvConfFile, dirConfFile);
    QWidget::setTabOrder(dirConfFile, filConfFile);
    QWidget::setTabOrder(filConfFile, cmdOK);
}

void frmSelectVideoConfFileWindow::connectHandlers()
{
    connect(drvConfFile, &DriveList::Change, this,
            &frmSelectVideoConfFileWindow::drvConfFile_Change);
    connect(dirConfFile, &FolderList::Change, this,
            &frmSelectVideoConfFileWindow::dirConfFile_Change);
    connect(cmdOK, &QPushButton::clicked, this, &frmSelectVideoConfFileWindow::cmdOK_Click);
}

void frmSelectVideoConfFileWindow::Form_Load()
{
    if (folderExists(kDefaultFolder + u'\\')) {
        try {
            drvConfFile->setDrive(QStringLiteral("c:\\"));
            dirConfFile->setPath(kDefaultFolder);
        } catch (const FileSystemError&) {
            // Gone since it was found: the lists stay at the process's folder.
        }
    }
    filConfFile->setPattern(QStringLiteral("*.ini"));
}

void frmSelectVideoConfFileWindow::drvConfFile_Change()
{
    followDrive(*drvConfFile, *dirConfFile, MsgIcon::Exclamation, QStringLiteral("Error"));
}

void frmSelectVideoConfFileWindow::dirConfFile_Change()
{
    followFolder(*dirConfFile, *filConfFile);
}

void frmSelectVideoConfFileWindow::cmdOK_Click()
{
    if (filConfFile->ListIndex() == -1) {
        services_.messageBox(QStringLiteral("The video setting file is not chosen."),
                             MsgIcon::Exclamation, QStringLiteral("Error"));
        return;
    }
    confirmedPath_ = drivemap::joinPath(filConfFile->Path(), filConfFile->FileName());
    done(Accepted);
}

void frmSelectVideoConfFileWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    done(Rejected);
}
