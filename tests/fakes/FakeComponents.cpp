#include "FakeComponents.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFake, "qel.sdk.fake", QtInfoMsg)

namespace {

// Writes the scripted reason of a failure, as a component reports one.
void reportFailure(qint32 code, const QString& reason)
{
    if (code != 0 && !reason.isEmpty())
        qCWarning(lcFake).noquote() << reason;
}

} // namespace

void FakeVideo::refuse(const char* member) const
{
    if (script_.refused.contains(QString::fromLatin1(member)))
        throw QelRefused(member);
}

void FakeVideo::set(const char* member)
{
    refuse(member);
    code_ = 0;
}

// Reads reset the error code as well: after a Grab that failed with 5, GetBoardCount sets it to 0,
// and GetErrorCode then returns 0.
qint32 FakeVideo::value(const char* member, qint32 v)
{
    set(member);
    return v;
}

void FakeVideo::doOpenVideo()
{
    refuse("OpenVideo");
    code_ = script_.openCode;
    reportFailure(code_, script_.reason);
    open = code_ == 0;
}

void FakeVideo::doCloseVideo()
{
    set("CloseVideo");
    open = false;
    capture_ = {};
}

void FakeVideo::doAllocImage(QelImage& image)
{
    set("AllocImage");
    image.data().shape(image.data().width(), image.data().height(), QelImageType::Gray);
}

// Does not go through set(), so the code survives being read.
qint32 FakeVideo::doGetErrorCode()
{
    refuse("GetErrorCode");
    return code_;
}

void FakeVideo::doSetSimultaneousCount(qint32 n)
{
    refuse("SetSimultaneousCount");
    code_ = script_.simultaneousCode;
    reportFailure(code_, script_.reason);
    script_.simultaneousCount = n;
}

qint32 FakeVideo::doGetSimultaneousCount()
{
    refuse("GetSimultaneousCount");
    code_ = script_.simultaneousCode;
    return script_.simultaneousCount;
}

// With grabCodes {0, 5, 0} and captures {A, B}, the first Grab gets A, the second fails and leaves
// an empty record without using up B, and the third gets B.
void FakeVideo::doGrab(QelImage& image)
{
    refuse("Grab");
    code_ = script_.grabCodes.isEmpty() ? 0 : script_.grabCodes.takeFirst();
    reportFailure(code_, script_.reason);
    capture_
        = code_ == 0 && !script_.captures.isEmpty() ? script_.captures.takeFirst() : GrabCapture();
    image.data().touch();
}

void FakeCounter::doStartCount()
{
    if (refused.contains(QStringLiteral("StartCount")))
        throw QelRefused("StartCount");
}

double FakeCounter::doGetElapsedTime()
{
    if (refused.contains(QStringLiteral("GetElapsedTime")))
        throw QelRefused("GetElapsedTime");
    return elapsed;
}

void FakeDisplay::doShowImage(QelImage& img)
{
    image = &img;
    pageShown = img.data().currentPage();
}

// A page change made after ShowImage shows up in pageShown only here; before the first ShowImage
// there is nothing to read.
void FakeDisplay::doRefreshWindow()
{
    if (image)
        pageShown = image->data().currentPage();
}

void FakeDisplay::doSetMagnification(double m)
{
    magnification = magnificationRule ? magnificationRule(m) : m;
}

void FakeFileAccess::doFileName(const QString& path)
{
    if (refused.contains(QStringLiteral("FileName")))
        throw QelRefused("FileName");
    fileName = path;
}

void FakeFileAccess::doSaveImage(QelImage&)
{
    // Both ways to fail throw, and saves counts successes only; the 1 just gets the reason past
    // reportFailure's check for a non-zero code.
    if (failSave || refused.contains(QStringLiteral("SaveImage"))) {
        reportFailure(1, failReason);
        throw QelRefused("SaveImage");
    }
    ++saves;
}

std::unique_ptr<QelVideo> RecordingFactory::createVideo(const QString& name)
{
    auto v = std::make_unique<FakeVideo>(name, board);
    video = v.get();
    return v;
}

std::unique_ptr<QelImage> RecordingFactory::createImage(const QString& name)
{
    auto i = std::make_unique<QelImage>(name);
    image = i.get();
    return i;
}

std::unique_ptr<QelPerformanceCounter>
RecordingFactory::createPerformanceCounter(const QString& name)
{
    auto c = std::make_unique<FakeCounter>(name);
    counter = c.get();
    return c;
}

QelDisplayEx* RecordingFactory::createDisplay(const QString& name, QWidget* parent)
{
    if (makeDisplay)
        return makeDisplay(name, parent);
    // The first view becomes display1 and each later one display2, so a third would replace the
    // second there.
    auto* d = new FakeDisplay(name, parent);
    (display1 ? display2 : display1) = d;
    return d;
}

std::unique_ptr<QelFileAccess> RecordingFactory::createFileAccess(const QString& name)
{
    auto f = std::make_unique<FakeFileAccess>(name);
    fileAccess = f.get();
    return f;
}
