#include "Twips.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace twips {
namespace {

double testX = 0;
double testY = 0;

double screenPerPixel(bool horizontal)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 15.0;
    const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

} // namespace

double perPixelX()
{
    return testX > 0 ? testX : screenPerPixel(true);
}

double perPixelY()
{
    return testY > 0 ? testY : screenPerPixel(false);
}

int toPixelsX(double tw)
{
    return int(std::lround(tw / perPixelX()));
}

int toPixelsY(double tw)
{
    return int(std::lround(tw / perPixelY()));
}

double fromPixelsX(int px)
{
    return px * perPixelX();
}

double fromPixelsY(int px)
{
    return px * perPixelY();
}

void setPerPixelForTests(double x, double y)
{
    testX = x;
    testY = y;
}

} // namespace twips
