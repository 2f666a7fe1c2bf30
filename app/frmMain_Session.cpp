// Opening a session on the chosen file: the device set up, a test grab, the lists filled.

#include <cmath>
#include <limits>
#include <string_view>

#include <QLineEdit>
#include <QPushButton>

#include "BoardOffers.h"
#include "StepRule.h"
#include "app/dialogs/frmSelectVideoConfFile.h"
#include "frmMain.h"
#include "platform/DropDownList.h"
#include "platform/HSlider.h"
#include "platform/IntervalTimer.h"
#include "platform/Module1.h"
#include "platform/NumberText.h"
#include "platform/Services.h"
#include "sdk/QelImage.h"
#include "sdk/QelVideo.h"

namespace {

// A device that reports an absurd number of boards must not make the list endless.
constexpr qint64 kMaxChannelPairs = 1024;

// The size is passed along because a string_view need not end in a null character.
QString listText(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString channelPairText(qint64 i)
{
    // Pair 0 reads "CH0-1" and pair 3 reads "CH6-7".
    return QStringLiteral("CH") + QString::number(2 * i) + QLatin1Char('-')
        + QString::number(2 * i + 1);
}

// Empties the list and adds the first count image types.
void fillImageTypes(DropDownList* list, int count)
{
    step([&] { list->Clear(); });
    for (int i = 0; i < count; ++i)
        step([&] { list->AddItem(listText(kImageTypes[i].listText), i); });
}

// Exposure in whole milliseconds, a half going to the even neighbour.
int exposureSliderValue(qint32 exposureUs)
{
    // In the default rounding mode 2500 us gives 2 and 3500 us gives 4.
    const double ms = std::nearbyint(exposureUs / 1000.0);
    // Outside int's range the cast would be undefined; such a value is refused by the slider
    // anyway.
    if (ms > std::numeric_limits<int>::max() || ms < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(ms);
}

} // namespace

void frmMain::OpenVideoDevice()
{
    openCaptureSession();
    // Every run ends with both views redrawn, whatever happened before.
    RefreshBothPages();
    Q_EMIT sessionChanged();
}

void frmMain::openCaptureSession()
{
    qint32 errorCode = 0;
    qint32 simultaneousCount = 0;
    qint32 boardCount = 0;
    qint32 boardType = 0;

    if (blnVideoOpen) {
        // The old session is closed before the dialog appears, so cancelling the dialog leaves no
        // session open and both grab buttons disabled.
        step([&] { QelVideo1->CloseVideo(); });
        blnVideoOpen = false;
        step([&] { cmdGrab->setEnabled(false); });
        step([&] { cmdFreerun->setEnabled(false); });
    }

    step([&] { selectVideoConfFileDialog().Show(this); });
    step([&] { strVideoConfFile = selectVideoConfFileDialog().strVideoConfFilePath(); });
    if (strVideoConfFile.isEmpty())
        return;

    step([&] { QelVideo1->ConfFile(strVideoConfFile); });
    step([&] { QelVideo1->OpenVideo(); });
    // The device reports failure through this code; it is asked for after opening, after the
    // channel set-up and after the test grab, and any value but 0 ends the run.
    step([&] { QelVideo1->GetErrorCode(errorCode); });
    if (errorCode != 0) {
        step([&] {
            services_.messageBox(QStringLiteral("Opening of a video device went wrong."),
                                 MsgIcon::Exclamation, QStringLiteral("Error"));
        });
        return;
    }

    // The board needs a moment after opening before it takes the channel set-up.
    step([&] { Module1::Sleep(350); });
    // The count starts at 0, so if the query leaves it unwritten the device is still told to use
    // 2.
    step([&] { QelVideo1->GetSimultaneousCount(simultaneousCount); });
    if (simultaneousCount != 2)
        step([&] { QelVideo1->SetSimultaneousCount(2); });
    step([&] { QelVideo1->GetErrorCode(errorCode); });
    if (errorCode != 0) {
        step([&] {
            services_.messageBox(QStringLiteral("A setup of simultaneous taking in went wrong."));
        });
        return;
    }

    // The image is allocated and given its two pages before the test grab writes into it.
    step([&] { QelVideo1->AllocImage(*QelImage1); });
    step([&] { QelImage1->PageCount(2); });
    step([&] { QelVideo1->Grab(*QelImage1); });
    step([&] { QelVideo1->GetErrorCode(errorCode); });
    if (errorCode != 0) {
        step([&] {
            services_.messageBox(QStringLiteral("Taking in of video went wrong. (")
                                     + QString::number(errorCode) + QLatin1Char(')'),
                                 MsgIcon::Exclamation, QStringLiteral("Error"));
        });
        return;
    }

    // Open before the lists are filled, so that their first selections reach the device.
    blnVideoOpen = true;
    step([&] { cmdGrab->setEnabled(true); });
    step([&] { cmdFreerun->setEnabled(true); });

    step([&] { QelVideo1->GetBoardCount(boardCount); });
    step([&] { QelVideo1->GetBoardType(boardType); });
    fillChannelList(boardCount, boardOffer(boardType).channelsPerBoard);
    fillTriggerList(boardType);
    fillImageTypeList();
    readBackBinarizeControls(boardType);
    readBackOffset();
}

void frmMain::fillChannelList(qint32 boardCount, qint32 perBoard)
{
    step([&] { cboChannel->Clear(); });
    // The product is formed in 64 bits, since two large 32-bit answers would overflow an int. Two
    // boards of 4 channels give 2 * 4 / 2 = 4 pairs; a zero or negative product leaves the list
    // empty.
    const qint64 pairs = std::min(qint64(boardCount) * qint64(perBoard) / 2, kMaxChannelPairs);
    for (qint64 i = 0; i < pairs; ++i)
        step([&] { cboChannel->AddItem(channelPairText(i), int(i)); });
    step([&] { cboChannel->setListIndex(0); });
}

void frmMain::fillTriggerList(qint32 boardType)
{
    step([&] { cboTrigger->Clear(); });
    const int entries = boardOffer(boardType).triggerEntries;
    for (int i = 0; i < entries; ++i)
        step([&] { cboTrigger->AddItem(listText(kTriggerEntries[i]), i); });
    step([&] { cboTrigger->setListIndex(0); });
}

// Lists every image type and selects none; readBackBinarizeControls makes the selection, and
// afterwards shortens the list where the board type keeps fewer types.
void frmMain::fillImageTypeList()
{
    fillImageTypes(cboImageType, kImageTypeCount);
}

void frmMain::readBackBinarizeControls(qint32 boardType)
{
    const BoardOffer offer = boardOffer(boardType);
    if (!offer.binarizeControls) {
        // With this flag false, sldBinLevel_Scroll still updates its text but sends no level to
        // the device.
        blnBinarizeUsable = false;
        step([&] { cboImageType->setEnabled(false); });
        step([&] { txtBinLevel->setEnabled(false); });
        step([&] { sldBinLevel->setEnabled(false); });
        step([&] { txtExposure->setEnabled(false); });
        step([&] { sldExposure->setEnabled(false); });
        return;
    }

    qint32 binLevel = 0;
    qint32 exposure = 0;
    // Needs the full list from fillImageTypeList, and blnVideoOpen already true, for the selection
    // to reach the device.
    step([&] { cboImageType->setListIndex(0); });
    blnBinarizeUsable = true;
    step([&] { cboImageType->setEnabled(true); });

    step([&] { QelVideo1->GetBinLevel(binLevel); });
    step([&] { sldBinLevel->SetValue(binLevel); });
    step([&] { txtBinLevel->setText(QString::number(binLevel)); });
    step([&] { txtBinLevel->setEnabled(true); });
    step([&] { sldBinLevel->setEnabled(true); });

    step([&] { QelVideo1->GetExposureTime(exposure); });
    // The slider takes whole milliseconds while the text gets the unrounded quotient: for 12500 us
    // the slider is set to 12 and the text is made from 12.5.
    step([&] { sldExposure->SetValue(exposureSliderValue(exposure)); });
    step([&] { txtExposure->setText(signedNumberText(exposure / 1000.0)); });
    step([&] { txtExposure->setEnabled(true); });
    step([&] { sldExposure->setEnabled(true); });

    // After the selection above: the list ends with no entry selected, the device at "Gray".
    if (offer.imageTypesKept < kImageTypeCount)
        fillImageTypes(cboImageType, offer.imageTypesKept);
}

// Runs for every board type, as the offset does not depend on the binarize controls.
void frmMain::readBackOffset()
{
    qint32 offset = 0;
    step([&] { QelVideo1->GetOffset(offset); });
    step([&] { sldOffset->SetValue(offset); });
    step([&] { txtOffset->setText(signedNumberText(offset)); });
}

void frmMain::cmdResetVideoConfFile_Click()
{
    // Must come before the reopening: stopFreerun enables Grab, which would otherwise become
    // usable after an opening that failed.
    if (intFreerunState == 1)
        stopFreerun();
    OpenVideoDevice();
}
