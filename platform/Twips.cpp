/*
 * Converts between twips and screen pixels. The conversions take their factor from the services in
 * effect, which come back to the screen functions here when no override is set.
 */
#include "Twips.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

#include "Services.h"

namespace twips {
namespace {

double screenPerPixel(bool horizontal)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 15.0;
    const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    // 1440 twips make an inch, so 96 dpi gives 15 and 120 dpi gives 12.
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

} // namespace

double screenPerPixelX()
{
    return screenPerPixel(true);
}

double screenPerPixelY()
{
    return screenPerPixel(false);
}

double perPixelX()
{
    return Services::current().perPixelX();
}

double perPixelY()
{
    return Services::current().perPixelY();
}

int toPixelsX(double tw)
{
    return int(std::lround(tw / perPixelX()));
}

int toPixelsY(double tw)
{
    return int(std::lround(tw / perPixelY()));
}

QRect toPixels(double left, double top, double width, double height)
{
    // Position and size round separately: at 15 twips per pixel, left 8 and width 8 each become 1.
    return QRect(toPixelsX(left), toPixelsY(top), toPixelsX(width), toPixelsY(height));
}

double fromPixelsX(int px)
{
    return px * perPixelX();
}

double fromPixelsY(int px)
{
    return px * perPixelY();
}

} // namespace twips
