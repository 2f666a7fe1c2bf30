#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "GenicamCamera.h"
#include "GenicamChannelConfig.h"
#include "sdk/CaptureRecord.h"
#include "sdk/board/BoardBackend.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/SourceTimeouts.h"

/// Grab error codes of the GenICam board, beside those of BoardError.h. A camera lost or a
/// broken stream is BoardError::SourceError and a missing trigger pulse BoardError::TriggerTimeout,
/// as on the other boards.
namespace GenicamError {

/// No frame of a camera within [GenICam] GrabTimeoutMs in trigger mode Normal or Internal; the
/// live board reports a stalled source with the same code.
constexpr qint32 FrameTimeout = 20;

} // namespace GenicamError

/// The GenICam board: each channel is a GigE Vision or USB3 Vision camera, or a simulated one, as
/// its [Channel<N>] section names it (docs/genicam.md).
///
/// OpenVideo opens every camera, sets its region to the page size, centred on the sensor, and a
/// pixel format of the board's format table (mono, packed mono, Bayer, RGB, YUV), which grabs
/// bring to the 8-bit gray page (GenicamPixels.h); it starts the
/// cameras free-running and waits at most [GenICam] StartTimeoutMs for a first frame of each.
/// From the open to the close, a thread per camera drains its stream as frames arrive into a
/// ring of its newest frames (framepairing::FrameRing), so that the camera's queue never fills.
/// A grab takes a frame of each camera of the pair from the rings: in trigger mode Normal by the
/// board's pairing rule (the frame of the other camera nearest in time by default), in Internal
/// the first frame of each that came after a software trigger sent to both cameras together, in
/// External the first frame of each on the cameras' trigger input line after the grab began. It
/// waits at most [GenICam] GrabTimeoutMs for the pair and fails before it writes either page; a
/// successful grab keeps the pages' capture record (lastCapture). The exposure time
/// drives ExposureTime in the trigger modes, the offset BlackLevel; a camera without one of them
/// is told once, after a successful open, and the setting has no effect there.
///
/// Synchronised cameras (docs/genicam.md): a channel with SyncOutputLine sends its exposure
/// signal on that line and is driven by the trigger modes; the channel after it, with
/// SyncInputLine, takes every frame from that line in every mode and gets no software trigger.
/// With [GenICam] Ptp = on every camera's IEEE 1588 clock is switched on, and its state read at
/// most once a second during grabs; a camera that lacks what a key needs is told once at open,
/// and the key has no effect there.
///
/// Every camera is opened before any feature of any is written; a GigE Vision camera whose
/// control another program holds is refused then. The whole open, from the first camera looked
/// up to the last first frame, takes at most BoardConfig::kMaxWaitMs.
class GenicamBoard : public BoardBackend
{
public:
    /// Receives one line for each feature a camera lacks (at open) and each failed grab.
    using NoteSink = std::function<void(const QString&)>;
    /// The host's monotonic clock, for how old a camera's IEEE 1588 state is.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// opener: how the cameras are opened, by default through Aravis on GigE Vision and
    /// USB3 Vision; notes: by default the standard error output; clock: by default
    /// std::chrono::steady_clock.
    explicit GenicamBoard(GenicamOpener opener = {}, NoteSink notes = {}, Clock clock = {});
    ~GenicamBoard() override;

    bool check(const BoardConfig& board, const IniFile& ini, QString& error) override;
    bool start(const IniFile& ini, QString& error) override;
    void close() override;
    qint32 grab(const GrabSettings& s, std::uint8_t* page0, std::uint8_t* page1) override;
    bool failsBeforeWriting() const override { return true; }
    std::shared_ptr<CameraFeatures> features(int channel) override;
    GrabCapture lastCapture() const override { return capture_; }
    void setPairingRule(PairingRule rule) override { rule_ = rule; }

    /// Why the latest failed grab failed: the channel's section and the reason, one line.
    const QString& lastProblem() const { return lastProblem_; }

    /// The IEEE 1588 state of a channel's camera as last read ("Slave", "Listening", ...); empty
    /// without Ptp = on, for a camera without the clock, or while the board is closed.
    QString clockState(int channel) const;
    /// Fills the record of a grab of channels firstChannel and firstChannel + 1: the clock
    /// states of the pair's cameras, and, once both are locked to one clock, the pages' capture
    /// times set apart by their device timestamps (genicamsync::compareOnSharedClock).
    void addClockRecord(GrabCapture& record, int firstChannel) const;

    /// A camera may take seconds from the start command to its first frame; the other waits
    /// and their ranges are sdk/board/SourceTimeouts.h.
    static constexpr int kDefaultStartTimeoutMs = 3000;

    /// The BlackLevel value of an offset (-128..127, clamped), spread over the feature's range
    /// and put on its steps.
    static double blackLevelFor(int offset, const GenicamRange& range);

private:
    struct Channel;

    bool openCameras(const IniFile& ini, std::chrono::steady_clock::time_point budget,
                     QString& error);
    bool setUp(Channel& channel, const IniFile& ini, int width, int height, QString& error);
    // The channel's sync line, once its trigger is reset; the channel before it is set up.
    void setUpSyncLine(Channel& channel);
    // Ptp = on: the camera's IEEE 1588 clock switched on and its first state told.
    void setUpPtp(Channel& channel);
    // Reads the camera's IEEE 1588 state when it is due, and tells a change.
    void pollPtp(Channel& channel);
    // The channel's Feature.<name> keys, after the board's own settings; each refusal one line.
    void applyFileFeatures(Channel& channel, const IniFile& ini);
    qint32 apply(Channel& channel, const GrabSettings& s);
    // The grab's frames, taken from the rings of the channels of pair; a failed grab's code.
    qint32 takeFrames(const std::vector<Channel*>& pair, const GrabSettings& s, qint64 beganNs,
                      std::chrono::steady_clock::time_point deadline);
    void stopDrains();
    qint32 fail(const Channel& channel, qint32 code, const QString& why);
    // Keeps the problem of a failed grab and reports it with its code; gives the code.
    qint32 fail(qint32 code, const QString& problem);
    void note(const Channel& channel, const QString& what);
    void noteRefusal(Channel& channel, const QString& feature, const QString& why);

    // What the latest successful check read.
    using Plan = sourcetimeouts::Plan<GenicamChannelConfig>;

    GenicamOpener opener_;
    NoteSink notes_;
    Clock clock_;
    Plan plan_;
    bool ptp_ = false; // [GenICam] Ptp = on
    QStringList pendingNotes_; // the notes of an open in progress, given once it succeeds
    std::vector<std::unique_ptr<Channel>> channels_;
    std::chrono::milliseconds grabTimeout_ {sourcetimeouts::kDefaultGrabMs};
    int width_ = 0;
    int height_ = 0;
    bool open_ = false;
    QString lastProblem_;
    PairingRule rule_ = PairingRule::Nearest;
    GrabCapture capture_;
};
