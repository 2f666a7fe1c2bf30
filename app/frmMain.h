#pragma once

#include <memory>

#include <QString>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class DisplayPair;
class DropDownList;
class HSlider;
class IntervalTimer;
class QelDisplayEx;
class QelFactory;
class QelFileAccess;
class QelImage;
class QelPerformanceCounter;
class QelVideo;
class Services;
class frmFileSave;
class frmSelectVideoConfFile;
class OperatorTools;

// The main window: grabs two channels at once into a two-page image and shows page 0 in the upper
// view and page 1 in the lower view. Its behaviour is split over topic files:
// frmMain.cpp (controls, start-up, shut-down, display routines), frmMain_Session.cpp,
// frmMain_Grab.cpp, frmMain_Settings.cpp, frmMain_Display.cpp and frmMain_Save.cpp.
class frmMain : public QWidget
{
    Q_OBJECT
public:
    // The services are borrowed and outlive the window.
    frmMain(const Services& services, QelFactory& factory, QWidget* parent = nullptr);
    ~frmMain() override;

    // Start-up: the application creates the window and then loads it.
    void Form_Load();

    // Read-only views of the window state for tests and tools; the controls are found by their
    // objectName.
    bool videoOpen() const { return blnVideoOpen; }
    bool binarizeUsable() const { return blnBinarizeUsable; }
    qint16 freerunState() const { return intFreerunState; }
    const QelImage& image() const { return *QelImage1; }
    const QelVideo& video() const { return *QelVideo1; }

    // The dialog objects, made at their first use and kept to the end.
    frmSelectVideoConfFile& selectVideoConfFileDialog();
    frmFileSave& fileSaveDialog();

    // The operator's tools around the window: shortcuts, snapshots, recording, tool windows.
    OperatorTools& operatorTools() { return *tools_; }

Q_SIGNALS:
    // A Grab click or a free-run tick has been handled: its pages shown and its time written, or
    // its failure's message closed; also a tick that found no session open.
    void grabHandled();
    // A session was opened, failed to open, or was closed (OpenVideoDevice's end, the unload).
    void sessionChanged();
    // A Save Image click has been handled: saved, cancelled, or its failure's message closed.
    void saveHandled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Tests put the window into the states its setting handlers guard against (a closed session
    // with the controls still enabled), which no click reaches.
    friend struct frmMainTestAccess;

    // When the constructor makes the operator's tools; they follow the window through its
    // signals, so either order gives the same window. Tests build the other one.
    enum class ToolsOrder { AfterHandlers, BeforeHandlers };
    frmMain(const Services& services, QelFactory& factory, QWidget* parent, ToolsOrder order);
    void makeTools();

    // Window state fields.
    bool blnVideoOpen = false;
    QString strVideoConfFile;
    bool blnBinarizeUsable = false;
    qint16 intFreerunState = 0;

    // Component instances.
    std::unique_ptr<QelVideo> QelVideo1;
    std::unique_ptr<QelImage> QelImage1;
    std::unique_ptr<QelPerformanceCounter> QelPerformanceCounter1;
    QelDisplayEx* QelDisplayEx1 = nullptr;
    QelDisplayEx* QelDisplayEx2 = nullptr;
    std::unique_ptr<QelFileAccess> QelFileAccess1;

    // Controls.
    QLineEdit* txtGrabTime = nullptr;
    QPushButton* cmdGrab = nullptr;
    QPushButton* cmdFreerun = nullptr;
    QLabel* Label1 = nullptr;
    DropDownList* cboChannel = nullptr;
    QLabel* Label3 = nullptr;
    DropDownList* cboTrigger = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    HSlider* sldOffset = nullptr;
    QLineEdit* txtOffset = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    HSlider* sldExposure = nullptr;
    QLineEdit* txtExposure = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label4 = nullptr;
    DropDownList* cboImageType = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    HSlider* sldBinLevel = nullptr;
    QLineEdit* txtBinLevel = nullptr;
    QPushButton* cmdResetVideoConfFile = nullptr;
    QPushButton* cmdSaveImage = nullptr;
    QGroupBox* Frame4 = nullptr;
    QPushButton* cmdDispMinus = nullptr;
    QPushButton* cmdDispPlus = nullptr;
    QPushButton* cmdDisp1 = nullptr;
    QPushButton* cmdDispFull = nullptr;
    QCheckBox* chkAScope = nullptr;
    IntervalTimer* Timer1 = nullptr;

    void createControls();
    void setTabOrder();
    void connectHandlers();

    void Form_Unload();
    void Form_Resize();

    void ShowBothPages();
    void RefreshBothPages();

    // frmMain_Session.cpp
    void OpenVideoDevice();
    void openCaptureSession();
    void fillChannelList(qint32 boardCount, qint32 channelsPerBoard);
    void fillTriggerList(qint32 boardType);
    void fillImageTypeList();
    void readBackBinarizeControls(qint32 boardType);
    void readBackOffset();
    void cmdResetVideoConfFile_Click();

    // frmMain_Grab.cpp
    void cmdGrab_Click();
    void cmdFreerun_Click();
    // The free run's end: the timer stopped, Grab enabled again and the button reading "Freerun".
    void stopFreerun();
    void Timer1_Timer();
    void showGrabTime(double elapsed);
    void showGrabError(qint32 errorCode);

    // frmMain_Settings.cpp
    void cboChannel_Click();
    void cboTrigger_Click();
    void cboImageType_Click();
    void sldBinLevel_Scroll();
    void sldExposure_Scroll();
    void sldOffset_Scroll();

    // frmMain_Display.cpp
    void chkAScope_Click();
    void cmdDisp1_Click();
    void cmdDispPlus_Click();
    void cmdDispMinus_Click();
    void cmdDispFull_Click();

    // frmMain_Save.cpp
    void cmdSaveImage_Click();

    const Services& services_;
    std::unique_ptr<DisplayPair> displayPair_;
    std::unique_ptr<frmSelectVideoConfFile> selectVideoConfFile_;
    std::unique_ptr<frmFileSave> fileSave_;
    QSize lastLayoutFrame_;
    std::unique_ptr<OperatorTools> tools_;
};
