#pragma once

#include <vector>

#include <QString>
#include <QStringList>

/// A camera found on the machine, with the line that names it in a configuration file.
struct FoundCamera
{
    enum class Kind {
        Genicam, ///< a [Channel<N>] of Source = genicam
        V4l2, ///< a [Channel<N>] with Kind = v4l2 of Source = live
    };

    Kind kind = Kind::Genicam;
    QString configLine; ///< "Camera = <name>" or "Device = <path>", to paste as it is
    QString description; ///< maker, model, serial or the device's own name; where it is
};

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

struct CameraListing
{
    std::vector<FoundCamera> cameras; ///< GenICam cameras first, then V4L2 by device number
    QStringList notes; ///< what could not be searched, and why
};

/// The cameras found now: GenICam ones (when the build has GenICam support) and V4L2 capture
/// devices, the latter by their stable /dev/v4l/by-id link where there is one.
CameraListing listCameras(const CameraSearch& search = {});

/// The listing as text for a terminal: one line per camera, its configuration line first, then
/// the notes; a line saying so when nothing was found.
QStringList cameraListText(const CameraListing& listing);
