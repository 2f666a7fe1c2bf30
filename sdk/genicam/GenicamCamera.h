#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "sdk/CameraFeatures.h"

/// One frame of a camera, with what its camera and the host say of when it was taken.
struct GenicamFrame
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0; ///< bytes at data
    int width = 0;
    int height = 0;
    int linePadding = 0; ///< bytes the camera adds after the pixels of each line
    quint32 pixelFormat = 0; ///< the GenICam pixel format code of the frame
    /// Holds the bytes at data: they stay valid while a copy of it lives, and the camera may
    /// reuse them once the last copy is gone (a stream buffer goes back to its stream).
    std::shared_ptr<const void> keep;

    /// The camera's timestamp of the frame in ns, on the camera's own clock; none when the
    /// camera gives none.
    std::optional<qint64> deviceNs;
    /// When the frame reached the host (its first packet), on the host's monotonic clock
    /// (std::chrono::steady_clock) in ns; none when the transport does not say.
    std::optional<qint64> systemNs;
    /// The host's monotonic clock in ns when the camera handed the frame to its reader.
    qint64 hostNs = 0;
    /// The camera's number of the frame.
    quint64 frameId = 0;
    /// The numbers are 16-bit and skip 0 (GigE Vision block ids: ..., 65535, 1, 2, ...); else
    /// they count up without wrapping.
    bool shortIds = false;
};

/// The limits of a numeric feature; increment 0 for a feature without steps.
struct GenicamRange
{
    double min = 0;
    double max = 0;
    double increment = 0;
};

/// A GenICam camera as the GenICam board drives it: its features by their standard names
/// (Width, TriggerMode, ExposureTime, ...) and one stream of frames. waitFrame is called from the
/// one thread that drains the camera's stream, while every other call is made from the board's
/// thread, also while a wait is in progress; a call that fails says why in one line, without a
/// line break.
class GenicamCamera
{
public:
    enum class Wait {
        Frame, ///< a complete frame is held in the frame argument
        Timeout, ///< no complete frame came before the deadline
        Lost, ///< the camera is gone (unplugged, no answer): nothing more will come
    };

    virtual ~GenicamCamera() = default;

    /// The camera's identity: two names that open the same camera give the same text.
    virtual QString id() const = 0;

    /// Whether this session controls the camera: a GigE Vision camera takes commands from one
    /// program at a time, and while another holds its control channel every write fails after
    /// a timeout. A USB3 Vision or simulated camera is always controlled by its opener.
    virtual bool isController() = 0;

    /// Whether the camera has the feature and it can be used now.
    virtual bool isAvailable(const QString& feature) = 0;
    /// The entries of an enumeration feature that can be selected now, in the camera's order;
    /// empty when the camera lacks the feature.
    virtual QStringList entries(const QString& feature) = 0;
    /// The entry of an enumeration feature in force; empty when the camera lacks the feature.
    virtual QString currentEntry(const QString& feature) = 0;
    virtual bool setEntry(const QString& feature, const QString& entry, QString& why) = 0;
    /// The value and the limits of an integer or floating-point feature, nothing without it.
    virtual std::optional<double> number(const QString& feature) = 0;
    virtual std::optional<GenicamRange> range(const QString& feature) = 0;
    /// Writes an integer feature rounded to the nearest whole number, a float one as it is.
    virtual bool setNumber(const QString& feature, double value, QString& why) = 0;
    virtual bool execute(const QString& command, QString& why) = 0;

    /// The camera's feature tree as its description gives it, from its root category down, each
    /// category before its members; empty for a camera without one. The drivenBySdk and
    /// needsConfirmation flags are left to the board.
    virtual std::vector<CameraFeature> featureTree() { return {}; }
    /// One node of the tree, read now; nothing when the camera lacks it.
    virtual std::optional<CameraFeature> feature(const QString& name)
    {
        (void)name;
        return std::nullopt;
    }
    /// Writes a feature from its text (a number, an entry, true/false, a string). A value out of
    /// the feature's range or a feature that is not writable is refused before anything is sent.
    virtual bool setFeature(const QString& name, const QString& value, QString& why)
    {
        (void)value;
        why = QStringLiteral("%1: the camera describes no features").arg(name);
        return false;
    }

    /// Starts delivering frames of the region and pixel format in force.
    virtual bool startAcquisition(QString& why) = 0;
    /// Stops delivering; the frames already delivered and not read are dropped.
    virtual void stopAcquisition() = 0;
    /// Whether the camera is gone (unplugged, no answer); why then says so as a wait would.
    virtual bool isLost(QString& why) = 0;
    /// Waits until the next complete frame, the deadline or the loss of the camera. Timeout's
    /// why covers the frames since the latest complete one, not only this wait's.
    virtual Wait waitFrame(std::chrono::steady_clock::time_point deadline, GenicamFrame& frame,
                           QString& why)
        = 0;
};

/// Opens the camera that a channel's Camera key names, or returns nullptr and sets why.
using GenicamOpener
    = std::function<std::unique_ptr<GenicamCamera>(const QString& name, QString& why)>;
