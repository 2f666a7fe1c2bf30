// The zoom buttons, the A-scope box, and the views laid out again when the window changes size.

#include <QCheckBox>
#include <QEvent>
#include <QMoveEvent>
#include <QResizeEvent>

#include "StepRule.h"
#include "frmMain.h"
#include "platform/Twips.h"
#include "views/DisplayPair.h"

void frmMain::chkAScope_Click()
{
    guarded([&] { displayPair_->showAScope(chkAScope->isChecked()); });
}

void frmMain::cmdDisp1_Click()
{
    guarded([&] { displayPair_->zoomOneToOne(); });
}

void frmMain::cmdDispPlus_Click()
{
    guarded([&] { displayPair_->zoomIn(); });
}

void frmMain::cmdDispMinus_Click()
{
    guarded([&] { displayPair_->zoomOut(); });
}

void frmMain::cmdDispFull_Click()
{
    guarded([&] { displayPair_->zoomToFit(); });
}

void frmMain::Form_Resize()
{
    if (windowState() & Qt::WindowMinimized)
        return;
    // The window's Width and Height are its outer size, frame and caption included.
    const QSize outer = frameGeometry().size();
    lastLayoutFrame_ = outer;
    guarded([&] {
        displayPair_->layout(float(twips::fromPixelsX(outer.width())),
                             float(twips::fromPixelsY(outer.height())));
    });
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (displayPair_)
        Form_Resize();
}

void frmMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window manager may add its frame only after the first layout; lay out again then.
    if (displayPair_ && isVisible() && frameGeometry().size() != lastLayoutFrame_)
        Form_Resize();
}

void frmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Restoring or maximizing is signalled as a state change, not always as a resize.
    if (event->type() == QEvent::WindowStateChange && displayPair_)
        Form_Resize();
}
