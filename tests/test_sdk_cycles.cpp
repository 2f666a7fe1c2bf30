// Many open, grab and close cycles of the capture device as the application makes them, on the
// simulated board and on the live test pattern. Under AddressSanitizer the leak check at exit
// finds what a cycle keeps; in a build without it, resident memory must stay flat.
#include <algorithm>
#include <cstdint>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "BoardTestSupport.h"
#ifdef QEL_HAVE_GSTREAMER
#include "GstPrivatePlugins.h"
#endif
#include "sdk/ImageData.h"
#include "sdk/QelFactory.h"
#include "sdk/QelImage.h"
#include "sdk/QelVideo.h"

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QEL_CYCLES_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_CYCLES_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr int kSimulatedCycles = 1000;
constexpr int kSettledCycle = 100;
constexpr int kLiveCycles = 100;
constexpr qint64 kMaxGrowthBytes = 1 << 20;

QString sample(const char* name)
{
    return QDir(QStringLiteral(QEL_SAMPLES_DIR)).absoluteFilePath(QString::fromLatin1(name));
}

// A sample's text with its frame period replaced by 0, so that grabs do not wait for the clock.
QByteArray withoutFramePeriod(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.trimmed().startsWith("FramePeriodMs"))
            continue;
        out += line + '\n';
        if (line.trimmed() == "[Board]")
            out += "FramePeriodMs = 0\n";
    }
    return out;
}

// Resident memory of this process in bytes, or -1 where it cannot be read.
qint64 residentBytes()
{
#ifdef Q_OS_LINUX
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 pages = fields.value(1).toLongLong(&ok);
    return ok ? pages * qint64(sysconf(_SC_PAGESIZE)) : -1;
#else
    return -1;
#endif
}

// The capture device and its image as the application makes them, from the SDK's factory, and
// kept for the whole run as the application keeps them for its session.
struct Session
{
    Session()
        : factory(makeDefaultFactory()),
          video(factory->createVideo(QStringLiteral("QelVideo1"))),
          image(factory->createImage(QStringLiteral("QelImage1")))
    { }

    // One cycle: the application's opening steps up to its test grab, one more grab, the close.
    // Returns an empty string or what went wrong.
    QString cycle(const QString& path)
    {
        qint32 code = -1;
        video->ConfFile(path);
        video->OpenVideo();
        video->GetErrorCode(code);
        if (code != 0)
            return QStringLiteral("OpenVideo: code %1").arg(code);
        qint32 simultaneous = 0;
        video->GetSimultaneousCount(simultaneous);
        if (simultaneous != 2)
            video->SetSimultaneousCount(2);
        video->GetErrorCode(code);
        if (code != 0)
            return QStringLiteral("SetSimultaneousCount: code %1").arg(code);
        video->AllocImage(*image);
        image->PageCount(2);
        for (int grab = 0; grab < 2; ++grab) {
            video->Grab(*image);
            video->GetErrorCode(code);
            if (code != 0)
                return QStringLiteral("Grab: code %1").arg(code);
        }
        video->CloseVideo();
        video->GetErrorCode(code);
        if (code != 0)
            return QStringLiteral("CloseVideo: code %1").arg(code);
        return {};
    }

    // Whether page p holds a picture rather than one level everywhere.
    bool pageHasPicture(int p) const
    {
        const ImageData& d = image->data();
        const std::uint8_t* first = d.page(p);
        return std::any_of(first, first + d.pageBytes(),
                           [&](std::uint8_t v) { return v != first[0]; });
    }

    std::unique_ptr<QelFactory> factory;
    std::unique_ptr<QelVideo> video;
    std::unique_ptr<QelImage> image;
};

} // namespace

class TestSdkCycles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void simulatedBoardKeepsNothingPerCycle();
    void livePatternKeepsNothingPerCycle();

private:
    // GStreamer's plugin folder and registry for this process; kept until the process ends.
    QTemporaryDir gstDir_;
};

void TestSdkCycles::initTestCase()
{
#ifdef QEL_HAVE_GSTREAMER
    QVERIFY(gstDir_.isValid());
    QString why;
    QVERIFY2(gstprivateplugins::use(QStringLiteral(QEL_GST_PLUGIN_DIR), gstDir_.path(), why),
             qPrintable(why));
#endif
}

void TestSdkCycles::simulatedBoardKeepsNothingPerCycle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray text = withoutFramePeriod(sample("board2.ini"));
    QVERIFY(text.contains("FramePeriodMs = 0"));
    const QString path = writeFile(dir, QStringLiteral("board2-fast.ini"), text);
    QVERIFY(!path.isEmpty());

    Session s;
    qint64 settled = -1;
    QElapsedTimer clock;
    clock.start();
    for (int n = 1; n <= kSimulatedCycles; ++n) {
        const QString problem = s.cycle(path);
        if (!problem.isEmpty())
            QFAIL(qPrintable(QStringLiteral("cycle %1: %2").arg(n).arg(problem)));
        if (n == kSettledCycle)
            settled = residentBytes();
    }
    QVERIFY(s.pageHasPicture(0));
    QVERIFY(s.pageHasPicture(1));
    const qint64 last = residentBytes();
    qInfo("%d cycles in %lld ms; resident after cycle %d: %lld kB, after cycle %d: %lld kB",
          kSimulatedCycles, clock.elapsed(), kSettledCycle, settled / 1024, kSimulatedCycles,
          last / 1024);

#ifndef QEL_CYCLES_UNDER_ASAN
    // Under the sanitizer resident memory holds its quarantine; its leak check at exit decides.
    if (settled < 0 || last < 0)
        QSKIP("resident memory cannot be read on this system");
    QVERIFY2(last - settled <= kMaxGrowthBytes,
             qPrintable(QStringLiteral("grew by %1 kB from cycle %2 to cycle %3")
                            .arg((last - settled) / 1024)
                            .arg(kSettledCycle)
                            .arg(kSimulatedCycles)));
#endif
}

void TestSdkCycles::livePatternKeepsNothingPerCycle()
{
#ifndef QEL_HAVE_GSTREAMER
    QSKIP("built without live-video support");
#else
    const QString path = sample("live-testpattern.ini");
    Session s;
    QElapsedTimer clock;
    clock.start();
    for (int n = 1; n <= kLiveCycles; ++n) {
        const QString problem = s.cycle(path);
        if (!problem.isEmpty())
            QFAIL(qPrintable(QStringLiteral("cycle %1: %2").arg(n).arg(problem)));
    }
    QVERIFY(s.pageHasPicture(0));
    QVERIFY(s.pageHasPicture(1));
    qInfo("%d cycles in %lld ms", kLiveCycles, clock.elapsed());
#endif
}

QTEST_GUILESS_MAIN(TestSdkCycles)
#include "test_sdk_cycles.moc"
