#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "LiveChannelConfig.h"
#include "sdk/board/BoardBackend.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/SourceTimeouts.h"

class GstChannel;

/// Grab error codes of the live-video board, beside those of BoardError.h. A stream error of a
/// source (a camera unplugged, a file that cannot be decoded) is BoardError::SourceError.
namespace LiveError {

/// No new frame came within [Live] GrabTimeoutMs: the source stalled.
constexpr qint32 FrameTimeout = 20;
/// A video file reached its end and its channel has Loop = 0.
constexpr qint32 EndOfStream = 21;
/// External trigger mode: live sources have no trigger input.
constexpr qint32 NoExternalTrigger = 22;

} // namespace LiveError

/// The live-video board: each channel captures a V4L2 camera, a network camera, a test pattern or
/// a video file through a GStreamer pipeline, as its [Channel<N>] section says
/// (docs/live-video.md). No line it gives or logs holds a network channel's password or the
/// user information of a URL.
///
/// OpenVideo starts every channel and waits at most [Live] StartTimeoutMs for the first frame of
/// each. Every channel is drained as its frames come into a ring of its newest few, each stamped
/// with its capture time on the one clock of every pipeline. A grab pairs a frame of each channel
/// of the pair by the pairing rule (PairingRule::Nearest unless told: the pages at most half the
/// other channel's frame period apart), never a frame that an earlier grab returned, converted
/// to 8-bit gray and scaled to the page size; lastCapture() tells how they were taken. It waits
/// at most [Live] GrabTimeoutMs for each pair. The offset drives a camera's brightness control and,
/// in the Internal trigger mode, the exposure time its exposure control; other sources accept both
/// without effect. While the board is open, a camera's own controls are its channel's features.
class GstBoard : public BoardBackend
{
public:
    GstBoard();
    ~GstBoard() override;

    bool check(const BoardConfig& board, const IniFile& ini, QString& error) override;
    bool start(const IniFile& ini, QString& error) override;
    void close() override;
    qint32 grab(const GrabSettings& s, std::uint8_t* page0, std::uint8_t* page1) override;
    /// Both frames are in hand before either page is written.
    bool failsBeforeWriting() const override { return true; }
    /// The record of the latest successful grab; page 1 unknown in a one-channel grab.
    GrabCapture lastCapture() const override { return capture_; }
    /// Nearest, or NextOfEach: the first frame of each channel after the grab begins.
    void setPairingRule(PairingRule rule) override { pairingRule_ = rule; }
    /// A camera's controls while the board is open; nothing for the other sources.
    std::shared_ptr<CameraFeatures> features(int channel) override;

    /// Why the latest failed grab failed: the channel's section and the reason, one line.
    const QString& lastProblem() const { return lastProblem_; }

    /// The wait at open for every channel's first frame: files and patterns deliver within a
    /// few frames, a camera may take seconds to start streaming. The other waits and their
    /// ranges are sdk/board/SourceTimeouts.h.
    static constexpr int kDefaultStartTimeoutMs = 1000;
    static constexpr int kDefaultCameraStartTimeoutMs = 3000;

    /// How long close() waits for the pipelines to stop; past it they go on stopping in the
    /// background, and a new open of their sources waits for them within its StartTimeoutMs.
    static constexpr std::chrono::milliseconds kCloseWait {1000};
    /// How long a failed open that has used up its StartTimeoutMs still waits for its
    /// pipelines to stop.
    static constexpr std::chrono::milliseconds kFailedOpenStopGrace {250};

private:
    bool checkPlan(const BoardConfig& board, const IniFile& ini, QString& error);
    bool startPlan(const IniFile& ini, QString& error);
    void stopFailedOpen(std::chrono::steady_clock::time_point deadline);
    void stopChannels(std::chrono::steady_clock::time_point deadline);
    // Keeps the problem of a failed grab and reports it with its code; gives the code.
    qint32 fail(qint32 code, const QString& problem);
    // The failure of a grab's channel, its problem on the line; gives the code.
    qint32 channelFailure(int channel, qint32 code);

    // What the latest successful check read: the channels to start and the waits.
    struct Plan : sourcetimeouts::Plan<LiveChannelConfig>
    {
        QStringList secrets; // of every channel, kept out of every line the board gives
    };

    Plan plan_;
    std::vector<std::unique_ptr<GstChannel>> channels_;
    std::chrono::milliseconds grabTimeout_ {sourcetimeouts::kDefaultGrabMs};
    int width_ = 0;
    int height_ = 0;
    bool open_ = false;
    QString lastProblem_;
    PairingRule pairingRule_ = PairingRule::Nearest;
    GrabCapture capture_;
};

/// Initialises GStreamer once per process, without command-line arguments. Safe to call from
/// any thread; returns false with the reason when GStreamer cannot start.
bool ensureGstInitialized(QString& error);
