/*
 * Runs the device calls that take an image, and keeps the session's grab counters in step with how
 * each grab ended.
 */
#include "QelVideo.h"

#include "CameraFeatures.h"
#include "QelImage.h"

void QelVideo::AllocImage(QelImage& image)
{
    tracedMethod("AllocImage", image.instanceName().toStdString(), [&] { doAllocImage(image); });
}

void QelVideo::Grab(QelImage& image)
{
    ++session_.grabs;
    try {
        tracedMethod("Grab", image.instanceName().toStdString(), [&] { doGrab(image); });
    } catch (...) {
        ++session_.failedGrabs;
        session_.lastGrabCode = -1;
        throw;
    }
    // Reading the code changes nothing on the device: every operation but GetErrorCode sets it.
    try {
        session_.lastGrabCode = doGetErrorCode();
    } catch (const CallRefused&) {
        session_.lastGrabCode = -1;
    }
    // A grab can return normally and still leave a non-zero code, or have its code refused (-1);
    // both count as failed here. A grab that threw was counted above and does not get this far.
    if (session_.lastGrabCode != 0)
        ++session_.failedGrabs;
}

std::shared_ptr<CameraFeatures> QelVideo::features(qint32)
{
    return noCameraFeatures(QStringLiteral("this capture device has no camera settings"));
}
