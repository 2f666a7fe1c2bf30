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

/// What a board type's binarization can store, which decides the image types it accepts.
enum class Binarization {
    None, ///< gray values only
    OneBit, ///< gray values and one bit a pixel
    Full, ///< every rule of kImageTypes
};

constexpr bool stores(Binarization binarization, BinarizeRule rule)
{
    switch (binarization) {
    case Binarization::None:
        return rule == BinarizeRule::None;
    case Binarization::OneBit:
        return rule == BinarizeRule::None || rule == BinarizeRule::Bit;
    case Binarization::Full:
        return true;
    }
    return false;
}

/// The image-type count of BoardCapabilities for a binarization: the codes of kImageTypes from 0
/// up to the first type whose rule it cannot store.
constexpr int acceptedImageTypes(Binarization binarization)
{
    int n = 0;
    while (n < kImageTypeCount && stores(binarization, kImageTypes[n].rule))
        ++n;
    return n;
}

// A board accepts the codes 0 .. n - 1 and no others, so a type that a board of lesser
// binarization stores must come before every type it does not.
static_assert(
    [] {
        for (Binarization b : {Binarization::None, Binarization::OneBit, Binarization::Full}) {
            for (int i = acceptedImageTypes(b); i < kImageTypeCount; ++i) {
                if (stores(b, kImageTypes[i].rule))
                    return false;
            }
        }
        return true;
    }(),
    "kImageTypes: the types that a board without binarization, or with one bit only, stores "
    "must come first, or that board cannot accept them by a count");

struct BoardTypeRow
{
    int code;
    BoardCapabilities capabilities;
};

/// The board types with channels. The external trigger input exists above type 1 only; type 6
/// binarizes to one bit only; types 1 and below do not binarize.
inline constexpr BoardTypeRow kBoardTypes[] = {
    // code, {channels per board, trigger modes, image types}
    {1, {4, 2, acceptedImageTypes(Binarization::None)}},
    {2, {2, 3, acceptedImageTypes(Binarization::Full)}},
    {3, {2, 3, acceptedImageTypes(Binarization::Full)}},
    {6, {4, 3, acceptedImageTypes(Binarization::OneBit)}},
};

/// A code not listed above: no channels, the rest as a board above type 1, or as one of type 1
/// or less.
inline constexpr BoardCapabilities kUnlistedAbove1 = {0, 3, acceptedImageTypes(Binarization::Full)};
inline constexpr BoardCapabilities kUnlisted1OrLess
    = {0, 2, acceptedImageTypes(Binarization::None)};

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
