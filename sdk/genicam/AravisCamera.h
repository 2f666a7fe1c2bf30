#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "GenicamCamera.h"

/// The transport layers on which a camera's name is looked up. The simulated cameras named
/// fake:<serial> need none of them.
struct AravisInterfaces
{
    bool gigEVision = true;
    bool usb3Vision = true;
    /// The library's own test interface, which offers one simulated camera.
    bool fake = false;
};

/// Brings a buffer's system timestamp (wall-clock time of its first packet) to the host's
/// monotonic clock at pickup, from the two clocks read together then. Where the wall clock
/// stepped since the previous frame (an adjustment moves its difference from the monotonic
/// clock by more than kStepNs), or the timestamp lies after the pickup or long before it, the
/// frame's time is its pickup.
class WallToMonotonic
{
public:
    static constexpr qint64 kStepNs = 5'000'000;
    static constexpr qint64 kMaxAgeNs = 2'000'000'000;

    /// systemNs 0: the transport gave no timestamp, and the pickup is the frame's time.
    qint64 convert(qint64 systemNs, qint64 wallNowNs, qint64 monotonicNowNs);

private:
    std::optional<qint64> difference_; // wall less monotonic at the previous frame
};

/// A camera that an interface reports, as its listing shows it.
struct AravisDeviceInfo
{
    QString id; ///< the name to write as Camera = (vendor-model-serial)
    QString address;
    QString vendor;
    QString model;
    QString serial;
    QString protocol; ///< GigEVision, USB3Vision, Fake
    /// The PixelFormat in force, read without keeping control of the camera; empty when it could
    /// not be read.
    QString pixelFormat;
    bool formatSupported = false; ///< grabs bring pixelFormat to the 8-bit gray page
    /// Another program holds the camera: it did not answer the open, or another has its control.
    bool inUse = false;
};

/// Opens a camera through Aravis: fake:<serial> as one of its in-process simulated cameras
/// (nothing leaves the process), any other name looked up on the interfaces given, by its id,
/// physical id or address. Returns nullptr and sets why when it cannot.
std::unique_ptr<GenicamCamera> openAravisCamera(const QString& name,
                                                const AravisInterfaces& interfaces, QString& why);

/// The cameras that the interfaces given find now, each with its pixel format. GigE Vision looks
/// for cameras on every network of the machine, USB3 Vision on its USB buses. Each camera is
/// opened to read its PixelFormat; a GigE Vision camera whose control the open took is released
/// before anything is read, and reads need no control.
std::vector<AravisDeviceInfo> listAravisDevices(const AravisInterfaces& interfaces);
