/*
 * Builds a linear pipeline from a list of factory names, runs it until an end-of-stream or error
 * message or a timeout, and returns the outcome, with the reason for a failure in why.
 */
#pragma once

#include <vector>

#include <QFile>
#include <QString>

#include <gst/gst.h>

#include "sdk/gst/GstBoard.h"
#include "sdk/gst/GstHandles.h"

// A short MJPEG clip in an AVI file, made with GStreamer: frames of a moving ball at 100 fps.
inline bool makeClip(const QString& path, int frames, QString& why)
{
    using namespace gsthandles;
    if (!ensureGstInitialized(why))
        return false;
    const ElementPtr pipeline = adopt(gst_pipeline_new(nullptr));
    const char* factories[]
        = {"videotestsrc", "capsfilter", "videoconvert", "jpegenc", "avimux", "filesink"};
    // Same order as factories: the settings below rely on index 0, 1 and 5 being the source, the
    // caps filter and the file sink.
    std::vector<ElementPtr> elements;
    for (const char* factory : factories) {
        elements.push_back(adopt(gst_element_factory_make(factory, nullptr)));
        if (!elements.back()) {
            why = QStringLiteral("no element %1").arg(QLatin1String(factory));
            return false;
        }
        gst_bin_add(GST_BIN(pipeline.get()), elements.back().get());
    }
    // The source ends the stream itself after this many frames, which is what lets the wait below
    // succeed; 50 frames at 100 fps give half a second.
    g_object_set(elements[0].get(), "num-buffers", frames, "pattern", 18, nullptr);
    const CapsPtr caps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, 160, "height",
                                           G_TYPE_INT, 120, "framerate", GST_TYPE_FRACTION, 100, 1,
                                           nullptr));
    g_object_set(elements[1].get(), "caps", caps.get(), nullptr);
    g_object_set(elements[5].get(), "location", QFile::encodeName(path).constData(), nullptr);
    for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
        if (!gst_element_link(elements[i].get(), elements[i + 1].get())) {
            why = QStringLiteral("cannot link the clip's pipeline");
            return false;
        }
    }
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const ObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
    // Streaming runs in other threads, so this blocks until a message comes; null means that 10
    // seconds passed without one.
    GstMessage* done = gst_bus_timed_pop_filtered(
        bus.get(), 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done)
        gst_message_unref(done);
    // Needed after a failure too: elements must be back in NULL before their last reference goes.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (!ok)
        why = QStringLiteral("the clip was not written");
    return ok;
}
