/*
 * Maps the view's twip properties onto the widget's pixel geometry, and passes images on to the
 * subclass. Each call goes through the tracing helpers, which run the lambda before they return.
 */
#include "QelDisplayEx.h"

#include <algorithm>

#include "QelImage.h"
#include "platform/Twips.h"

QelDisplayEx::QelDisplayEx(QString name, QWidget* parent) : QWidget(parent), QelComponent(name)
{
    setObjectName(name);
}

void QelDisplayEx::ShowImage(QelImage& image)
{
    tracedMethod("ShowImage", image.instanceName().toStdString(), [&] { doShowImage(image); });
}

float QelDisplayEx::Left()
{
    return tracedGet<float>("Left", [&] { return float(twips::fromPixelsX(x())); });
}

void QelDisplayEx::Left(float tw)
{
    // At 15 twips per pixel, putting 100 moves the view to pixel 7, and a get then gives 105; the
    // trace of the put still shows 100.
    tracedPut("Left", tw, [&] { move(twips::toPixelsX(tw), y()); });
}

float QelDisplayEx::Top()
{
    return tracedGet<float>("Top", [&] { return float(twips::fromPixelsY(y())); });
}

void QelDisplayEx::Top(float tw)
{
    tracedPut("Top", tw, [&] { move(x(), twips::toPixelsY(tw)); });
}

float QelDisplayEx::Width()
{
    return tracedGet<float>("Width", [&] { return float(twips::fromPixelsX(width())); });
}

void QelDisplayEx::Width(float tw)
{
    // A negative width becomes 0. The current height is passed along because resize() sets both.
    tracedPut("Width", tw, [&] { resize(std::max(0, twips::toPixelsX(tw)), height()); });
}

float QelDisplayEx::Height()
{
    return tracedGet<float>("Height", [&] { return float(twips::fromPixelsY(height())); });
}

void QelDisplayEx::Height(float tw)
{
    tracedPut("Height", tw, [&] { resize(width(), std::max(0, twips::toPixelsY(tw))); });
}
