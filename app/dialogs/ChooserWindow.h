#pragma once

#include <utility>

#include <QDialog>
#include <QMargins>
#include <QRect>
#include <QString>

#include "platform/MessageBox.h"

class DriveList;
class Services;
class FileList;
class FolderList;

// What the two file dialogs' windows share: drive, folder and file lists bound together, every
// closing but OK through the close event, Escape pressing nothing, Enter pressing a button only
// while that button has the focus, and the path that OK confirms.
class ChooserWindow : public QDialog
{
    Q_OBJECT
public:
    // Where the window stands when it is shown.
    enum class Placement {
        // Where the window system places new windows, as long as the window was never moved.
        ByWindowSystem,
        // Centred, frame included, on the screen of its owner (or the primary screen).
        CentredOnScreen,
    };

    ChooserWindow(const Services& services, QWidget* owner, Qt::WindowFlags flags,
                  Placement placement);

    // The path confirmed with OK; empty unless the window was accepted.
    QString confirmedPath() const { return confirmedPath_; }

public Q_SLOTS:
    void reject() override;

protected:
    // Run by the window's constructor once its own members are set: the controls, their tab
    // order, then their handlers.
    void buildControls();
    // A control of this window, built from args (its caption, or nothing) with this window as
    // its parent, then named and placed at geometry.
    template<class T, class... Args>
    T* addControl(const char* name, const QRect& geometry, Args&&... args)
    {
        auto* control = new T(std::forward<Args>(args)..., this);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(geometry);
        return control;
    }
    // OK's acceptance with the path it composed.
    void confirm(const QString& path);

    // Every closing but OK's rejects the window, and forgets any path confirmed before.
    void closeEvent(QCloseEvent* event) final;
    void showEvent(QShowEvent* event) final;
    void keyPressEvent(QKeyEvent* event) override;

    // The drive list's change: the folder list goes to the drive's root. When that drive cannot be
    // opened, the platform's error is shown and the drive list is set back to the drive of the
    // folder still shown, which takes the lists to that drive's root.
    void followDrive(DriveList& drive, FolderList& folder, MsgIcon icon, const QString& title);
    // The folder list's change: the file list follows.
    static void followFolder(const FolderList& folder, FileList& files);

    const Services& services_;

private:
    virtual void createControls() = 0;
    virtual void setTabOrder() = 0;
    virtual void connectHandlers() = 0;

    const Placement placement_;
    QString confirmedPath_;
    bool settingDriveBack_ = false;
};

// The frame's margins around a window's client area; none before the window system has framed it.
QMargins frameMarginsOf(const QWidget& window);

// The position (the frame's top-left corner, as QWidget::move takes it for a window) at which a
// window whose client area has clientSize and whose frame has the given margins stands centred in
// area, frame included; a frame larger than the area starts at the area's top-left corner.
QPoint centredFramePosition(QSize clientSize, const QMargins& frame, const QRect& area);
