/*
 * Builds the main window in code and holds its start-up, shut-down and two-page display routines.
 * The constructor makes the device components, then the controls, the two views and the
 * DisplayPair joining them, and connects the handlers last apart from the operator's tools, whose
 * place is selectable. Form_Load runs afterwards: it shows the window and hands over to
 * OpenVideoDevice, whose list selections rely on the handlers being connected already. Both views
 * draw from the one QelImage1, so its current page is shared state that the display routines
 * switch to 1 and put back to 0.
 */
#include "frmMain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "GroupBoxStyle.h"
#include "StepRule.h"
#include "app/dialogs/frmFileSave.h"
#include "app/dialogs/frmSelectVideoConfFile.h"
#include "app/tools/OperatorTools.h"
#include "platform/DropDownList.h"
#include "platform/HSlider.h"
#include "platform/IntervalTimer.h"
#include "platform/Twips.h"
#include "platform/UiFont.h"
#include "sdk/QelDisplayEx.h"
#include "sdk/QelFactory.h"
#include "sdk/QelFileAccess.h"
#include "sdk/QelImage.h"
#include "sdk/QelPerformanceCounter.h"
#include "sdk/QelVideo.h"
#include "views/DisplayPair.h"

namespace {

const char* const kCaption = "QELSample - Video Capture - Channel2";
// Client size in twips. At 15 twips to the pixel, 8490 by 7965 makes 566 by 531 pixels. The views
// end at 4320 + 4095 = 8415 across and 4020 + 3855 = 7875 down, just inside it.
constexpr int kClientWidth = 8490;
constexpr int kClientHeight = 7965;

// Places a control in twips, relative to its parent's top-left corner.
void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twips::toPixels(left, top, width, height));
}

// Makes a child control, names it and places it. The Qt parent owns and deletes it, so the window
// keeps plain pointers. The object name is how tests and tools find the control, so renaming one
// breaks their lookup.
template<class T>
T* control(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    place(w, left, top, width, height);
    return w;
}

QLabel* label(QWidget* parent, const char* name, const char* text, int left, int top, int width,
              int height, bool rightAligned = false)
{
    auto* l = control<QLabel>(parent, name, left, top, width, height);
    l->setText(QString::fromLatin1(text));
    if (rightAligned)
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width, int height)
{
    auto* b = control<QPushButton>(parent, name, left, top, width, height);
    b->setText(QString::fromLatin1(caption));
    // In a dialog Qt would otherwise let Enter press such a button.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* textBox(QWidget* parent, const char* name, const char* text, int left, int top,
                   int width, int height, bool readOnly)
{
    auto* t = control<QLineEdit>(parent, name, left, top, width, height);
    t->setText(QString::fromLatin1(text));
    t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setReadOnly(readOnly);
    return t;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width, int height)
{
    auto* g = control<QGroupBox>(parent, name, left, top, width, height);
    g->setTitle(QString::fromLatin1(caption));
    frameCaptionInTopLine(*g);
    return g;
}

HSlider* slider(QWidget* parent, const char* name, int minimum, int maximum, int value,
                int tickInterval, int left, int top, int width, int height)
{
    auto* s = control<HSlider>(parent, name, left, top, width, height);
    // The range goes before the value: a Qt slider starts with 0 to 99, and the threshold's 128 or
    // an offset below zero lies outside that.
    s->setRange(minimum, maximum);
    s->SetValue(value);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(tickInterval);
    return s;
}

} // namespace

frmMain::frmMain(const Services& services, QelFactory& factory, QWidget* parent)
    : frmMain(services, factory, parent, ToolsOrder::AfterHandlers)
{ }

// Does the work for both orders. The sequence matters: DisplayPair needs the views, the image and
// the zoom buttons, the tab order needs the views, and the tools need nearly all of them.
frmMain::frmMain(const Services& services, QelFactory& factory, QWidget* parent, ToolsOrder order)
    : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setFont(uiFont());
    resize(twips::toPixelsX(kClientWidth), twips::toPixelsY(kClientHeight));

    QelVideo1 = factory.createVideo(QStringLiteral("QelVideo1"));
    QelImage1 = factory.createImage(QStringLiteral("QelImage1"));
    QelPerformanceCounter1
        = factory.createPerformanceCounter(QStringLiteral("QelPerformanceCounter1"));
    QelFileAccess1 = factory.createFileAccess(QStringLiteral("QelFileAccess1"));

    createControls();
    QelDisplayEx1 = factory.createDisplay(QStringLiteral("QelDisplayEx1"), this);
    QelDisplayEx2 = factory.createDisplay(QStringLiteral("QelDisplayEx2"), this);
    // Lets the views take focus by click and by Tab, which their places at the end of the tab
    // order depend on.
    for (QelDisplayEx* view : {QelDisplayEx1, QelDisplayEx2})
        view->setFocusPolicy(Qt::StrongFocus);
    place(QelDisplayEx1, 4320, 60, 4095, 3855);
    place(QelDisplayEx2, 4320, 4020, 4095, 3855);

    // Until this is set, the resize, move and state-change events skip the layout, since they test
    // displayPair_ for null.
    displayPair_ = std::make_unique<DisplayPair>(*QelDisplayEx1, *QelDisplayEx2, *QelImage1,
                                                 *cmdDispPlus, *cmdDispMinus);
    setTabOrder();
    // Qt calls slots in the order they were connected, so this order lets the tools' connections
    // to a shared signal run ahead of the window's own.
    if (order == ToolsOrder::BeforeHandlers)
        makeTools();
    connectHandlers();
    if (order == ToolsOrder::AfterHandlers)
        makeTools();
}

// Defined here because unique_ptr needs the complete types that the header only declares. Members
// go in reverse order of declaration: the tools first, then the dialogs and displayPair_, then the
// components. The child widgets follow in QWidget's destructor, so they still exist while the
// tools are torn down.
frmMain::~frmMain() = default;

void frmMain::makeTools()
{
    // Reads the field at each call, so the tools get the file chosen last, not the empty path held
    // during construction.
    const auto configFile = [this] {
        return strVideoConfFile;
    };
    // Each pointer is dereferenced here, so this must come after the controls, both views and
    // displayPair_ are made.
    tools_ = std::make_unique<OperatorTools>(OperatorTools::Window {
        *this,          *QelVideo1,   *QelImage1,  *QelFileAccess1, *displayPair_, *QelDisplayEx1,
        *QelDisplayEx2, *cmdGrab,     *cmdFreerun, *cmdSaveImage,   *cmdDispPlus,  *cmdDispMinus,
        *cmdDisp1,      *cmdDispFull, *chkAScope,  *cboChannel,     *cboTrigger,   *cboImageType,
        *sldBinLevel,   *sldExposure, *sldOffset,  configFile});
}

void frmMain::createControls()
{
    txtGrabTime = textBox(this, "txtGrabTime", "0ms", 120, 240, 1335, 315, false);
    {
        // Base is the colour behind a line edit's text. Giving it the window colour makes the box
        // look like part of the background, though it is not read-only.
        QPalette p = txtGrabTime->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Inactive, QPalette::Window));
        txtGrabTime->setPalette(p);
    }
    cmdGrab = button(this, "cmdGrab", "Grab", 1680, 120, 1215, 435);
    cmdFreerun = button(this, "cmdFreerun", "Freerun", 3000, 120, 1215, 435);
    Label1 = label(this, "Label1", "Channel", 120, 840, 1335, 195, true);
    cboChannel = control<DropDownList>(this, "cboChannel", 1560, 780, 1575, 315);
    Label3 = label(this, "Label3", "Trigger mode", 480, 1260, 975, 195, true);
    cboTrigger = control<DropDownList>(this, "cboTrigger", 1560, 1200, 1575, 315);

    // Children of a frame are placed from the frame's corner, not the window's: sldOffset at 1200,
    // 360 in Frame2 at 120, 1620 lies at 1320, 1980 in the window. Moving a frame moves its
    // contents.
    Frame2 = groupBox(this, "Frame2", "Offset", 120, 1620, 4095, 915);
    Label8 = label(Frame2, "Label8", "-128", 1200, 180, 375, 195);
    Label9 = label(Frame2, "Label9", "0", 2520, 180, 135, 195);
    Label10 = label(Frame2, "Label10", "127", 3600, 180, 375, 195);
    // The end labels, the slider's start value and the text box's start text are separate
    // constants and must be changed together. readBackOffset later replaces the value and the text
    // with the device's.
    sldOffset = slider(Frame2, "sldOffset", -128, 127, 0, 32, 1200, 360, 2775, 495);
    txtOffset = textBox(Frame2, "txtOffset", "0", 240, 480, 615, 315, true);

    Frame3 = groupBox(this, "Frame3", "Exposure Time(Only Trigger Mode)", 120, 2640, 4095, 915);
    Label5 = label(Frame3, "Label5", "1", 1320, 180, 135, 195);
    Label6 = label(Frame3, "Label6", "250", 3600, 180, 375, 195);
    // In whole milliseconds, while the device reports microseconds: a reading of 5000 is divided
    // by 1000 and sets the slider to 5.
    sldExposure = slider(Frame3, "sldExposure", 1, 250, 5, 10, 1200, 360, 2775, 495);
    txtExposure = textBox(Frame3, "txtExposure", "5", 240, 480, 615, 315, true);
    Label7 = label(Frame3, "Label7", "ms", 960, 600, 255, 195);

    Label4 = label(this, "Label4", "Binarize", 120, 3720, 1215, 195, true);
    cboImageType = control<DropDownList>(this, "cboImageType", 1440, 3660, 2775, 315);

    Frame1 = groupBox(this, "Frame1", "Binarize Threshold", 120, 4080, 4095, 975);
    Label11 = label(Frame1, "Label11", "0", 1320, 240, 135, 195);
    Label12 = label(Frame1, "Label12", "255", 3480, 240, 375, 195);
    sldBinLevel = slider(Frame1, "sldBinLevel", 0, 255, 128, 32, 1200, 420, 2775, 495);
    txtBinLevel = textBox(Frame1, "txtBinLevel", "128", 240, 540, 615, 315, true);

    cmdResetVideoConfFile
        = button(this, "cmdResetVideoConfFile", "Select Video Setting File", 1680, 5160, 2535, 435);
    cmdSaveImage = button(this, "cmdSaveImage", "Save Image", 2400, 5700, 1815, 435);

    Frame4 = groupBox(this, "Frame4", "Display Size", 120, 6480, 4095, 795);
    cmdDispMinus = button(Frame4, "cmdDispMinus", "-", 240, 240, 735, 435);
    cmdDispPlus = button(Frame4, "cmdDispPlus", "+", 1080, 240, 735, 435);
    cmdDisp1 = button(Frame4, "cmdDisp1", "*1", 2280, 240, 735, 435);
    cmdDispFull = button(Frame4, "cmdDispFull", "Full", 3120, 240, 735, 435);

    chkAScope = control<QCheckBox>(this, "chkAScope", 240, 7380, 2295, 255);
    chkAScope->setText(QStringLiteral("AScope"));

    // Made idle here; cmdFreerun_Click sets its interval and starts it.
    Timer1 = new IntervalTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
}

// Links neighbours front to back, as Qt needs for a chain: the 21 entries give 20 calls, from
// cmdGrab to cmdSaveImage up to the upper view to the lower one. QWidget's function is named in
// full because this method's own name hides it.
void frmMain::setTabOrder()
{
    QWidget* const chain[] = {cmdGrab,
                              cmdSaveImage,
                              sldBinLevel,
                              txtBinLevel,
                              txtOffset,
                              txtExposure,
                              cmdFreerun,
                              cboChannel,
                              cboTrigger,
                              cboImageType,
                              sldOffset,
                              sldExposure,
                              cmdResetVideoConfFile,
                              txtGrabTime,
                              cmdDisp1,
                              cmdDispFull,
                              cmdDispMinus,
                              cmdDispPlus,
                              chkAScope,
                              QelDisplayEx1,
                              QelDisplayEx2};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Runs after createControls, so the sliders' start values reach no handler, and before Form_Load,
// so the first list selections do.
void frmMain::connectHandlers()
{
    connect(cmdGrab, &QPushButton::clicked, this, &frmMain::cmdGrab_Click);
    connect(cmdFreerun, &QPushButton::clicked, this, &frmMain::cmdFreerun_Click);
    connect(Timer1, &IntervalTimer::Timer, this, &frmMain::Timer1_Timer);
    connect(cmdResetVideoConfFile, &QPushButton::clicked, this,
            &frmMain::cmdResetVideoConfFile_Click);
    connect(cboChannel, &DropDownList::Click, this, &frmMain::cboChannel_Click);
    connect(cboTrigger, &DropDownList::Click, this, &frmMain::cboTrigger_Click);
    connect(cboImageType, &DropDownList::Click, this, &frmMain::cboImageType_Click);
    connect(sldBinLevel, &HSlider::Scroll, this, &frmMain::sldBinLevel_Scroll);
    connect(sldExposure, &HSlider::Scroll, this, &frmMain::sldExposure_Scroll);
    connect(sldOffset, &HSlider::Scroll, this, &frmMain::sldOffset_Scroll);
    connect(cmdDispPlus, &QPushButton::clicked, this, &frmMain::cmdDispPlus_Click);
    connect(cmdDispMinus, &QPushButton::clicked, this, &frmMain::cmdDispMinus_Click);
    connect(cmdDisp1, &QPushButton::clicked, this, &frmMain::cmdDisp1_Click);
    connect(cmdDispFull, &QPushButton::clicked, this, &frmMain::cmdDispFull_Click);
    // Unlike toggled, clicked is not sent by setChecked, so code that sets the box does not run
    // the handler.
    connect(chkAScope, &QCheckBox::clicked, this, &frmMain::chkAScope_Click);
    connect(cmdSaveImage, &QPushButton::clicked, this, &frmMain::cmdSaveImage_Click);
}

// Returns the same object each time. openCaptureSession relies on this: it shows the dialog in one
// call and reads the chosen path in another.
frmSelectVideoConfFile& frmMain::selectVideoConfFileDialog()
{
    if (!selectVideoConfFile_)
        selectVideoConfFile_ = std::make_unique<frmSelectVideoConfFile>(services_);
    return *selectVideoConfFile_;
}

frmFileSave& frmMain::fileSaveDialog()
{
    if (!fileSave_)
        fileSave_ = std::make_unique<frmFileSave>(services_);
    return *fileSave_;
}

// Grab and Freerun start disabled, and only a session that passes its test grab enables them. With
// no file chosen or a failed opening they stay disabled.
void frmMain::Form_Load()
{
    blnVideoOpen = false;
    step([&] { cmdGrab->setEnabled(false); });
    step([&] { cmdFreerun->setEnabled(false); });
    // On screen before any dialog; showing raises the first layout of the views.
    step([&] { show(); });
    step([&] { QelDisplayEx1->InitWindow(); });
    step([&] { QelDisplayEx2->InitWindow(); });
    OpenVideoDevice();
}

// The close is accepted unconditionally, even during a free run.
void frmMain::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void frmMain::Form_Unload()
{
    // Stopped first, so that no free-run tick asks for a grab after the device is closed.
    step([&] { Timer1->setEnabled(false); });
    if (blnVideoOpen)
        step([&] { QelVideo1->CloseVideo(); });
    Q_EMIT sessionChanged();
}

// ShowImage takes the image's current page. Page 0 is expected to be current on entry and is made
// current again at the end; otherwise the next call would put page 1 in the upper view.
void frmMain::ShowBothPages()
{
    step([&] { QelDisplayEx1->ShowImage(*QelImage1); });
    step([&] { QelImage1->CurrentPage(1); });
    step([&] { QelDisplayEx2->ShowImage(*QelImage1); });
    step([&] { QelImage1->CurrentPage(0); });
}

// Switches pages as ShowBothPages does, but redraws the views without handing them the image
// again.
void frmMain::RefreshBothPages()
{
    step([&] { QelDisplayEx1->RefreshWindow(); });
    step([&] { QelImage1->CurrentPage(1); });
    step([&] { QelDisplayEx2->RefreshWindow(); });
    step([&] { QelImage1->CurrentPage(0); });
}
