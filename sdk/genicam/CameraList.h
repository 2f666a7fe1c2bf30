#pragma once

#include <QString>

#include "sdk/CameraListing.h"

/// Where listCameras looks.
struct CameraSearch
{
    /// GenICam cameras on the networks of the machine: sends discovery packets on each.
    bool gigEVision = true;
    bool usb3Vision = true;
    /// The GenICam library's own test interface with its one simulated camera.
    bool fakeInterface = false;
    bool v4l2 = true;
    /// The folder that holds dev/ and sys/: "/" but for a test's own tree.
    QString root = QStringLiteral("/");
};

/// The cameras found now where search says: GenICam ones (when the build has GenICam support)
/// and V4L2 capture devices. listCameras() is this with the default search.
CameraListing listCameras(const CameraSearch& search);
