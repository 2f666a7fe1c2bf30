#pragma once

#include <QDialog>
#include <QMargins>

#include "platform/MessageBox.h"

class DriveList;
class Services;
class FileList;
class FolderList;

// What the two file dialogs' windows share: drive, folder and file lists bound together, every
// closing but OK through the close event, Escape pressing nothing, and Enter pressing a button
// only while that button has the focus.
class ChooserWindow : public QDialog
{
    Q_OBJECT
public:
    ChooserWindow(const Services& services, QWidget* owner, Qt::WindowFlags flags);

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

    // The drive list's change: the folder list goes to the drive's root. When that drive cannot be
    // opened, the platform's error is shown and the drive list is set back to the drive of the
    // folder still shown, which takes the lists to that drive's root.
    void followDrive(DriveList& drive, FolderList& folder, MsgIcon icon, const QString& title);
    // The folder list's change: the file list follows.
    static void followFolder(const FolderList& folder, FileList& files);

    const Services& services_;

private:
    bool settingDriveBack_ = false;
};

// The frame's margins around a window's client area; none before the window system has framed it.
QMargins frameMarginsOf(const QWidget& window);

// The position (the frame's top-left corner, as QWidget::move takes it for a window) at which a
// window whose client area has clientSize and whose frame has the given margins stands centred in
// area, frame included; a frame larger than the area starts at the area's top-left corner.
QPoint centredFramePosition(QSize clientSize, const QMargins& frame, const QRect& area);
