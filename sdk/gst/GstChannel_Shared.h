// The state a channel's pipeline shares with its callbacks on GStreamer's threads, and the
// callbacks installed by one of the channel's files and defined in another; private to its files.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "GstChannel.h"
#include "GstHandles.h"
#include "LiveRedact.h"

namespace gstchannel {

// The newest frames a channel holds for the grabs; each is a copy, so that no buffer of the
// source's pool is held (a camera may have only a few).
constexpr std::size_t kRingFrames = 4;

} // namespace gstchannel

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
    gsthandles::ObjectPtr<GstPad> convertSink; // where a file's decoded video is linked
    gsthandles::ObjectPtr<GstPad> jpegSink; // where a multipart stream's pictures are linked
    QStringList secrets; // removed from every text kept here
    bool network = false;
    // The channel's own source, for identity only: the elements it makes inside itself (an RTSP
    // source's UDP receivers) are its own, not another source.
    const GstElement* ownSource = nullptr;
    int width = 0; // of the page
    int height = 0;
    bool numbered = false; // the source numbers its buffers (a test source, a camera)

    // Pushed by the sink's streaming thread, taken by the grabs.
    Ring ring {gstchannel::kRingFrames};
    std::atomic<bool> ended {false}; // the sink had the end of the stream
    // The drain's own, touched by the sink's streaming thread alone.
    quint64 drained = 0;
    std::optional<quint64> lastOffset;
    quint64 lost = 0;
};

namespace gstchannel {

using SharedRef = std::shared_ptr<GstChannel::Shared>;

// The shared state that a handler's reference points to.
inline GstChannel::Shared& sharedOf(gpointer data)
{
    return **static_cast<SharedRef*>(data);
}

// The pipeline's bus, on whichever thread posts: errors fail the channel, warnings are kept.
GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer data);
// The appsink's drain: each new frame into the ring, and the end of the stream.
GstFlowReturn onNewSample(GstAppSink* sink, gpointer data);
void onSinkEos(GstAppSink* sink, gpointer data);

} // namespace gstchannel
