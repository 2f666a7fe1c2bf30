#include "GstChannel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <QFile>
#include <QStringList>

#include <gst/app/gstappsink.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include "GstBoard.h"
#include "LiveRedact.h"
#include "V4l2Controls.h"
#include "V4l2Features.h"
#include "sdk/board/BoardBackend.h"
#include "sdk/board/BoardError.h"
#include "sdk/gst/LiveLogging.h"

using namespace gsthandles;

namespace {

// The test source's "pattern" value of the zone plate.
constexpr int kZonePlatePattern = 14;

// Pipelines made and not yet finalized, across every channel of the process, so that the tests
// can see a pipeline that outlives its board; GStreamer finalizes them on its own threads.
std::atomic<int> gLivePipelines {0};

// The newest frames a channel holds for the grabs; each is a copy, so that no buffer of the
// source's pool is held (a camera may have only a few).
constexpr std::size_t kRingFrames = 4;

// What to add to a time of GStreamer's system clock to have the host's monotonic clock
// (steady_clock). On Linux both read CLOCK_MONOTONIC and this is 0 within the reading's
// precision; it is measured once rather than assumed, for any other system.
qint64 pipelineClockToHostNs()
{
    static const qint64 offset = [] {
        const ObjectPtr<GstClock> clock(gst_system_clock_obtain());
        qint64 best = 0;
        qint64 narrowest = std::numeric_limits<qint64>::max();
        // The reading between the two host readings closest together.
        for (int i = 0; i < 8; ++i) {
            const qint64 before = framepairing::hostNow();
            const qint64 pipeline = qint64(gst_clock_get_time(clock.get()));
            const qint64 after = framepairing::hostNow();
            if (after - before < narrowest) {
                narrowest = after - before;
                best = before + (after - before) / 2 - pipeline;
            }
        }
        return best;
    }();
    return offset;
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

// decodebin's answers to autoplug-select (GstAutoplugSelectResult, which has no public header).
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugSkip = 2;

// Element classes that fetch what a file names instead of reading the file: the demuxers of
// streaming playlists and manifests, and network receivers.
bool fetchesElsewhere(const char* klass)
{
    return klass && (std::strstr(klass, "Adaptive") || std::strstr(klass, "Network"));
}

// rtspsrc's "protocols" (GstRTSPLowerTrans, in a library the board does not link otherwise).
constexpr guint kRtspUdp = 1u << 0;
constexpr guint kRtspUdpMulticast = 1u << 1;
constexpr guint kRtspTcp = 1u << 2;

// srtsrc's "mode" (GstSRTConnectionMode, which has no public header).
constexpr int kSrtCaller = 1;
constexpr int kSrtListener = 2;

// The depayloader of each RTP video encoding; the decoder after it is decodebin's choice.
struct Depayloader
{
    const char* encoding; // the caps' encoding-name
    const char* factory;
};
constexpr Depayloader kDepayloaders[] = {
    {"JPEG", "rtpjpegdepay"},    {"H264", "rtph264depay"}, {"H265", "rtph265depay"},
    {"MP4V-ES", "rtpmp4vdepay"}, {"VP8", "rtpvp8depay"},   {"VP9", "rtpvp9depay"},
    {"MP2T", "rtpmp2tdepay"},    {"RAW", "rtpvrawdepay"},
};

const char* depayloaderFor(const char* encoding)
{
    for (const Depayloader& d : kDepayloaders) {
        if (encoding && g_ascii_strcasecmp(encoding, d.encoding) == 0)
            return d.factory;
    }
    return nullptr;
}

void onPipelineFinalized(gpointer /*data*/, GObject* /*pipeline*/)
{
    --gLivePipelines;
}

} // namespace

struct GstChannel::Frame
{
    std::vector<std::uint8_t> pixels; // the page's rows; empty when problem says why
    QString problem;
    std::optional<qint64> sourceNs; // base time + running time, on the pipeline's clock
    quint64 number = 0; // the source's own number of the buffer, else the count drained before
    quint64 lostSoFar = 0; // frames the source lost before this one since the pipeline started
};

struct GstChannel::Shared
{
    // The first failure is the cause; later ones follow from it. A grab waiting for a frame
    // wakes at once.
    void fail(const QString& what)
    {
        {
            const std::lock_guard lock(mutex);
            if (!failed)
                problem = liveredact::redact(what, secrets);
            failed = true;
        }
        ring.end();
    }
    void setProblem(const QString& what)
    {
        const std::lock_guard lock(mutex);
        problem = liveredact::redact(what, secrets);
    }
    void setWarning(const QString& what)
    {
        const std::lock_guard lock(mutex);
        warning = liveredact::redact(what, secrets);
    }
    QString warningText() const
    {
        const std::lock_guard lock(mutex);
        return warning;
    }
    QString problemText() const
    {
        const std::lock_guard lock(mutex);
        return problem;
    }
    void refuse(const char* element, const char* klass)
    {
        fail((network ? QStringLiteral("refused to plug %1 (%2): a network channel plays only "
                                       "the stream of its Url, never what the stream names")
                      : QStringLiteral("refused to plug %1 (%2): a file channel plays only what "
                                       "the file holds, never what a playlist or manifest in it "
                                       "names"))
                 .arg(QString::fromUtf8(element), QString::fromUtf8(klass)));
    }

    // Written by GStreamer's streaming threads.
    std::atomic<bool> failed {false};
    std::atomic<bool> videoLinked {false};
    std::atomic<bool> streamTaken {false}; // a network source's first video stream
    mutable std::mutex mutex;
    QString problem;
    QString warning; // the latest, which may tell why a stream ended
    // Set before the pipeline starts, read by the callbacks.
    ObjectPtr<GstPad> convertSink; // where a file's decoded video is linked
    ObjectPtr<GstPad> jpegSink; // where a multipart stream's pictures are linked
    QStringList secrets; // removed from every text kept here
    bool network = false;
    // The channel's own source, for identity only: the elements it makes inside itself (an RTSP
    // source's UDP receivers) are its own, not another source.
    const GstElement* ownSource = nullptr;
    int width = 0; // of the page
    int height = 0;
    bool numbered = false; // the source numbers its buffers (a test source, a camera)

    // Pushed by the sink's streaming thread, taken by the grabs.
    Ring ring {kRingFrames};
    std::atomic<bool> ended {false}; // the sink had the end of the stream
    // The drain's own, touched by the sink's streaming thread alone.
    quint64 drained = 0;
    std::optional<quint64> lastOffset;
    quint64 lost = 0;
};

namespace {

using SharedRef = std::shared_ptr<GstChannel::Shared>;

// A reference of a handler of GStreamer's to the shared state, released with the handler.
gpointer shareWith(const SharedRef& shared)
{
    return new SharedRef(shared); // owned by the handler; releaseShared deletes it
}
void releaseShared(gpointer data)
{
    delete static_cast<SharedRef*>(data);
}
void releaseSharedClosure(gpointer data, GClosure* /*closure*/)
{
    releaseShared(data);
}
GstChannel::Shared& sharedOf(gpointer data)
{
    return **static_cast<SharedRef*>(data);
}

GstBusSyncReply onBusMessage(GstBus* /*bus*/, GstMessage* message, gpointer data)
{
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        if (type == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        const QString what = error && error->message
            ? QString::fromUtf8(error->message).simplified()
            : QStringLiteral("stream error");
        GstChannel::Shared& shared = sharedOf(data);
        // GStreamer's detail may quote a URL or a server's answer: it passes the redactor too.
        qCDebug(lcSdkLive).noquote() << liveredact::redact(
            QStringLiteral("live video: %1: %2 (%3)")
                .arg(type == GST_MESSAGE_ERROR ? QStringLiteral("error")
                                               : QStringLiteral("warning"),
                     what, QString::fromUtf8(debug ? debug : "").simplified()),
            shared.secrets);
        g_free(debug);
        g_clear_error(&error);
        if (type == GST_MESSAGE_ERROR)
            shared.fail(what);
        else
            shared.setWarning(what);
    }
    // Nobody pops this bus, so nothing is kept; a dropped message is the handler's to release.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// The frame's rows, or why it has none.
void copyRows(GstSample* sample, int width, int height, GstChannel::Frame& frame)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    gst_video_info_init(&info);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_GRAY8
        || GST_VIDEO_INFO_WIDTH(&info) != width || GST_VIDEO_INFO_HEIGHT(&info) != height) {
        frame.problem = QStringLiteral("a frame came in an unexpected format");
        return;
    }
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
        frame.problem = QStringLiteral("a frame could not be read");
        return;
    }
    const auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
    frame.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(frame.pixels.data() + std::size_t(y) * std::size_t(width),
                    src + std::ptrdiff_t(y) * stride, std::size_t(width));
    gst_video_frame_unmap(&mapped);
}

// The sink's new frame, on its streaming thread: copied into the ring with its times.
GstFlowReturn onNewSample(GstAppSink* sink, gpointer data)
{
    const qint64 hostNs = framepairing::hostNow();
    GstChannel::Shared& shared = sharedOf(data);
    const SamplePtr sample(gst_app_sink_try_pull_sample(sink, 0));
    if (!sample)
        return GST_FLOW_OK;
    GstChannel::Frame frame;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    const GstSegment* segment = gst_sample_get_segment(sample.get());
    qint64 captureNs = hostNs;
    if (buffer && segment && segment->format == GST_FORMAT_TIME
        && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstClockTime running
            = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (GST_CLOCK_TIME_IS_VALID(running)) {
            frame.sourceNs = qint64(gst_element_get_base_time(GST_ELEMENT(sink)) + running);
            captureNs = *frame.sourceNs + pipelineClockToHostNs();
        }
    }
    if (shared.numbered && buffer && GST_BUFFER_OFFSET_IS_VALID(buffer)) {
        const quint64 offset = GST_BUFFER_OFFSET(buffer);
        if (shared.lastOffset)
            shared.lost += framepairing::lostBetween(*shared.lastOffset, offset);
        shared.lastOffset = offset;
        frame.number = offset;
    } else {
        frame.number = shared.drained;
    }
    ++shared.drained;
    frame.lostSoFar = shared.lost;
    copyRows(sample.get(), shared.width, shared.height, frame);
    shared.ring.push(captureNs, hostNs, std::move(frame));
    return GST_FLOW_OK;
}

void onSinkEos(GstAppSink* /*sink*/, gpointer data)
{
    GstChannel::Shared& shared = sharedOf(data);
    shared.ended = true;
    shared.ring.end();
}

void onPadAdded(GstElement* /*decoder*/, GstPad* pad, gpointer data)
{
    GstChannel::Shared& shared = sharedOf(data);
    // The first video stream is shown; others (and audio) stay unlinked.
    bool linked = false;
    if (!isVideoPad(pad) || !shared.videoLinked.compare_exchange_strong(linked, true))
        return;
    if (gst_pad_link(pad, shared.convertSink.get()) != GST_PAD_LINK_OK)
        shared.fail(QStringLiteral("the decoded video could not be linked"));
}

void onNoMorePads(GstElement* /*decoder*/, gpointer data)
{
    GstChannel::Shared& shared = sharedOf(data);
    if (!shared.videoLinked)
        shared.fail(shared.network ? QStringLiteral("the stream holds no video")
                                   : QStringLiteral("the file holds no video stream"));
}

// Called on a streaming thread for every factory decodebin would plug; only records a refusal.
int onAutoplugSelect(GstElement* /*decoder*/, GstPad* /*pad*/, GstCaps* /*caps*/,
                     GstElementFactory* factory, gpointer data)
{
    const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (!fetchesElsewhere(klass))
        return kAutoplugTry;
    sharedOf(data).refuse(GST_OBJECT_NAME(factory), klass);
    return kAutoplugSkip;
}

// The activation of a refused source's pad: it never starts streaming. Once refused it is let go
// with its bin again, so that the pipeline's stop brings it down to NULL.
gboolean refuseActivation(GstPad* /*pad*/, GstObject* parent, GstPadMode /*mode*/, gboolean active)
{
    if (active && GST_IS_ELEMENT(parent))
        gst_element_set_locked_state(GST_ELEMENT(parent), FALSE);
    return !active;
}

// Whatever got past autoplug-select: a source added anywhere in the pipeline after the
// channel's own is kept stopped and refused. The lock keeps its bin from starting it; its pads
// refuse to be activated, so that neither does its maker when it syncs it with its parent.
void onDeepElementAdded(GstBin* /*bin*/, GstBin* /*subBin*/, GstElement* element, gpointer data)
{
    const char* klass = gst_element_class_get_metadata(GST_ELEMENT_GET_CLASS(element),
                                                       GST_ELEMENT_METADATA_KLASS);
    if (!klass || !std::strstr(klass, "Source"))
        return;
    const GstElement* own = sharedOf(data).ownSource;
    if (own && gst_object_has_as_ancestor(GST_OBJECT(element), GST_OBJECT_CAST(own)))
        return;
    gst_element_set_locked_state(element, TRUE);
    GstIterator* pads = gst_element_iterate_src_pads(element);
    gst_iterator_foreach(
        pads,
        [](const GValue* value, gpointer) {
            gst_pad_set_activatemode_function(GST_PAD(g_value_get_object(value)),
                                              &refuseActivation);
        },
        nullptr);
    gst_iterator_free(pads);
    GstElementFactory* factory = gst_element_get_factory(element);
    sharedOf(data).refuse(factory ? GST_OBJECT_NAME(factory) : GST_OBJECT_NAME(element), klass);
}

// Connects callback to signal of instance with a reference of its own to the shared state,
// released with the handler.
void connectShared(gpointer instance, const char* signal, GCallback callback,
                   const SharedRef& shared)
{
    g_signal_connect_data(instance, signal, callback, shareWith(shared), &releaseSharedClosure,
                          GConnectFlags(0));
}

// A decodebin under the channel's element policy: the first video stream goes to the
// conversion; demuxers that fetch streams elsewhere are refused.
ElementPtr makePolicedDecoder(const SharedRef& shared, QString& why)
{
    ElementPtr decoder = makeElement("decodebin", why);
    if (!decoder)
        return {};
    connectShared(decoder.get(), "pad-added", G_CALLBACK(&onPadAdded), shared);
    connectShared(decoder.get(), "no-more-pads", G_CALLBACK(&onNoMorePads), shared);
    connectShared(decoder.get(), "autoplug-select", G_CALLBACK(&onAutoplugSelect), shared);
    return decoder;
}

CapsPtr capsOf(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    return CapsPtr(caps ? caps : gst_pad_query_caps(pad, nullptr));
}

// An RTSP stream's pad: the first video stream gets its encoding's depayloader and a decoder.
void onRtspPadAdded(GstElement* source, GstPad* pad, gpointer data)
{
    GstChannel::Shared& shared = sharedOf(data);
    const CapsPtr caps = capsOf(pad);
    const GstStructure* s
        = caps && !gst_caps_is_empty(caps.get()) ? gst_caps_get_structure(caps.get(), 0) : nullptr;
    const char* media = s ? gst_structure_get_string(s, "media") : nullptr;
    if (!media || std::strcmp(media, "video") != 0)
        return;
    bool taken = false;
    if (!shared.streamTaken.compare_exchange_strong(taken, true))
        return;
    const char* encoding = gst_structure_get_string(s, "encoding-name");
    const char* factory = depayloaderFor(encoding);
    if (!factory) {
        shared.fail(QStringLiteral("the stream's video is %1, which the board does not depayload")
                        .arg(QString::fromUtf8(encoding ? encoding : "unnamed")));
        return;
    }
    GstElement* parent = GST_ELEMENT_PARENT(source);
    QString why;
    ElementPtr depayloader = makeElement(factory, why);
    ElementPtr decoder
        = depayloader ? makePolicedDecoder(*static_cast<SharedRef*>(data), why) : ElementPtr();
    if (!parent || !decoder) {
        shared.fail(why.isEmpty() ? QStringLiteral("the stream's decoder could not be made") : why);
        return;
    }
    gst_bin_add_many(GST_BIN(parent), depayloader.get(), decoder.get(), nullptr);
    const ObjectPtr<GstPad> sink(gst_element_get_static_pad(depayloader.get(), "sink"));
    if (!gst_element_link(depayloader.get(), decoder.get())
        || !gst_element_sync_state_with_parent(decoder.get())
        || !gst_element_sync_state_with_parent(depayloader.get())
        || gst_pad_link(pad, sink.get()) != GST_PAD_LINK_OK)
        shared.fail(
            QStringLiteral("the stream's %1 could not be linked").arg(QLatin1String(factory)));
}

// A multipart stream's part: JPEG pictures go to the decoder, anything else is refused.
void onPartAdded(GstElement* /*demuxer*/, GstPad* pad, gpointer data)
{
    GstChannel::Shared& shared = sharedOf(data);
    bool taken = false;
    if (!shared.streamTaken.compare_exchange_strong(taken, true))
        return;
    const CapsPtr caps = capsOf(pad);
    const GstStructure* s
        = caps && !gst_caps_is_empty(caps.get()) ? gst_caps_get_structure(caps.get(), 0) : nullptr;
    if (!s || !gst_structure_has_name(s, "image/jpeg")) {
        shared.fail(QStringLiteral("the server sends %1, not JPEG pictures")
                        .arg(QString::fromUtf8(s ? gst_structure_get_name(s) : "nothing")));
        return;
    }
    if (gst_pad_link(pad, shared.jpegSink.get()) != GST_PAD_LINK_OK)
        shared.fail(QStringLiteral("the server's pictures could not be linked"));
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

GstChannel::GstChannel() : shared_(std::make_shared<Shared>()) { }

GstChannel::~GstChannel()
{
    release();
}

QString GstChannel::heldSource(const LiveChannelConfig& config)
{
    switch (config.kind) {
    case LiveChannelConfig::Kind::V4l2:
        return config.device;
    case LiveChannelConfig::Kind::File:
        return config.file;
    case LiveChannelConfig::Kind::Network: // a server serves more than one client
    case LiveChannelConfig::Kind::Pattern:
        break;
    }
    return {};
}

int GstChannel::livePipelines()
{
    return gLivePipelines.load();
}

bool GstChannel::start(const LiveChannelConfig& config, int width, int height, QString& why)
{
    release();
    config_ = config;
    width_ = width;
    height_ = height;
    // A new state for each pipeline: the callbacks of an older one still being stopped keep
    // theirs.
    shared_ = std::make_shared<Shared>();
    shared_->secrets = config.secrets();
    shared_->network = config.kind == LiveChannelConfig::Kind::Network;
    shared_->width = width;
    shared_->height = height;
    // A file's decoder or a network stream's depayloader numbers buffers its own way, if at all.
    shared_->numbered = config.kind == LiveChannelConfig::Kind::Pattern
        || config.kind == LiveChannelConfig::Kind::V4l2;
    cursor_ = {};
    lostAtLastTake_ = 0;
    appliedOffset_.reset();
    appliedExposureUs_.reset();

    if (!build(why)) {
        release();
        return false;
    }
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        why = problem();
        if (why.isEmpty())
            why = QStringLiteral("the pipeline could not be started");
        release();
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
    g_object_weak_ref(G_OBJECT(pipeline_.get()), &onPipelineFinalized, nullptr);
    ++gLivePipelines;
    {
        const ObjectPtr<GstBus> bus(gst_element_get_bus(pipeline_.get()));
        gst_bus_set_sync_handler(bus.get(), &onBusMessage, shareWith(shared_), &releaseShared);
    }
    // The one clock of every channel's pipeline, so that their capture times compare.
    {
        const ObjectPtr<GstClock> clock(gst_system_clock_obtain());
        gst_pipeline_use_clock(GST_PIPELINE(pipeline_.get()), clock.get());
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
    // Drained on its streaming thread as each frame comes, so that at most one waits in it.
    GstAppSinkCallbacks callbacks {};
    callbacks.eos = &onSinkEos;
    callbacks.new_sample = &onNewSample;
    gst_app_sink_set_callbacks(appSink, &callbacks, shareWith(shared_), &releaseShared);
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
    case LiveChannelConfig::Kind::File:
        return buildFile(bin, why);
    case LiveChannelConfig::Kind::Network:
        return buildNetwork(bin, why);
    }
    return false;
}

bool GstChannel::buildFile(GstBin* bin, QString& why)
{
    source_ = makeElement("filesrc", why);
    ElementPtr decoder = makeElement("decodebin", why);
    if (!source_ || !decoder)
        return false;
    g_object_set(source_.get(), "location", QFile::encodeName(config_.file).constData(), nullptr);
    shared_->convertSink.reset(gst_element_get_static_pad(convert_.get(), "sink"));
    // Each handler holds its own reference to the shared state, released with its element.
    auto connect = [this](gpointer instance, const char* signal, GCallback callback) {
        g_signal_connect_data(instance, signal, callback, shareWith(shared_), &releaseSharedClosure,
                              GConnectFlags(0));
    };
    connect(decoder.get(), "pad-added", G_CALLBACK(&onPadAdded));
    connect(decoder.get(), "no-more-pads", G_CALLBACK(&onNoMorePads));
    // A playlist or manifest would have decodebin plug a demuxer that fetches what the file
    // names, from any host; only the file itself is played.
    connect(decoder.get(), "autoplug-select", G_CALLBACK(&onAutoplugSelect));
    gst_bin_add_many(bin, source_.get(), decoder.get(), nullptr);
    // Connected after the channel's own source is in, so that every source it reports is another.
    connect(pipeline_.get(), "deep-element-added", G_CALLBACK(&onDeepElementAdded));
    if (!gst_element_link(source_.get(), decoder.get())) {
        why = QStringLiteral("the file reader could not be linked");
        return false;
    }
    return true;
}

ElementPtr GstChannel::makeDecoder(QString& why)
{
    return makePolicedDecoder(shared_, why);
}

bool GstChannel::buildNetwork(GstBin* bin, QString& why)
{
    using Scheme = LiveChannelConfig::Scheme;
    const QByteArray url = config_.url.toUtf8();
    const QByteArray user = config_.user.toUtf8();
    const QByteArray password = config_.password.toUtf8();
    shared_->convertSink.reset(gst_element_get_static_pad(convert_.get(), "sink"));
    ElementPtr next; // what the source's stream goes to, linked at once
    switch (config_.scheme) {
    case Scheme::Rtsp:
    case Scheme::Rtsps: {
        source_ = makeElement("rtspsrc", why);
        if (!source_)
            return false;
        g_object_set(source_.get(), "location", url.constData(), "latency",
                     guint(config_.latencyMs), "drop-on-latency", TRUE, nullptr);
        if (config_.transport == LiveChannelConfig::Transport::Tcp)
            g_object_set(source_.get(), "protocols", kRtspTcp, nullptr);
        else if (config_.transport == LiveChannelConfig::Transport::Udp)
            g_object_set(source_.get(), "protocols", kRtspUdp | kRtspUdpMulticast, nullptr);
        if (!user.isEmpty())
            g_object_set(source_.get(), "user-id", user.constData(), "user-pw",
                         password.constData(), nullptr);
        // Its streams appear once the server has described them.
        connectShared(source_.get(), "pad-added", G_CALLBACK(&onRtspPadAdded), shared_);
        break;
    }
    case Scheme::Srt: {
        source_ = makeElement("srtsrc", why);
        next = makeDecoder(why);
        if (!source_ || !next)
            return false;
        g_object_set(source_.get(), "uri", url.constData(), "latency", config_.latencyMs, "mode",
                     config_.host.isEmpty() ? kSrtListener : kSrtCaller, nullptr);
        if (!password.isEmpty())
            g_object_set(source_.get(), "passphrase", password.constData(), nullptr);
        break;
    }
    case Scheme::Udp: {
        // An MPEG transport stream, which the decoder recognises by its contents.
        source_ = makeElement("udpsrc", why);
        next = makeDecoder(why);
        if (!source_ || !next)
            return false;
        const QByteArray address
            = config_.host.isEmpty() ? QByteArray("0.0.0.0") : config_.host.toUtf8();
        g_object_set(source_.get(), "address", address.constData(), "port", config_.port, nullptr);
        break;
    }
    case Scheme::Http:
    case Scheme::Https: {
        source_ = makeElement("souphttpsrc", why);
        next = makeElement("multipartdemux", why);
        ElementPtr decoder = makeElement("jpegdec", why);
        if (!source_ || !next || !decoder)
            return false;
        // A redirect would take the credentials to a server the file does not name; a lost
        // stream is reported rather than fetched anew.
        g_object_set(source_.get(), "location", url.constData(), "is-live", TRUE,
                     "automatic-redirect", FALSE, "retries", 0, nullptr);
        if (!user.isEmpty())
            g_object_set(source_.get(), "user-id", user.constData(), "user-pw",
                         password.constData(), nullptr);
        g_object_set(next.get(), "single-stream", TRUE, nullptr);
        shared_->jpegSink.reset(gst_element_get_static_pad(decoder.get(), "sink"));
        connectShared(next.get(), "pad-added", G_CALLBACK(&onPartAdded), shared_);
        gst_bin_add(bin, decoder.get());
        if (!gst_element_link(decoder.get(), convert_.get())) {
            why = QStringLiteral("the picture decoder could not be linked");
            return false;
        }
        break;
    }
    }
    shared_->ownSource = source_.get();
    gst_bin_add(bin, source_.get());
    if (next)
        gst_bin_add(bin, next.get());
    // Connected after the channel's own source is in, so that every source it reports is another.
    connectShared(pipeline_.get(), "deep-element-added", G_CALLBACK(&onDeepElementAdded), shared_);
    if (next && !gst_element_link(source_.get(), next.get())) {
        why = QStringLiteral("the network source could not be linked");
        return false;
    }
    return true;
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
    // The camera's node is open from READY on: its controls are reached beside the stream.
    const QString label = label_.isEmpty() ? config_.device : label_;
    QString unreachable;
    if (std::unique_ptr<V4l2ControlTable> table = controlTableMaker_(source_.get(), unreachable))
        features_ = std::make_shared<V4l2Features>(std::move(table), label);
    else
        noFeatures_
            = noCameraFeatures(QStringLiteral("%1: the camera's controls cannot be reached: %2")
                                   .arg(label, unreachable));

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
    if (!sink_) {
        why = QStringLiteral("not started");
        return false;
    }
    Ring& frames = ring();
    if (frames.waitFor(cursor_.next, deadline) && !shared_->failed) {
        const std::vector<framepairing::Stamp> held = frames.stamps(cursor_.next);
        if (!held.empty()) {
            // The grabs take what comes after the newest.
            if (const std::optional<Frame> first = frames.take(held.back().serial))
                lostAtLastTake_ = first->lostSoFar;
            cursor_.next = held.back().serial + 1;
            return true;
        }
    }
    // A source that fails sends its end of stream after the error, which tells why.
    if (shared_->failed)
        why = problem();
    else if (!shared_->ended)
        why = QStringLiteral("no frame came within the start-up time");
    else if (config_.kind == LiveChannelConfig::Kind::File)
        why = QStringLiteral("the file holds no video frames");
    else if (!shared_->warningText().isEmpty())
        why = QStringLiteral("the source ended its stream: %1").arg(shared_->warningText());
    else
        why = QStringLiteral("the source ended its stream");
    return false;
}

std::unique_ptr<V4l2ControlTable> GstChannel::deviceControls(GstElement* camera, QString& why)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(camera), "device-fd")) {
        why = QStringLiteral("the capture element gives no device node");
        return nullptr;
    }
    gint fd = -1;
    g_object_get(camera, "device-fd", &fd, nullptr);
    if (fd < 0) {
        why = QStringLiteral("the device node is not open");
        return nullptr;
    }
    return deviceControlTable(fd);
}

std::shared_ptr<CameraFeatures> GstChannel::features() const
{
    if (features_)
        return features_;
    return noFeatures_;
}

void GstChannel::release()
{
    // The table borrows the camera's node, which closes with the pipeline.
    if (features_)
        features_->detach();
    features_.reset();
    noFeatures_.reset();
    if (pipeline_) {
        // A camera opened to learn its formats is ahead of a pipeline that never started, so it
        // is stopped on its own too.
        const bool camera = config_.kind == LiveChannelConfig::Kind::V4l2 && source_;
        closing_ = gstreaper::stop(std::move(pipeline_), camera ? std::move(source_) : nullptr,
                                   heldSource(config_));
    }
    sink_.reset();
    convert_.reset();
    source_.reset();
    pipeline_.reset();
}

bool GstChannel::stop(Clock::time_point deadline)
{
    release();
    return !closing_ || closing_->waitUntil(deadline);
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

GstChannel::Ring& GstChannel::ring()
{
    return shared_->ring;
}

qint32 GstChannel::takeFrames(GstChannel& first, GstChannel* second, PairingRule rule,
                              Clock::time_point deadline, std::uint8_t* const pages[2],
                              PageCapture records[2], int& failed)
{
    GstChannel* const channels[2] = {&first, second};
    const int count = second ? 2 : 1;
    for (failed = 0; failed < count; ++failed) {
        if (!channels[failed]->sink_) {
            channels[failed]->setProblem(QStringLiteral("not started"));
            return BoardError::NotOpen;
        }
    }
    for (;;) {
        // After a stream error a channel fails at once, whatever it still holds.
        for (failed = 0; failed < count; ++failed) {
            if (channels[failed]->shared_->failed)
                return BoardError::SourceError;
        }
        framepairing::Taken<Frame> taken = framepairing::takePair(
            first.ring(), first.cursor_, second ? &second->ring() : nullptr,
            second ? &second->cursor_ : nullptr, rule, deadline);
        if (taken.missing >= 0) {
            failed = taken.missing;
            if (const qint32 code = channels[failed]->noFrame(deadline))
                return code;
            continue;
        }
        // Both frames are read before either page is written.
        for (failed = 0; failed < count; ++failed) {
            const Frame& frame = *taken.frame[failed];
            if (!frame.problem.isEmpty()) {
                channels[failed]->setProblem(frame.problem);
                return BoardError::SourceError;
            }
        }
        failed = -1;
        for (int c = 0; c < count; ++c) {
            const Frame& frame = *taken.frame[c];
            GstChannel& channel = *channels[c];
            std::memcpy(pages[c], frame.pixels.data(), frame.pixels.size());
            PageCapture& record = records[c];
            record = {};
            record.known = true;
            record.sourceNs = frame.sourceNs;
            record.hostNs = taken.stamp[c].hostNs;
            record.captureNs = taken.stamp[c].captureNs;
            record.frameNumber = frame.number;
            record.skipped = frame.lostSoFar - std::min(frame.lostSoFar, channel.lostAtLastTake_);
            channel.lostAtLastTake_ = frame.lostSoFar;
        }
        if (count == 1)
            records[1] = {};
        return BoardError::NoError;
    }
}

qint32 GstChannel::nextFrame(Clock::time_point deadline, std::uint8_t* page)
{
    std::uint8_t* const pages[2] = {page, nullptr};
    PageCapture records[2];
    int failed = 0;
    return takeFrames(*this, nullptr, PairingRule::Nearest, deadline, pages, records, failed);
}

qint32 GstChannel::noFrame(Clock::time_point deadline)
{
    if (shared_->failed)
        return BoardError::SourceError;
    if (shared_->ended) {
        if (config_.kind == LiveChannelConfig::Kind::Network) {
            const QString warning = shared_->warningText();
            shared_->fail(warning.isEmpty()
                              ? QStringLiteral("the stream has ended")
                              : QStringLiteral("the stream has ended: %1").arg(warning));
            return BoardError::SourceError;
        }
        if (!config_.loop) {
            setProblem(QStringLiteral("the file has ended (Loop = 0)"));
            return LiveError::EndOfStream;
        }
        // The frames of the play that ended are all taken; the ring starts again with the file.
        shared_->ended = false;
        ring().reset();
        if (!gst_element_seek_simple(pipeline_.get(), GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                     0)) {
            shared_->fail(QStringLiteral("the file cannot be rewound to its start"));
            return BoardError::SourceError;
        }
    }
    if (Clock::now() < deadline)
        return BoardError::NoError;
    // A network stream that falls silent (a camera unplugged, its server gone, a stream over UDP
    // whose sender stopped) does not come back on its own: its session is over.
    if (config_.kind == LiveChannelConfig::Kind::Network) {
        shared_->fail(QStringLiteral("no frame within the grab timeout: the stream is lost"));
        return BoardError::SourceError;
    }
    setProblem(QStringLiteral("no frame within the grab timeout"));
    return LiveError::FrameTimeout;
}

QString GstChannel::problem() const
{
    return shared_->problemText();
}

void GstChannel::setProblem(const QString& what)
{
    shared_->setProblem(what);
}
