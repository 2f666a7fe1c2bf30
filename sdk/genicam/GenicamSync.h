#pragma once

#include <chrono>
#include <optional>

#include <QString>
#include <QStringList>

#include "GenicamCamera.h"
#include "sdk/CaptureRecord.h"

// Cameras of a pair taken together: a hardware line from the camera that sends its exposure
// signal to the camera that triggers its frames from it, and IEEE 1588 clocks that make the two
// cameras' timestamps one clock. Every function is given the camera and says in one line what
// the camera lacks or refused; the board turns that line into its note.
namespace genicamsync {

/// The LineSource entries that carry a camera's exposure, best first: the signal that is high
/// while the sensor exposes, else the nearest a camera offers.
const QStringList& exposureSignals();

/// Sends the camera's exposure signal out on line: LineSelector = line, LineMode = Output (where
/// the line has a LineMode), LineSource = the first of exposureSignals() the line offers. Returns
/// the camera's LineSource entry in force, or nothing with why set to what it lacks or refused.
std::optional<QString> sendExposureOn(GenicamCamera& camera, const QString& line, QString& why);

/// Makes the camera take each frame on a rising edge of line: TriggerSelector = FrameStart,
/// TriggerSource = line, TriggerActivation = RisingEdge (where it has one), TriggerMode = On; a
/// line that can be an output is made an input first. Returns the TriggerSource entry in force,
/// or nothing with why set; a refusal midway leaves TriggerMode Off.
std::optional<QString> followLine(GenicamCamera& camera, const QString& line, QString& why);

/// What an IEEE 1588 state says of the camera's clock.
enum class PtpRole {
    Unsynchronised, ///< no common time yet (Initializing, Listening, Uncalibrated, ...) or none
    Master, ///< the clock the others follow
    Slave, ///< following a master, calibrated
};

/// The role of a state as GevIEEE1588Status or PtpStatus names it (any case); Unsynchronised for
/// a state the table lacks.
PtpRole roleOf(const QString& state);

/// Whether two cameras with these states run on one clock: both synchronised, and not two
/// masters (two masters are two clocks). Master and Slave, or both Slave of a third master.
bool bothLocked(const QString& state0, const QString& state1);

/// Switches IEEE 1588 on: GevIEEE1588 (GigE Vision) or PtpEnable (the standard feature) = true.
/// Returns the feature that reports the camera's state, or nothing with why set.
std::optional<QString> enablePtp(GenicamCamera& camera, QString& why);

/// One camera's IEEE 1588 state, read from the camera at most once an interval: a feature read
/// over GigE Vision is a round trip on the network, too slow for every grab.
class PtpWatch
{
public:
    static constexpr std::chrono::milliseconds kReadInterval {1000};

    PtpWatch() = default;
    /// statusFeature: GevIEEE1588Status or PtpStatus, as enablePtp() gave it.
    explicit PtpWatch(QString statusFeature) : statusFeature_(std::move(statusFeature)) { }

    bool inUse() const { return !statusFeature_.isEmpty(); }
    const QString& statusFeature() const { return statusFeature_; }
    /// The state of the latest read; empty before the first or where the camera gives none.
    const QString& state() const { return state_; }

    /// Reads the state when no read was made yet or the latest is kReadInterval old. Returns
    /// the state before when this read changed it. A read that gives nothing keeps the state.
    std::optional<QString> poll(GenicamCamera& camera, std::chrono::steady_clock::time_point now);

private:
    QString statusFeature_;
    QString state_;
    std::optional<std::chrono::steady_clock::time_point> readAt_;
};

/// When the two pages' cameras are locked to one clock (record.clockState, bothLocked()), their
/// device timestamps compare as they are: the pages' capture times are set apart by exactly the
/// difference of their source times, about the mean of the two estimates the record held, so
/// that skewNs() is the device timestamp difference. Returns whether it did so; a record
/// without both pages' source times, or not locked, is left as it was.
bool compareOnSharedClock(GrabCapture& record);

} // namespace genicamsync
