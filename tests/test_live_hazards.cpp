// Live channels whose sources misbehave: a stop that hangs, and files whose contents name streams
// elsewhere. The process runs in a network namespace of its own with only loopback, made before
// any thread starts, so that a fetch could reach no other machine and is seen by the test's own
// listener.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include "FetchingElement.h"
#include "GstPrivatePlugins.h"
#include "LoopbackNamespace.h"
#include "RealApp.h"
#include "StallingElement.h"
#include "platform/Logging.h"
#include "platform/ProcessSignals.h"
#include "sdk/QelBackgroundWork.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/gst/GstBoard.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

Q_DECLARE_METATYPE(fetchingelement::Start)

namespace {

constexpr int kStartTimeoutMs = 400;
// What an open may take past StartTimeoutMs for stopping what it started.
constexpr qint64 kStopSlackMs = 500;
// Past this a watchdog lets a hanging stop go, so that a fault fails the test instead of hanging.
constexpr int kHangGuardMs = 6000;

QString gIsolation; // why the process has no namespace of its own, or empty

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A live board of two channels: channel 0 a file, channel 1 a pattern.
QByteArray liveFileConfig(const QString& file)
{
    return "[Board]\nSource = live\nType = 2\nCount = 1\nPageWidth = 64\nPageHeight = 48\n"
           "[Live]\nStartTimeoutMs = "
        + QByteArray::number(kStartTimeoutMs) + "\n[Channel0]\nKind = file\nFile = "
        + QFile::encodeName(file) + "\n[Channel1]\nKind = pattern\nPattern = ball\n";
}

struct Opening
{
    qint32 code = -1;
    QStringList lines;
    qint64 ms = 0;
};

Opening openVideo(QelVideoBoard& video, const QString& config)
{
    const qellog::Capture capture(lcSdkBoard());
    video.ConfFile(config);
    QElapsedTimer timer;
    timer.start();
    video.OpenVideo();
    Opening result;
    result.ms = timer.elapsed();
    video.GetErrorCode(result.code);
    result.lines = capture.lines();
    return result;
}

// Runs what at the end of kHangGuardMs unless dismissed first.
class Watchdog
{
public:
    explicit Watchdog(std::function<void()> what)
        : thread_([this, what = std::move(what)] {
              const auto end
                  = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
              while (!dismissed_ && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (!dismissed_)
                  what();
          })
    { }
    ~Watchdog()
    {
        dismissed_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> dismissed_ {false};
    std::thread thread_;
};

// A TCP listener on loopback; connections made to it wait in its queue until counted.
class Listener
{
public:
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(fd_, 16) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~Listener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int port() const { return port_; }
    // The connections made so far, each accepted and closed.
    int connections()
    {
        int n = 0;
        for (int fd; (fd = ::accept(fd_, nullptr, nullptr)) >= 0; ++n)
            ::close(fd);
        return n;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

bool backgroundDone(int withinMs)
{
    return qelbackground::finish(std::chrono::steady_clock::now()
                                 + std::chrono::milliseconds(withinMs))
        .isEmpty();
}

} // namespace

class TestLiveHazards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void stopThatHangsEndsTheOpenInTime();
    void windowClosesWhileASourceStillStops_data();
    void windowClosesWhileASourceStillStops();
    void fileNamingStreamsIsRefusedOffline_data();
    void fileNamingStreamsIsRefusedOffline();
    void sourceMadeByADemuxerIsRefused_data();
    void sourceMadeByADemuxerIsRefused();

private:
    QTemporaryDir dir_;
    QString stallFile_;
};

void TestLiveHazards::initTestCase()
{
    QVERIFY(dir_.isValid());
    QString why;
    QVERIFY2(gstprivateplugins::use(QStringLiteral(QEL_GST_PLUGIN_DIR),
                                    dir_.filePath(QStringLiteral("gstreamer")), why, false, true),
             qPrintable(why));
    QVERIFY2(ensureGstInitialized(why), qPrintable(why));
    QVERIFY(stallingelement::registerIn(nullptr));
    QVERIFY(fetchingelement::registerInProcess());
    stallFile_ = dir_.filePath(QStringLiteral("stall.avi"));
    QVERIFY(writeFile(stallFile_, QByteArray(stallingelement::kMagic) + QByteArray(4096, 'x')));
}

void TestLiveHazards::cleanup()
{
    // Nothing of one test may still be stopping in the next.
    stallingelement::release();
    QVERIFY(backgroundDone(kHangGuardMs));
    stallingelement::hold();
}

// The failed open's stop hangs: the open still ends in time, a reopen of the same file while it
// hangs is refused as still closing, and once it has stopped the file opens (and fails) again.
void TestLiveHazards::stopThatHangsEndsTheOpenInTime()
{
    const QString config = dir_.filePath(QStringLiteral("stall.ini"));
    QVERIFY(writeFile(config, liveFileConfig(stallFile_)));
    const Watchdog watchdog(&stallingelement::release);
    QelVideoBoard video(QStringLiteral("QelVideo1"));

    const Opening first = openVideo(video, config);
    QCOMPARE(first.code, BoardError::ConfigurationError);
    QVERIFY2(first.ms < kStartTimeoutMs + kStopSlackMs, qPrintable(QString::number(first.ms)));
    QCOMPARE(first.lines.size(), 1);
    QVERIFY2(first.lines[0].contains(QLatin1String(
                 "Channel0.File: delivers no video: no frame came within the start-up time")),
             qPrintable(first.lines[0]));
    QCOMPARE(stallingelement::blocked(), 1);

    const Opening again = openVideo(video, config);
    QCOMPARE(again.code, BoardError::ConfigurationError);
    QVERIFY2(again.ms < kStartTimeoutMs + kStopSlackMs, qPrintable(QString::number(again.ms)));
    QCOMPARE(again.lines.size(), 1);
    QVERIFY2(again.lines[0].endsWith(QLatin1String(
                 "Channel0.File: cannot be started: its previous pipeline is still closing")),
             qPrintable(again.lines[0]));

    stallingelement::release();
    QVERIFY(backgroundDone(2000));
    const Opening later = openVideo(video, config);
    QCOMPARE(later.code, BoardError::ConfigurationError);
    QVERIFY2(later.lines.value(0).contains(QLatin1String("no frame came")),
             qPrintable(later.lines.join(u'|')));
}

void TestLiveHazards::windowClosesWhileASourceStillStops_data()
{
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("close box") << false;
    QTest::newRow("SIGTERM") << true;
}

// The window shows after the failed open and closes at once on its close box or SIGTERM; the stop
// goes on as background work, which the program's exit waits for within its bound.
void TestLiveHazards::windowClosesWhileASourceStillStops()
{
    QFETCH(bool, bySignal);
    const QString config = dir_.filePath(QStringLiteral("window.ini"));
    QVERIFY(writeFile(config, liveFileConfig(stallFile_)));
    const Watchdog watchdog(&stallingelement::release);

    QElapsedTimer timer;
    timer.start();
    RealApp app(config);
    QVERIFY2(timer.elapsed() < kStartTimeoutMs + kStopSlackMs + 1000,
             qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!app.window->videoOpen());
    QCOMPARE(stallingelement::blocked(), 1);
    app.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));

    timer.restart();
    const TerminationSignals termination(*app.window);
    if (bySignal)
        ::raise(SIGTERM);
    else
        app.window->close();
    QTRY_VERIFY_WITH_TIMEOUT(!app.window->isVisible(), 2000);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(
        qelbackground::finish(std::chrono::steady_clock::now() + std::chrono::milliseconds(100)),
        QStringList {QStringLiteral("stopping live video sources")});
    stallingelement::release();
    QVERIFY(backgroundDone(2000));
}

void TestLiveHazards::fileNamingStreamsIsRefusedOffline_data()
{
    QTest::addColumn<QByteArray>("contents"); // %PORT% and %FIFO% are filled in
    QTest::addColumn<QStringList>("demuxers"); // the factories one of which is refused

    const QStringList hls {QStringLiteral("hlsdemux"), QStringLiteral("hlsdemux2")};
    const QStringList dash {QStringLiteral("dashdemux"), QStringLiteral("dashdemux2")};
    const QByteArray media = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                             "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\n%SEGMENT%0.ts\n"
                             "#EXTINF:2.0,\n%SEGMENT%1.ts\n#EXT-X-ENDLIST\n";
    QTest::newRow("HLS playlist of segments on a server")
        << QByteArray(media).replace("%SEGMENT%", "http://127.0.0.1:%PORT%/segment") << hls;
    QTest::newRow("HLS playlist of variants on a server")
        << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=64x48\n"
                      "http://127.0.0.1:%PORT%/low.m3u8\n")
        << hls;
    QTest::newRow("HLS playlist naming a FIFO") << QByteArray(media)
                                                       .replace("%SEGMENT%0.ts", "%FIFO%")
                                                       .replace("%SEGMENT%1.ts", "file://%FIFO%")
                                                << hls;
    QTest::newRow("DASH manifest on a server")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
                      "mediaPresentationDuration=\"PT4S\" minBufferTime=\"PT1S\" "
                      "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
                      "<Period><AdaptationSet mimeType=\"video/mp4\" contentType=\"video\">"
                      "<Representation id=\"v\" bandwidth=\"100000\" width=\"64\" height=\"48\" "
                      "codecs=\"avc1.42c00d\"><BaseURL>http://127.0.0.1:%PORT%/video.mp4</BaseURL>"
                      "<SegmentBase indexRange=\"0-99\"/></Representation></AdaptationSet>"
                      "</Period></MPD>\n")
        << dash;
}

// Whatever the file's name, a playlist or manifest in it is refused with the demuxer's name, in
// time, and nothing connects to the server it names.
void TestLiveHazards::fileNamingStreamsIsRefusedOffline()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, demuxers);
    if (!gIsolation.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no network of the test's own: ") + gIsolation));
    const bool installed = std::any_of(demuxers.cbegin(), demuxers.cend(), [](const QString& d) {
        GstElementFactory* factory = gst_element_factory_find(qPrintable(d));
        if (factory)
            gst_object_unref(factory);
        return factory != nullptr;
    });
    if (!installed)
        QSKIP(qPrintable(QStringLiteral("none of %1 is installed (GStreamer's good and bad "
                                        "plugin sets have them)")
                             .arg(demuxers.join(QStringLiteral(", ")))));

    Listener server;
    QVERIFY(server.port() > 0);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("segment"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString clip = dir.filePath(QStringLiteral("clip.avi"));
    QVERIFY(writeFile(clip,
                      contents.replace("%PORT%", QByteArray::number(server.port()))
                          .replace("%FIFO%", QFile::encodeName(fifo))));
    const QString config = dir.filePath(QStringLiteral("live.ini"));
    QVERIFY(writeFile(config, liveFileConfig(clip)));

    Opening opened;
    {
        // A reader that waits for the FIFO is let go by a writer that comes and goes.
        const Watchdog watchdog([fifo] {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        QelVideoBoard video(QStringLiteral("QelVideo1"));
        opened = openVideo(video, config);
    }
    QVERIFY(backgroundDone(2000));
    QCOMPARE(server.connections(), 0);
    QCOMPARE(opened.code, BoardError::ConfigurationError);
    QVERIFY2(opened.ms < kStartTimeoutMs + kStopSlackMs, qPrintable(QString::number(opened.ms)));
    QCOMPARE(opened.lines.size(), 1);
    const QString& line = opened.lines[0];
    QVERIFY2(line.contains(QLatin1String("Channel0.File: delivers no video: refused to plug ")),
             qPrintable(line));
    QVERIFY2(std::any_of(demuxers.cbegin(), demuxers.cend(),
                         [&](const QString& d) {
                             return line.contains(QLatin1String("plug ") + d + QLatin1String(" ("));
                         }),
             qPrintable(line));
}

void TestLiveHazards::sourceMadeByADemuxerIsRefused_data()
{
    QTest::addColumn<fetchingelement::Start>("start");
    QTest::newRow("made at READY, started with its bin") << fetchingelement::Start::AtReadyWithBin;
    QTest::newRow("made at PAUSED, started with its bin")
        << fetchingelement::Start::AtPausedWithBin;
    QTest::newRow("made at PAUSED, synced with its parent")
        << fetchingelement::Start::AtPausedBySync;
}

// A demuxer whose class says nothing of fetching gets past decodebin's choice and makes a source
// of its own: the source is refused by name as it is added, kept stopped, and the open fails in
// time with that one reason.
void TestLiveHazards::sourceMadeByADemuxerIsRefused()
{
    QFETCH(fetchingelement::Start, start);
    fetchingelement::reset(start);
    const QString clip = dir_.filePath(QStringLiteral("fetch.avi"));
    QVERIFY(writeFile(clip, QByteArray(fetchingelement::kMagic) + QByteArray(4096, 'x')));
    const QString config = dir_.filePath(QStringLiteral("fetch.ini"));
    QVERIFY(writeFile(config, liveFileConfig(clip)));

    Opening opened;
    {
        QelVideoBoard video(QStringLiteral("QelVideo1"));
        opened = openVideo(video, config);
    }
    QVERIFY(backgroundDone(2000));
    QCOMPARE(fetchingelement::gRecord.made.load(), 1);
    QCOMPARE(opened.code, BoardError::ConfigurationError);
    QVERIFY2(opened.ms < kStartTimeoutMs + kStopSlackMs, qPrintable(QString::number(opened.ms)));
    QCOMPARE(opened.lines.size(), 1);
    // The refusal comes on the source's streaming thread: before the pipeline's start has
    // returned ("cannot be started") or while the open waits for the first frame ("delivers no
    // video"), as the threads go. The reason is the same.
    const QString refused = QLatin1String("refused to plug ")
        + QLatin1String(fetchingelement::kSourceFactory) + QLatin1String(" (Source)");
    QVERIFY2(opened.lines[0].contains(QLatin1String("Channel0.File: delivers no video: ") + refused)
                 || opened.lines[0].contains(QLatin1String("Channel0.File: cannot be started: ")
                                             + refused),
             qPrintable(opened.lines[0]));
    QCOMPARE(fetchingelement::gRecord.lockedWhenAdded.load(), 1);
    QCOMPARE(fetchingelement::gRecord.buffers.load(), 0);
    QVERIFY2(fetchingelement::gRecord.highestState < GST_STATE_PAUSED,
             gst_element_state_get_name(GstState(fetchingelement::gRecord.highestState.load())));
}

int main(int argc, char* argv[])
{
    // Before Qt or GStreamer start a thread: a process with threads cannot change its namespace.
    gIsolation = loopbacknamespace::enter();
    QApplication app(argc, argv);
    TestLiveHazards test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_live_hazards.moc"
