#pragma once

#include <optional>

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include "QelComponent.h"

class QelImage;

/// A display view: a window on the main window that draws one page of an image.
/// The container properties Left, Top, Width and Height are in twips; a size read back is the
/// view's size in whole pixels converted to twips, so it snaps to the pixel grid.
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

    // The operator's tools. None of these is traced, and a view that none of them reaches looks
    // and behaves as without them; each default does nothing, so a view may ignore them.

    /// The grab number since the session opened and the count of failed grabs, for the status
    /// box in a corner of the view. The box appears once this was called (and while it is shown).
    virtual void setGrabCounters(qint64 /*grabs*/, qint64 /*failed*/) { }
    /// Shows or hides the status box; shown at start.
    virtual void setStatusBoxShown(bool /*on*/) { }
    /// A line in the status box for three seconds; an empty text takes the line away.
    virtual void showNotice(const QString& /*text*/) { }
    /// A line in the status box that stays until the next call; empty for none.
    virtual void setRecordingStatus(const QString& /*text*/) { }
    /// Draws a crosshair through the page's pixel, or none.
    virtual void setCrosshairAt(std::optional<QPoint> /*pixel*/) { }
    /// The page row that the A-scope shows; -1 (or a row the page does not have) for the middle.
    virtual void setAScopeRow(int /*row*/) { }
    /// Scrolls so that the page position (in image pixels) stands at the viewport's top-left
    /// corner, as far as the scroll range goes. Raises no panned().
    virtual void scrollToPagePosition(QPointF /*position*/) { }
    /// The page position (in image pixels) at the viewport's top-left corner.
    virtual QPointF pagePosition() const { return {}; }
    /// The part of the kept page that the view shows, in image pixels; empty before an image.
    virtual QRect shownPageRect() const { return {}; }
    /// The page pixel under the pointer, as pointerOverPage() last gave it.
    virtual std::optional<QPoint> pixelUnderPointer() const { return std::nullopt; }

Q_SIGNALS:
    /// The user moved the page in the view (drag, wheel, scroll bar, keys); not raised by a zoom,
    /// a resize or scrollToPagePosition.
    void panned(QPointF pagePosition);
    /// The page pixel under the pointer changed; none once the pointer is off the page.
    void pointerOverPage(std::optional<QPoint> pixel);
    /// A Shift+click picked a page row for the A-scope; -1 for a click off the page.
    void rowPicked(int row);

protected:
    virtual void doInitWindow() = 0;
    virtual void doShowImage(QelImage& image) = 0;
    virtual void doRefreshWindow() = 0;
    virtual double doMagnification() = 0;
    virtual void doSetMagnification(double m) = 0;
    virtual void doSetAScope(qint32 on) = 0;
};
