#include "GstChannel.h"

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QStringList>

#include <gst/app/gstappsink.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include "GstBoard.h"
#include "V4l2Controls.h"
#include "sdk/board/BoardBackend.h"
#include "sdk/board/BoardError.h"

using namespace gsthandles;

namespace {

// The test source's "pattern" value of the zone plate.
constexpr int kZonePlatePattern = 14;

// Pipelines made and not yet finalized, across every channel of the process, so that the tests
// can see a pipeline that outlives its board; GStreamer finalizes them on its own threads.
std::atomic<int> gLivePipelines {0};

// Longest single wait, so that a stream error is noticed while a grab waits for a frame.
constexpr auto kPollSlice = std::chrono::milliseconds(10);

GstClockTime sliceUntil(GstChannel::Clock::time_point deadline)
{
    const auto left = deadline - GstChannel::Clock::now();
    if (left <= GstChannel::Clock::duration::zero())
        return 0;
    return GstClockTime(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::min<GstChannel::Clock::duration>(left, kPollSlice))
                            .count());
}

bool isVideoPad(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const CapsPtr owned(caps);
    if (!caps || gst_caps_is_empty(caps))
        return false;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    return s && gst_structure_has_name(s, "video/x-raw");
}

// A new element of the factory, or null with the reason unless why already holds one.
ElementPtr makeElement(const char* factory, QString& why)
{
    ElementPtr e = adopt(gst_element_factory_make(factory, nullptr));
    if (!e && why.isEmpty())
        why = QStringLiteral("the GStreamer element '%1' is not installed")
                  .arg(QLatin1String(factory));
    return e;
}

// The media types of caps, each once, in their order: "video/x-h264, image/jpeg".
QString mediaTypes(const GstCaps* caps)
{
    QStringList names;
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
        const QString name
            = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, i)));
        if (!names.contains(name))
            names.append(name);
    }
    return names.isEmpty() ? QStringLiteral("nothing") : names.join(QStringLiteral(", "));
}

} // namespace

GstChannel::CameraFormat GstChannel::chooseCameraFormat(const GstCaps* offered, int width,
                                                        int height)
{
    struct Choice
    {
        const char* media;
        bool atPageSize;
        CameraFormat::Branch branch;
    };
    // The page size before the format: a camera that offers raw video only at small sizes and
    // MJPEG at the page size (as many USB cameras do above 640 x 480) gives the full picture
    // through the decoder rather than a small one scaled up.
    static constexpr Choice kChoices[] = {
        {"video/x-raw", true, CameraFormat::Branch::Raw},
        {"image/jpeg", true, CameraFormat::Branch::Jpeg},
        {"video/x-raw", false, CameraFormat::Branch::Raw},
        {"image/jpeg", false, CameraFormat::Branch::Jpeg},
    };
    CameraFormat format;
    if (offered) {
        for (const Choice& choice : kChoices) {
            CapsPtr wanted(choice.atPageSize
                               ? gst_caps_new_simple(choice.media, "width", G_TYPE_INT, width,
                                                     "height", G_TYPE_INT, height, nullptr)
                               : gst_caps_new_empty_simple(choice.media));
            if (gst_caps_can_intersect(offered, wanted.get())) {
                format.branch = choice.branch;
                format.caps = std::move(wanted);
                return format;
            }
        }
    }
    format.offered = mediaTypes(offered);
    return format;
}

GstChannel::~GstChannel()
{
    stop();
}

int GstChannel::livePipelines()
{
    return gLivePipelines.load();
}

bool GstChannel::start(const LiveChannelConfig& config, int width, int height, QString& why)
{
    stop();
    config_ = config;
    width_ = width;
    height_ = height;
    failed_ = false;
    videoLinked_ = false;
    setProblem({});
    appliedOffset_.reset();
    appliedExposureUs_.reset();

    if (!build(why)) {
        stop();
        return false;
    }
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        why = problem();
        if (why.isEmpty())
            why = QStringLiteral("the pipeline could not be started");
        stop();
        return false;
    }
    return true;
}

bool GstChannel::build(QString& why)
{
    pipeline_ = adopt(gst_pipeline_new(nullptr));
    if (!pipeline_) {
        why = QStringLiteral("no pipeline could be made");
        return false;
    }
    g_object_weak_ref(G_OBJECT(pipeline_.get()), &GstChannel::onPipelineFinalized, nullptr);
    ++gLivePipelines;
    {
        const ObjectPtr<GstBus> bus(gst_element_get_bus(pipeline_.get()));
        gst_bus_set_sync_handler(bus.get(), &GstChannel::onBusMessage, this, nullptr);
    }

    auto make = [&why](const char* factory) {
        return makeElement(factory, why);
    };
    GstBin* bin = GST_BIN(pipeline_.get());

    convert_ = make("videoconvert");
    ElementPtr scale = make("videoscale");
    sink_ = make("appsink");
    if (!convert_ || !scale || !sink_)
        return false;

    const CapsPtr gray(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "GRAY8", "width",
                                           G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                                           nullptr));
    GstAppSink* appSink = GST_APP_SINK(sink_.get());
    gst_app_sink_set_caps(appSink, gray.get());
    gst_app_sink_set_max_buffers(appSink, 1);
    gst_app_sink_set_drop(appSink, TRUE);
    gst_app_sink_set_emit_signals(appSink, FALSE);
    // A file plays at its own frame rate; live sources already deliver at theirs.
    g_object_set(sink_.get(), "sync", config_.kind == LiveChannelConfig::Kind::File ? TRUE : FALSE,
                 "enable-last-sample", FALSE, nullptr);

    gst_bin_add_many(bin, convert_.get(), scale.get(), sink_.get(), nullptr);
    if (!gst_element_link_many(convert_.get(), scale.get(), sink_.get(), nullptr)) {
        why = QStringLiteral("the conversion to gray could not be linked");
        return false;
    }

    switch (config_.kind) {
    case LiveChannelConfig::Kind::Pattern: {
        source_ = make("videotestsrc");
        ElementPtr filter = make("capsfilter");
        if (!source_ || !filter)
            return false;
        g_object_set(source_.get(), "is-live", TRUE, "pattern", config_.pattern, nullptr);
        // The zone plate's coefficients are all 0 by default, which draws one flat gray: rings
        // that grow finer outwards and move with time.
        if (config_.pattern == kZonePlatePattern)
            g_object_set(source_.get(), "kx2", 20, "ky2", 20, "kt", 1, nullptr);
        // Drawn at the page size, so that nothing is scaled, unless the page is narrower than
        // the pattern can be drawn: then the scaler brings it to the page.
        const int drawnWidth = std::max(width_, config_.patternMinWidth);
        const CapsPtr caps(gst_caps_new_simple(
            "video/x-raw", "width", G_TYPE_INT, drawnWidth, "height", G_TYPE_INT, height_,
            "framerate", GST_TYPE_FRACTION, config_.frameRateNum, config_.frameRateDen, nullptr));
        g_object_set(filter.get(), "caps", caps.get(), nullptr);
        gst_bin_add_many(bin, source_.get(), filter.get(), nullptr);
        if (!gst_element_link_many(source_.get(), filter.get(), convert_.get(), nullptr)) {
            why = QStringLiteral("the test pattern could not be linked");
            return false;
        }
        return true;
    }
    case LiveChannelConfig::Kind::V4l2: {
        return buildCamera(bin, why);
    }
    case LiveChannelConfig::Kind::File: {
        source_ = make("filesrc");
        ElementPtr decoder = make("decodebin");
        if (!source_ || !decoder)
            return false;
        g_object_set(source_.get(), "location", QFile::encodeName(config_.file).constData(),
                     nullptr);
        g_signal_connect(decoder.get(), "pad-added", G_CALLBACK(&GstChannel::onPadAdded), this);
        g_signal_connect(decoder.get(), "no-more-pads", G_CALLBACK(&GstChannel::onNoMorePads),
                         this);
        gst_bin_add_many(bin, source_.get(), decoder.get(), nullptr);
        if (!gst_element_link(source_.get(), decoder.get())) {
            why = QStringLiteral("the file reader could not be linked");
            return false;
        }
        return true;
    }
    }
    return false;
}

bool GstChannel::buildCamera(GstBin* bin, QString& why)
{
    if (cameraMaker_) {
        source_ = cameraMaker_();
        if (!source_) {
            why = QStringLiteral("the camera's stand-in could not be made");
            return false;
        }
    } else {
        source_ = makeElement("v4l2src", why);
        if (!source_)
            return false;
        g_object_set(source_.get(), "device", QFile::encodeName(config_.device).constData(),
                     nullptr);
    }
    gst_bin_add(bin, source_.get());

    // An open camera answers a caps query with its own formats and sizes; the branch that
    // takes them is built before anything streams, so a camera that offers nothing usable is
    // refused with what it offers.
    if (gst_element_set_state(source_.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        why = problem();
        if (why.isEmpty())
            why = QStringLiteral("the camera could not be opened");
        return false;
    }
    const ObjectPtr<GstPad> pad(gst_element_get_static_pad(source_.get(), "src"));
    const CapsPtr offered(pad ? gst_pad_query_caps(pad.get(), nullptr) : nullptr);
    const CameraFormat format = chooseCameraFormat(offered.get(), width_, height_);
    if (format.branch == CameraFormat::Branch::None) {
        why = QStringLiteral("the camera offers neither raw video nor MJPEG, only %1")
                  .arg(format.offered);
        return false;
    }

    ElementPtr filter = makeElement("capsfilter", why);
    if (!filter)
        return false;
    g_object_set(filter.get(), "caps", format.caps.get(), nullptr);
    gst_bin_add(bin, filter.get());
    if (format.branch == CameraFormat::Branch::Raw) {
        if (!gst_element_link_many(source_.get(), filter.get(), convert_.get(), nullptr)) {
            why = QStringLiteral("the camera could not be linked");
            return false;
        }
        return true;
    }
    ElementPtr decoder = makeElement("jpegdec", why);
    if (!decoder)
        return false;
    gst_bin_add(bin, decoder.get());
    if (!gst_element_link_many(source_.get(), filter.get(), decoder.get(), convert_.get(),
                               nullptr)) {
        why = QStringLiteral("the camera's MJPEG decoder could not be linked");
        return false;
    }
    return true;
}

bool GstChannel::waitFirstFrame(Clock::time_point deadline, QString& why)
{
    GstAppSink* appSink = GST_APP_SINK(sink_.get());
    for (;;) {
        if (failed_) {
            why = problem();
            return false;
        }
        if (GstSample* sample = gst_app_sink_try_pull_sample(appSink, sliceUntil(deadline))) {
            gst_sample_unref(sample);
            return true;
        }
        if (gst_app_sink_is_eos(appSink)) {
            // A source that fails sends its end of stream after the error, which tells why.
            if (failed_)
                why = problem();
            else if (config_.kind == LiveChannelConfig::Kind::File)
                why = QStringLiteral("the file holds no video frames");
            else
                why = QStringLiteral("the source ended its stream");
            return false;
        }
        if (Clock::now() >= deadline) {
            why = QStringLiteral("no frame came within the start-up time");
            return false;
        }
    }
}

void GstChannel::stop()
{
    if (pipeline_) {
        // Joins the streaming threads; no callback runs after this.
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        // A camera opened to learn its formats is ahead of a pipeline that never started.
        if (source_)
            gst_element_set_state(source_.get(), GST_STATE_NULL);
        const ObjectPtr<GstBus> bus(gst_element_get_bus(pipeline_.get()));
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    }
    sink_.reset();
    convert_.reset();
    source_.reset();
    pipeline_.reset();
}

void GstChannel::applySettings(const GrabSettings& s)
{
    if (!pipeline_ || config_.kind != LiveChannelConfig::Kind::V4l2)
        return;
    // The camera keeps its own brightness until the offset is first moved.
    if (appliedOffset_ ? *appliedOffset_ != s.offset : s.offset != 0) {
        applyBrightness(s.offset);
        appliedOffset_ = s.offset;
    }
    // Like the exposure timer of a board, the exposure time acts in the Internal mode only.
    if (s.triggerMode == TriggerMode::Internal && appliedExposureUs_ != s.exposureUs) {
        applyExposure(s.exposureUs);
        appliedExposureUs_ = s.exposureUs;
    }
}

void GstChannel::applyBrightness(int offset)
{
    if (!GST_IS_COLOR_BALANCE(source_.get()))
        return;
    GstColorBalance* balance = GST_COLOR_BALANCE(source_.get());
    for (const GList* l = gst_color_balance_list_channels(balance); l; l = l->next) {
        auto* channel = static_cast<GstColorBalanceChannel*>(l->data);
        if (channel->label && g_ascii_strcasecmp(channel->label, "brightness") == 0) {
            gst_color_balance_set_value(
                balance, channel,
                v4l2controls::brightnessFor(offset, channel->min_value, channel->max_value));
            return;
        }
    }
}

void GstChannel::applyExposure(int exposureUs)
{
    // A stand-in for the camera has no controls.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(source_.get()), "extra-controls"))
        return;
    const int units = v4l2controls::exposureUnitsFor(exposureUs);
    // Manual mode before the time, each by its current and older name; unknown names are ignored.
    const StructurePtr controls(gst_structure_new("controls", "auto_exposure", G_TYPE_INT, 1,
                                                  "exposure_auto", G_TYPE_INT, 1,
                                                  "exposure_time_absolute", G_TYPE_INT, units,
                                                  "exposure_absolute", G_TYPE_INT, units, nullptr));
    g_object_set(source_.get(), "extra-controls", controls.get(), nullptr);
}

void GstChannel::discardQueued()
{
    if (!sink_)
        return;
    // At most one frame waits (max-buffers = 1); the bound only guards a fast producer.
    for (int i = 0; i < 4; ++i) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_.get()), 0);
        if (!sample)
            return;
        gst_sample_unref(sample);
    }
}

qint32 GstChannel::nextFrame(Clock::time_point deadline, std::uint8_t* page)
{
    if (!sink_) {
        setProblem(QStringLiteral("not started"));
        return BoardError::NotOpen;
    }
    GstAppSink* appSink = GST_APP_SINK(sink_.get());
    for (;;) {
        if (failed_)
            return BoardError::SourceError;
        if (GstSample* sample = gst_app_sink_try_pull_sample(appSink, sliceUntil(deadline))) {
            const SamplePtr owned(sample);
            return copyFrame(sample, page);
        }
        if (gst_app_sink_is_eos(appSink)) {
            if (failed_)
                return BoardError::SourceError;
            if (!config_.loop) {
                setProblem(QStringLiteral("the file has ended (Loop = 0)"));
                return LiveError::EndOfStream;
            }
            if (!gst_element_seek_simple(pipeline_.get(), GST_FORMAT_TIME,
                                         GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                         0)) {
                fail(QStringLiteral("the file cannot be rewound to its start"));
                return BoardError::SourceError;
            }
            continue;
        }
        if (Clock::now() >= deadline) {
            setProblem(QStringLiteral("no frame within the grab timeout"));
            return LiveError::FrameTimeout;
        }
    }
}

qint32 GstChannel::copyFrame(GstSample* sample, std::uint8_t* page)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    gst_video_info_init(&info);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_GRAY8
        || GST_VIDEO_INFO_WIDTH(&info) != width_ || GST_VIDEO_INFO_HEIGHT(&info) != height_) {
        setProblem(QStringLiteral("a frame came in an unexpected format"));
        return BoardError::SourceError;
    }
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        setProblem(QStringLiteral("a frame could not be read"));
        return BoardError::SourceError;
    }
    const auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int y = 0; y < height_; ++y)
        std::memcpy(page + std::size_t(y) * std::size_t(width_), src + std::ptrdiff_t(y) * stride,
                    std::size_t(width_));
    gst_video_frame_unmap(&frame);
    return BoardError::NoError;
}

QString GstChannel::problem() const
{
    const std::lock_guard lock(problemMutex_);
    return problem_;
}

void GstChannel::setProblem(const QString& what)
{
    const std::lock_guard lock(problemMutex_);
    problem_ = what;
}

void GstChannel::fail(const QString& what)
{
    const std::lock_guard lock(problemMutex_);
    // The first failure is the cause; later ones follow from it.
    if (!failed_)
        problem_ = what;
    failed_ = true;
}

GstBusSyncReply GstChannel::onBusMessage(GstBus* /*bus*/, GstMessage* message, gpointer self)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        QString what = error && error->message ? QString::fromUtf8(error->message)
                                               : QStringLiteral("stream error");
        g_clear_error(&error);
        static_cast<GstChannel*>(self)->fail(what.simplified());
    }
    // Nobody pops this bus, so nothing is kept; a dropped message is the handler's to release.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void GstChannel::onPadAdded(GstElement* /*decoder*/, GstPad* pad, gpointer self)
{
    auto* channel = static_cast<GstChannel*>(self);
    // The first video stream is shown; others (and audio) stay unlinked.
    bool linked = false;
    if (!isVideoPad(pad) || !channel->videoLinked_.compare_exchange_strong(linked, true))
        return;
    const ObjectPtr<GstPad> sinkPad(gst_element_get_static_pad(channel->convert_.get(), "sink"));
    if (gst_pad_link(pad, sinkPad.get()) != GST_PAD_LINK_OK)
        channel->fail(QStringLiteral("the decoded video could not be linked"));
}

void GstChannel::onNoMorePads(GstElement* /*decoder*/, gpointer self)
{
    auto* channel = static_cast<GstChannel*>(self);
    if (!channel->videoLinked_)
        channel->fail(QStringLiteral("the file holds no video stream"));
}

void GstChannel::onPipelineFinalized(gpointer /*data*/, GObject* /*pipeline*/)
{
    --gLivePipelines;
}
