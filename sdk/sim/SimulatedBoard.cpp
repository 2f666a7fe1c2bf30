/*
 * Plays a frame grabber with the steady clock and synthesised pictures. open fixes the page size
 * and the periods and sets start_, the common origin of the frame grid and the trigger grid. A
 * grab first sleeps until its frame is due, then fills two pages for two neighbouring channels,
 * with gain, offset and levels folded into one map. written_ remembers what went into each page,
 * so that a later grab can rewrite the moving parts alone and changedRows can tell which rows they
 * touched.
 */
#include "SimulatedBoard.h"

#include <algorithm>
#include <thread>

#include "FrameSynthesis.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/IniFile.h"
#include "sdk/imaging/Levels.h"

namespace {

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
    // Whole periods gone by, plus one: with a period of 40 ms and now 100 ms after start, 100 / 40
    // + 1 = 3 gives the tick at 120 ms; at exactly 80 ms it is 120 too. The period must not be
    // zero, which both callers check.
    const auto elapsed = now - start;
    return start + (elapsed / period + 1) * period;
}

// The rows that the rectangles cover on a page of that height, overlapping ones joined.
ChangedRows rowsOf(const std::array<frameSynthesis::PageRect, 3>& rects, int height)
{
    std::array<RowSpan, 3> spans {};
    int n = 0;
    for (const frameSynthesis::PageRect& r : rects) {
        const int first = std::max(0, r.y);
        const int end = std::min(height, r.y + r.h);
        if (r.w > 0 && first < end)
            spans[std::size_t(n++)] = {first, end - first};
    }
    // Three at most: in order of their first row by insertion.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && spans[std::size_t(j)].first < spans[std::size_t(j - 1)].first; --j)
            std::swap(spans[std::size_t(j)], spans[std::size_t(j - 1)]);
    ChangedRows rows;
    for (int i = 0; i < n; ++i) {
        const RowSpan& r = spans[std::size_t(i)];
        RowSpan* last = rows.spans > 0 ? &rows.span[std::size_t(rows.spans - 1)] : nullptr;
        // Spans that only touch are joined too: rows 10 to 29 and 30 to 34 become first 10, count
        // max(20, 30 + 5 - 10) = 25. The max keeps a span inside the last one from shortening it.
        if (last && r.first <= last->first + last->count)
            last->count = std::max(last->count, r.first + r.count - last->first);
        else
            rows.span[std::size_t(rows.spans++)] = r;
    }
    return rows;
}

} // namespace

bool SimulatedBoard::open(const BoardConfig& board, const IniFile& ini, QString& error)
{
    // Closing first leaves the board closed when the trigger period cannot be read, not running on
    // the old settings.
    close();
    double triggerPeriodMs = 0;
    if (!ini.readDouble(QStringLiteral("Simulation"), QStringLiteral("TriggerPeriodMs"), 0, 60000,
                        0.0, triggerPeriodMs, error))
        return false;
    width_ = board.pageWidth;
    height_ = board.pageHeight;
    framePeriod_ = fromMs(board.framePeriodMs);
    triggerPeriod_ = fromMs(triggerPeriodMs);
    triggerTimeout_ = fromMs(board.triggerTimeoutMs);
    start_ = Clock::now();
    written_ = {};
    open_ = true;
    return true;
}

void SimulatedBoard::close()
{
    open_ = false;
    // The next open may bring another page size, so its first grab must render in full.
    written_ = {};
}

qint32 SimulatedBoard::grab(const GrabSettings& s, std::uint8_t* page0, std::uint8_t* page1)
{
    if (!open_)
        return BoardError::NotOpen;
    if (!waitForFrame(s))
        return BoardError::TriggerTimeout;
    fill(s, 0, s.firstChannel, page0);
    fill(s, 1, s.firstChannel + 1, page1);
    return BoardError::NoError;
}

std::optional<ChangedRows> SimulatedBoard::changedRows(int page) const
{
    if (page < 0 || page > 1)
        return std::nullopt;
    return written_[std::size_t(page)].changed;
}

bool SimulatedBoard::waitForFrame(const GrabSettings& s)
{
    const auto now = Clock::now();
    const auto exposure = std::chrono::microseconds(std::max(0, s.exposureUs));
    switch (s.triggerMode) {
    case TriggerMode::Internal:
        std::this_thread::sleep_until(now + exposure);
        return true;
    case TriggerMode::External: {
        const auto giveUp = now + triggerTimeout_;
        const auto pulse = triggerPeriod_.count() > 0 ? nextTick(start_, triggerPeriod_, now)
                                                      : Clock::time_point::max();
        // With no trigger connected, pulse is time_point::max() and ends here, before the exposure
        // is added to it. Only the pulse must come within the timeout; the exposure may end later.
        if (pulse > giveUp) {
            std::this_thread::sleep_until(giveUp);
            return false;
        }
        std::this_thread::sleep_until(pulse + exposure);
        return true;
    }
    case TriggerMode::Normal:
        break;
    }
    if (framePeriod_.count() > 0)
        std::this_thread::sleep_until(nextTick(start_, framePeriod_, now));
    return true;
}

void SimulatedBoard::fill(const GrabSettings& s, int slot, int channel, std::uint8_t* page)
{
    const int gain
        = s.triggerMode == TriggerMode::Normal ? 256 : levels::exposureGainQ8(s.exposureUs);
    // Gain, offset and the levels asked for depend on a pixel's level alone: the synthesis
    // writes the levels mapped, which spares a pass over the page.
    levels::LevelMap map = levels::identity();
    if (gain != 256 || s.offset != 0)
        levels::applyGainOffset(map.data(), map.size(), gain, s.offset);
    if (s.levels)
        map = levels::compose(map, *s.levels);

    Written& w = written_[std::size_t(slot)];
    // update leaves the ramp as it stands, so channel and map must match. It also needs the old
    // grab number to find the old square, hence w is brought up to date only afterwards.
    if (s.pagesKept && w.page == page && w.channel == channel && w.map == map) {
        w.changed = rowsOf(
            frameSynthesis::update(page, width_, height_, channel, w.grabNumber, s.grabNumber, map),
            height_);
    } else {
        frameSynthesis::render(page, width_, height_, channel, s.grabNumber, map);
        w.changed.reset();
    }
    w.page = page;
    w.channel = channel;
    w.grabNumber = s.grabNumber;
    w.map = map;
}
