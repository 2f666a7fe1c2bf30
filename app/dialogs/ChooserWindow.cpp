#include "ChooserWindow.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "platform/DriveList.h"
#include "platform/DriveMap.h"
#include "platform/FileList.h"
#include "platform/FileSystemError.h"
#include "platform/FolderList.h"
#include "platform/Services.h"

ChooserWindow::ChooserWindow(const Services& services, QWidget* owner, Qt::WindowFlags flags,
                             Placement placement)
    : QDialog(owner, flags), services_(services), placement_(placement)
{ }

void ChooserWindow::reject()
{
    close();
}

void ChooserWindow::buildControls()
{
    createControls();
    setTabOrder();
    connectHandlers();
}

void ChooserWindow::confirm(const QString& path)
{
    confirmedPath_ = path;
    done(Accepted);
}

void ChooserWindow::closeEvent(QCloseEvent* event)
{
    confirmedPath_.clear();
    event->accept();
    done(Rejected);
}

void ChooserWindow::showEvent(QShowEvent* event)
{
    if (placement_ == Placement::ByWindowSystem) {
        // Not the dialog's showing, which would centre the window over its owner: a window that
        // was never moved is placed by the window system.
        QWidget::showEvent(event);
        return;
    }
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
    QDialog::showEvent(event);
}

void ChooserWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Reached only when the focused control did not take the key itself.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ChooserWindow::followDrive(DriveList& drive, FolderList& folder, MsgIcon icon,
                                const QString& title)
{
    try {
        folder.setPath(drive.Drive().left(1) + QStringLiteral(":\\"));
    } catch (const FileSystemError& error) {
        services_.messageBox(QString::number(error.number()) + QStringLiteral(" : ")
                                 + error.description(),
                             icon, title);
        // When the drive shown before fails as well, stop rather than ask again and again.
        if (settingDriveBack_)
            return;
        settingDriveBack_ = true;
        try {
            drive.setDrive(QString(drivemap::letterOf(folder.Path())));
        } catch (const CallRefused&) { }
        settingDriveBack_ = false;
    }
}

QMargins frameMarginsOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

QPoint centredFramePosition(QSize clientSize, const QMargins& frame, const QRect& area)
{
    QRect outer(QPoint(0, 0), clientSize.grownBy(frame));
    outer.moveCenter(area.center());
    // A frame larger than the area keeps its top-left corner, and so its title bar, on the area.
    return QPoint(std::max(outer.left(), area.left()), std::max(outer.top(), area.top()));
}

void ChooserWindow::followFolder(const FolderList& folder, FileList& files)
{
    try {
        files.setPath(folder.Path());
    } catch (const FileSystemError&) {
        // Unreadable although the folder list could read it: the file list keeps its folder.
    }
}
