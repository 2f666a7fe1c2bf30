// Opens the capture device with a configuration file, grabs, closes, and does it once more, as
// the application does; for scripts/sweep-live-sizes.sh, which runs it under the sanitizers.
//
// Usage: gst_open_grab [--system-plugins] <configuration file> [grabs per session, default 20]
// By default GStreamer sees only the plugins of the tests (GstPrivatePlugins.h), so that the
// leak checker reports only what the pipelines leak; --system-plugins uses the machine's.
// Exit status: 0 every grab worked; 3 OpenVideo refused the file (code 3, its line on stderr);
// 2 another code from OpenVideo or a grab (printed). A crash shows as a signal or a sanitizer
// report.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QString>
#include <QTemporaryDir>

#include "GstPrivatePlugins.h"
#include "platform/Logging.h"
#include "sdk/QelImage.h"
#include "sdk/board/QelVideoBoard.h"

namespace {

int session(QelVideoBoard& video, QelImage& image, int grabs)
{
    video.OpenVideo();
    qint32 code = -1;
    video.GetErrorCode(code);
    if (code == 3)
        return 3;
    if (code != 0) {
        std::printf("OpenVideo: code %d\n", int(code));
        return 2;
    }
    video.SetSimultaneousCount(2);
    video.AllocImage(image);
    image.PageCount(2);
    for (int i = 0; i < grabs; ++i) {
        video.Grab(image);
        video.GetErrorCode(code);
        if (code != 0) {
            std::printf("Grab %d: code %d\n", i + 1, int(code));
            video.CloseVideo();
            return 2;
        }
    }
    video.CloseVideo();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const bool systemPlugins = argc > 1 && std::strcmp(argv[1], "--system-plugins") == 0;
    first += systemPlugins ? 1 : 0;
    if (argc - first < 1 || argc - first > 2) {
        std::fprintf(stderr, "usage: %s [--system-plugins] <configuration file> [grabs]\n",
                     argv[0]);
        return 64;
    }
    const int grabs = argc - first == 2 ? std::atoi(argv[first + 1]) : 20;
    QTemporaryDir plugins;
    if (!systemPlugins) {
        QString why;
        if (!plugins.isValid()
            || !gstprivateplugins::use(QStringLiteral(QEL_GST_PLUGIN_DIR), plugins.path(), why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 64;
        }
    }
    qellog::installMessageHandler();
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    QelImage image(QStringLiteral("QelImage1"));
    video.ConfFile(QString::fromLocal8Bit(argv[first]));
    // A fault that corrupts the heap often shows only at the next open or close.
    for (int round = 0; round < 2; ++round) {
        if (const int status = session(video, image, round == 0 ? grabs : 1))
            return status;
    }
    return 0;
}
