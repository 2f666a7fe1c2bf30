#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QString>

#include <gst/gst.h>

#include "GstHandles.h"
#include "GstReaper.h"
#include "LiveChannelConfig.h"
#include "V4l2ControlTable.h"
#include "sdk/CaptureRecord.h"
#include "sdk/board/FramePairing.h"

class CameraFeatures;
class V4l2Features;
struct GrabSettings;

// One channel's capture pipeline: its source (for a camera, in the raw format or MJPEG it offers,
// MJPEG decoded; for a network stream, the receiver of its URL's scheme and its decoder),
// conversion to 8-bit gray at the page size, and a sink drained as frames arrive into a ring of the
// newest few, each copied with its capture time. Every pipeline runs on the one system clock, so
// that the capture times of two channels compare. Pipelines are built element by element from the
// channel's configuration; nothing of the configuration file is ever parsed as a description.
class GstChannel
{
public:
    using Clock = std::chrono::steady_clock;

    // How a camera's pictures enter the pipeline, chosen from the formats the camera offers.
    struct CameraFormat
    {
        enum class Branch { None, Raw, Jpeg };
        Branch branch = Branch::None;
        gsthandles::CapsPtr caps; // what the camera is asked to deliver
        QString offered; // the media types offered, when none of them will do
    };
    // Raw video at the page size first, then MJPEG at the page size, then raw video and MJPEG
    // at any size (scaled to the page). Branch::None when the camera offers neither.
    static CameraFormat chooseCameraFormat(const GstCaps* offered, int width, int height);

    // Makes the element that stands in for a camera in place of v4l2src on the device node, for
    // tests, which have no camera: a test source, raw or encoded. The board never sets it, so a
    // configuration cannot reach it.
    using CameraMaker = std::function<gsthandles::ElementPtr()>;
    void setCameraMaker(CameraMaker make) { cameraMaker_ = std::move(make); }

    // Makes the table of a camera's controls from its capture element, open at least READY;
    // nullptr with the reason when the camera's controls cannot be reached. The default reads
    // v4l2src's device node; the tests give a fake table.
    using ControlTableMaker
        = std::function<std::unique_ptr<V4l2ControlTable>(GstElement* camera, QString& why)>;
    void setControlTableMaker(ControlTableMaker make) { controlTableMaker_ = std::move(make); }
    static std::unique_ptr<V4l2ControlTable> deviceControls(GstElement* camera, QString& why);

    // How the channel is named in the lines of its camera's controls ("Channel0 (/dev/video0)").
    void setLabel(QString label) { label_ = std::move(label); }

    // How long stop() waits for the pipeline to stop before leaving it to the reaper.
    static constexpr std::chrono::milliseconds kStopWait {1000};

    GstChannel();
    // Leaves the pipeline to the reaper without waiting.
    ~GstChannel();
    GstChannel(const GstChannel&) = delete;
    GstChannel& operator=(const GstChannel&) = delete;

    // Builds the pipeline and sets it playing; false with the reason when that fails, and then
    // the pipeline is with the reaper (closing()).
    bool start(const LiveChannelConfig& config, int width, int height, QString& why);
    // Waits for the first frame (discarding it, and every frame before it), so that a source
    // that cannot deliver is found at open rather than at the first grab.
    bool waitFirstFrame(Clock::time_point deadline, QString& why);
    // Hands the pipeline to the reaper, which stops and releases it on a thread of its own;
    // safe when not started. The stop is closing() until it is done.
    void release();
    // The stop of the latest pipeline released, or null.
    const std::shared_ptr<gstreaper::Teardown>& closing() const { return closing_; }
    // release(), then waits for the stop at most until deadline; true when it is done.
    bool stop(Clock::time_point deadline);
    bool stop() { return stop(Clock::now() + kStopWait); }

    // Sends offset and exposure to a camera's controls; other sources have none.
    void applySettings(const GrabSettings& s);
    // A grab's frames of first and, with second, of the pair, chosen by rule (framepairing::
    // takePair) within deadline, copied into pages[0] and pages[1] (stride = width) with their
    // records. Returns 0, or the error code of the channel that gave no frame (failed: 0 first,
    // 1 second), whose problem() tells why; no page is written then.
    static qint32 takeFrames(GstChannel& first, GstChannel* second, PairingRule rule,
                             Clock::time_point deadline, std::uint8_t* const pages[2],
                             PageCapture records[2], int& failed);
    // The newest frame no earlier take returned, copied into page: takeFrames of one channel.
    qint32 nextFrame(Clock::time_point deadline, std::uint8_t* page);

    QString problem() const;

    // The controls of a camera while its pipeline runs; nullptr for other sources and when
    // stopped. Detached (refusing every call) when the pipeline is released.
    std::shared_ptr<CameraFeatures> features() const;

    // What a pipeline of config holds while it runs, its camera or its file, for the reaper to
    // tell a source still being stopped; empty for a test pattern, which holds nothing.
    static QString heldSource(const LiveChannelConfig& config);

    // Pipelines not yet finalised, in the whole process.
    static int livePipelines();

    // A frame drained from the sink, and the ring that holds the newest few.
    struct Frame;
    using Ring = framepairing::FrameRing<Frame>;

    // What the pipeline's callbacks on GStreamer's threads may reach. The pipeline's elements
    // own it through their handlers, so that a callback late on a streaming thread never
    // reaches a channel that is gone.
    struct Shared;

private:
    bool build(QString& why);
    bool buildFile(GstBin* bin, QString& why);
    bool buildCamera(GstBin* bin, QString& why);
    bool buildNetwork(GstBin* bin, QString& why);
    // A decodebin under the channel's element policy, its video linked to the conversion.
    gsthandles::ElementPtr makeDecoder(QString& why);
    void setProblem(const QString& what);
    Ring& ring();
    // Why takeFrames found no frame of this channel: 0 when the grab may look again (the file
    // was started again, or a frame went between the look and the take), else the grab's code.
    qint32 noFrame(Clock::time_point deadline);
    void applyBrightness(int offset);
    void applyExposure(int exposureUs);

    LiveChannelConfig config_;
    CameraMaker cameraMaker_;
    ControlTableMaker controlTableMaker_ = &GstChannel::deviceControls;
    QString label_;
    int width_ = 0;
    int height_ = 0;
    gsthandles::ElementPtr pipeline_;
    gsthandles::ElementPtr source_; // the camera, for its controls
    gsthandles::ElementPtr convert_; // where a file's decoded video is linked
    gsthandles::ElementPtr sink_;

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<gstreaper::Teardown> closing_;

    std::shared_ptr<V4l2Features> features_;
    std::shared_ptr<CameraFeatures> noFeatures_; // why a camera's controls cannot be reached

    framepairing::Cursor cursor_; // the next frame a grab may return
    quint64 lostAtLastTake_ = 0; // the source's lost frames up to the frame taken last

    std::optional<int> appliedOffset_;
    std::optional<int> appliedExposureUs_;
};
