/*
 * Keeps two display views in step by sending each zoom, layout and tool command to both. Signals
 * from either view's overlay come back here: a pan scrolls the other view if linked, a pointer
 * move updates both crosshairs, and a picked row goes to both. Pans, resizes and applied zooms end
 * in shownPartsMoved, which tells listeners to ask shownPageRect again. Zoom commands also set the
 * enabled state of the two buttons.
 */
#include "DisplayPair.h"

#include <QAbstractButton>
#include <QEvent>

#include "ZoomRules.h"
#include "platform/Twips.h"
#include "sdk/QelDisplayEx.h"
#include "sdk/QelDisplayOverlay.h"
#include "sdk/QelImage.h"

namespace {

QelDisplayOverlay& toolsOf(QelDisplayEx& view, QObject& owner)
{
    if (QelDisplayOverlay* overlay = QelDisplayOverlay::of(view))
        return *overlay;
    return *new QelNoDisplayOverlay(&owner);
}

} // namespace

DisplayPair::DisplayPair(QelDisplayEx& upper, QelDisplayEx& lower, QelImage& image,
                         QAbstractButton& plus, QAbstractButton& minus)
    : upper_(upper),
      lower_(lower),
      upperTools_(toolsOf(upper, *this)),
      lowerTools_(toolsOf(lower, *this)),
      image_(image),
      plus_(plus),
      minus_(minus)
{
    // Capturing the overlay's pointer tells panned which side moved, since the signal carries only
    // the position.
    for (QelDisplayOverlay* view : {&upperTools_, &lowerTools_}) {
        connect(view, &QelDisplayOverlay::panned, this,
                [this, view](QPointF position) { panned(*view, position); });
        connect(view, &QelDisplayOverlay::pointerOverPage, this, &DisplayPair::pointerOverPage);
        connect(view, &QelDisplayOverlay::rowPicked, this, &DisplayPair::setAScopeRow);
    }
    upper_.installEventFilter(this);
    lower_.installEventFilter(this);
}

bool DisplayPair::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the view handles its own resize event. The base class result is
    // returned, so the event still reaches the view.
    if (event->type() == QEvent::Resize && (watched == &upper_ || watched == &lower_))
        Q_EMIT shownPartsMoved();
    return QObject::eventFilter(watched, event);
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
    Q_EMIT shownPartsMoved();
}

void DisplayPair::zoomIn()
{
    upper_.Magnification(upper_.Magnification() + zoom::kStep);
    // The lower view gets what the upper view holds, which may differ from the sum.
    lower_.Magnification(upper_.Magnification());
    // The step is applied first and the button judged afterwards. If the view holds 10.0, plus
    // stays enabled; one more step to 10.5 disables it.
    plus_.setEnabled(zoom::plusEnabledAt(upper_.Magnification()));
    minus_.setEnabled(true);
    Q_EMIT shownPartsMoved();
}

void DisplayPair::zoomOut()
{
    upper_.Magnification(upper_.Magnification() - zoom::kStep);
    lower_.Magnification(upper_.Magnification());
    // Going from 1.0 to 0.5 disables minus, because 0.5 is not above the limit.
    minus_.setEnabled(zoom::minusEnabledAt(upper_.Magnification()));
    plus_.setEnabled(true);
    Q_EMIT shownPartsMoved();
}

void DisplayPair::zoomToFit()
{
    // The views draw in device pixels, which are smaller than the layout's pixels on a screen
    // with scaling.
    const double dpr = upper_.devicePixelRatioF() > 0 ? upper_.devicePixelRatioF() : 1.0;
    // With 15 twips per layout pixel and a ratio of 1.5, a device pixel is 10 twips. A view 6000
    // twips wide then has 600 device pixels, and a page 1200 pixels wide gets a horizontal factor
    // of 0.5.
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
    upper_.Magnification(factor);
    lower_.Magnification(factor);
    plus_.setEnabled(true);
    minus_.setEnabled(true);
    Q_EMIT shownPartsMoved();
}

void DisplayPair::layout(float windowWidth, float windowHeight)
{
    // The upper view must be sized first, as the lower one copies the size it holds. For a window
    // height of 10500 and a top of 500, the height is 4750 and the lower view starts at 5300.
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
    upperTools_.setGrabCounters(grabs, failed);
    lowerTools_.setGrabCounters(grabs, failed);
}

void DisplayPair::setSkew(const QString& text)
{
    upperTools_.setSkew(text);
    lowerTools_.setSkew(text);
}

void DisplayPair::setStatusBoxes(bool on)
{
    statusBoxes_ = on;
    upperTools_.setStatusBoxShown(on);
    lowerTools_.setStatusBoxShown(on);
}

void DisplayPair::showNotice(const QString& text)
{
    upperTools_.showNotice(text);
    lowerTools_.showNotice(text);
}

void DisplayPair::setRecordingStatus(const QString& text)
{
    upperTools_.setRecordingStatus(text);
    lowerTools_.setRecordingStatus(text);
}

void DisplayPair::setProblem(const QString& text)
{
    upperTools_.setProblem(text);
    lowerTools_.setProblem(text);
}

void DisplayPair::setHint(const QString& text)
{
    upperTools_.setHint(text);
    lowerTools_.setHint(text);
}

void DisplayPair::setLinkedPan(bool on)
{
    // Takes effect at the next pan; switching it on does not align the views.
    linkedPan_ = on;
}

void DisplayPair::panned(QelDisplayOverlay& from, QPointF position)
{
    // The follower's scroll raises no panned of its own, so nothing comes back.
    if (linkedPan_)
        (&from == &upperTools_ ? lowerTools_ : upperTools_).scrollToPagePosition(position);
    Q_EMIT shownPartsMoved();
}

void DisplayPair::setCrosshair(bool on)
{
    // When switched off, both overlays receive an empty position. When on, the upper view is asked
    // first.
    crosshair_ = on;
    // Switched on with the pointer over a view, it shows at once.
    std::optional<QPoint> at;
    if (on)
        at = upperTools_.pixelUnderPointer() ? upperTools_.pixelUnderPointer()
                                             : lowerTools_.pixelUnderPointer();
    upperTools_.setCrosshairAt(at);
    lowerTools_.setCrosshairAt(at);
}

void DisplayPair::pointerOverPage(std::optional<QPoint> pixel)
{
    // Overlays may report the pointer while the crosshair is off, so this keeps such reports from
    // drawing it.
    if (!crosshair_)
        return;
    upperTools_.setCrosshairAt(pixel);
    lowerTools_.setCrosshairAt(pixel);
}

void DisplayPair::setAScopeRow(int row)
{
    // Any negative row is stored as -1, so aScopeRow has a single value for the default.
    aScopeRow_ = row < 0 ? -1 : row;
    upperTools_.setAScopeRow(aScopeRow_);
    lowerTools_.setAScopeRow(aScopeRow_);
}

QRect DisplayPair::shownPageRect(int page) const
{
    if (page == 0)
        return upperTools_.shownPageRect();
    if (page == 1)
        return lowerTools_.shownPageRect();
    return {};
}
