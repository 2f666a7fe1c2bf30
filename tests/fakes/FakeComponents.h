#pragma once

#include <functional>

#include <QList>
#include <QSet>
#include <QString>

#include "sdk/QelDisplayEx.h"
#include "sdk/QelFactory.h"
#include "sdk/QelFileAccess.h"
#include "sdk/QelImage.h"
#include "sdk/QelPerformanceCounter.h"
#include "sdk/QelVideo.h"

// What the fake board answers. Every operation but GetErrorCode sets the error code anew: OpenVideo
// to openCode, the simultaneous-count calls to simultaneousCode, each Grab to the next entry of
// grabCodes (0 when none is left), every other operation to 0. A member named in refused throws.
struct FakeBoardScript
{
    qint32 boardType = 2;
    qint32 boardCount = 1;
    qint32 simultaneousCount = 1;
    qint32 binLevel = 128;
    qint32 exposureUs = 5000;
    qint32 offset = 0;
    qint32 openCode = 0;
    qint32 simultaneousCode = 0;
    QList<qint32> grabCodes;
    // The capture record of each successful Grab in turn (an empty one when none is left); a
    // failed Grab and CloseVideo leave an empty one, as the device does.
    QList<GrabCapture> captures;
    QSet<QString> refused;
    // When set, an operation that sets a non-zero code first writes this line, as a device
    // reports its reason, to the category qel.sdk.fake.
    QString reason;
};

class FakeVideo : public QelVideo
{
public:
    FakeVideo(const QString& name, FakeBoardScript& script) : QelVideo(name), script_(script) { }

    bool open = false;

    GrabCapture lastCapture() const override { return capture_; }

protected:
    void doConfFile(const QString&) override { set("ConfFile"); }
    void doOpenVideo() override;
    void doCloseVideo() override;
    void doAllocImage(QelImage& image) override;
    qint32 doGetErrorCode() override;
    qint32 doGetBoardCount() override { return value("GetBoardCount", script_.boardCount); }
    qint32 doGetBoardType() override { return value("GetBoardType", script_.boardType); }
    void doSetChannel(qint32) override { set("SetChannel"); }
    qint32 doGetOffset() override { return value("GetOffset", script_.offset); }
    void doSetOffset(qint32) override { set("SetOffset"); }
    qint32 doGetExposureTime() override { return value("GetExposureTime", script_.exposureUs); }
    void doSetExposureTime(qint32) override { set("SetExposureTime"); }
    void doSetImageType(qint32) override { set("SetImageType"); }
    qint32 doGetBinLevel() override { return value("GetBinLevel", script_.binLevel); }
    void doSetBinLevel(qint32) override { set("SetBinLevel"); }
    void doSetSimultaneousCount(qint32 n) override;
    qint32 doGetSimultaneousCount() override;
    void doSetTriggerMode(qint32) override { set("SetTriggerMode"); }
    void doGrab(QelImage& image) override;

private:
    void refuse(const char* member) const;
    void set(const char* member);
    qint32 value(const char* member, qint32 v);

    FakeBoardScript& script_;
    qint32 code_ = 0;
    GrabCapture capture_;
};

class FakeCounter : public QelPerformanceCounter
{
public:
    using QelPerformanceCounter::QelPerformanceCounter;
    double elapsed = 0;
    QSet<QString> refused;

protected:
    void doStartCount() override;
    double doGetElapsedTime() override;
};

// A view that keeps what it is given. A magnification rule, when set, decides the value in force.
class FakeDisplay : public QelDisplayEx
{
    Q_OBJECT
public:
    FakeDisplay(const QString& name, QWidget* parent) : QelDisplayEx(name, parent) { }

    double magnification = 1.0;
    qint32 aScope = 0;
    QelImage* image = nullptr;
    int pageShown = -1;
    std::function<double(double)> magnificationRule;

protected:
    void doInitWindow() override { }
    void doShowImage(QelImage& img) override;
    void doRefreshWindow() override;
    double doMagnification() override { return magnification; }
    void doSetMagnification(double m) override;
    void doSetAScope(qint32 on) override { aScope = on; }
};

class FakeFileAccess : public QelFileAccess
{
public:
    using QelFileAccess::QelFileAccess;
    QString fileName;
    bool failSave = false;
    // When set, a failing SaveImage writes this line to the category qel.sdk.fake.
    QString failReason;
    // FileName or SaveImage named here throws; a refused FileName keeps the previous name.
    QSet<QString> refused;
    int saves = 0;

protected:
    void doFileName(const QString& path) override;
    void doSaveImage(QelImage& image) override;
};

// Makes the fakes and keeps a pointer to each, so tests can script and inspect them.
class RecordingFactory : public QelFactory
{
public:
    FakeBoardScript board;
    FakeVideo* video = nullptr;
    QelImage* image = nullptr;
    FakeCounter* counter = nullptr;
    FakeDisplay* display1 = nullptr;
    FakeDisplay* display2 = nullptr;
    FakeFileAccess* fileAccess = nullptr;
    // When set, makes the views instead of FakeDisplay (display1 and display2 stay null).
    std::function<QelDisplayEx*(const QString& name, QWidget* parent)> makeDisplay;

    std::unique_ptr<QelVideo> createVideo(const QString& name) override;
    std::unique_ptr<QelImage> createImage(const QString& name) override;
    std::unique_ptr<QelPerformanceCounter> createPerformanceCounter(const QString& name) override;
    QelDisplayEx* createDisplay(const QString& name, QWidget* parent) override;
    std::unique_ptr<QelFileAccess> createFileAccess(const QString& name) override;
};
