// Opens a GenICam board whose second camera another control session holds, as the capture device
// does, and tells what came of it. Run by test_sdk_genicam inside a network namespace of its own
// that has only its loopback and two GigE Vision fake cameras on it; never on a real network.
//
// Usage: genicam_held_open <configuration file> <address of the free camera> <address of the
// held camera>
// Prints, one per line: "code=<OpenVideo's code>", "ms=<its duration>", "line=<each line it
// reported>", "width=<the free camera's Width before>,<after>", then "list=<each line of the
// camera list>" made while the held camera is still held, and "freeAfterList=<1 when a new
// session takes control of the free camera after the listing>". Exit status 0 when it ran, 2
// when it could not (the fakes not found, a session not opened), with the reason on stderr.

#include <cstdio>

#include <QElapsedTimer>
#include <QString>

#include <arv.h>

#include "platform/Logging.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/genicam/CameraList.h"

namespace {

int fail(const char* what)
{
    std::fprintf(stderr, "genicam_held_open: %s\n", what);
    return 2;
}

// A control session on the camera at address, or nullptr.
ArvCamera* session(const char* address)
{
    GError* error = nullptr;
    ArvCamera* camera = arv_camera_new(address, &error);
    g_clear_error(&error);
    return camera;
}

// The camera's Width as a new session reads it; -1 when it cannot.
gint64 widthOf(const char* address)
{
    ArvCamera* camera = session(address);
    if (!camera)
        return -1;
    GError* error = nullptr;
    const gint64 width = arv_camera_get_integer(camera, "Width", &error);
    const bool read = error == nullptr;
    g_clear_error(&error);
    g_object_unref(camera);
    return read ? width : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return fail("usage: genicam_held_open <file> <free camera> <held camera>");
    const char* free = argv[2];
    const char* held = argv[3];

    // The fakes may still be starting: discovery is tried until both answer.
    ArvInterface* gv = arv_gv_interface_get_instance();
    for (int i = 0; i < 5 && arv_interface_get_n_devices(gv) < 2; ++i)
        arv_interface_update_device_list(gv);
    if (arv_interface_get_n_devices(gv) < 2)
        return fail("the two fake cameras are not found");

    const gint64 widthBefore = widthOf(free);
    ArvCamera* holder = session(held);
    if (!holder || !arv_gv_device_is_controller(ARV_GV_DEVICE(arv_camera_get_device(holder))))
        return fail("no control session on the held camera");

    qint32 code = -1;
    QStringList lines;
    QElapsedTimer timer;
    {
        const qellog::Capture capture(lcSdkBoard());
        QelVideoBoard video(QStringLiteral("QelVideo1"));
        video.ConfFile(QString::fromLocal8Bit(argv[1]));
        timer.start();
        video.OpenVideo();
        video.GetErrorCode(code);
        lines = capture.lines();
    }
    const qint64 ms = timer.elapsed();
    CameraSearch search;
    search.usb3Vision = false;
    search.v4l2 = false;
    const QStringList listed = cameraListText(listCameras(search));
    g_object_unref(holder);
    ArvCamera* after = session(free);
    const bool freeAfterList
        = after && arv_gv_device_is_controller(ARV_GV_DEVICE(arv_camera_get_device(after)));
    if (after)
        g_object_unref(after);

    std::printf("code=%d\nms=%lld\n", int(code), static_cast<long long>(ms));
    for (const QString& line : lines)
        std::printf("line=%s\n", line.toLocal8Bit().constData());
    std::printf("width=%lld,%lld\n", static_cast<long long>(widthBefore),
                static_cast<long long>(widthOf(free)));
    for (const QString& line : listed)
        std::printf("list=%s\n", line.toLocal8Bit().constData());
    std::printf("freeAfterList=%d\n", freeAfterList ? 1 : 0);
    return 0;
}
