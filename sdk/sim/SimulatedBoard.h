#pragma once

#include <array>
#include <chrono>

#include "sdk/board/BoardBackend.h"
#include "sdk/imaging/Levels.h"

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
/// A page that still holds this board's frame of the grab before (GrabSettings::pagesKept) gets
/// only its moving parts rewritten; the static ramp stays.
class SimulatedBoard : public BoardBackend
{
public:
    bool open(const BoardConfig& board, const IniFile& ini, QString& error) override;
    void close() override;
    qint32 grab(const GrabSettings& s, std::uint8_t* page0, std::uint8_t* page1) override;
    /// A grab fails while it waits for its frame, before any pixel is written.
    bool failsBeforeWriting() const override { return true; }
    bool mapsLevels() const override { return true; }
    std::optional<ChangedRows> changedRows(int page) const override;

private:
    using Clock = std::chrono::steady_clock;

    // Waits as the trigger mode asks; false when no trigger came in time.
    bool waitForFrame(const GrabSettings& s);
    void fill(const GrabSettings& s, int slot, int channel, std::uint8_t* page);

    // What the board last wrote to each of the two pages it fills.
    struct Written
    {
        const std::uint8_t* page = nullptr; // nullptr: nothing known
        int channel = 0;
        quint64 grabNumber = 0;
        levels::LevelMap map {};
        std::optional<ChangedRows> changed; // of the latest grab; nothing: all of the page
    };

    bool open_ = false;
    int width_ = 0;
    int height_ = 0;
    Clock::time_point start_;
    Clock::duration framePeriod_ {};
    Clock::duration triggerPeriod_ {};
    Clock::duration triggerTimeout_ {};
    std::array<Written, 2> written_ {};
};
