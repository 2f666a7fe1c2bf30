#pragma once

#include <optional>

#include <QtGlobal>

/// Trigger modes of the capture device; the code is SetTriggerMode's argument and the position
/// of the mode in the application's trigger list.
enum class TriggerMode : int {
    Normal = 0, ///< the next frame of the running source
    Internal = 1, ///< a frame exposed by the board's own exposure timer
    External = 2, ///< a frame started by a pulse of the trigger input
};

inline constexpr int kTriggerModeCount = 3;

/// The mode of a code; nothing for a code that names none.
constexpr std::optional<TriggerMode> triggerModeFromCode(qint32 code)
{
    if (code < 0 || code >= kTriggerModeCount)
        return std::nullopt;
    return TriggerMode(code);
}

constexpr qint32 triggerModeCode(TriggerMode mode)
{
    return qint32(mode);
}
