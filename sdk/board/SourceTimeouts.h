#pragma once

#include <utility>
#include <vector>

#include <QString>

#include "BoardConfig.h"
#include "IniFile.h"

// The two waits of a backend whose sources may stall, in the backend's own section: how long one
// grab waits for the frames of its pair (GrabTimeoutMs) and how long OpenVideo waits for the first
// frame of every channel (StartTimeoutMs). The start's default is the backend's.
namespace sourcetimeouts {

inline constexpr int kDefaultGrabMs = 1000;
inline constexpr int kMinGrabMs = 10;
inline constexpr int kMinStartMs = 100;
inline constexpr int kMaxMs = BoardConfig::kMaxWaitMs;

// [section] GrabTimeoutMs into ms, kDefaultGrabMs when the key is absent; false with the error
// when it is no number in range.
inline bool readGrab(const IniFile& ini, const QString& section, int& ms, QString& error)
{
    return ini.readInt(section, QStringLiteral("GrabTimeoutMs"), kMinGrabMs, kMaxMs, kDefaultGrabMs,
                       ms, error);
}

// [section] StartTimeoutMs into ms, defaultMs when the key is absent; false with the error when
// it is no number in range.
inline bool readStart(const IniFile& ini, const QString& section, int defaultMs, int& ms,
                      QString& error)
{
    return ini.readInt(section, QStringLiteral("StartTimeoutMs"), kMinStartMs, kMaxMs, defaultMs,
                       ms, error);
}

// What a backend's check read for its start: the channels to open, the page size and the two
// waits; the start reads nothing of the file again.
template<class ChannelConfig> struct Plan
{
    std::vector<ChannelConfig> channels;
    int width = 0;
    int height = 0;
    int grabTimeoutMs = kDefaultGrabMs;
    int startTimeoutMs = 0;

    void take(std::vector<ChannelConfig> checked, const BoardConfig& board, int grabMs, int startMs)
    {
        channels = std::move(checked);
        width = board.pageWidth;
        height = board.pageHeight;
        grabTimeoutMs = grabMs;
        startTimeoutMs = startMs;
    }
};

} // namespace sourcetimeouts
