// Network channels of the live board against servers made here: an RTSP server and an HTTP server
// of MJPEG pictures, each stopped while a grab waits and started again. The process runs in a
// network namespace of its own with only loopback, made before any thread starts, so that no
// packet of the test leaves the machine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "GstPrivatePlugins.h"
#include "LoopbackNamespace.h"
#include "platform/Logging.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/gst/GstBoard.h"
#include "sdk/gst/GstChannel.h"
#include "sdk/gst/LiveLogging.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

QString gIsolation; // why the process has no namespace of its own, or empty

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kGrabTimeoutMs = 1500;
// What a failed grab may take past GrabTimeoutMs.
constexpr qint64 kGrabSlackMs = 500;

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A live board whose channel 0 is the network stream of channelKeys, channel 1 a pattern.
QByteArray networkConfig(const QByteArray& channelKeys)
{
    return "[Board]\nSource = live\nType = 2\nCount = 1\nPageWidth = " + QByteArray::number(kWidth)
        + "\nPageHeight = " + QByteArray::number(kHeight)
        + "\n[Live]\nGrabTimeoutMs = " + QByteArray::number(kGrabTimeoutMs)
        + "\nStartTimeoutMs = 5000\n[Channel0]\nKind = network\n" + channelKeys
        + "[Channel1]\nKind = pattern\n";
}

// The board component as the application drives it, with every line it and the live backend
// write, GStreamer's detail (debug output) included.
class Session
{
public:
    Session() : board_(lcSdkBoard()), live_(lcSdkLive()) { }

    qint32 open(const QString& config)
    {
        video_.ConfFile(config);
        video_.OpenVideo();
        const qint32 code = error();
        if (code == BoardError::NoError)
            video_.AllocImage(image_);
        return code;
    }
    qint32 grab()
    {
        video_.Grab(image_);
        return error();
    }
    void close() { video_.CloseVideo(); }
    const std::uint8_t* page() { return image_.data().page(0); }
    bool pageShowsPicture()
    {
        const std::uint8_t* p = page();
        const std::size_t n = image_.data().pageBytes();
        return std::any_of(p, p + n, [&](std::uint8_t b) { return b != p[0]; });
    }
    QStringList lines() const { return board_.lines() + live_.lines(); }

private:
    qint32 error()
    {
        qint32 code = -1;
        video_.GetErrorCode(code);
        return code;
    }

    qellog::Capture board_;
    qellog::Capture live_;
    QelVideoBoard video_ {QStringLiteral("QelVideo1")};
    QelImage image_ {QStringLiteral("QelImage1")};
};

// Grabs until one fails, at most a few times: a frame already on its way may still come after
// the server stopped. The failed grab's code and how long it took.
std::pair<qint32, qint64> grabUntilFailure(Session& session)
{
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        const qint32 code = session.grab();
        if (code != BoardError::NoError)
            return {code, timer.elapsed()};
    }
    return {BoardError::NoError, 0};
}

// An RTSP server of a moving ball in JPEG at rtsp://127.0.0.1:<port>/test, on a main loop of
// its own; with a user, it serves that login only (basic authentication).
class RtspServer
{
public:
    explicit RtspServer(int port = 0, const char* user = nullptr, const char* password = nullptr)
        : context_(g_main_context_new()),
          loop_(g_main_loop_new(context_, FALSE)),
          server_(gst_rtsp_server_new())
    {
        gst_rtsp_server_set_address(server_, "127.0.0.1");
        gst_rtsp_server_set_service(server_, QByteArray::number(port).constData());
        GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(
            factory,
            "( videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=64,height=48,"
            "framerate=30/1 ! jpegenc ! rtpjpegpay name=pay0 pt=96 )");
        gst_rtsp_media_factory_set_shared(factory, TRUE);
        if (user) {
            GstRTSPAuth* auth = gst_rtsp_auth_new();
            GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE,
                                                     G_TYPE_STRING, "viewer", nullptr);
            gchar* basic = gst_rtsp_auth_make_basic(user, password);
            gst_rtsp_auth_add_basic(auth, basic, token);
            g_free(basic);
            gst_rtsp_token_unref(token);
            gst_rtsp_server_set_auth(server_, auth);
            g_object_unref(auth);
            gst_rtsp_media_factory_add_role(
                factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
        }
        GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server_);
        gst_rtsp_mount_points_add_factory(mounts, "/test", factory);
        g_object_unref(mounts);
        GError* error = nullptr;
        source_ = gst_rtsp_server_create_source(server_, nullptr, &error);
        g_clear_error(&error);
        if (!source_)
            return;
        g_source_attach(source_, context_);
        port_ = gst_rtsp_server_get_bound_port(server_);
        thread_ = std::thread([this] { g_main_loop_run(loop_); });
    }
    ~RtspServer()
    {
        stop();
        if (source_)
            g_source_unref(source_);
        g_object_unref(server_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    int port() const { return port_; }

    // Closes every client's connection and the listening socket, as a camera that goes away.
    void stop()
    {
        if (!thread_.joinable())
            return;
        g_main_context_invoke(
            context_,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<RtspServer*>(data);
                GList* kept = gst_rtsp_server_client_filter(
                    self->server_,
                    [](GstRTSPServer*, GstRTSPClient* client, gpointer) {
                        gst_rtsp_client_close(client);
                        return GST_RTSP_FILTER_REMOVE;
                    },
                    nullptr);
                g_list_free_full(kept, g_object_unref);
                g_source_destroy(self->source_);
                g_main_loop_quit(self->loop_);
                return G_SOURCE_REMOVE;
            },
            this);
        thread_.join();
    }

private:
    GMainContext* context_;
    GMainLoop* loop_;
    GstRTSPServer* server_;
    GSource* source_ = nullptr;
    int port_ = 0;
    std::thread thread_;
};

// A JPEG picture that is not one flat gray.
QByteArray jpegPicture()
{
    QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            image.scanLine(y)[x] = std::uint8_t(x * 4);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// An HTTP server on loopback that answers every request with a never-ending
// multipart/x-mixed-replace stream of one JPEG picture, 30 a second, as a network camera does;
// with an expected Authorization header, it answers 401 to any request without it.
class MjpegServer
{
public:
    MjpegServer(QByteArray picture, QByteArray authorization = {}, int port = 0)
        : picture_(std::move(picture)), authorization_(std::move(authorization))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(fd_, 16) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~MjpegServer() { stop(); }
    int port() const { return port_; }

    // Ends every stream and stops listening.
    void stop()
    {
        stopping_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        for (std::thread& t : connections_)
            t.join();
        connections_.clear();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    bool waitReadable(int fd)
    {
        pollfd p {fd, POLLIN, 0};
        while (!stopping_) {
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }
    void acceptLoop()
    {
        while (waitReadable(fd_)) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                connections_.emplace_back([this, c] { serve(c); });
        }
    }
    bool send(int c, const QByteArray& bytes)
    {
        return ::send(c, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL)
            == bytes.size();
    }
    void serve(int c)
    {
        QByteArray request;
        char chunk[1024];
        while (!request.contains("\r\n\r\n") && waitReadable(c)) {
            const auto n = ::recv(c, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            request.append(chunk, qsizetype(n));
        }
        const bool allowed = authorization_.isEmpty()
            || request.toLower().contains("\r\nauthorization: " + authorization_.toLower());
        if (!allowed) {
            send(c,
                 "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"camera\"\r\n"
                 "Content-Length: 0\r\nConnection: close\r\n\r\n");
        } else if (send(c,
                        "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; "
                        "boundary=frame\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n")) {
            const QByteArray part = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: "
                + QByteArray::number(picture_.size()) + "\r\n\r\n" + picture_ + "\r\n";
            while (!stopping_ && send(c, part))
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        ::close(c);
    }

    QByteArray picture_;
    QByteArray authorization_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::thread acceptor_;
    std::vector<std::thread> connections_; // only the acceptor adds, stop() joins it first
};

QString lineHolding(const QStringList& lines, const QString& text)
{
    for (const QString& line : lines) {
        if (line.contains(text))
            return line;
    }
    return {};
}

} // namespace

class TestLiveNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void streamLostGivesSourceErrorAndReopens_data();
    void streamLostGivesSourceErrorAndReopens();
    void loginReachesNoLine_data();
    void loginReachesNoLine();

private:
    QTemporaryDir dir_;
    QByteArray jpeg_;
};

void TestLiveNetwork::initTestCase()
{
    QVERIFY(dir_.isValid());
    QString why;
    QVERIFY2(gstprivateplugins::use(QStringLiteral(QEL_GST_PLUGIN_DIR),
                                    dir_.filePath(QStringLiteral("gstreamer")), why, false, false,
                                    true),
             qPrintable(why));
    QVERIFY2(ensureGstInitialized(why), qPrintable(why));
    for (const char* factory : {"rtspsrc", "souphttpsrc", "multipartdemux", "rtpjpegdepay"}) {
        GstElementFactory* found = gst_element_factory_find(factory);
        if (!found)
            QSKIP(qPrintable(QStringLiteral("GStreamer's %1 is not installed "
                                            "(gstreamer1.0-plugins-good)")
                                 .arg(QLatin1String(factory))));
        gst_object_unref(found);
    }
    // GStreamer's detail of every failure is logged at debug level: it must pass the redactor too.
    QLoggingCategory::setFilterRules(QStringLiteral("qel.sdk.live.debug=true"));
    jpeg_ = jpegPicture();
    QVERIFY(!jpeg_.isEmpty());
}

void TestLiveNetwork::init()
{
    if (!gIsolation.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no network of the test's own: ") + gIsolation));
}

void TestLiveNetwork::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(GstChannel::livePipelines(), 0, 3000);
}

void TestLiveNetwork::streamLostGivesSourceErrorAndReopens_data()
{
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QByteArray>("more"); // keys after Url

    QTest::newRow("RTSP over TCP") << QByteArray("rtsp") << QByteArray("Transport = tcp\n");
    QTest::newRow("MJPEG over HTTP") << QByteArray("http") << QByteArray();
}

// Open and grab a picture; the server goes away while the board is open: the grab reports
// code 8 within its timeout, and once the server is back the same file opens and grabs again.
void TestLiveNetwork::streamLostGivesSourceErrorAndReopens()
{
    QFETCH(QByteArray, scheme);
    QFETCH(QByteArray, more);
    const bool rtsp = scheme == "rtsp";
    std::unique_ptr<RtspServer> rtspServer;
    std::unique_ptr<MjpegServer> httpServer;
    int port = 0;
    auto startServer = [&] {
        if (rtsp) {
            rtspServer = std::make_unique<RtspServer>(port);
            port = rtspServer->port();
        } else {
            httpServer = std::make_unique<MjpegServer>(jpeg_, QByteArray(), port);
            port = httpServer->port();
        }
    };
    startServer();
    QVERIFY(port > 0);
    const QByteArray url
        = scheme + "://127.0.0.1:" + QByteArray::number(port) + (rtsp ? "/test" : "/video.mjpg");
    const QString config = dir_.filePath(QStringLiteral("network.ini"));
    QVERIFY(writeFile(config, networkConfig("Url = " + url + "\n" + more)));

    Session session;
    QCOMPARE(session.open(config), BoardError::NoError);
    QCOMPARE(session.grab(), BoardError::NoError);
    QVERIFY(session.pageShowsPicture());

    if (rtsp)
        rtspServer->stop();
    else
        httpServer->stop();
    const auto [code, ms] = grabUntilFailure(session);
    QVERIFY2(code == BoardError::SourceError,
             qPrintable(QString::number(code) + u' ' + session.lines().join(u'|')));
    QVERIFY2(ms < kGrabTimeoutMs + kGrabSlackMs, qPrintable(QString::number(ms)));
    QVERIFY2(!lineHolding(session.lines(), QStringLiteral("Channel0: ")).isEmpty(),
             qPrintable(session.lines().join(u'|')));
    // The channel stays failed until the next open.
    QCOMPARE(session.grab(), BoardError::SourceError);

    rtspServer.reset();
    httpServer.reset();
    startServer();
    QCOMPARE(session.open(config), BoardError::NoError);
    QCOMPARE(session.grab(), BoardError::NoError);
    QVERIFY(session.pageShowsPicture());
    session.close();
}

void TestLiveNetwork::loginReachesNoLine_data()
{
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QByteArray>("given"); // the password in the file
    QTest::addColumn<bool>("opens");

    // The password is also the URL's token, as some cameras take one: GStreamer's texts quote
    // the URL, and the redactor must take it out there as well.
    for (const char* scheme : {"rtsp", "http"}) {
        QTest::addRow("%s: right password", scheme)
            << QByteArray(scheme) << QByteArray("Sec-ret:42") << true;
        QTest::addRow("%s: wrong password", scheme)
            << QByteArray(scheme) << QByteArray("Wrong-pw:17") << false;
    }
}

void TestLiveNetwork::loginReachesNoLine()
{
    QFETCH(QByteArray, scheme);
    QFETCH(QByteArray, given);
    QFETCH(bool, opens);
    const QByteArray user = "viewer1";
    const QByteArray password = "Sec-ret:42";
    const bool rtsp = scheme == "rtsp";
    std::unique_ptr<RtspServer> rtspServer;
    std::unique_ptr<MjpegServer> httpServer;
    if (rtsp)
        rtspServer = std::make_unique<RtspServer>(0, user.constData(), password.constData());
    else
        httpServer = std::make_unique<MjpegServer>(
            jpeg_, "Basic " + QByteArray(user + ':' + password).toBase64());
    const int port = rtsp ? rtspServer->port() : httpServer->port();
    QVERIFY(port > 0);
    const QByteArray url = scheme + "://127.0.0.1:" + QByteArray::number(port)
        + (rtsp ? "/test" : "/video.mjpg") + "?token=" + given;
    const QString config = dir_.filePath(QStringLiteral("login.ini"));
    QVERIFY(writeFile(
        config,
        networkConfig("Url = " + url + "\nUser = " + user + "\nPassword = " + given + "\n")));

    Session session;
    const qint32 code = session.open(config);
    if (opens) {
        QVERIFY2(code == BoardError::NoError, qPrintable(session.lines().join(u'|')));
        QCOMPARE(session.grab(), BoardError::NoError);
        QVERIFY(session.pageShowsPicture());
        if (rtsp)
            rtspServer->stop();
        else
            httpServer->stop();
        QCOMPARE(grabUntilFailure(session).first, BoardError::SourceError);
    } else {
        QCOMPARE(code, BoardError::ConfigurationError);
        QVERIFY2(!lineHolding(session.lines(), QStringLiteral("Channel0.Url: ")).isEmpty(),
                 qPrintable(session.lines().join(u'|')));
    }
    session.close();
    const QStringList lines = session.lines();
    QVERIFY(!lines.isEmpty());
    for (const QString& secret : {QString::fromLatin1(given), QString::fromLatin1(password),
                                  QString::fromLatin1(QUrl::toPercentEncoding(given))}) {
        const QString leak = lineHolding(lines, secret);
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }
}

int main(int argc, char* argv[])
{
    // Before Qt or GStreamer start a thread: a process with threads cannot change its namespace.
    gIsolation = loopbacknamespace::enter();
    // A proxy of the machine's would take loopback requests elsewhere.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    QGuiApplication app(argc, argv);
    TestLiveNetwork test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sdk_live_network.moc"
