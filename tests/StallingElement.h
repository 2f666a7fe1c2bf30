#pragma once

#include <cstring>

#include <gst/gst.h>

// A decoder for files that start with kMagic, which never delivers a frame and whose stop (its
// change from PAUSED to READY) blocks until release(): a source whose teardown hangs, as one
// waiting for a FIFO does. Registered in the test's own process (registerIn(nullptr)) or as a
// plugin (tests/plugins/StallPlugin.cpp).
namespace stallingelement {

inline constexpr char kMagic[] = "QELSTALL";
inline constexpr char kMediaType[] = "application/x-qel-stall";
inline constexpr char kName[] = "qelstall";

struct Gate
{
    GMutex mutex; // zeroed static storage is a valid GMutex and GCond
    GCond changed;
    bool released = false;
    int blocked = 0; // stops waiting now
};
inline Gate gGate;

// Lets every stop that waits, and every later one, go on.
inline void release()
{
    g_mutex_lock(&gGate.mutex);
    gGate.released = true;
    g_cond_broadcast(&gGate.changed);
    g_mutex_unlock(&gGate.mutex);
}

// Makes later stops wait again.
inline void hold()
{
    g_mutex_lock(&gGate.mutex);
    gGate.released = false;
    g_mutex_unlock(&gGate.mutex);
}

inline int blocked()
{
    g_mutex_lock(&gGate.mutex);
    const int n = gGate.blocked;
    g_mutex_unlock(&gGate.mutex);
    return n;
}

struct QelStall
{
    GstElement parent;
};
struct QelStallClass
{
    GstElementClass parent_class;
};

G_DEFINE_TYPE(QelStall, qel_stall, GST_TYPE_ELEMENT)

inline GstStaticPadTemplate gSinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-qel-stall"));
inline GstStaticPadTemplate gSrcTemplate
    = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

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

inline GstStateChangeReturn changeState(GstElement* element, GstStateChange transition)
{
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        g_mutex_lock(&gGate.mutex);
        ++gGate.blocked;
        while (!gGate.released)
            g_cond_wait(&gGate.changed, &gGate.mutex);
        --gGate.blocked;
        g_mutex_unlock(&gGate.mutex);
    }
    return GST_ELEMENT_CLASS(qel_stall_parent_class)->change_state(element, transition);
}

inline void qel_stall_class_init(QelStallClass* klass)
{
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Stalling decoder", "Codec/Decoder/Video",
                                          "Never decodes; its stop waits until released",
                                          "QELSample tests");
    gst_element_class_add_static_pad_template(element, &gSinkTemplate);
    gst_element_class_add_static_pad_template(element, &gSrcTemplate);
    element->change_state = &changeState;
}

inline void qel_stall_init(QelStall* self)
{
    GstPad* sink = gst_pad_new_from_static_template(&gSinkTemplate, "sink");
    gst_pad_set_chain_function(sink, &swallowBuffer);
    gst_pad_set_event_function(sink, &swallowEvent);
    gst_element_add_pad(GST_ELEMENT(self), sink);
    gst_element_add_pad(GST_ELEMENT(self), gst_pad_new_from_static_template(&gSrcTemplate, "src"));
}

inline void findType(GstTypeFind* find, gpointer)
{
    const guint8* head = gst_type_find_peek(find, 0, sizeof kMagic - 1);
    if (head && std::memcmp(head, kMagic, sizeof kMagic - 1) == 0)
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, kMediaType);
}

// Registers the type finder and the element, in plugin or (null) in the process.
inline bool registerIn(GstPlugin* plugin)
{
    GstCaps* caps = gst_caps_new_empty_simple(kMediaType);
    const bool found = gst_type_find_register(plugin, "qelstall-typefind", GST_RANK_PRIMARY,
                                              &findType, nullptr, caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return found && gst_element_register(plugin, kName, GST_RANK_PRIMARY, qel_stall_get_type());
}

} // namespace stallingelement
