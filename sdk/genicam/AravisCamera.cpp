/*
 * Reaches GenICam cameras through the Aravis library: a camera is found by name or simulated,
 * opened and wrapped in an AravisCamera, and a separate listing describes what discovery finds.
 * One thread starts and stops the stream while another drains its frames, and a mutex guards the
 * state they share. A frame handed out keeps its buffer and stream alive until its last holder
 * lets go; the buffer then returns to the stream's queue. The loss of the camera is flagged from a
 * library thread, which ends waits and refuses new starts.
 */
#include "AravisCamera.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <arv.h>

#include "GenicamChannelConfig.h"
#include "GenicamFeatures.h"
#include "GenicamPixels.h"

namespace {

// Buffers queued on a stream: the board's ring of a camera's newest frames holds 4 and a grab
// one more while it converts it; the rest stay queued for the frames in flight, so that the
// stream never runs out while the ring is full.
constexpr int kStreamBuffers = 8;
// A wait looks at the loss of the camera this often.
constexpr std::chrono::milliseconds kWaitSlice {20};

// Lets a unique_ptr own one reference to a GObject: destroying the pointer drops that reference,
// and the object lives on while others hold one.
struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<class T> using GPtr = std::unique_ptr<T, GObjectUnref>;

// Clears the error as well as reading it, so that the caller's pointer is null again and fit for
// the next library call. Without an error or a message it gives `fallback`; line breaks in the
// text become spaces.
QString takeMessage(GError*& error, const char* fallback)
{
    QString text
        = error && error->message ? QString::fromUtf8(error->message) : QString::fromUtf8(fallback);
    g_clear_error(&error);
    return text.simplified();
}

// The value a feature read gave, or nothing when the read set error, which is then cleared.
template<class T> std::optional<T> unlessFailed(GError*& error, const T& value)
{
    if (error) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return value;
}

// The text is copied, so the result outlives the library's string; null gives an empty QString.
QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// One opened camera. It owns the ArvCamera and borrows its device; feature calls go to the library
// without streamMutex_, which covers the stream's state alone.
class AravisCamera : public GenicamCamera
{
public:
    AravisCamera(GPtr<ArvCamera> camera, QString id)
        : camera_(std::move(camera)), id_(std::move(id))
    {
        // The device is lent, without a reference of its own: it stays valid for as long as
        // camera_ holds it.
        device_ = arv_camera_get_device(camera_.get());
        // The handler gets a bare `this`, so it has to be disconnected before this object goes;
        // lostHandler_ is kept for that.
        lostHandler_ = g_signal_connect(device_, "control-lost", G_CALLBACK(&onControlLost), this);
    }

    ~AravisCamera() override
    {
        // The order matters: the acquisition stops while its stream still exists, and the handler
        // is disconnected while camera_, destroyed only after this body, still keeps device_
        // alive.
        stopAcquisition();
        stream_.reset();
        g_signal_handler_disconnect(device_, lostHandler_);
    }

    QString id() const override { return id_; }

    bool isController() override
    {
        // Control is a matter of GigE Vision alone here: a device of another kind counts as
        // controlled.
        return !ARV_IS_GV_DEVICE(device_) || arv_gv_device_is_controller(ARV_GV_DEVICE(device_));
    }

    // The reads by name ask this first, so that a feature the camera lacks gives an empty answer
    // without a failed read. An error while asking is dropped, and the library's return value
    // stands.
    bool isAvailable(const QString& feature) override
    {
        GError* error = nullptr;
        const bool available
            = arv_camera_is_feature_available(camera_.get(), feature.toUtf8().constData(), &error);
        g_clear_error(&error);
        return available;
    }

    QStringList entries(const QString& feature) override
    {
        QStringList names;
        if (!isAvailable(feature))
            return names;
        GError* error = nullptr;
        guint n = 0;
        // The array is the caller's to free but the strings in it are the library's: they are
        // copied, then g_free() releases the array alone.
        const char** values = arv_camera_dup_available_enumerations_as_strings(
            camera_.get(), feature.toUtf8().constData(), &n, &error);
        g_clear_error(&error);
        for (guint i = 0; values && i < n; ++i)
            names.append(fromUtf8(values[i]));
        g_free(values);
        return names;
    }

    // Empty both when the feature is not available and when its read fails; the caller cannot tell
    // the two apart.
    QString currentEntry(const QString& feature) override
    {
        if (!isAvailable(feature))
            return {};
        GError* error = nullptr;
        const char* value
            = arv_camera_get_string(camera_.get(), feature.toUtf8().constData(), &error);
        return unlessFailed(error, fromUtf8(value)).value_or(QString());
    }

    // Availability is not asked first: the library's refusal itself reaches `why`, as "feature:
    // reason".
    bool setEntry(const QString& feature, const QString& entry, QString& why) override
    {
        GError* error = nullptr;
        arv_camera_set_string(camera_.get(), feature.toUtf8().constData(),
                              entry.toUtf8().constData(), &error);
        return check(error, feature, why);
    }

    // An integer feature is widened to double, which is exact up to 2^53. Nothing is returned for
    // a feature that is not available, is not a number or cannot be read.
    std::optional<double> number(const QString& feature) override
    {
        const QByteArray name = feature.toUtf8();
        GError* error = nullptr;
        double value = 0;
        switch (kindOf(feature)) {
        case Kind::Float:
            value = arv_camera_get_float(camera_.get(), name.constData(), &error);
            break;
        case Kind::Integer:
            value = double(arv_camera_get_integer(camera_.get(), name.constData(), &error));
            break;
        case Kind::Other:
            return std::nullopt;
        }
        return unlessFailed(error, value);
    }

    std::optional<GenicamRange> range(const QString& feature) override
    {
        const QByteArray name = feature.toUtf8();
        GError* error = nullptr;
        GenicamRange r;
        switch (kindOf(feature)) {
        case Kind::Float:
            arv_camera_get_float_bounds(camera_.get(), name.constData(), &r.min, &r.max, &error);
            if (!error) {
                // Read with a null error, so that a step that cannot be read does not discard the
                // bounds just read. The negated comparison below also catches NaN: 2.2e-308 or NaN
                // becomes 0, while 0.01 stays.
                r.increment
                    = arv_camera_get_float_increment(camera_.get(), name.constData(), nullptr);
                // A float feature without steps reports the smallest double or 0.
                if (!(r.increment >= 1e-9))
                    r.increment = 0;
            }
            break;
        case Kind::Integer: {
            gint64 min = 0;
            gint64 max = 0;
            arv_camera_get_integer_bounds(camera_.get(), name.constData(), &min, &max, &error);
            r.min = double(min);
            r.max = double(max);
            // The step is asked for only once the bounds are known, and is at least 1: a reported
            // 0 becomes 1.
            if (!error)
                r.increment = double(std::max<gint64>(
                    1, arv_camera_get_integer_increment(camera_.get(), name.constData(), nullptr)));
            break;
        }
        case Kind::Other:
            return std::nullopt;
        }
        return unlessFailed(error, r);
    }

    bool setNumber(const QString& feature, double value, QString& why) override
    {
        const QByteArray name = feature.toUtf8();
        GError* error = nullptr;
        switch (kindOf(feature)) {
        case Kind::Float:
            arv_camera_set_float(camera_.get(), name.constData(), value, &error);
            break;
        case Kind::Integer:
            // Rounds to the nearest integer, halves away from zero: 2.4 is written as 2, 2.5 as 3
            // and -2.5 as -3. The camera's range is not tested here; a refusal comes back through
            // `error`.
            arv_camera_set_integer(camera_.get(), name.constData(), gint64(std::llround(value)),
                                   &error);
            break;
        case Kind::Other:
            why = QStringLiteral("%1 is not a number the camera has").arg(feature);
            return false;
        }
        return check(error, feature, why);
    }

    bool execute(const QString& command, QString& why) override
    {
        GError* error = nullptr;
        arv_camera_execute_command(camera_.get(), command.toUtf8().constData(), &error);
        return check(error, command, why);
    }

    bool startAcquisition(QString& why) override
    {
        if (lost_) {
            why = QStringLiteral("the camera is lost");
            return false;
        }
        // Held through the whole start, so that waitFrame() cannot pick up a new stream before its
        // buffers are queued.
        const std::lock_guard lock(streamMutex_);
        GError* error = nullptr;
        // The bytes one frame takes decide whether the stream is kept: at 8 bits per pixel, going
        // from 640 x 480 to 640 x 240 takes the image from 307200 to 153600 bytes and makes a new
        // stream, while a restart without a change uses the old one again.
        const guint payload = arv_camera_get_payload(camera_.get(), &error);
        if (error) {
            why = QStringLiteral("the frame size cannot be read: %1")
                      .arg(takeMessage(error, "no reason given"));
            return false;
        }
        // The buffers hold frames of the region and format in force: new ones after a change.
        if (!stream_ || payload != payload_) {
            // Let go before the next stream is created: the reset below evaluates its argument
            // first, so without this line the old stream would still be held while the new one is
            // made. If creation fails, stream_ stays null and the next start tries again.
            stream_.reset();
            stream_.reset(arv_camera_create_stream(camera_.get(), nullptr, nullptr, &error));
            if (!stream_) {
                why = QStringLiteral("no stream: %1")
                          .arg(takeMessage(error, "the camera offers no stream"));
                return false;
            }
            // The stream takes over each buffer pushed, so nothing is freed here.
            for (int i = 0; i < kStreamBuffers; ++i)
                arv_stream_push_buffer(stream_.get(), arv_buffer_new_allocate(payload));
            payload_ = payload;
        }
        // A refused start keeps the stream and its buffers for the next attempt. acquiring_ is set
        // only after success, since waitFrame() takes the stream on the strength of it.
        arv_camera_start_acquisition(camera_.get(), &error);
        if (error) {
            why = QStringLiteral("acquisition does not start: %1")
                      .arg(takeMessage(error, "no reason given"));
            return false;
        }
        acquiring_ = true;
        return true;
    }

    void stopAcquisition() override
    {
        const std::lock_guard lock(streamMutex_);
        // Makes a second stop do nothing, so the destructor can call this whether or not the
        // acquisition runs.
        if (!acquiring_)
            return;
        GError* error = nullptr;
        // The error is dropped and the state becomes stopped in any case: a lost camera cannot
        // confirm the stop, and the caller has nothing to undo.
        arv_camera_stop_acquisition(camera_.get(), &error);
        g_clear_error(&error);
        acquiring_ = false;
        if (!stream_)
            return;
        // Frames that were finished but not fetched go back to be filled again, so that a later
        // start does not hand out pictures from before the stop. The loop ends because a pushed
        // buffer joins the queue of empty ones, not the one popped here.
        while (ArvBuffer* buffer = arv_stream_try_pop_buffer(stream_.get()))
            arv_stream_push_buffer(stream_.get(), buffer);
    }

    bool isLost(QString& why) override
    {
        if (lost_)
            why = lostText();
        return lost_;
    }

    std::vector<CameraFeature> featureTree() override;
    std::optional<CameraFeature> feature(const QString& name) override;
    bool setFeature(const QString& name, const QString& value, QString& why) override;

    // Waits in slices, so that a loss, a stop or a new stream is noticed within about 20 ms
    // however far off the deadline is: with 50 ms left and no frame, the waits are about 20, 20
    // and 10 ms. While nothing is being acquired it sleeps by the same slices, so a start in the
    // meantime is picked up.
    Wait waitFrame(std::chrono::steady_clock::time_point deadline, GenicamFrame& frame,
                   QString& why) override
    {
        while (true) {
            if (lost_) {
                why = lostText();
                return Wait::Lost;
            }
            // A reference of its own: the board's thread may stop the stream or make a new one
            // meanwhile, and the buffers of this one go back to it.
            GPtr<ArvStream> stream;
            {
                // Locked only to take the reference, not for the wait below, which would otherwise
                // hold up a start or stop for a whole slice.
                const std::lock_guard lock(streamMutex_);
                if (stream_ && acquiring_)
                    stream.reset(ARV_STREAM(g_object_ref(stream_.get())));
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            // The deadline is tested before the queue: once it has passed, the result is Timeout
            // even if a frame is ready. Less than a microsecond left counts as passed, since the
            // cast above cuts it to 0.
            if (left.count() <= 0 || !stream) {
                if (!stream && left.count() > 0)
                    std::this_thread::sleep_for(
                        std::min<std::chrono::microseconds>(left, kWaitSlice));
                // The count runs on across calls until a complete frame resets it, so a timeout
                // can report incomplete frames that came during earlier waits.
                why = incomplete_ > 0
                    ? QStringLiteral("only incomplete frames came (%1, status %2)")
                          .arg(incomplete_)
                          .arg(int(lastStatus_))
                    : QStringLiteral("no frame came");
                if (left.count() <= 0)
                    return Wait::Timeout;
                continue;
            }
            const auto slice = std::min<std::chrono::microseconds>(left, kWaitSlice);
            // A popped buffer belongs to this code: every path from here has to push it back or
            // hand it to frame.keep, or the stream has one buffer fewer to fill.
            ArvBuffer* buffer = arv_stream_timeout_pop_buffer(stream.get(), guint64(slice.count()));
            if (!buffer)
                continue;
            const ArvBufferStatus status = arv_buffer_get_status(buffer);
            if (status != ARV_BUFFER_STATUS_SUCCESS
                || arv_buffer_get_payload_type(buffer) != ARV_BUFFER_PAYLOAD_TYPE_IMAGE) {
                // A complete buffer that holds no image is counted here too. It goes back to the
                // stream at once; without that, eight such buffers would use up all of
                // kStreamBuffers.
                ++incomplete_;
                lastStatus_ = status;
                arv_stream_push_buffer(stream.get(), buffer);
                continue;
            }
            incomplete_ = 0;
            // Done before the other fields are filled, so that the pickup time lies close to the
            // pop.
            stampPickup(buffer, frame);
            // The reference moves from `stream` into the deleter, so the buffer finds its own
            // stream alive even after startAcquisition() has replaced it. The deleter pushes first
            // and unrefs second, because its reference may be the last one. It runs on whichever
            // thread lets go of the frame last.
            ArvStream* owner = stream.release();
            frame.keep = std::shared_ptr<const void>(buffer, [owner](ArvBuffer* b) {
                arv_stream_push_buffer(owner, b);
                g_object_unref(owner);
            });
            std::size_t size = 0;
            // Points into the library's buffer without a copy: the pixels are valid only while
            // frame.keep or a copy of it is held.
            frame.data = static_cast<const std::uint8_t*>(arv_buffer_get_image_data(buffer, &size));
            frame.size = size;
            frame.width = arv_buffer_get_image_width(buffer);
            frame.height = arv_buffer_get_image_height(buffer);
            frame.pixelFormat = arv_buffer_get_image_pixel_format(buffer);
            gint paddingX = 0;
            gint paddingY = 0;
            arv_buffer_get_image_padding(buffer, &paddingX, &paddingY);
            // The line stride follows from the format (GenicamPixels), the padding does not.
            frame.linePadding = std::max(0, paddingX);
            return Wait::Frame;
        }
    }

private:
    // Chooses the typed library call for a feature; Other stands both for one that is not
    // available and for one that is not a number.
    enum class Kind { Float, Integer, Other };

    ArvGcFeatureNode* featureNode(const QString& name) const;
    // The node as the description gives it; the categories above it are given by the caller.
    std::optional<CameraFeature> describe(ArvGcFeatureNode* node) const;
    // The categories above each feature, found by walking the tree from its root.
    void walk(const QString& category, const QStringList& path, std::set<QString>& seen,
              std::vector<CameraFeature>& out) const;

    // Float is tested first, so a node that offers both kinds of number is read and written as a
    // float, without rounding.
    Kind kindOf(const QString& feature)
    {
        if (!isAvailable(feature))
            return Kind::Other;
        ArvGcNode* node = arv_device_get_feature(device_, feature.toUtf8().constData());
        if (ARV_IS_GC_FLOAT(node))
            return Kind::Float;
        if (ARV_IS_GC_INTEGER(node))
            return Kind::Integer;
        return Kind::Other;
    }

    // The common end of the writes: without an error `why` stays untouched; otherwise it becomes
    // "name: reason", with "refused" where the library gives no message, and the error is cleared.
    static bool check(GError*& error, const QString& feature, QString& why)
    {
        if (!error)
            return true;
        why = QStringLiteral("%1: %2").arg(feature, takeMessage(error, "refused"));
        return false;
    }

    static QString lostText()
    {
        return QStringLiteral("the camera is lost (unplugged or not answering)");
    }

    // The frame's times and number, read as the reader takes it.
    void stampPickup(ArvBuffer* buffer, GenicamFrame& frame)
    {
        using namespace std::chrono;
        // The wall clock is read between two readings of the steady clock, whose midpoint is taken
        // as the same instant. With 1000 ns before and 1400 ns after, pickup is 1200, at most 200
        // ns from the true moment of the wall reading.
        const auto before = steady_clock::now();
        const auto wall = system_clock::now();
        const auto after = steady_clock::now();
        const qint64 pickup = duration_cast<nanoseconds>(before.time_since_epoch()).count()
            + duration_cast<nanoseconds>(after - before).count() / 2;
        frame.hostNs = pickup;
        // The library gives the system time where the camera's tick frequency is 0.
        const guint64 device = arv_buffer_get_timestamp(buffer);
        frame.deviceNs = device ? std::optional<qint64>(qint64(device)) : std::nullopt;
        const guint64 system = arv_buffer_get_system_timestamp(buffer);
        // Called even when the frame has no system time, so that the converter follows the clocks
        // with every frame; the next line then drops the result.
        const qint64 arrived = wallToMonotonic_.convert(
            qint64(system), duration_cast<nanoseconds>(wall.time_since_epoch()).count(), pickup);
        frame.systemNs = system ? std::optional<qint64>(arrived) : std::nullopt;
        frame.frameId = arv_buffer_get_frame_id(buffer);
        frame.shortIds = ARV_IS_GV_DEVICE(device_);
    }

    // Runs on the library's own thread that watches the camera.
    static void onControlLost(ArvDevice*, gpointer self)
    {
        // Only sets the flag: waitFrame() reads it at the start of its next round and
        // startAcquisition() before it does anything.
        static_cast<AravisCamera*>(self)->lost_ = true;
    }

    GPtr<ArvCamera> camera_;
    ArvDevice* device_ = nullptr; // the camera's
    gulong lostHandler_ = 0;
    // Atomic because a library thread sets it while others read it. It is not set back: after a
    // loss the camera has to be opened anew.
    std::atomic<bool> lost_ {false};
    std::mutex streamMutex_; // stream_, payload_ and acquiring_, which the draining thread reads
    GPtr<ArvStream> stream_;
    // The size the buffers of stream_ were allocated with, compared at the next start.
    guint payload_ = 0;
    bool acquiring_ = false;
    // The draining thread's own.
    int incomplete_ = 0; // incomplete frames since the latest complete one
    // Of the latest buffer counted in incomplete_, for the timeout's text; it can be SUCCESS when
    // that buffer was complete but held no image.
    ArvBufferStatus lastStatus_ = ARV_BUFFER_STATUS_SUCCESS;
    // Remembers the clocks' difference from one frame to the next, so it belongs to the one thread
    // that waits for frames.
    WallToMonotonic wallToMonotonic_;
    QString id_;
};

// The node stays the property of the camera's description. Null when the camera has no
// description, the name is unknown or the node is not a feature.
ArvGcFeatureNode* AravisCamera::featureNode(const QString& name) const
{
    ArvGc* genicam = arv_device_get_genicam(device_);
    ArvGcNode* node = genicam ? arv_gc_get_node(genicam, name.toUtf8().constData()) : nullptr;
    return ARV_IS_GC_FEATURE_NODE(node) ? ARV_GC_FEATURE_NODE(node) : nullptr;
}

// Gives nothing for a null node or a kind not handled below, so callers can pass the result of
// featureNode() on unchecked. Reads that fail leave their field empty and do not drop the feature.
std::optional<CameraFeature> AravisCamera::describe(ArvGcFeatureNode* node) const
{
    if (!node)
        return std::nullopt;
    CameraFeature f;
    f.name = fromUtf8(arv_gc_feature_node_get_name(node));
    f.displayName = fromUtf8(arv_gc_feature_node_get_display_name(node));
    if (f.displayName.isEmpty())
        f.displayName = f.name;
    f.description = fromUtf8(arv_gc_feature_node_get_description(node)).simplified();
    switch (arv_gc_feature_node_get_visibility(node)) {
    case ARV_GC_VISIBILITY_INVISIBLE:
        f.visibility = FeatureVisibility::Invisible;
        break;
    case ARV_GC_VISIBILITY_GURU:
        f.visibility = FeatureVisibility::Guru;
        break;
    case ARV_GC_VISIBILITY_EXPERT:
        f.visibility = FeatureVisibility::Expert;
        break;
    default: // a camera without levels shows everything to everyone
        f.visibility = FeatureVisibility::Beginner;
        break;
    }
    GError* error = nullptr;
    if (ARV_IS_GC_CATEGORY(node)) {
        // A category has no value, range or access of its own to ask the camera for, so it is
        // complete here.
        f.type = FeatureType::Category;
        f.access = FeatureAccess::ReadOnly;
        return f;
    }
    const bool available = arv_gc_feature_node_is_available(node, &error);
    g_clear_error(&error);
    switch (arv_gc_feature_node_get_actual_access_mode(node)) {
    case ARV_GC_ACCESS_MODE_RW:
        f.access = FeatureAccess::ReadWrite;
        break;
    case ARV_GC_ACCESS_MODE_WO:
        f.access = FeatureAccess::WriteOnly;
        break;
    default:
        f.access = FeatureAccess::ReadOnly;
        break;
    }
    // Overrides the access mode found above; the feature is still listed, but its value is not
    // read.
    if (!available)
        f.access = FeatureAccess::NotAvailable;
    // An enumeration also reads as a number and a string, a converter as both kinds of number.
    if (ARV_IS_GC_ENUMERATION(node)) {
        f.type = FeatureType::Enumeration;
        guint n = 0;
        const char** values
            = arv_gc_enumeration_dup_available_string_values(ARV_GC_ENUMERATION(node), &n, &error);
        g_clear_error(&error);
        for (guint i = 0; values && i < n; ++i)
            f.entries.append(fromUtf8(values[i]));
        g_free(values);
    } else if (ARV_IS_GC_BOOLEAN(node)) {
        f.type = FeatureType::Boolean;
    } else if (ARV_IS_GC_COMMAND(node)) {
        // Returns before the read at the end, as a command is there to be executed and has no
        // value to show.
        f.type = FeatureType::Command;
        return f;
    } else if (ARV_IS_GC_FLOAT(node)) {
        f.type = FeatureType::Float;
        ArvGcFloat* number = ARV_GC_FLOAT(node);
        f.unit = fromUtf8(arv_gc_float_get_unit(number));
        // `error` goes in by reference, so unlessFailed() sees what the read in its second
        // argument set. It also clears it, which leaves it null for the next read.
        f.min = unlessFailed(error, arv_gc_float_get_min(number, &error));
        f.max = unlessFailed(error, arv_gc_float_get_max(number, &error));
        const std::optional<double> inc = unlessFailed(error, arv_gc_float_get_inc(number, &error));
        // A float without steps reports the smallest double or 0.
        if (inc && *inc >= 1e-9)
            f.increment = inc;
    } else if (ARV_IS_GC_INTEGER(node)) {
        f.type = FeatureType::Integer;
        ArvGcInteger* number = ARV_GC_INTEGER(node);
        f.unit = fromUtf8(arv_gc_integer_get_unit(number));
        f.min = unlessFailed(error, double(arv_gc_integer_get_min(number, &error)));
        f.max = unlessFailed(error, double(arv_gc_integer_get_max(number, &error)));
        f.increment = unlessFailed(error, double(arv_gc_integer_get_inc(number, &error)));
    } else if (ARV_IS_GC_STRING(node)) {
        f.type = FeatureType::String;
    } else {
        // Reached by kinds such as plain registers: the tree leaves them out, and setFeature()
        // reports them as not there.
        return std::nullopt;
    }
    if (f.access != FeatureAccess::NotAvailable && f.access != FeatureAccess::WriteOnly) {
        // A failed read gives an empty value and keeps the rest of the description.
        const char* text = arv_gc_feature_node_get_value_as_string(node, &error);
        f.value = error ? QString() : fromUtf8(text);
        g_clear_error(&error);
    }
    return f;
}

// Goes depth first: a category is appended and its members follow it directly. `path` names the
// categories above a member, without Root: for Root > AnalogControl > Gain, AnalogControl gets an
// empty path and Gain gets {AnalogControl}. `seen` is shared by the whole walk, so a feature
// listed twice keeps its first place and a loop ends.
void AravisCamera::walk(const QString& category, const QStringList& path, std::set<QString>& seen,
                        std::vector<CameraFeature>& out) const
{
    ArvGcFeatureNode* node = featureNode(category);
    if (!ARV_IS_GC_CATEGORY(node))
        return;
    for (const GSList* it = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); it;
         it = it->next) {
        const QString name = fromUtf8(static_cast<const char*>(it->data));
        // A description may list a feature under two categories, or loop.
        if (!seen.insert(name).second)
            continue;
        std::optional<CameraFeature> feature = describe(featureNode(name));
        if (!feature)
            continue;
        feature->category = path;
        // Read before the move in the next line, after which *feature must not be relied on.
        const bool isCategory = feature->type == FeatureType::Category;
        out.push_back(std::move(*feature));
        if (isCategory)
            walk(name, path + QStringList(name), seen, out);
    }
}

std::vector<CameraFeature> AravisCamera::featureTree()
{
    std::vector<CameraFeature> out;
    // Root counts as seen from the start, so neither a loop back to it nor the search for features
    // outside the tree lists it.
    std::set<QString> seen {QStringLiteral("Root")};
    walk(QStringLiteral("Root"), {}, seen, out);
    // Some descriptions leave features out of every category (the simulated camera's gain and
    // frame rate): those of a feature's own kind are listed after the tree, registers and
    // formulas left out.
    ArvGc* genicam = arv_device_get_genicam(device_);
    ArvDomElement* top
        = genicam ? arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(genicam)) : nullptr;
    std::vector<QString> orphans;
    for (ArvDomNode* node = top ? arv_dom_node_get_first_child(ARV_DOM_NODE(top)) : nullptr; node;
         node = arv_dom_node_get_next_sibling(node)) {
        const bool ownKind = ARV_IS_GC_CATEGORY(node) || ARV_IS_GC_INTEGER_NODE(node)
            || ARV_IS_GC_FLOAT_NODE(node) || ARV_IS_GC_ENUMERATION(node) || ARV_IS_GC_BOOLEAN(node)
            || ARV_IS_GC_COMMAND(node) || ARV_IS_GC_STRING_REG_NODE(node);
        if (!ownKind)
            continue;
        const QString name = fromUtf8(arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(node)));
        if (!name.isEmpty() && !seen.count(name))
            orphans.push_back(name);
    }
    // Categories first, so that their members are listed under them.
    std::stable_partition(orphans.begin(), orphans.end(), [this](const QString& name) {
        return ARV_IS_GC_CATEGORY(featureNode(name));
    });
    for (const QString& name : orphans) {
        // Tested again although the list held only unseen names: walking a category earlier in
        // this loop may have listed this one as its member.
        if (!seen.insert(name).second)
            continue;
        std::optional<CameraFeature> feature = describe(featureNode(name));
        if (!feature)
            continue;
        const bool isCategory = feature->type == FeatureType::Category;
        out.push_back(std::move(*feature));
        // Such a category stands at the top level: its own path stays empty and its members get
        // {name}.
        if (isCategory)
            walk(name, {name}, seen, out);
    }
    return out;
}

// The category path stays empty here, since only walk() knows the categories above a feature.
std::optional<CameraFeature> AravisCamera::feature(const QString& name)
{
    return describe(featureNode(name));
}

// Describes the feature as it is now, has the wanted value checked against that description, then
// writes it through the setter of its type. `why` is set on each failure, whether it comes from
// the lookup, the check or the camera.
bool AravisCamera::setFeature(const QString& name, const QString& value, QString& why)
{
    ArvGcFeatureNode* node = featureNode(name);
    const std::optional<CameraFeature> described = describe(node);
    if (!described) {
        why = QStringLiteral("%1: the camera has no such feature").arg(name);
        return false;
    }
    QString text;
    if (!genicamfeatures::checkValue(*described, value, text, why))
        return false;
    GError* error = nullptr;
    const QByteArray utf8 = text.toUtf8();
    switch (described->type) {
    case FeatureType::Integer:
        arv_gc_integer_set_value(ARV_GC_INTEGER(node), text.toLongLong(), &error);
        break;
    case FeatureType::Float:
        arv_gc_float_set_value(ARV_GC_FLOAT(node), text.toDouble(), &error);
        break;
    case FeatureType::Enumeration:
        arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(node), utf8.constData(), &error);
        break;
    case FeatureType::Boolean:
        // Any text other than exactly "true" is written as false.
        arv_gc_boolean_set_value(ARV_GC_BOOLEAN(node), text == QLatin1String("true"), &error);
        break;
    default:
        arv_gc_feature_node_set_value_from_string(node, utf8.constData(), &error);
        break;
    }
    return check(error, name, why);
}

// The instances are the library's own and are lent, so nobody unrefs them. The order here is the
// order of searching and listing.
std::vector<ArvInterface*> interfacesOf(const AravisInterfaces& wanted)
{
    std::vector<ArvInterface*> list;
    if (wanted.gigEVision)
        list.push_back(arv_gv_interface_get_instance());
    if (wanted.usb3Vision)
        list.push_back(arv_uv_interface_get_instance());
    if (wanted.fake)
        list.push_back(arv_fake_interface_get_instance());
    return list;
}

QString interfaceNames(const AravisInterfaces& wanted)
{
    QStringList names;
    if (wanted.gigEVision)
        names << QStringLiteral("GigE Vision");
    if (wanted.usb3Vision)
        names << QStringLiteral("USB3 Vision");
    if (wanted.fake)
        names << QStringLiteral("the test interface");
    return names.join(QLatin1String(", "));
}

// Takes over the caller's reference to `device`, on failure as well, so the caller must not unref
// it.
std::unique_ptr<GenicamCamera> wrap(ArvDevice* device, const QString& id, QString& why)
{
    // The camera takes its own reference to the device.
    const GPtr<ArvDevice> owned(device);
    GError* error = nullptr;
    GPtr<ArvCamera> camera(arv_camera_new_with_device(device, &error));
    if (!camera) {
        why = QStringLiteral("'%1' is not a camera: %2")
                  .arg(id, takeMessage(error, "no GenICam description"));
        return nullptr;
    }
    return std::make_unique<AravisCamera>(std::move(camera), id);
}

// The camera's PixelFormat, for its listing; a camera that does not answer is held by another
// program.
void readPixelFormat(ArvInterface* iface, AravisDeviceInfo& info)
{
    GError* error = nullptr;
    const GPtr<ArvDevice> device(
        arv_interface_open_device(iface, info.id.toUtf8().constData(), &error));
    if (!device) {
        // The message is the only thing looked at to tell a timeout from other failures; after
        // another error the camera is not marked as in use.
        info.inUse = error && error->message && QByteArray(error->message).contains("timeout");
        g_clear_error(&error);
        return;
    }
    if (ARV_IS_GV_DEVICE(device.get())) {
        ArvGvDevice* gv = ARV_GV_DEVICE(device.get());
        // Control that came with the opening is given up at once, so that a mere listing does not
        // keep other programs out. Not having it means that someone else does.
        if (arv_gv_device_is_controller(gv))
            arv_gv_device_leave_control(gv, nullptr);
        else
            info.inUse = true;
    }
    const char* format = arv_device_get_string_feature_value(device.get(), "PixelFormat", &error);
    info.pixelFormat = unlessFailed(error, fromUtf8(format)).value_or(QString());
    info.formatSupported = genicampixels::find(info.pixelFormat) != nullptr;
}

} // namespace

// Moves a wall clock time onto the steady clock by the present difference between the two. With
// the wall at 5000, the steady clock at 1000 and a frame stamped 4900, the difference is 4000 and
// the result 900, that is 100 ns ago. Where no sound result is possible, the present steady time
// stands in.
qint64 WallToMonotonic::convert(qint64 systemNs, qint64 wallNowNs, qint64 monotonicNowNs)
{
    const qint64 difference = wallNowNs - monotonicNowNs;
    // A jump of the wall clock between two calls makes this frame's stamp doubtful, as it may be
    // from before the jump. The new difference is stored at once, so only this call falls back.
    // The first call has nothing to compare with and never counts as stepped.
    const bool stepped = difference_ && std::llabs(difference - *difference_) > kStepNs;
    difference_ = difference;
    if (systemNs == 0 || stepped)
        return monotonicNowNs;
    const qint64 monotonic = systemNs - difference;
    // A frame cannot arrive after it is picked up: in the example above a stamp of 5100 would give
    // 1100, later than 1000, so 1000 is returned. A result older than kMaxAgeNs is refused in the
    // same way.
    if (monotonic > monotonicNowNs || monotonicNowNs - monotonic > kMaxAgeNs)
        return monotonicNowNs;
    return monotonic;
}

// A simulated camera is made directly, without any search. For others, the first device that
// matches and opens ends the search; null comes back with the reason in `why`.
std::unique_ptr<GenicamCamera> openAravisCamera(const QString& name,
                                                const AravisInterfaces& interfaces, QString& why)
{
    GenicamChannelConfig config;
    config.camera = name;
    QString serial;
    if (config.isFake(&serial)) {
        GError* error = nullptr;
        ArvDevice* device = arv_fake_device_new(serial.toUtf8().constData(), &error);
        if (!device) {
            why = QStringLiteral("the simulated camera '%1' cannot be made: %2")
                      .arg(name, takeMessage(error, "no reason given"));
            return nullptr;
        }
        return wrap(device, QStringLiteral("fake:") + serial, why);
    }

    const QByteArray wanted = name.toUtf8();
    // A discovery on GigE Vision waits about a second: the list of an earlier one is tried
    // first, so that a board of several cameras looks for them once.
    for (const bool update : {false, true}) {
        for (ArvInterface* iface : interfacesOf(interfaces)) {
            if (update)
                arv_interface_update_device_list(iface);
            const unsigned n = arv_interface_get_n_devices(iface);
            for (unsigned i = 0; i < n; ++i) {
                const char* id = arv_interface_get_device_id(iface, i);
                // The name may be any of these three, compared exactly and with case. A null one
                // matches nothing, and a device without an id is passed over, since the id is what
                // it is opened by.
                const char* names[] = {id, arv_interface_get_device_physical_id(iface, i),
                                       arv_interface_get_device_address(iface, i)};
                if (!id || std::none_of(std::begin(names), std::end(names), [&](const char* n) {
                        return n && wanted == n;
                    }))
                    continue;
                GError* error = nullptr;
                ArvDevice* device = arv_interface_open_device(iface, id, &error);
                if (device)
                    return wrap(device, fromUtf8(id), why);
                // Looked at before takeMessage(), which clears the error.
                const bool timeout
                    = error && error->message && QByteArray(error->message).contains("timeout");
                const QString reason
                    = takeMessage(error, "the camera does not answer (in use by another program?)");
                // A camera listed by an earlier discovery may have gone or moved since.
                if (!update)
                    continue;
                why = timeout ? QStringLiteral("'%1' is in use by another program, or does not "
                                               "answer: %2")
                                    .arg(name, reason)
                              : QStringLiteral("'%1' cannot be opened: %2").arg(name, reason);
                // After a fresh discovery a match that does not open is final; other devices and
                // interfaces are not tried.
                return nullptr;
            }
        }
    }
    why = interfaces.gigEVision || interfaces.usb3Vision || interfaces.fake
        ? QStringLiteral("no camera '%1' found on %2").arg(name, interfaceNames(interfaces))
        : QStringLiteral("no camera '%1': no interface is searched").arg(name);
    return nullptr;
}

// Runs a discovery on each wanted interface, unlike openAravisCamera(), which first tries the list
// at hand. Each device with an id is also opened for a moment to learn its pixel format, so a
// camera that does not answer delays the listing but still appears in it.
std::vector<AravisDeviceInfo> listAravisDevices(const AravisInterfaces& interfaces)
{
    std::vector<AravisDeviceInfo> found;
    for (ArvInterface* iface : interfacesOf(interfaces)) {
        arv_interface_update_device_list(iface);
        const unsigned n = arv_interface_get_n_devices(iface);
        for (unsigned i = 0; i < n; ++i) {
            AravisDeviceInfo info;
            info.id = fromUtf8(arv_interface_get_device_id(iface, i));
            info.address = fromUtf8(arv_interface_get_device_address(iface, i));
            info.vendor = fromUtf8(arv_interface_get_device_vendor(iface, i));
            info.model = fromUtf8(arv_interface_get_device_model(iface, i));
            info.serial = fromUtf8(arv_interface_get_device_serial_nbr(iface, i));
            info.protocol = fromUtf8(arv_interface_get_device_protocol(iface, i));
            if (info.id.isEmpty())
                continue;
            readPixelFormat(iface, info);
            found.push_back(info);
        }
    }
    return found;
}
