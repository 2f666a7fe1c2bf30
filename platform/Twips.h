#pragma once

// The layout unit: 1 twip = 1/1440 inch. Twips per pixel follow the screen's logical dots per inch
// (15 at 96 dpi).
namespace twips {

double perPixelX();
double perPixelY();

// Whole pixels for a length in twips, rounded to the nearest pixel.
int toPixelsX(double tw);
int toPixelsY(double tw);
double fromPixelsX(int px);
double fromPixelsY(int px);

// Tests fix the screen's resolution; 0 restores the screen's own.
void setPerPixelForTests(double x, double y);

} // namespace twips
