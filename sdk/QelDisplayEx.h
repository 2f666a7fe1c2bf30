#pragma once

#include <QWidget>

#include "QelComponent.h"

class QelImage;

/// A display view: a window on the main window that draws one page of an image.
/// The container properties Left, Top, Width and Height are in twips; a size read back is the
/// view's size in whole pixels converted to twips, so it snaps to the pixel grid.
///
/// The operator's tools reach a view through its QelDisplayOverlay (QelDisplayOverlay::of), not
/// through this interface, which holds only the traced members.
class QelDisplayEx : public QWidget, public QelComponent
{
    Q_OBJECT
public:
    QelDisplayEx(QString name, QWidget* parent);

    /// Prepares the view; called once, after the main window is shown.
    void InitWindow()
    {
        tracedMethod("InitWindow", "", [&] { doInitWindow(); });
    }
    /// Keeps the image and draws its current page now.
    void ShowImage(QelImage& image);
    /// Draws again from the image last given, taking the page current now; draws nothing before
    /// any image was given.
    void RefreshWindow()
    {
        tracedMethod("RefreshWindow", "", [&] { doRefreshWindow(); });
    }
    /// Screen pixels per image pixel. A get right after a put gives the value in force.
    double Magnification()
    {
        return tracedGet<double>("Magnification", [&] { return doMagnification(); });
    }
    void Magnification(double m)
    {
        tracedPut("Magnification", m, [&] { doSetMagnification(m); });
    }
    /// 1 shows the A-scope overlay, 0 hides it.
    void AScope(qint32 on)
    {
        tracedPut("AScope", on, [&] { doSetAScope(on); });
    }

    float Left();
    void Left(float tw);
    float Top();
    void Top(float tw);
    float Width();
    void Width(float tw);
    float Height();
    void Height(float tw);

protected:
    virtual void doInitWindow() = 0;
    virtual void doShowImage(QelImage& image) = 0;
    virtual void doRefreshWindow() = 0;
    virtual double doMagnification() = 0;
    virtual void doSetMagnification(double m) = 0;
    virtual void doSetAScope(qint32 on) = 0;
};
