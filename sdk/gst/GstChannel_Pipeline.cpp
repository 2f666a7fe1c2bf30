// Building the pipeline for each kind of source (the test pattern, the camera and its formats, the
// file, the network stream), the decoder's element policy and callbacks, the pipelines' count.
#include <algorithm>
#include <cstring>

#include <QFile>
#include <QStringList>

#include <gst/app/gstappsink.h>

#include "GstChannel.h"
#include "GstChannel_Shared.h"
#include "V4l2Features.h"

using namespace gsthandles;
using namespace gstchannel;

namespace {

// The test source's "pattern" value of the zone plate.
constexpr int kZonePlatePattern = 14;

// Pipelines made and not yet finalized, across every channel of the process, so that the tests
// can see a pipeline that outlives its board; GStreamer finalizes them on its own threads.
std::atomic<int> gLivePipelines {0};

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

int GstChannel::livePipelines()
{
    return gLivePipelines.load();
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
