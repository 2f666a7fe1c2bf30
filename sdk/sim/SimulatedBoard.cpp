/*
 * Produces grabs from the clock instead of from hardware. The settings that check stores are
 * turned into durations by start, which also sets the time origin; frame and trigger ticks lie on
 * grids counted from that origin. A grab first waits as its trigger mode demands, then renders two
 * consecutive channels and records the times. So check must succeed before start, and start must
 * run before grab.
 */
#include "SimulatedBoard.h"

#include <algorithm>
#include <thread>

#include "FrameSynthesis.h"
#include "SimLogging.h"
#include "platform/Logging.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/IniFile.h"
#include "sdk/imaging/Levels.h"

namespace {

// Going through a floating-point duration keeps fractions of a millisecond, which the cast then
// cuts to whole clock ticks.
std::chrono::steady_clock::duration fromMs(double ms)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(ms));
}

// The first tick of the grid start + k * period that lies after now.
std::chrono::steady_clock::time_point nextTick(std::chrono::steady_clock::time_point start,
                                               std::chrono::steady_clock::duration period,
                                               std::chrono::steady_clock::time_point now)
{
    // With a period of 40 ms and 100 ms elapsed this gives 100 / 40 + 1 = 3, the tick at 120 ms.
    // Exactly on a tick, the following one is taken. The period must not be 0, so callers test it
    // first.
    const auto elapsed = now - start;
    return start + (elapsed / period + 1) * period;
}

} // namespace

bool SimulatedBoard::check(const BoardConfig& board, const IniFile& ini, QString& error)
{
    // Read into a local, so that a failed check leaves the stored settings as they were.
    double triggerPeriodMs = 0;
    if (!ini.readDouble(QStringLiteral("Simulation"), QStringLiteral("TriggerPeriodMs"), 0, 60000,
                        0.0, triggerPeriodMs, error))
        return false;
    board_ = board;
    triggerPeriodMs_ = triggerPeriodMs;
    return true;
}

bool SimulatedBoard::start(const IniFile&, QString&)
{
    close();
    width_ = board_.pageWidth;
    height_ = board_.pageHeight;
    framePeriod_ = fromMs(board_.framePeriodMs);
    triggerPeriod_ = fromMs(triggerPeriodMs_);
    triggerTimeout_ = fromMs(board_.triggerTimeoutMs);
    start_ = Clock::now();
    open_ = true;
    return true;
}

void SimulatedBoard::close()
{
    open_ = false;
    capture_ = {};
}

qint32 SimulatedBoard::grab(const GrabSettings& s, std::uint8_t* page0, std::uint8_t* page1)
{
    if (!open_)
        return BoardError::NotOpen;
    Clock::time_point taken;
    // A timeout returns before the pages and the capture record are touched.
    if (!waitForFrame(s, taken)) {
        qCWarning(lcSdkSim).noquote()
            << QStringLiteral("grab %1 failed: no external trigger within %2 ms (code %3)")
                   .arg(s.grabNumber)
                   .arg(board_.triggerTimeoutMs)
                   .arg(BoardError::TriggerTimeout);
        return BoardError::TriggerTimeout;
    }
    fill(s, s.firstChannel, page0);
    fill(s, s.firstChannel + 1, page1);
    record(s, taken);
    return BoardError::NoError;
}

void SimulatedBoard::record(const GrabSettings& s, Clock::time_point taken)
{
    using std::chrono::nanoseconds;
    // Read after both pages are filled, so it lies later than the capture time by the exposure and
    // the rendering.
    const qint64 host
        = std::chrono::duration_cast<nanoseconds>(Clock::now().time_since_epoch()).count();
    const qint64 capture
        = std::chrono::duration_cast<nanoseconds>(taken.time_since_epoch()).count();
    // The frame clock counts from the open; in Normal mode with a frame period its ticks number
    // the frames, else each grab makes its own frame.
    const qint64 clock = std::chrono::duration_cast<nanoseconds>(taken - start_).count();
    // In Normal mode taken lies on a tick, so the division is exact: 120 ms at a 40 ms period is
    // frame 3. A caller that grabs slowly sees numbers left out.
    const quint64 number = s.triggerMode == TriggerMode::Normal && framePeriod_.count() > 0
        ? quint64((taken - start_) / framePeriod_)
        : quint64(s.grabNumber);
    for (PageCapture& page : capture_.pages) {
        page.known = true;
        page.sourceNs = clock;
        page.hostNs = host;
        page.captureNs = capture;
        page.frameNumber = number;
        page.skipped = 0;
    }
}

bool SimulatedBoard::waitForFrame(const GrabSettings& s, Clock::time_point& taken)
{
    const auto now = Clock::now();
    taken = now;
    const auto exposure = std::chrono::microseconds(std::max(0, s.exposureUs));
    switch (s.triggerMode) {
    case TriggerMode::Internal:
        std::this_thread::sleep_until(now + exposure);
        return true;
    case TriggerMode::External: {
        const auto giveUp = now + triggerTimeout_;
        // Without a trigger period the pulse lies at the end of time, so the grab waits out the
        // timeout and fails.
        const auto pulse = triggerPeriod_.count() > 0 ? nextTick(start_, triggerPeriod_, now)
                                                      : Clock::time_point::max();
        if (pulse > giveUp) {
            std::this_thread::sleep_until(giveUp);
            return false;
        }
        taken = pulse;
        // The timeout limits the wait for the pulse only; the exposure may run past it.
        std::this_thread::sleep_until(pulse + exposure);
        return true;
    }
    case TriggerMode::Normal:
        break;
    }
    // Without a frame period a Normal grab returns at once, with the time of the call as its
    // capture time.
    if (framePeriod_.count() > 0) {
        taken = nextTick(start_, framePeriod_, now);
        std::this_thread::sleep_until(taken);
    }
    return true;
}

void SimulatedBoard::fill(const GrabSettings& s, int channel, std::uint8_t* page) const
{
    const int gain
        = s.triggerMode == TriggerMode::Normal ? 256 : levels::exposureGainQ8(s.exposureUs);
    // Gain and offset depend on a pixel's level alone: the synthesis writes the levels mapped,
    // which spares a pass over the page.
    levels::LevelMap map = levels::identity();
    // At gain 256 and offset 0 the map stays the identity, as in Normal mode without an offset.
    if (gain != 256 || s.offset != 0)
        levels::applyGainOffset(map.data(), map.size(), gain, s.offset);
    frameSynthesis::render(page, width_, height_, channel, s.grabNumber, map);
}
