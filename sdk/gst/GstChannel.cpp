// The channel's construction, its start and stop, the pipeline's bus, the camera's controls and
// the channel's problem.
#include "GstChannel.h"

#include <gst/video/colorbalance.h>

#include "GstChannel_Shared.h"
#include "V4l2Controls.h"
#include "V4l2Features.h"
#include "sdk/board/BoardBackend.h"
#include "sdk/gst/LiveLogging.h"

using namespace gsthandles;

namespace gstchannel {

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

} // namespace gstchannel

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

QString GstChannel::problem() const
{
    return shared_->problemText();
}

void GstChannel::setProblem(const QString& what)
{
    shared_->setProblem(what);
}
