// The acquisition settings: channel pair, trigger and image type lists and the three sliders.

#include <QLineEdit>

#include "StepRule.h"
#include "frmMain.h"
#include "platform/DropDownList.h"
#include "platform/HSlider.h"
#include "platform/NumberText.h"
#include "sdk/QelImage.h"
#include "sdk/QelVideo.h"

void frmMain::cboChannel_Click()
{
    if (!blnVideoOpen)
        return;
    // The device takes the first channel of the pair: entry 2, "CH4-5", sets channel 4.
    guarded([&] { QelVideo1->SetChannel(2 * cboChannel->ListIndex()); });
}

void frmMain::cboTrigger_Click()
{
    if (!blnVideoOpen)
        return;
    guarded([&] { QelVideo1->SetTriggerMode(cboTrigger->ListIndex()); });
}

void frmMain::cboImageType_Click()
{
    if (!blnVideoOpen)
        return;
    guarded([&] {
        QelVideo1->SetImageType(cboImageType->ListIndex());
        QelVideo1->AllocImage(*QelImage1);
    });
}

void frmMain::sldBinLevel_Scroll()
{
    guarded([&] {
        txtBinLevel->setText(signedNumberText(sldBinLevel->Value()));
        if (blnVideoOpen && blnBinarizeUsable)
            QelVideo1->SetBinLevel(sldBinLevel->Value());
    });
}

void frmMain::sldExposure_Scroll()
{
    guarded([&] {
        txtExposure->setText(signedNumberText(sldExposure->Value()));
        // The slider counts milliseconds and the device microseconds, so 25 is sent as 25000.
        if (blnVideoOpen)
            QelVideo1->SetExposureTime(sldExposure->Value() * 1000);
    });
}

void frmMain::sldOffset_Scroll()
{
    guarded([&] {
        txtOffset->setText(signedNumberText(sldOffset->Value()));
        if (blnVideoOpen)
            QelVideo1->SetOffset(sldOffset->Value());
    });
}
