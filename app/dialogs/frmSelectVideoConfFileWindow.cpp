/*
 * Lets the user choose an existing configuration file through linked drive, folder and file lists.
 * A drive change moves the folder list and a folder change moves the file list; the file list's
 * selection is then read when OK is pressed. Form_Load sets the start folder and the pattern, and
 * openAtFile may follow it to preselect one file, relying on the rows that the folder change and
 * the pattern have left in the file list.
 */
#include "frmSelectVideoConfFileWindow.h"

#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>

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

// A path for which toNative gives an empty string counts as not existing, and so does one that
// names a file instead of a folder.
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
                        | Qt::MSWindowsFixedSizeDialogHint,
                    Placement::CentredOnScreen)
{
    // Set up as frmFileSaveWindow is, but with this window's own name, title, fixed size and
    // first focus.
    setObjectName(QStringLiteral("frmSelectVideoConfFile"));
    setWindowTitle(QStringLiteral("Selection Of The Video Configuration"));
    setFont(uiFont());
    // A twip is 1/1440 inch, so at 96 dots per inch 8070 by 5010 twips make 538 by 334 pixels.
    setFixedSize(twips::toPixelsX(8070), twips::toPixelsY(5010));

    buildControls();
    drvConfFile->setFocus();
}

void frmSelectVideoConfFileWindow::createControls()
{
    Label1 = addControl<QLabel>(
        "Label1", twips::toPixels(240, 120, 6015, 255),
        QStringLiteral("Please select the video configuration file - OPAL/KM3/KM4/KM9300."));
    Label2 = addControl<QLabel>("Label2", twips::toPixels(240, 480, 4575, 255),
                                QStringLiteral("(The Ostrel capture card cannot be used.)"));
    // The folder list spans 120 to 3975 and the file list 4080 to 7935. The file list ends higher,
    // at 1320 + 3015 = 4335, which leaves room for OK at 4560.
    drvConfFile = addControl<DriveList>("drvConfFile", twips::toPixels(120, 960, 3855, 315));
    dirConfFile = addControl<FolderList>("dirConfFile", twips::toPixels(120, 1320, 3855, 3240));
    filConfFile = addControl<FileList>("filConfFile", twips::toPixels(4080, 1320, 3855, 3015));
    cmdOK = addControl<QPushButton>("cmdOK", twips::toPixels(5880, 4560, 2055, 375),
                                    QStringLiteral("OK"));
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
    // The file list has no handler here, because cmdOK_Click asks it for the selection.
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
            // Drive before folder, because the drive's change handling also works on the folder
            // list and would otherwise come after the folder was set.
            drvConfFile->setDrive(QStringLiteral("c:\\"));
            dirConfFile->setPath(kDefaultFolder);
        } catch (const FileSystemError&) {
            // Gone since it was found: the lists stay at the process's folder.
        }
    }
    // Outside the test, so the pattern also applies when the default folder is absent.
    filConfFile->setPattern(QStringLiteral("*.ini"));
}

void frmSelectVideoConfFileWindow::openAtFile(const QString& file)
{
    // Splits the path: "/data/cfg/a.ini" gives the folder "/data/cfg" here and the name "a.ini"
    // for the search below.
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    const QChar letter = drivemap::letterOf(folder);
    // A folder gone since the program started, or on no drive: the lists stay as Form_Load left
    // them.
    if (letter.isNull() || !QFileInfo(folder).isDir())
        return;
    try {
        drvConfFile->setDrive(QString(letter));
        dirConfFile->setPath(folder);
    } catch (const FileSystemError&) {
        // Gone between the test and the listing: the lists stay where the change handling left
        // them.
        return;
    }
    // Searches the rows listed for the new folder. The comparison is case-sensitive, and a file
    // that the pattern keeps out of the list has no row, in which case the loop ends without
    // selecting anything.
    for (int row = 0; row < filConfFile->count(); ++row) {
        if (filConfFile->item(row)->text() == info.fileName()) {
            filConfFile->setListIndex(row);
            return;
        }
    }
}

void frmSelectVideoConfFileWindow::drvConfFile_Change()
{
    // A message from here carries an icon and its own title, unlike the one in frmFileSaveWindow.
    followDrive(*drvConfFile, *dirConfFile, MsgIcon::Exclamation, QStringLiteral("Error"));
}

void frmSelectVideoConfFileWindow::dirConfFile_Change()
{
    followFolder(*dirConfFile, *filConfFile);
}

void frmSelectVideoConfFileWindow::cmdOK_Click()
{
    // An index of -1 means no row is selected; returning here keeps the window open for another
    // try.
    if (filConfFile->ListIndex() == -1) {
        services_.messageBox(QStringLiteral("The video setting file is not chosen."),
                             MsgIcon::Exclamation, QStringLiteral("Error"));
        return;
    }
    // Folder and name both come from the file list, so they belong to the same listing.
    confirm(drivemap::joinPath(filConfFile->Path(), filConfFile->FileName()));
}
