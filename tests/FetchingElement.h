#pragma once

#include <atomic>
#include <cstring>

#include <gst/gst.h>

// A demuxer for files that start with kMagic that makes a source inside itself on its way to
// READY or PAUSED, as a demuxer that fetches the streams a file names does. Its class is a plain
// demuxer's, so that nothing but the kind of element it makes tells it from one that only reads
// the file. Registered in the test's own process; what its sources did is counted here.
namespace fetchingelement {

inline constexpr char kMagic[] = "QELFETCH";
inline constexpr char kMediaType[] = "application/x-qel-fetch";
inline constexpr char kName[] = "qelfetch";
inline constexpr char kSourceFactory[] = "fakesrc";

// When the demuxer makes its source, and how it starts it.
enum class Start {
    AtReadyWithBin, // made on the way to READY, before the bin sets its children
    AtPausedWithBin, // made on the way to PAUSED, before the bin sets its children
    AtPausedBySync, // made once the bin is PAUSED, started by syncing it with its parent
};

// What the sources made so far did; written by GStreamer's threads.
struct Record
{
    std::atomic<int> made {0};
    std::atomic<int> lockedWhenAdded {0}; // locked as soon as gst_bin_add returned
    std::atomic<int> buffers {0}; // pushed by any of them
    std::atomic<int> highestState {GST_STATE_NULL};
};
inline Record gRecord;
inline std::atomic<Start> gStart {Start::AtReadyWithBin};

// Sets how the next demuxers start their source and forgets what earlier ones did.
inline void reset(Start start)
{
    gStart = start;
    gRecord.made = 0;
    gRecord.lockedWhenAdded = 0;
    gRecord.buffers = 0;
    gRecord.highestState = GST_STATE_NULL;
}

struct QelFetch
{
    GstBin parent;
};
struct QelFetchClass
{
    GstBinClass parent_class;
};

G_DEFINE_TYPE(QelFetch, qel_fetch, GST_TYPE_BIN)

inline GstStaticPadTemplate gSinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-qel-fetch"));
inline GstStaticPadTemplate gSrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "video_%u", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS("video/x-raw"));

inline GstFlowReturn swallowBuffer(GstPad*, GstObject*, GstBuffer* buffer)
{
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

inline gboolean swallowEvent(GstPad*, GstObject*, GstEvent* event)
{
    gst_event_unref(event);
    return TRUE;
}

inline GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer)
{
    ++gRecord.buffers;
    return GST_PAD_PROBE_OK;
}

// Makes the source, adds it and, for AtPausedBySync, starts it as a fetching demuxer does.
inline void makeSource(GstElement* self)
{
    GstElement* source = gst_element_factory_make(kSourceFactory, nullptr);
    if (!source)
        return;
    GstPad* pad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &countBuffer, nullptr, nullptr);
    gst_object_unref(pad);
    ++gRecord.made;
    gst_bin_add(GST_BIN(self), source); // the bin takes the floating reference
    if (gst_element_is_locked_state(source))
        ++gRecord.lockedWhenAdded;
    if (gStart == Start::AtPausedBySync)
        gst_element_sync_state_with_parent(source);
}

inline GstStateChangeReturn changeState(GstElement* element, GstStateChange transition)
{
    const Start start = gStart;
    if ((transition == GST_STATE_CHANGE_NULL_TO_READY && start == Start::AtReadyWithBin)
        || (transition == GST_STATE_CHANGE_READY_TO_PAUSED && start == Start::AtPausedWithBin))
        makeSource(element);
    const GstStateChangeReturn result
        = GST_ELEMENT_CLASS(qel_fetch_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && start == Start::AtPausedBySync
        && result != GST_STATE_CHANGE_FAILURE)
        makeSource(element);
    return result;
}

// Every state a child of the bin reaches passes here on its way to the pipeline's bus.
inline void handleMessage(GstBin* bin, GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STATE_CHANGED
        && GST_MESSAGE_SRC(message) != GST_OBJECT_CAST(bin)) {
        GstState state = GST_STATE_NULL;
        gst_message_parse_state_changed(message, nullptr, &state, nullptr);
        int highest = gRecord.highestState;
        while (state > highest && !gRecord.highestState.compare_exchange_weak(highest, state)) { }
    }
    GST_BIN_CLASS(qel_fetch_parent_class)->handle_message(bin, message);
}

inline void qel_fetch_class_init(QelFetchClass* klass)
{
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Fetching demuxer", "Codec/Demuxer",
                                          "Makes a source of its own for what the file names",
                                          "QELSample tests");
    gst_element_class_add_static_pad_template(element, &gSinkTemplate);
    gst_element_class_add_static_pad_template(element, &gSrcTemplate);
    element->change_state = &changeState;
    GST_BIN_CLASS(klass)->handle_message = &handleMessage;
}

inline void qel_fetch_init(QelFetch* self)
{
    GstPad* sink = gst_pad_new_from_static_template(&gSinkTemplate, "sink");
    gst_pad_set_chain_function(sink, &swallowBuffer);
    gst_pad_set_event_function(sink, &swallowEvent);
    gst_element_add_pad(GST_ELEMENT(self), sink);
}

inline void findType(GstTypeFind* find, gpointer)
{
    const guint8* head = gst_type_find_peek(find, 0, sizeof kMagic - 1);
    if (head && std::memcmp(head, kMagic, sizeof kMagic - 1) == 0)
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, kMediaType);
}

// Registers the type finder and the demuxer in the process, above every installed demuxer.
inline bool registerInProcess()
{
    GstCaps* caps = gst_caps_new_empty_simple(kMediaType);
    const bool found = gst_type_find_register(nullptr, "qelfetch-typefind", GST_RANK_PRIMARY,
                                              &findType, nullptr, caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return found
        && gst_element_register(nullptr, kName, GST_RANK_PRIMARY + 100, qel_fetch_get_type());
}

} // namespace fetchingelement
