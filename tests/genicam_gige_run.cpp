// Opens the capture device on two GigE Vision fake cameras, at 127.0.0.1 (30 frames a second)
// and 127.0.0.2 (25), and runs grabs on them over the real protocol. Run by
// test_sdk_genicam_gige inside a network namespace of its own that has only loopback
// (GigeNamespace.h); it refuses to start a camera anywhere else.
//
// Usage: genicam_gige_run <fake camera program> <folder> <normal|internal|stop> <grabs>
//   normal, internal: that many grabs in trigger mode Normal or Internal;
//   stop: that many grabs in Normal, then the second camera is killed and three more follow.
// Prints, one per line: "open=<OpenVideo's code>", then for each grab "grab=<code> <us from call
// to return> <page 0> <page 1>", each page as "<known 0|1>,<capture ns>,<frame number or
// -1>,<skipped>,<source ns or -1>"; after stop's kill "killed"; "close=<us CloseVideo took>"; and
// "line=<...>" for each line the device reported. Exit status 0 when it ran, 2 when it could not
// (the cameras not started or found), with the reason on stderr.

#include <chrono>
#include <cstdio>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include "platform/Logging.h"
#include "sdk/ImageData.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/board/TriggerMode.h"
#include "sdk/genicam/GenicamLogging.h"
#include "tests/GigeFakeCameras.h"

namespace {

int fail(const QString& what)
{
    std::fprintf(stderr, "genicam_gige_run: %s\n", qPrintable(what));
    return 2;
}

qint64 microsecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now()
                                                                 - start)
        .count();
}

QByteArray pageText(const PageCapture& p)
{
    return QByteArray::number(p.known ? 1 : 0) + ',' + QByteArray::number(p.captureNs) + ','
        + (p.frameNumber ? QByteArray::number(*p.frameNumber) : QByteArray("-1")) + ','
        + QByteArray::number(p.skipped) + ',' + QByteArray::number(p.sourceNs.value_or(-1));
}

void grab(QelVideoBoard& video, QelImage& image)
{
    const auto start = std::chrono::steady_clock::now();
    video.Grab(image);
    const qint64 us = microsecondsSince(start);
    qint32 code = -1;
    video.GetErrorCode(code);
    const GrabCapture capture = video.lastCapture();
    std::printf("grab=%d %lld %s %s\n", int(code), static_cast<long long>(us),
                pageText(capture.pages[0]).constData(), pageText(capture.pages[1]).constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return fail(QStringLiteral("usage: genicam_gige_run <fake camera program> <folder> "
                                   "<normal|internal|stop> <grabs>"));
    const QString scenario = QString::fromLocal8Bit(argv[3]);
    const int grabs = QByteArray(argv[4]).toInt();
    if (scenario != QLatin1String("normal") && scenario != QLatin1String("internal")
        && scenario != QLatin1String("stop"))
        return fail(QStringLiteral("unknown scenario ") + scenario);

    GigeFakeCameras fakes;
    QString why;
    if (!fakes.start(QString::fromLocal8Bit(argv[1]),
                     {{QStringLiteral("127.0.0.1"), QStringLiteral("GV30")},
                      {QStringLiteral("127.0.0.2"), QStringLiteral("GV25")}},
                     why))
        return fail(why);

    const QString path = QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("gige.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write("[Board]\nSource = genicam\nType = 2\nCount = 1\nPageWidth = 64\n"
                      "PageHeight = 48\n[GenICam]\nGrabTimeoutMs = 1000\n"
                      "[Channel0]\nCamera = 127.0.0.1\nFeature.AcquisitionFrameRate = 30\n"
                      "[Channel1]\nCamera = 127.0.0.2\nFeature.AcquisitionFrameRate = 25\n")
            < 0)
        return fail(QStringLiteral("cannot write ") + path);
    file.close();

    QStringList lines;
    {
        const qellog::Capture boardLines(lcSdkBoard());
        const qellog::Capture cameraLines(lcSdkGenicam());
        QelVideoBoard video(QStringLiteral("QelVideo1"));
        video.ConfFile(path);
        video.OpenVideo();
        qint32 code = -1;
        video.GetErrorCode(code);
        std::printf("open=%d\n", int(code));
        std::fflush(stdout);
        if (code == 0) {
            // The application's pause after the open: the cameras' clock estimates have their
            // first frames before the first grab pairs on them.
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            QelImage image(QStringLiteral("QelImage1"));
            video.SetSimultaneousCount(2);
            video.AllocImage(image);
            image.PageCount(2);
            video.SetTriggerMode(int(scenario == QLatin1String("internal") ? TriggerMode::Internal
                                                                           : TriggerMode::Normal));
            for (int i = 0; i < grabs; ++i)
                grab(video, image);
            if (scenario == QLatin1String("stop")) {
                fakes.kill(1);
                std::printf("killed\n");
                for (int i = 0; i < 3; ++i)
                    grab(video, image);
            }
            const auto start = std::chrono::steady_clock::now();
            video.CloseVideo();
            std::printf("close=%lld\n", static_cast<long long>(microsecondsSince(start)));
        }
        lines = boardLines.lines() + cameraLines.lines();
    }
    for (const QString& line : lines)
        std::printf("line=%s\n", line.toLocal8Bit().constData());
    return 0;
}
