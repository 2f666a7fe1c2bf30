#pragma once

#include <QtGlobal>

// The arithmetic of the display pair, apart from the widgets.
namespace zoom {

constexpr double kStep = 0.5;

// "+" stays enabled unless the upper view's value went above 10; "-" only above 0.5.
inline bool plusEnabledAt(double magnification)
{
    return !(magnification > 10.0);
}
inline bool minusEnabledAt(double magnification)
{
    return magnification > 0.5;
}

// The factor that fits a page into a view: each view size in twips over the screen's twips per
// pixel, in double precision, over the page size; the smaller of the two, the vertical on a tie.
// Returns 0 when the page has no size, so the caller can leave the zoom alone.
double fitFactor(double viewWidthTw, double twipsPerPixelX, qint32 imageWidth, double viewHeightTw,
                 double twipsPerPixelY, qint32 imageHeight);

} // namespace zoom

// The sizes the window's resize gives the two views, in twips with single-precision results.
namespace pairlayout {

inline float upperWidth(float windowWidth, float upperLeft)
{
    return windowWidth - upperLeft - 200.0f;
}
inline float upperHeight(float windowHeight, float upperTop)
{
    return (windowHeight - upperTop - 500.0f) / 2.0f;
}
inline float lowerTop(float upperTop, float upperHeight)
{
    return upperTop + upperHeight + 50.0f;
}

} // namespace pairlayout
