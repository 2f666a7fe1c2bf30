#pragma once

#include <string_view>

#include <QtGlobal>

#include "sdk/ImageTypes.h"

// What the main window offers once a session is open on a board type: the channel-pair list, the
// trigger list, and whether the image-type list and the threshold and exposure controls are in
// use. The device keeps its own table of what it accepts; this one is the window's.
struct BoardOffer
{
    qint32 channelsPerBoard; // 0: no channel-pair entries
    int triggerEntries; // the first entries of kTriggerEntries
    // The image type selected and the list enabled, the threshold and the exposure read back and
    // their controls enabled; blnBinarizeUsable.
    bool binarizeControls;
    int imageTypesKept; // image-type entries the list ends with, after the selection
};

// The trigger list's entries; the position is the trigger mode code.
inline constexpr std::string_view kTriggerEntries[] = {"Normal", "Internal", "External"};

// The image-type entries from the first through last.
constexpr int imageTypesThrough(QelImageType last)
{
    return imageTypeInfo(last).code + 1;
}

struct BoardOfferRow
{
    qint32 boardType;
    BoardOffer offer;
};

inline constexpr BoardOfferRow kBoardOffers[] = {
    // board type, {channels per board, trigger entries, binarize controls, image types kept}
    {1, {4, 2, false, kImageTypeCount}},
    {2, {2, 3, true, kImageTypeCount}},
    {3, {2, 3, true, kImageTypeCount}},
    // Ends with "Gray" and "1 pixel 1 bit Binarization." and no entry selected.
    {6, {4, 3, true, imageTypesThrough(QelImageType::Bin1)}},
};

// A board type not listed: no channel pairs; otherwise above 1 as the binarizing boards, 1 or less
// as the plain ones.
inline constexpr BoardOffer kOfferAbove1 = {0, 3, true, kImageTypeCount};
inline constexpr BoardOffer kOffer1OrLess = {0, 2, false, kImageTypeCount};

constexpr BoardOffer boardOffer(qint32 boardType)
{
    for (const BoardOfferRow& row : kBoardOffers) {
        if (row.boardType == boardType)
            return row.offer;
    }
    return boardType > 1 ? kOfferAbove1 : kOffer1OrLess;
}
