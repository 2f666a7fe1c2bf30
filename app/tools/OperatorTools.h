#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include "app/tools/CaptureDescription.h"
#include "app/tools/CaptureTally.h"
#include "app/tools/WindowShortcuts.h"

class CameraSettingsWindow;
class QAbstractButton;
class QCheckBox;
class QShortcut;
class DisplayPair;
class DropDownList;
class HSlider;
class LogWindow;
class QelDisplayEx;
class QelFileAccess;
class QelImage;
class QelVideo;
class Recorder;
class StatisticsWindow;
class frmMain;

// The operator's tools around the main window: the keyboard shortcuts, quick snapshots,
// recording, the statistics and log windows, and the counters in the views. They act through the
// window's own controls (a shortcut clicks its control) and read the components without tracing,
// so that with none of them used the window behaves, and traces, as it does without them.
class OperatorTools : public QObject
{
    Q_OBJECT
public:
    // What the tools reach of the main window; everything is borrowed and outlives the tools.
    // The window's signals say when a grab or a session has been handled, so the tools may be
    // made before or after the window connects its own handlers.
    struct Window
    {
        frmMain& window;
        QelVideo& video;
        QelImage& image;
        QelFileAccess& fileAccess;
        DisplayPair& views;
        QelDisplayEx& upperView;
        QelDisplayEx& lowerView;
        QAbstractButton& grab;
        QAbstractButton& freerun;
        QAbstractButton& saveImage;
        QAbstractButton& zoomIn;
        QAbstractButton& zoomOut;
        QAbstractButton& zoomOneToOne;
        QAbstractButton& zoomFull;
        QCheckBox& aScope;
        DropDownList& channel;
        DropDownList& trigger;
        DropDownList& imageType;
        HSlider& binLevel;
        HSlider& exposure;
        HSlider& offset;
        std::function<QString()> configFile;
    };

    explicit OperatorTools(Window window);
    ~OperatorTools() override;

    // The folder of snapshots and recordings: the --snapshot-dir folder, or empty for the user's
    // pictures folder's subfolder QELSample.
    void setSnapshotFolder(const QString& folder);
    // The most frames one recording writes (--record-limit).
    void setRecordLimit(qint64 frames);

    // Runs a shortcut's command, as its key does.
    void run(shortcuts::Command command);

    // After the window's sessionChanged (opened, failed to open, closed): the views' counters
    // follow the session.
    void followSession();

    // Closes the tools' windows and stops a recording without waiting for its last files; the
    // main window is closing.
    void closeAll();
    // Ends a recording and waits for its last files at most until deadline, past which the
    // frames not begun are dropped; true when none is being written. The end is reported once.
    bool finishRecording(std::chrono::steady_clock::time_point deadline);

    // For tests: the tools' windows, made at their first showing (nullptr before).
    StatisticsWindow* statisticsWindow() const { return statistics_.get(); }
    LogWindow* logWindow() const { return log_.get(); }
    CameraSettingsWindow* cameraSettingsWindow() const { return cameraSettings_.get(); }
    const Recorder* recorder() const { return recorder_.get(); }
    // What the session's grabs said of how their pages were taken.
    const CaptureTally& captureTally() const { return tally_; }
    // A recording was asked for and not stopped: it waits for its first frame, or takes frames.
    bool recording() const;
    QString snapshotFolder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // What the views' boxes say while a session is open and no grab has been shown.
    static QString grabHint();

private:
    // The reason of a failed open, grab or save in the views' boxes, and the hint.
    void reasonAfterSession();
    void reasonAfterGrab();
    void reasonAfterSave();
    // The latest warning of the SDK's categories since the previous call.
    QString takeSdkReason();
    void showProblem(const QString& problem);

    void makeShortcuts();
    void afterGrab();
    void takeSnapshot();
    void toggleRecording();
    void startRecorder();
    void showRecordingStatus();
    void reportRecordingEnd(const QString& text, bool failed);
    static QString recordingText(bool running, qint64 written, qint64 dropped);
    void toggleStatistics();
    void followViews(StatisticsWindow& window);
    void toggleLog();
    void toggleCameraSettings();
    bool hasImage() const;
    // The facts of the pages the views show, with a later failed grab.
    CaptureFacts facts() const;
    // The facts as the controls and the session give them now.
    CaptureFacts factsNow() const;

    Window w_;
    QString snapshotFolder_;
    qint64 recordLimit_ = 1000;
    qint64 shownGrabs_ = -1; // the grab count the views show
    // The facts of the latest successful grab of the session, whose pages the views show (taken
    // when it was handled), and a failed grab after it.
    CaptureFacts shownFacts_;
    QString laterGrab_;
    // When that grab was shown, in ms since the epoch (-1: none in this session); read as local
    // time only when a description is made, for the conversion costs more than the grab's share.
    qint64 lastGrabTime_ = -1;
    CaptureTally tally_;
    qint64 talliedGrab_ = -1; // the grab count of the latest grab the tally took
    std::unique_ptr<StatisticsWindow> statistics_;
    std::unique_ptr<LogWindow> log_;
    std::unique_ptr<CameraSettingsWindow> cameraSettings_;
    std::unique_ptr<Recorder> recorder_;
    // Asked for and waiting for its first frame: the folder is made with it.
    bool recordingArmed_ = false;
    bool recordingShown_ = false; // a recording line is up and its end not reported yet
    QTimer recordingStatus_; // follows the writer's counts while a recording runs or drains

    quint64 reasonsRead_ = 0; // the log history's serial up to which reasons were read
    qint64 reasonGrabs_ = -1; // the grab count whose outcome the boxes show
    qint64 reasonSaves_ = 0; // the file component's SaveImage calls seen
};
