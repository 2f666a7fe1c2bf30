#include "DisplayPair.h"

#include <QAbstractButton>

#include "ZoomRules.h"
#include "platform/Twips.h"
#include "sdk/QelDisplayEx.h"
#include "sdk/QelImage.h"

DisplayPair::DisplayPair(QelDisplayEx& upper, QelDisplayEx& lower, QelImage& image,
                         QAbstractButton& plus, QAbstractButton& minus)
    : upper_(upper), lower_(lower), image_(image), plus_(plus), minus_(minus)
{ }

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
    const double tppX = twips::perPixelX();
    const qint32 imageWidth = image_.ImageWidth();
    const double viewWidth = upper_.Width();
    const double tppY = twips::perPixelY();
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
}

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
