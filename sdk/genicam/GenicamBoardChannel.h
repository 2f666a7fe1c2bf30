// The board's channel, shared by the files of GenicamBoard: its camera, what the open found out
// about it, the settings in force, its drain and its ring.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <QString>

#include "CameraClock.h"
#include "GenicamBoard.h"
#include "GenicamChannelConfig.h"
#include "GenicamFeatures.h"
#include "GenicamPixels.h"
#include "GenicamSync.h"
#include "sdk/board/FramePairing.h"

namespace genicamboard {

// The standard feature names that more than one of the board's files use.
const QString kTriggerMode = QStringLiteral("TriggerMode");
const QString kTriggerSource = QStringLiteral("TriggerSource");
const QString kTriggerSoftware = QStringLiteral("TriggerSoftware");
const QString kBlackLevel = QStringLiteral("BlackLevel");
const QString kOn = QStringLiteral("On");
const QString kOff = QStringLiteral("Off");
const QString kSoftware = QStringLiteral("Software");

// A camera's frame in its ring, with what the drain made of it as it came.
struct DrainedFrame
{
    GenicamFrame frame;
    qint64 captureNs = 0; // the camera's time brought to the host's monotonic clock
    quint64 lostBefore = 0; // frame numbers lost before this frame since the drain began
};

using FrameRing = framepairing::FrameRing<DrainedFrame>;

// The newest frames kept of each camera: a grab finds the frame nearest the other camera's,
// also when it comes a little late.
constexpr std::size_t kRingFrames = 4;

} // namespace genicamboard

struct GenicamBoard::Channel
{
    int index = 0;
    GenicamChannelConfig config;
    std::unique_ptr<GenicamCamera> camera;
    const GenicamPixelFormat* format = nullptr;

    bool triggerMode = false; // TriggerMode can be switched On
    bool softwareTrigger = false; // mode Internal sends TriggerSoftware to this camera
    // The line a frame of mode External waits for; empty: the camera has none. A channel that
    // follows a sync line waits for that line in every mode.
    QString inputLine;
    QString syncOutput; // the line on which the camera sends its exposure signal; empty: none
    bool follows = false; // takes every frame from its sync input line (inputLine)
    genicamsync::PtpWatch ptp;
    QString exposureFeature; // ExposureTime or ExposureTimeAbs; empty: none
    std::optional<GenicamRange> exposureRange;
    std::optional<GenicamRange> blackLevelRange; // none: the camera has no BlackLevel

    TriggerMode appliedMode = TriggerMode::Normal;
    QString appliedTrigger; // the TriggerSource in force with TriggerMode On; empty: Off
    std::optional<int> appliedExposureUs;
    std::optional<int> appliedOffset;
    bool blackLevelAutoOff = false;
    bool lost = false;
    std::set<QString> refusalsNoted;
    std::shared_ptr<GenicamFeatures> features; // handed to the settings window while open

    // The drain: its thread and ring, and why its latest wait gave no frame.
    genicamboard::FrameRing ring {genicamboard::kRingFrames};
    std::thread drain;
    std::atomic<bool> draining {false};
    std::mutex whyMutex;
    QString waitWhy;
    // The drain thread's own.
    CameraClock clock;
    std::optional<quint64> lastFrameId;
    quint64 lostIds = 0;
    // The grab's own: the next frame a grab may return, the losses counted up to the frame
    // returned last, the frames older than this (host ns) belong to another trigger mode.
    framepairing::Cursor cursor;
    quint64 returnedLostBefore = 0;
    qint64 freshFromNs = 0;
    std::optional<genicamboard::DrainedFrame> taken; // the frame of the grab in progress

    QString section() const { return GenicamChannelConfig::sectionName(index); }

    QString whyNoFrame()
    {
        const std::lock_guard lock(whyMutex);
        return waitWhy.isEmpty() ? QStringLiteral("no frame came") : waitWhy;
    }

    void startDrain();
    void drainStream();
    void push(GenicamFrame frame);
};
