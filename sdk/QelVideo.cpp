#include "QelVideo.h"

#include "QelImage.h"

void QelVideo::AllocImage(QelImage& image)
{
    tracedMethod("AllocImage", image.instanceName().toStdString(), [&] { doAllocImage(image); });
}

void QelVideo::Grab(QelImage& image)
{
    tracedMethod("Grab", image.instanceName().toStdString(), [&] { doGrab(image); });
}
