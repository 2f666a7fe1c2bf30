#include "OperatorTools.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QShortcut>
#include <QWidget>

#include "app/AppLogging.h"
#include "app/dialogs/SavePath.h"
#include "app/frmMain.h"
#include "app/tools/CameraSettingsWindow.h"
#include "app/tools/CaptureDescription.h"
#include "app/tools/LogWindow.h"
#include "app/tools/Recorder.h"
#include "app/tools/SnapshotWriter.h"
#include "app/tools/StatisticsWindow.h"
#include "platform/DropDownList.h"
#include "platform/HSlider.h"
#include "platform/LogHistory.h"
#include "platform/Logging.h"
#include "sdk/QelDisplayEx.h"
#include "sdk/QelFileAccess.h"
#include "sdk/QelImage.h"
#include "sdk/QelVideo.h"
#include "views/DisplayPair.h"

namespace {

// The first keys of a command, as the shortcut table gives them ("F4").
QString keysOf(shortcuts::Command command)
{
    for (const shortcuts::Shortcut& entry : shortcuts::table())
        if (entry.command == command)
            return entry.keys.toString(QKeySequence::PortableText);
    return QString();
}

} // namespace

OperatorTools::OperatorTools(Window window) : w_(std::move(window))
{
    makeShortcuts();
    connect(&w_.window, &frmMain::grabHandled, this, &OperatorTools::afterGrab);
    connect(&w_.window, &frmMain::sessionChanged, this, &OperatorTools::followSession);
    reasonsRead_ = qellog::history::lastSerial();
    connect(&w_.window, &frmMain::sessionChanged, this, &OperatorTools::reasonAfterSession);
    connect(&w_.window, &frmMain::grabHandled, this, &OperatorTools::reasonAfterGrab);
    connect(&w_.window, &frmMain::saveHandled, this, &OperatorTools::reasonAfterSave);
    // Saves of the save command whose format has text fields carry how the image was taken.
    w_.fileAccess.setDescriptionSource([this] { return describe(facts()); });
    w_.window.installEventFilter(this);
    recordingStatus_.setInterval(100);
    connect(&recordingStatus_, &QTimer::timeout, this, &OperatorTools::showRecordingStatus);
}

OperatorTools::~OperatorTools()
{
    // The source set in the constructor captures this, so it must be taken back before the object
    // goes.
    w_.fileAccess.setDescriptionSource({});
    if (recorder_)
        recorder_->stop();
}

void OperatorTools::setSnapshotFolder(const QString& folder)
{
    snapshotFolder_ = folder;
}

void OperatorTools::setRecordLimit(qint64 frames)
{
    recordLimit_ = frames;
}

QString OperatorTools::snapshotFolder() const
{
    // The default is looked up at each call for as long as no folder has been set.
    return snapshotFolder_.isEmpty() ? defaultSnapshotFolder() : snapshotFolder_;
}

void OperatorTools::makeShortcuts()
{
    for (const shortcuts::Shortcut& entry : shortcuts::table()) {
        auto* shortcut = new QShortcut(entry.keys, &w_.window);
        shortcut->setContext(Qt::WindowShortcut);
        // A held key repeats only where repeating means something.
        const shortcuts::Command command = entry.command;
        shortcut->setAutoRepeat(command == shortcuts::Command::ZoomIn
                                || command == shortcuts::Command::ZoomOut);
        // The lambda holds its own copy of the command and so does not depend on the loop's entry.
        connect(shortcut, &QShortcut::activated, this, [this, command] { run(command); });
    }
}

void OperatorTools::run(shortcuts::Command command)
{
    using shortcuts::Command;
    // A shortcut of a control clicks it, which does nothing while the control is disabled.
    switch (command) {
    case Command::Grab:
        w_.grab.click();
        break;
    case Command::Freerun:
        w_.freerun.click();
        break;
    case Command::SaveImage:
        w_.saveImage.click();
        break;
    case Command::ZoomIn:
        w_.zoomIn.click();
        break;
    case Command::ZoomOut:
        w_.zoomOut.click();
        break;
    case Command::ZoomOneToOne:
        w_.zoomOneToOne.click();
        break;
    case Command::ZoomFull:
        w_.zoomFull.click();
        break;
    case Command::AScope:
        w_.aScope.click();
        break;
    case Command::Snapshot:
        takeSnapshot();
        break;
    case Command::Record:
        toggleRecording();
        break;
    case Command::Statistics:
        toggleStatistics();
        break;
    case Command::Log:
        toggleLog();
        break;
    case Command::CameraSettings:
        toggleCameraSettings();
        break;
    case Command::StatusBoxes:
        w_.views.setStatusBoxes(!w_.views.statusBoxes());
        break;
    case Command::LinkedPan:
        w_.views.setLinkedPan(!w_.views.linkedPan());
        break;
    case Command::Crosshair:
        w_.views.setCrosshair(!w_.views.crosshair());
        break;
    }
}

void OperatorTools::followSession()
{
    if (cameraSettings_)
        cameraSettings_->followSession();
    shownGrabs_ = -1;
    lastGrabTime_ = -1;
    laterGrab_.clear();
    tally_.reset();
    talliedGrab_ = -1;
    // A closed session's last grab is not shown as this session's.
    shownFacts_.capture = {};
    w_.views.setSkew(QString());
    afterGrab();
    if (statistics_)
        statistics_->grabbed();
}

void OperatorTools::afterGrab()
{
    const QelVideo::Session& session = w_.video.session();
    if (session.grabs == shownGrabs_)
        return; // a click that grabbed nothing
    const bool newGrab = session.grabs > shownGrabs_ && shownGrabs_ >= 0;
    shownGrabs_ = session.grabs;
    w_.views.setGrabCounters(session.grabs, session.failedGrabs);
    if (session.lastGrabCode != 0) {
        // The image keeps the pages of the grab before: they are described as that grab's.
        laterGrab_ = session.lastGrabCode < 0 ? QStringLiteral("grab %1 refused").arg(session.grabs)
                                              : QStringLiteral("grab %1 failed (code %2)")
                                                    .arg(session.grabs)
                                                    .arg(session.lastGrabCode);
        return;
    }
    shownFacts_ = factsNow();
    shownFacts_.capture = w_.video.lastCapture();
    lastGrabTime_ = QDateTime::currentMSecsSinceEpoch();
    laterGrab_.clear();
    w_.views.setSkew(skewLine(shownFacts_.capture));
    if (session.grabs != talliedGrab_) {
        talliedGrab_ = session.grabs;
        tally_.add(shownFacts_.capture);
    }
    if (newGrab && recordingArmed_)
        startRecorder();
    if (newGrab && recorder_ && recorder_->active())
        recorder_->offer(w_.image.data(), facts());
    if (recorder_ || recordingArmed_)
        showRecordingStatus();
    if (statistics_)
        statistics_->grabbed();
}

QString OperatorTools::grabHint()
{
    return QStringLiteral("Grab: %1   Freerun: %2")
        .arg(keysOf(shortcuts::Command::Grab), keysOf(shortcuts::Command::Freerun));
}

QString OperatorTools::takeSdkReason()
{
    // The window's handlers run on this thread, so the lines since the previous handled
    // operation are the ones its calls wrote (and any a source's thread wrote meanwhile).
    QString reason;
    for (const qellog::LoggedLine& line : qellog::history::after(reasonsRead_)) {
        reasonsRead_ = line.serial;
        const bool sdk = line.category.startsWith("qel.sdk.") && line.category != "qel.sdk.trace";
        if (sdk && (line.type == QtWarningMsg || line.type == QtCriticalMsg))
            reason = line.text;
    }
    return reason;
}

void OperatorTools::showProblem(const QString& problem)
{
    if (problem.isEmpty()) {
        w_.views.setProblem(QString());
        return;
    }
    w_.views.setProblem(problem
                        + QStringLiteral("  (%1: log)").arg(keysOf(shortcuts::Command::Log)));
}

void OperatorTools::reasonAfterSession()
{
    const QString reason = takeSdkReason();
    reasonGrabs_ = w_.video.session().grabs;
    if (w_.window.videoOpen()) {
        showProblem(QString());
        w_.views.setHint(grabHint());
        return;
    }
    w_.views.setHint(QString());
    // No file chosen: nothing was opened, nothing failed.
    if (w_.configFile().isEmpty())
        showProblem(QString());
    else
        showProblem(QStringLiteral("Opening failed: ")
                    + (reason.isEmpty() ? QStringLiteral("no reason reported") : reason));
}

void OperatorTools::reasonAfterGrab()
{
    const QString reason = takeSdkReason();
    const QelVideo::Session& session = w_.video.session();
    if (session.grabs == reasonGrabs_)
        return; // nothing was grabbed
    reasonGrabs_ = session.grabs;
    if (session.lastGrabCode == 0) {
        showProblem(QString());
        w_.views.setHint(QString());
    } else if (!reason.isEmpty()) {
        showProblem(reason);
    } else if (session.lastGrabCode < 0) {
        showProblem(QStringLiteral("grab %1 refused").arg(session.grabs));
    } else {
        showProblem(QStringLiteral("grab %1 failed (code %2)")
                        .arg(session.grabs)
                        .arg(session.lastGrabCode));
    }
}

void OperatorTools::reasonAfterSave()
{
    const QString reason = takeSdkReason();
    const QelFileAccess::SaveRecord& saves = w_.fileAccess.saveRecord();
    if (saves.calls == reasonSaves_)
        return; // cancelled, or failed before the write: nothing to say beyond the message
    reasonSaves_ = saves.calls;
    // A good save leaves a grab's or an open's reason in place: it is still true.
    if (saves.lastFailed)
        showProblem(reason.isEmpty() ? QStringLiteral("saving failed") : reason);
}

bool OperatorTools::hasImage() const
{
    const ImageData& data = w_.image.data();
    return lastGrabTime_ >= 0 && w_.video.session().grabs > w_.video.session().failedGrabs
        && data.pageCount() >= 2 && data.width() > 0 && data.height() > 0;
}

CaptureFacts OperatorTools::facts() const
{
    if (lastGrabTime_ < 0) { // no grab shown in this session: what a save now would be taken with
        CaptureFacts f = factsNow();
        f.time = QDateTime::currentDateTime();
        return f;
    }
    CaptureFacts f = shownFacts_;
    f.time = QDateTime::fromMSecsSinceEpoch(lastGrabTime_);
    f.laterGrab = laterGrab_;
    return f;
}

CaptureFacts OperatorTools::factsNow() const
{
    CaptureFacts f;
    f.configFile = w_.configFile();
    f.boardType = w_.video.session().boardType;
    f.channelPair = w_.channel.currentText();
    f.triggerMode = w_.trigger.currentText();
    f.imageType = w_.imageType.currentText();
    f.threshold = w_.binLevel.Value();
    f.thresholdUsed = w_.binLevel.isEnabled();
    f.exposure = w_.exposure.Value();
    f.exposureUsed = w_.exposure.isEnabled();
    f.offset = w_.offset.Value();
    f.grabNumber = w_.video.session().grabs;
    // The time is the caller's: a grab's is kept as ms since the epoch, for the local time's
    // conversion would cost every tick more than the rest of the facts.
    return f;
}

void OperatorTools::takeSnapshot()
{
    if (!hasImage()) {
        w_.views.showNotice(QStringLiteral("snapshot: no image yet"));
        return;
    }
    SnapshotWriter writer(snapshotFolder());
    const SnapshotWriter::Result result = writer.take(w_.image.data(), facts());
    if (result.ok) {
        w_.views.showNotice(QStringLiteral("saved ") + result.fileName);
        qCInfo(lcApp).noquote() << qellog::oneLine(
            QStringLiteral("snapshot saved: %1")
                .arg(writer.folder() + QLatin1Char('/') + result.fileName));
    } else {
        w_.views.showNotice(QStringLiteral("snapshot failed: ") + result.reason);
        qCWarning(lcApp).noquote()
            << qellog::oneLine(QStringLiteral("snapshot failed: %1").arg(result.reason));
    }
}

bool OperatorTools::recording() const
{
    return recordingArmed_ || (recorder_ && recorder_->active() && !recorder_->stopping());
}

void OperatorTools::toggleRecording()
{
    if (recordingArmed_) {
        // Stopped before its first frame: nothing was made.
        recordingArmed_ = false;
        recordingStatus_.stop();
        reportRecordingEnd(recordingText(false, 0, 0), false);
        return;
    }
    if (recorder_ && recorder_->active()) {
        if (recorder_->stopping()) {
            w_.views.showNotice(QStringLiteral("recording: the last one is still being written"));
            return;
        }
        // Returns at once; the worker writes the queue and its end comes as ended().
        recorder_->stop();
        showRecordingStatus();
        return;
    }
    // An end whose signal is still on its way is reported before its recorder goes.
    showRecordingStatus();
    // The folder is made with the first frame, so that a recording of nothing leaves nothing.
    recorder_.reset();
    recordingArmed_ = true;
    recordingShown_ = true;
    showRecordingStatus();
    recordingStatus_.start();
}

void OperatorTools::startRecorder()
{
    recordingArmed_ = false;
    recorder_ = std::make_unique<Recorder>(snapshotFolder(), recordLimit_);
    connect(recorder_.get(), &Recorder::ended, this, &OperatorTools::showRecordingStatus);
    QString reason;
    if (!recorder_->start(reason)) {
        recorder_.reset();
        recordingShown_ = false;
        recordingStatus_.stop();
        w_.views.setRecordingStatus(QString());
        w_.views.showNotice(QStringLiteral("recording failed: ") + reason);
        qCWarning(lcApp).noquote()
            << qellog::oneLine(QStringLiteral("recording failed: %1").arg(reason));
        return;
    }
    qCInfo(lcApp).noquote() << qellog::oneLine(
        QStringLiteral("recording into %1").arg(recorder_->folder()));
}

QString OperatorTools::recordingText(bool running, qint64 written, qint64 dropped)
{
    return QStringLiteral("%1: %2 written, %3 dropped")
        .arg(running ? QStringLiteral("recording") : QStringLiteral("recorded"))
        .arg(written)
        .arg(dropped);
}

void OperatorTools::showRecordingStatus()
{
    if (recordingArmed_) {
        w_.views.setRecordingStatus(recordingText(true, 0, 0));
        return;
    }
    if (!recorder_)
        return;
    if (recorder_->active()) {
        // Also while a stopped recording writes its queue: its files are still coming.
        w_.views.setRecordingStatus(
            recordingText(true, recorder_->written(), recorder_->dropped()));
        recordingShown_ = true;
        return;
    }
    recordingStatus_.stop();
    if (!recordingShown_)
        return; // its end is reported already, and the line went with it
    QString text = recordingText(false, recorder_->written(), recorder_->dropped());
    const QString error = recorder_->lastError();
    if (!error.isEmpty())
        text += QStringLiteral(" (") + error + QLatin1Char(')');
    reportRecordingEnd(text, !error.isEmpty());
}

void OperatorTools::reportRecordingEnd(const QString& text, bool failed)
{
    // The end of a recording is reported once; the views keep the last counts for 3 s.
    recordingShown_ = false;
    w_.views.setRecordingStatus(QString());
    w_.views.showNotice(text);
    // The one line of an early end: the reason rides with the counts.
    if (failed)
        qCWarning(lcApp).noquote() << qellog::oneLine(text);
    else
        qCInfo(lcApp).noquote() << qellog::oneLine(text);
}

void OperatorTools::toggleStatistics()
{
    if (!statistics_) {
        statistics_ = std::make_unique<StatisticsWindow>(&w_.window);
        statistics_->setImage(&w_.image);
        statistics_->setCaptureTally(&tally_);
        statistics_->setShownPart([this](int page) { return w_.views.shownPageRect(page); });
        followViews(*statistics_);
    }
    statistics_->toggle();
    if (hasImage())
        statistics_->grabbed();
}

void OperatorTools::followViews(StatisticsWindow& window)
{
    // Placed over the lower view, never the controls, when there is no room beside the window.
    window.setCoverable(&w_.lowerView);
    connect(&w_.views, &DisplayPair::shownPartsMoved, &window, &StatisticsWindow::viewMoved);
}

void OperatorTools::toggleLog()
{
    if (!log_) {
        log_ = std::make_unique<LogWindow>(&w_.window);
        log_->setCoverable(&w_.lowerView);
    }
    log_->toggle();
}

void OperatorTools::toggleCameraSettings()
{
    if (!cameraSettings_) {
        cameraSettings_
            = std::make_unique<CameraSettingsWindow>(&w_.window, w_.video, w_.configFile);
        cameraSettings_->setCoverable(&w_.lowerView);
    }
    cameraSettings_->toggle();
}

bool OperatorTools::finishRecording(std::chrono::steady_clock::time_point deadline)
{
    if (!recorder_)
        return true;
    const bool done = recorder_->stopWithin(deadline);
    // The window's event loop may not hear of the end any more: it is reported here.
    if (done)
        showRecordingStatus();
    return done;
}

void OperatorTools::closeAll()
{
    if (recordingArmed_)
        toggleRecording();
    // The window closes at once; what is still being written is waited for at exit. A recording
    // that ended by itself just now is reported before the window goes, not left to a queued
    // signal that may never be delivered.
    if (recorder_) {
        recorder_->stop();
        showRecordingStatus();
    }
    if (statistics_)
        statistics_->close();
    if (log_)
        log_->close();
    if (cameraSettings_)
        cameraSettings_->close();
}

bool OperatorTools::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &w_.window && event->type() == QEvent::Close)
        closeAll();
    // The event is only observed here; the base class lets it through, so the window closes as
    // usual.
    return QObject::eventFilter(watched, event);
}
