#pragma once

#include <QRect>

// The layout unit: 1 twip = 1/1440 inch. Twips per pixel follow the screen's logical dots per inch
// (15 at 96 dpi), unless the services in effect fix them.
namespace twips {

double perPixelX();
double perPixelY();

// Whole pixels for a length in twips, rounded to the nearest pixel.
int toPixelsX(double tw);
int toPixelsY(double tw);
// A rectangle given in twips (its left, top, width and height), each rounded to whole pixels.
QRect toPixels(double left, double top, double width, double height);
double fromPixelsX(int px);
double fromPixelsY(int px);

// The screen's own resolution, whatever the services in effect (platform/Services.h) fix.
double screenPerPixelX();
double screenPerPixelY();

} // namespace twips
