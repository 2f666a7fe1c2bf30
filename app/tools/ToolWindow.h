#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

// Where a tool window of frame size `tool` opens, all in global coordinates: beside the main
// window's frame on its screen (`screen`, the available part), on the right where it fits, else on
// the left; where neither side has room, over the lower view (its top-right corner, so that the
// view's status box stays in sight), never left of it, where the controls are. Kept on the
// screen vertically; a window taller than the screen starts at its top.
QPoint toolWindowPosition(const QRect& mainFrame, const QRect& screen, const QRect& lowerView,
                          QSize tool);

// A window of the operator's tools, owned by the main window (`owner`): a window of its own, in
// the interface face, that never keeps the application running once the main window has closed.
// At its first showing it is placed by toolWindowPosition(); after that it stays where the user
// puts it until the program ends. Nothing of it is kept across runs.
class ToolWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ToolWindow(QWidget* owner);

    // The part of the owner the window may cover when there is no room beside it, in practice the
    // lower view; without it, the owner's whole inside.
    void setCoverable(const QWidget* area);
    // A window on screen goes away; a hidden or minimized one comes back on top with the focus.
    void toggle();

    void setVisible(bool visible) override;

private:
    void placeBesideOwner();

    QPointer<const QWidget> coverable_;
    bool placed_ = false;
};
