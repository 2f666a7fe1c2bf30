#pragma once

#include <memory>

#include "CaptureRecord.h"
#include "QelComponent.h"

class CameraFeatures;
class QelImage;

/// The capture device. Every operation but GetErrorCode sets the error code anew (0 = success).
/// A refused call throws QelRefused; an out argument is written only when the call succeeds.
class QelVideo : public QelComponent
{
public:
    using QelComponent::QelComponent;

    /// Path of the configuration file; set before every OpenVideo.
    void ConfFile(const QString& path)
    {
        tracedPut("ConfFile", path, [&] { doConfFile(path); });
    }
    /// Opens the device the configuration file describes; also on a device left open.
    void OpenVideo()
    {
        session_ = {};
        tracedMethod("OpenVideo", "", [&] { doOpenVideo(); });
    }
    void CloseVideo()
    {
        tracedMethod("CloseVideo", "", [&] { doCloseVideo(); });
    }
    /// Shapes the image for the device's format and current image type; keeps its page count.
    void AllocImage(QelImage& image);
    void GetErrorCode(qint32& code)
    {
        tracedOut("GetErrorCode", code, [&] { return doGetErrorCode(); });
    }
    void GetBoardCount(qint32& count)
    {
        tracedOut("GetBoardCount", count, [&] { return doGetBoardCount(); });
    }
    void GetBoardType(qint32& type)
    {
        tracedOut("GetBoardType", type, [&] { return doGetBoardType(); });
        session_.boardType = type;
    }
    /// First channel c of the pair to capture (0, 2, 4, ...).
    void SetChannel(qint32 c)
    {
        tracedMethod("SetChannel", qeltrace::text(c), [&] { doSetChannel(c); });
    }
    void GetOffset(qint32& offset)
    {
        tracedOut("GetOffset", offset, [&] { return doGetOffset(); });
    }
    /// -128..127
    void SetOffset(qint32 offset)
    {
        tracedMethod("SetOffset", qeltrace::text(offset), [&] { doSetOffset(offset); });
    }
    /// Microseconds.
    void GetExposureTime(qint32& us)
    {
        tracedOut("GetExposureTime", us, [&] { return doGetExposureTime(); });
    }
    void SetExposureTime(qint32 us)
    {
        tracedMethod("SetExposureTime", qeltrace::text(us), [&] { doSetExposureTime(us); });
    }
    /// QelImageType code; AllocImage follows it.
    void SetImageType(qint32 type)
    {
        tracedMethod("SetImageType", qeltrace::text(type), [&] { doSetImageType(type); });
    }
    /// 0..255
    void GetBinLevel(qint32& level)
    {
        tracedOut("GetBinLevel", level, [&] { return doGetBinLevel(); });
    }
    void SetBinLevel(qint32 level)
    {
        tracedMethod("SetBinLevel", qeltrace::text(level), [&] { doSetBinLevel(level); });
    }
    void SetSimultaneousCount(qint32 n)
    {
        tracedMethod("SetSimultaneousCount", qeltrace::text(n), [&] { doSetSimultaneousCount(n); });
    }
    void GetSimultaneousCount(qint32& n)
    {
        tracedOut("GetSimultaneousCount", n, [&] { return doGetSimultaneousCount(); });
    }
    /// 0 Normal, 1 Internal, 2 External.
    void SetTriggerMode(qint32 mode)
    {
        tracedMethod("SetTriggerMode", qeltrace::text(mode), [&] { doSetTriggerMode(mode); });
    }
    /// Captures one frame of each channel of the pair into pages 0 and 1; returns when the frames
    /// are in the image.
    void Grab(QelImage& image);

    /// What the session did so far, kept without tracing for the operator's tools (counters,
    /// snapshots' descriptions): reset by every OpenVideo.
    struct Session
    {
        qint64 grabs = 0; ///< Grab calls since the session opened, the test grab included
        qint64 failedGrabs = 0; ///< of those, the refused ones and those that left a non-zero code
        qint32 lastGrabCode = 0; ///< the error code the latest grab left (-1: refused)
        qint32 boardType = -1; ///< the latest GetBoardType answer, -1 before any
    };
    const Session& session() const { return session_; }

    /// Untraced, for the operator's tools: the own settings of the camera of channel c of the
    /// session open now (sdk/CameraFeatures.h). The object stays valid after the session ends;
    /// it then refuses every write. Never null: a source without settings says so.
    virtual std::shared_ptr<CameraFeatures> features(qint32 channel);
    /// Untraced: the channels features() answers for, 0 while no session is open.
    virtual qint32 featureChannels() const { return 0; }
    /// Untraced: how the pages of the latest grab were taken (sdk/CaptureRecord.h); both pages
    /// unknown after a failed grab, before any and where the device keeps no record.
    virtual GrabCapture lastCapture() const { return {}; }

protected:
    virtual void doConfFile(const QString& path) = 0;
    virtual void doOpenVideo() = 0;
    virtual void doCloseVideo() = 0;
    virtual void doAllocImage(QelImage& image) = 0;
    virtual qint32 doGetErrorCode() = 0;
    virtual qint32 doGetBoardCount() = 0;
    virtual qint32 doGetBoardType() = 0;
    virtual void doSetChannel(qint32 c) = 0;
    virtual qint32 doGetOffset() = 0;
    virtual void doSetOffset(qint32 offset) = 0;
    virtual qint32 doGetExposureTime() = 0;
    virtual void doSetExposureTime(qint32 us) = 0;
    virtual void doSetImageType(qint32 type) = 0;
    virtual qint32 doGetBinLevel() = 0;
    virtual void doSetBinLevel(qint32 level) = 0;
    virtual void doSetSimultaneousCount(qint32 n) = 0;
    virtual qint32 doGetSimultaneousCount() = 0;
    virtual void doSetTriggerMode(qint32 mode) = 0;
    virtual void doGrab(QelImage& image) = 0;

private:
    Session session_;
};
