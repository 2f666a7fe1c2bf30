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

    /// What a GenICam camera's pixel format is, read without driving the camera.
    enum class Format {
        NotRead, ///< a V4L2 device, or a camera that could not be opened or read
        Supported, ///< the GenICam board brings it to its 8-bit gray page
        NotSupported,
    };
    Format format = Format::NotRead;
    /// Another program holds the GenICam camera: it did not answer, or it answered but another
    /// program has its control.
    bool inUse = false;
    QString pixelFormat {}; ///< the camera's PixelFormat in force, where it was read
};

struct CameraListing
{
    std::vector<FoundCamera> cameras; ///< GenICam cameras first, then V4L2 by device number
    QStringList notes; ///< what could not be searched, and why
};

/// The cameras found now everywhere the SDK looks: GenICam cameras on the machine's networks
/// (discovery packets on each) and USB ports, when the build has GenICam support, and V4L2
/// capture devices, the latter by their stable /dev/v4l/by-id link where there is one.
CameraListing listCameras();

/// The listing as text for a terminal: one line per camera, its configuration line first, then
/// for a GenICam camera its pixel format and whether the board supports it ("in use" for one
/// another program holds), then the notes; a line saying so when nothing was found.
QStringList cameraListText(const CameraListing& listing);
