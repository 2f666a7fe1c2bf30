#pragma once

#include <memory>

#include <gst/gst.h>

// Owners for GStreamer's reference-counted objects; each releases its one reference.
namespace gsthandles {

struct ObjectUnref
{
    void operator()(gpointer p) const { gst_object_unref(p); }
};
struct SampleUnref
{
    void operator()(GstSample* p) const { gst_sample_unref(p); }
};
struct CapsUnref
{
    void operator()(GstCaps* p) const { gst_caps_unref(p); }
};
struct StructureFree
{
    void operator()(GstStructure* p) const { gst_structure_free(p); }
};

template<class T> using ObjectPtr = std::unique_ptr<T, ObjectUnref>;
using ElementPtr = ObjectPtr<GstElement>;
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;
using StructurePtr = std::unique_ptr<GstStructure, StructureFree>;

// Takes ownership of a new object, sinking its floating reference.
template<class T> ObjectPtr<T> adopt(T* object)
{
    if (object)
        gst_object_ref_sink(object);
    return ObjectPtr<T>(object);
}

} // namespace gsthandles
