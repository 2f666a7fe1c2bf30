// The single grab and free run: the Grab and Freerun buttons, the timer's grabs, the grab time.

#include <QLineEdit>
#include <QPushButton>

#include "StepRule.h"
#include "frmMain.h"
#include "platform/IntervalTimer.h"
#include "platform/NumberText.h"
#include "platform/Services.h"
#include "sdk/QelImage.h"
#include "sdk/QelPerformanceCounter.h"
#include "sdk/QelVideo.h"

namespace {
// At best 1000 / 50 = 20 grabs a second.
constexpr int kFreerunIntervalMs = 50;
}

void frmMain::showGrabTime(double elapsed)
{
    step([&] { txtGrabTime->setText(fixedTwoText(elapsed) + QStringLiteral("ms")); });
}

// The device's code goes into the text: 7 gives "Taking-in error generating (7)".
void frmMain::showGrabError(qint32 errorCode)
{
    step([&] {
        services_.messageBox(QStringLiteral("Taking-in error generating (")
                                 + QString::number(errorCode) + QLatin1Char(')'),
                             MsgIcon::Exclamation, QStringLiteral("Error"));
    });
}

// The time is taken before any message opens, so the wait for the operator is not counted. A
// failed grab leaves the views as they were but still writes its time.
void frmMain::cmdGrab_Click()
{
    qint32 errorCode = 0;
    double elapsed = 0;
    step([&] { QelPerformanceCounter1->StartCount(); });
    step([&] { QelVideo1->Grab(*QelImage1); });
    step([&] { QelVideo1->GetErrorCode(errorCode); });
    // The single grab's time covers the grab and the reading of its error code.
    step([&] { QelPerformanceCounter1->GetElapsedTime(elapsed); });
    if (errorCode != 0)
        showGrabError(errorCode);
    else
        ShowBothPages();
    showGrabTime(elapsed);
    Q_EMIT grabHandled();
}

void frmMain::Timer1_Timer()
{
    if (!blnVideoOpen) {
        Q_EMIT grabHandled();
        return;
    }
    qint32 errorCode = 0;
    double elapsed = 0;
    step([&] { QelPerformanceCounter1->StartCount(); });
    step([&] { QelVideo1->Grab(*QelImage1); });
    // Read before the error code, so a tick's time covers the grab alone, unlike the single
    // grab's.
    step([&] { QelPerformanceCounter1->GetElapsedTime(elapsed); });
    showGrabTime(elapsed);
    step([&] { QelVideo1->GetErrorCode(errorCode); });
    // No return here: after an error the pages are still shown and grabHandled is still sent.
    // intFreerunState stays 1, so the next click on the button goes through stopFreerun and
    // enables Grab again.
    if (errorCode != 0) {
        showGrabError(errorCode);
        // Halted: the timer stops once the message is closed; the button still reads "Stop".
        step([&] { Timer1->setEnabled(false); });
    }
    ShowBothPages();
    Q_EMIT grabHandled();
}

// Toggles on intFreerunState, not on the timer. Grab is disabled meanwhile, so no single grab
// falls between the ticks.
void frmMain::cmdFreerun_Click()
{
    if (intFreerunState == 1) {
        stopFreerun();
        return;
    }
    step([&] { Timer1->setInterval(kFreerunIntervalMs); });
    step([&] { Timer1->setEnabled(true); });
    step([&] { cmdGrab->setEnabled(false); });
    step([&] { cmdFreerun->setText(QStringLiteral("Stop")); });
    intFreerunState = 1;
}

// Also called before another setting file is selected; openCaptureSession then disables Grab again
// if a session was open.
void frmMain::stopFreerun()
{
    step([&] { Timer1->setEnabled(false); });
    step([&] { cmdGrab->setEnabled(true); });
    step([&] { cmdFreerun->setText(QStringLiteral("Freerun")); });
    intFreerunState = 0;
}
