// Fuzz target: a configuration file opened as the application opens it, through the capture
// device's ConfFile and OpenVideo. A simulated board that opens is set up and grabbed as the
// application does, reopened and closed. A live board's file stops at its channel sections: its
// sources are not started here. A GenICam board's file is opened when all its cameras are the
// camera library's simulated ones, made in the process; no warning or critical of GLib (the
// library's assertions) may be given on the way.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <QtGlobal>

#include "FuzzSupport.h"
#include "platform/Logging.h"
#include "sdk/QelImage.h"
#include "sdk/QelRefused.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/IniFile.h"
#include "sdk/board/QelVideoBoard.h"

#ifdef QEL_HAVE_GSTREAMER
#include "LiveChannelCheck.h"
#endif
#ifdef QEL_HAVE_ARAVIS
#include <arv.h>

#include "sdk/genicam/GenicamChannelConfig.h"
#endif

namespace {

// Grabs that would wait for the frame clock, or fill large pages, add time per input but no
// path through the reader.
constexpr double kMaxGrabFramePeriodMs = 1;
constexpr qint64 kMaxGrabPageBytes = 256 * 256;
constexpr qint32 kUntouched = -12345;

// A member the file's Refuse key names fails as a call; that is the promised behaviour.
template<class F> void call(F&& f)
{
    try {
        f();
    } catch (const QelRefused&) { }
}

// The file read as the device reads it, before the device opens it.
struct Reading
{
    explicit Reading(const QString& path)
    {
        QString error;
        BoardConfig config;
        if (ini.load(path) && config.read(ini, error))
            board = config;
    }

    IniFile ini;
    std::optional<BoardConfig> board;
};

// What OpenVideo promises: success and no report, or a failure code and one line about the file.
// Returns the code; a refused GetErrorCode counts as success, since only an open device refuses.
qint32 checkOpen(QelVideo& video, qellog::Capture& reports, const QString& path)
{
    const QStringList lines = reports.lines();
    reports.clear();
    qint32 code = kUntouched;
    call([&] { video.GetErrorCode(code); });
    if (code == kUntouched)
        code = BoardError::NoError;
    if (code == BoardError::NoError) {
        if (!lines.isEmpty())
            fuzz::finding("a line reported by a successful open", lines.join(QLatin1Char('|')));
        return code;
    }
    if (lines.size() != 1)
        fuzz::finding("a failed open reported other than one line",
                      QString::number(lines.size()) + QStringLiteral(" lines, code ")
                          + QString::number(code));
    // An injected open failure names the key that asked for it, in the same form.
    fuzz::checkRefusalLine(lines.front(), path);
    return code;
}

void grabAllTypes(QelVideo& video, QelImage& image)
{
    call([&] { video.Grab(image); });
    for (qint32 type = 1; type <= 3; ++type) {
        call([&] { video.SetImageType(type); });
        call([&] { video.AllocImage(image); });
        call([&] { video.Grab(image); });
    }
    call([&] { video.SetChannel(2); });
    call([&] { video.Grab(image); });
}

#ifdef QEL_HAVE_ARAVIS
void glibMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
        fuzz::finding("a GLib warning or critical",
                      QString::fromUtf8(domain ? domain : "") + QStringLiteral(": ")
                          + QString::fromUtf8(message));
}
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The call trace would write every call of every input to a file.
    qunsetenv("QEL_TRACE");
#ifdef QEL_HAVE_ARAVIS
    // Only simulated cameras are opened; whatever happens, none is looked for on a network.
    arv_disable_interface("GigEVision");
    arv_disable_interface("USB3Vision");
    g_log_set_default_handler(&glibMessage, nullptr);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz::writeInput("board.ini", data, size);
    const Reading reading(path);
    const std::optional<BoardConfig>& board = reading.board;
#ifdef QEL_HAVE_GSTREAMER
    if (board && board->source == QLatin1String("live")) {
        fuzz::checkLiveChannels(reading.ini, board->channelCount());
        return 0;
    }
#endif
#ifdef QEL_HAVE_ARAVIS
    // A GenICam board's file stops there too: any camera name but fake:<serial> would be looked
    // for on the machine's networks.
    const bool genicam = board && board->source == QLatin1String("genicam");
    if (genicam) {
        std::vector<GenicamChannelConfig> channels;
        QString error;
        if (!GenicamChannelConfig::readAll(reading.ini, board->channelCount(), channels, error)) {
            fuzz::checkRefusalLine(error, path);
            return 0;
        }
        if (!std::all_of(channels.cbegin(), channels.cend(),
                         [](const GenicamChannelConfig& c) { return c.isFake(); }))
            return 0;
    }
#else
    const bool genicam = false;
#endif

    qellog::Capture lines(lcSdkBoard());
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    QelImage image(QStringLiteral("QelImage1"));

    call([&] { video.ConfFile(path); });
    call([&] { video.OpenVideo(); });
    if (checkOpen(video, lines, path) != BoardError::NoError)
        return 0;
    if (!board)
        fuzz::finding("OpenVideo accepted a file whose [Board] keys do not read", path);
    if (genicam) {
        // The cameras' frames are the library's; only the open and the close are the device's.
        call([&] { video.CloseVideo(); });
        return 0;
    }

    call([&] {
        qint32 n = 0;
        video.GetSimultaneousCount(n);
        if (n != 2)
            video.SetSimultaneousCount(2);
    });
    call([&] { video.AllocImage(image); });
    image.PageCount(2);
    const qint64 pageBytes = qint64(board->pageWidth) * board->pageHeight;
    if (board->framePeriodMs <= kMaxGrabFramePeriodMs && pageBytes <= kMaxGrabPageBytes)
        grabAllTypes(video, image);
    // A failed grab writes its reason; only the reopen's own lines count below.
    lines.clear();

    // A device left open is opened afresh.
    call([&] { video.OpenVideo(); });
    if (const qint32 code = checkOpen(video, lines, path))
        fuzz::finding("the file opened once but not again", QString::number(code));
    call([&] { video.CloseVideo(); });
    return 0;
}
