#pragma once

#include <chrono>

#include "sdk/board/BoardBackend.h"
#include "sdk/board/BoardConfig.h"

/// The simulated board: synthesised frames (frameSynthesis) on a frame clock that starts at
/// open, an internal exposure timer and an external trigger input.
///
/// Timing of a grab, blocking the calling thread:
///   Normal    the next frame of the [Board] FramePeriodMs grid (at once when the period is 0);
///   Internal  an exposure started at the grab, ending after the exposure time;
///   External  the next pulse of the trigger input ([Simulation] TriggerPeriodMs, 0 = nothing
///             connected), then the exposure; without a pulse within [Board] TriggerTimeoutMs
///             the grab gives up after that timeout with BoardError::TriggerTimeout.
/// Brightness: in the Internal and External modes the exposure time scales the picture
/// (levels::kUnityExposureUs = unity gain, saturating); the offset adds a black level in every
/// mode, clipped to 0..255.
/// Every grab writes every pixel of both pages, as a real frame's arrival does.
class SimulatedBoard : public BoardBackend
{
public:
    bool check(const BoardConfig& board, const IniFile& ini, QString& error) override;
    bool start(const IniFile& ini, QString& error) override;
    void close() override;
    qint32 grab(const GrabSettings& s, std::uint8_t* page0, std::uint8_t* page1) override;
    /// A grab fails while it waits for its frame, before any pixel is written.
    bool failsBeforeWriting() const override { return true; }
    /// Both pages are one frame of the frame clock (ns since the open): the skew is 0.
    GrabCapture lastCapture() const override { return capture_; }

private:
    using Clock = std::chrono::steady_clock;

    // Waits as the trigger mode asks; false when no trigger came in time.
    // taken: when the frame's exposure began (the tick, the pulse, the grab).
    bool waitForFrame(const GrabSettings& s, Clock::time_point& taken);
    void record(const GrabSettings& s, Clock::time_point taken);
    void fill(const GrabSettings& s, int channel, std::uint8_t* page) const;

    bool open_ = false;
    BoardConfig board_; // as the latest check read it
    double triggerPeriodMs_ = 0;
    int width_ = 0;
    int height_ = 0;
    Clock::time_point start_;
    Clock::duration framePeriod_ {};
    Clock::duration triggerPeriod_ {};
    Clock::duration triggerTimeout_ {};
    GrabCapture capture_;
};
