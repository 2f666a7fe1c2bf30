/*
 * Works out the largest zoom factor at which a whole page still fits its view.
 */
#include "ZoomRules.h"

namespace zoom {

double fitFactor(double viewWidthTw, double twipsPerPixelX, qint32 imageWidth, double viewHeightTw,
                 double twipsPerPixelY, qint32 imageHeight)
{
    // These four values are the divisors below.
    if (imageWidth <= 0 || imageHeight <= 0 || twipsPerPixelX <= 0 || twipsPerPixelY <= 0)
        return 0;
    // For example, 6000 twips at 15 per pixel make 400 pixels; an 800-pixel page gives 0.5.
    const double horizontal = (viewWidthTw / twipsPerPixelX) / double(imageWidth);
    const double vertical = (viewHeightTw / twipsPerPixelY) / double(imageHeight);
    return horizontal < vertical ? horizontal : vertical;
}

} // namespace zoom
