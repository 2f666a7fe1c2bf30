#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QtGlobal>

/// How one page of a grab was taken, as far as its source says. Times are nanoseconds.
struct PageCapture
{
    /// Whether the backend recorded this page at all; a page without a record (a backend that
    /// keeps none, the empty second page of a one-channel grab) shows no time.
    bool known = false;
    /// The source's own timestamp of the frame, on the source's clock: a GenICam camera's buffer
    /// timestamp, a pipeline's base time + buffer time, the simulated board's frame clock.
    std::optional<qint64> sourceNs;
    /// The host's monotonic clock (std::chrono::steady_clock) when the frame reached the program.
    qint64 hostNs = 0;
    /// When the frame was taken, on the host's monotonic clock: the source time brought to that
    /// clock where the source has one, else hostNs. The two pages' capture times compare.
    qint64 captureNs = 0;
    /// The source's own number of the frame, nothing where it has none.
    std::optional<quint64> frameNumber;
    /// Frames of the source lost since the frame of the previous grab: numbers the source gave
    /// that never reached the program (the gaps in its frame numbers). Frames that reached the
    /// program and that no grab took, because grabs come slower than frames, are not counted.
    quint64 skipped = 0;
};

/// The capture record of a grab: one PageCapture per page, and the channels' clock states.
struct GrabCapture
{
    PageCapture pages[2];
    /// A channel's clock synchronisation as its camera reports it ("Locked", "Listening", ...
    /// for IEEE 1588); empty where it is not in use.
    QString clockState[2];

    /// page 1's capture time less page 0's, when both pages are known.
    std::optional<qint64> skewNs() const
    {
        if (!pages[0].known || !pages[1].known)
            return std::nullopt;
        return pages[1].captureNs - pages[0].captureNs;
    }
};

/// How a backend pairs the frames of two free-running channels.
enum class PairingRule {
    /// The newest frame of the channel whose frame came last, with the other channel's frame
    /// nearest in time (sdk/board/FramePairing.h).
    Nearest,
    /// The next frame of each channel after the grab begins; kept for comparison.
    NextOfEach,
};
