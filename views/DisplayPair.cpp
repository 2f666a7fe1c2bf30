/*
 * Keeps two display views of one image in step, page 0 on the upper and page 1 on the lower. Zoom,
 * layout, status and A-scope calls go to both views, with the upper one as the reference for size
 * and zoom. Signals from either view come back here: a pan is passed to the other view if linking
 * is on, while a pointer position or picked row is applied to both. The views, image and buttons
 * are held by reference and must outlive the pair.
 */
#include "DisplayPair.h"

#include <QAbstractButton>

#include "ZoomRules.h"
#include "platform/Twips.h"
#include "sdk/QelDisplayEx.h"
#include "sdk/QelImage.h"

DisplayPair::DisplayPair(QelDisplayEx& upper, QelDisplayEx& lower, QelImage& image,
                         QAbstractButton& plus, QAbstractButton& minus)
    : upper_(upper), lower_(lower), image_(image), plus_(plus), minus_(minus)
{
    for (QelDisplayEx* view : {&upper_, &lower_}) {
        // The signal carries only a position, so the lambda also captures the view it came from,
        // which panned needs to find the other one.
        connect(view, &QelDisplayEx::panned, this,
                [this, view](QPointF position) { panned(*view, position); });
        connect(view, &QelDisplayEx::pointerOverPage, this, &DisplayPair::pointerOverPage);
        connect(view, &QelDisplayEx::rowPicked, this, &DisplayPair::setAScopeRow);
    }
}

void DisplayPair::showAScope(bool on)
{
    upper_.AScope(on ? 1 : 0);
    lower_.AScope(on ? 1 : 0);
}

void DisplayPair::zoomOneToOne()
{
    upper_.Magnification(1.0);
    lower_.Magnification(1.0);
    plus_.setEnabled(true);
    minus_.setEnabled(true);
}

// Plus is switched by the zoom the upper view actually took, and minus is enabled because a step
// in leaves room to go back.
void DisplayPair::zoomIn()
{
    upper_.Magnification(upper_.Magnification() + zoom::kStep);
    // The lower view gets what the upper view holds, which may differ from the sum.
    lower_.Magnification(upper_.Magnification());
    plus_.setEnabled(zoom::plusEnabledAt(upper_.Magnification()));
    minus_.setEnabled(true);
}

void DisplayPair::zoomOut()
{
    upper_.Magnification(upper_.Magnification() - zoom::kStep);
    lower_.Magnification(upper_.Magnification());
    minus_.setEnabled(zoom::minusEnabledAt(upper_.Magnification()));
    plus_.setEnabled(true);
}

void DisplayPair::zoomToFit()
{
    // The views draw in device pixels, which are smaller than the layout's pixels on a screen
    // with scaling.
    const double dpr = upper_.devicePixelRatioF() > 0 ? upper_.devicePixelRatioF() : 1.0;
    // Dividing by the ratio gives twips per device pixel: 15 at a ratio of 1.5 becomes 10, so a
    // view 3000 twips wide counts as 300 pixels, not 200.
    const double tppX = twips::perPixelX() / dpr;
    const qint32 imageWidth = image_.ImageWidth();
    const double viewWidth = upper_.Width();
    const double tppY = twips::perPixelY() / dpr;
    const qint32 imageHeight = image_.ImageHeight();
    const double viewHeight = upper_.Height();
    const double factor
        = zoom::fitFactor(viewWidth, tppX, imageWidth, viewHeight, tppY, imageHeight);
    if (factor <= 0)
        return; // a page without size has no fit; the zoom stays as it is
    // Both views take the factor worked out from the upper view, which relies on layout having
    // given them the same size.
    upper_.Magnification(factor);
    lower_.Magnification(factor);
    plus_.setEnabled(true);
    minus_.setEnabled(true);
}

// The upper view is sized first, because the lower one copies its size and is placed from its top
// and height as read back.
void DisplayPair::layout(float windowWidth, float windowHeight)
{
    upper_.Width(pairlayout::upperWidth(windowWidth, upper_.Left()));
    upper_.Height(pairlayout::upperHeight(windowHeight, upper_.Top()));
    lower_.Width(upper_.Width());
    lower_.Height(upper_.Height());
    const float top = upper_.Top();
    const float height = upper_.Height();
    lower_.Top(pairlayout::lowerTop(top, height));
}

void DisplayPair::setGrabCounters(qint64 grabs, qint64 failed)
{
    upper_.setGrabCounters(grabs, failed);
    lower_.setGrabCounters(grabs, failed);
}

void DisplayPair::setStatusBoxes(bool on)
{
    statusBoxes_ = on;
    upper_.setStatusBoxShown(on);
    lower_.setStatusBoxShown(on);
}

void DisplayPair::showNotice(const QString& text)
{
    upper_.showNotice(text);
    lower_.showNotice(text);
}

void DisplayPair::setRecordingStatus(const QString& text)
{
    upper_.setRecordingStatus(text);
    lower_.setRecordingStatus(text);
}

// Switching on does not line the views up; they keep their offset until the next pan.
void DisplayPair::setLinkedPan(bool on)
{
    linkedPan_ = on;
}

void DisplayPair::panned(QelDisplayEx& from, QPointF position)
{
    // The follower's scroll raises no panned of its own, so nothing comes back.
    if (linkedPan_)
        (&from == &upper_ ? lower_ : upper_).scrollToPagePosition(position);
}

void DisplayPair::setCrosshair(bool on)
{
    crosshair_ = on;
    // Switched on with the pointer over a view, it shows at once.
    std::optional<QPoint> at;
    // The upper view is asked first. If the pointer is over neither, or the switch goes off, the
    // empty value clears the crosshair on both.
    if (on)
        at = upper_.pixelUnderPointer() ? upper_.pixelUnderPointer() : lower_.pixelUnderPointer();
    upper_.setCrosshairAt(at);
    lower_.setCrosshairAt(at);
}

// An empty pixel means the pointer has left the page, and passing it on removes the crosshair from
// both views.
void DisplayPair::pointerOverPage(std::optional<QPoint> pixel)
{
    if (!crosshair_)
        return;
    upper_.setCrosshairAt(pixel);
    lower_.setCrosshairAt(pixel);
}

void DisplayPair::setAScopeRow(int row)
{
    // Any negative row becomes -1, which the views show as the middle row.
    aScopeRow_ = row < 0 ? -1 : row;
    upper_.setAScopeRow(aScopeRow_);
    lower_.setAScopeRow(aScopeRow_);
}

QRect DisplayPair::shownPageRect(int page) const
{
    if (page == 0)
        return upper_.shownPageRect();
    if (page == 1)
        return lower_.shownPageRect();
    return {};
}
