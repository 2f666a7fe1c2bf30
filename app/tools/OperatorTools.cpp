#include "OperatorTools.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QShortcut>
#include <QWidget>

#include "app/AppLogging.h"
#include "app/dialogs/SavePath.h"
#include "app/frmMain.h"
#include "app/tools/CaptureDescription.h"
#include "app/tools/LogWindow.h"
#include "app/tools/Recorder.h"
#include "app/tools/SnapshotWriter.h"
#include "app/tools/StatisticsWindow.h"
#include "platform/DropDownList.h"
#include "platform/HSlider.h"
#include "platform/Logging.h"
#include "sdk/QelFileAccess.h"
#include "sdk/QelImage.h"
#include "sdk/QelVideo.h"
#include "views/DisplayPair.h"

OperatorTools::OperatorTools(Window window) : w_(std::move(window))
{
    makeShortcuts();
    connect(&w_.window, &frmMain::grabHandled, this, &OperatorTools::afterGrab);
    connect(&w_.window, &frmMain::sessionChanged, this, &OperatorTools::followSession);
    // Saves of the save command whose format has text fields carry how the image was taken.
    w_.fileAccess.setDescriptionSource([this] { return describe(facts()); });
    w_.window.installEventFilter(this);
    recordingStatus_.setInterval(100);
    connect(&recordingStatus_, &QTimer::timeout, this, &OperatorTools::showRecordingStatus);
}

OperatorTools::~OperatorTools()
{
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
    shownGrabs_ = -1;
    afterGrab();
}

void OperatorTools::afterGrab()
{
    const QelVideo::Session& session = w_.video.session();
    if (session.grabs == shownGrabs_)
        return; // a click that grabbed nothing
    const bool newGrab = session.grabs > shownGrabs_ && shownGrabs_ >= 0;
    shownGrabs_ = session.grabs;
    lastGrabTime_ = QDateTime::currentMSecsSinceEpoch();
    w_.views.setGrabCounters(session.grabs, session.failedGrabs);
    if (session.lastGrabCode != 0)
        return;
    if (newGrab && recorder_ && recorder_->active())
        recorder_->offer(w_.image.data(), facts());
    if (recorder_)
        showRecordingStatus();
    if (statistics_)
        statistics_->grabbed();
}

bool OperatorTools::hasImage() const
{
    const ImageData& data = w_.image.data();
    return w_.video.session().grabs > w_.video.session().failedGrabs && data.pageCount() >= 2
        && data.width() > 0 && data.height() > 0;
}

CaptureFacts OperatorTools::facts() const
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
    f.time = lastGrabTime_ >= 0 ? QDateTime::fromMSecsSinceEpoch(lastGrabTime_)
                                : QDateTime::currentDateTime();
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

void OperatorTools::toggleRecording()
{
    if (recorder_ && recorder_->active()) {
        recorder_->stop();
        showRecordingStatus();
        return;
    }
    recorder_ = std::make_unique<Recorder>(snapshotFolder(), recordLimit_);
    connect(recorder_.get(), &Recorder::finished, this, &OperatorTools::showRecordingStatus);
    QString reason;
    if (!recorder_->start(reason)) {
        w_.views.showNotice(QStringLiteral("recording failed: ") + reason);
        qCWarning(lcApp).noquote()
            << qellog::oneLine(QStringLiteral("recording failed: %1").arg(reason));
        recorder_.reset();
        w_.views.setRecordingStatus(QString());
        return;
    }
    qCInfo(lcApp).noquote() << qellog::oneLine(
        QStringLiteral("recording into %1").arg(recorder_->folder()));
    showRecordingStatus();
    recordingStatus_.start();
}

void OperatorTools::showRecordingStatus()
{
    if (!recorder_)
        return;
    const bool active = recorder_->active();
    QString text = QStringLiteral("%1: %2 written, %3 dropped")
                       .arg(active ? QStringLiteral("recording") : QStringLiteral("recorded"))
                       .arg(recorder_->written())
                       .arg(recorder_->dropped());
    if (!active && !recorder_->lastError().isEmpty())
        text += QStringLiteral(" (") + recorder_->lastError() + QLatin1Char(')');
    w_.views.setRecordingStatus(text);
    if (!active)
        recordingStatus_.stop();
    if (!active && recordingShown_) {
        // The end of a recording is reported once; the views keep the last counts for 3 s.
        recordingShown_ = false;
        w_.views.setRecordingStatus(QString());
        w_.views.showNotice(text);
        // The one line of an early end: the reason rides with the counts.
        if (recorder_->lastError().isEmpty())
            qCInfo(lcApp).noquote() << qellog::oneLine(text);
        else
            qCWarning(lcApp).noquote() << qellog::oneLine(text);
    } else if (active) {
        recordingShown_ = true;
    }
}

void OperatorTools::toggleStatistics()
{
    if (!statistics_) {
        statistics_ = std::make_unique<StatisticsWindow>(&w_.window);
        statistics_->setImage(&w_.image);
        statistics_->setShownPart([this](int page) { return w_.views.shownPageRect(page); });
    }
    statistics_->toggle();
    if (hasImage())
        statistics_->grabbed();
}

void OperatorTools::toggleLog()
{
    if (!log_)
        log_ = std::make_unique<LogWindow>(&w_.window);
    log_->toggle();
}

void OperatorTools::closeAll()
{
    // Also a recording that ended by itself just now: its end is reported before the window
    // goes, not left to a queued signal that may never be delivered.
    if (recorder_) {
        if (recorder_->active())
            recorder_->stop();
        showRecordingStatus();
    }
    if (statistics_)
        statistics_->close();
    if (log_)
        log_->close();
}

bool OperatorTools::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &w_.window && event->type() == QEvent::Close)
        closeAll();
    return QObject::eventFilter(watched, event);
}
