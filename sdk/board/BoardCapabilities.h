#pragma once

#include "sdk/ImageTypes.h"
#include "sdk/board/TriggerMode.h"

/// What the capture device offers on one board type: the rows the device consults for the
/// channel count and for the trigger modes and image types it accepts.
struct BoardCapabilities
{
    int channelsPerBoard; ///< 0: no channel to grab from
    int triggerModes; ///< the codes 0 .. triggerModes - 1 are accepted
    int imageTypes; ///< the codes 0 .. imageTypes - 1 are accepted

    constexpr bool accepts(TriggerMode mode) const { return int(mode) < triggerModes; }
    constexpr bool accepts(QelImageType type) const { return int(type) < imageTypes; }
};

struct BoardTypeRow
{
    int code;
    BoardCapabilities capabilities;
};

/// The board types with channels. The external trigger input exists above type 1 only; type 6
/// binarizes to one bit only; types 1 and below do not binarize.
inline constexpr BoardTypeRow kBoardTypes[] = {
    // code, {channels per board, trigger modes, image types}
    {1, {4, 2, 1}},
    {2, {2, 3, 4}},
    {3, {2, 3, 4}},
    {6, {4, 3, 2}},
};

/// A code not listed above: no channels, the rest as a board above type 1, or as one of type 1
/// or less.
inline constexpr BoardCapabilities kUnlistedAbove1 = {0, 3, 4};
inline constexpr BoardCapabilities kUnlisted1OrLess = {0, 2, 1};

constexpr BoardCapabilities boardCapabilities(int boardType)
{
    for (const BoardTypeRow& row : kBoardTypes) {
        if (row.code == boardType)
            return row.capabilities;
    }
    return boardType > 1 ? kUnlistedAbove1 : kUnlisted1OrLess;
}

static_assert(
    [] {
        for (const BoardTypeRow& row : kBoardTypes) {
            const BoardCapabilities& c = row.capabilities;
            if (c.triggerModes > kTriggerModeCount || c.imageTypes > kImageTypeCount
                || c.triggerModes < 1 || c.imageTypes < 1)
                return false;
        }
        return true;
    }(),
    "every board type accepts Normal and Gray and no code beyond the tables");
