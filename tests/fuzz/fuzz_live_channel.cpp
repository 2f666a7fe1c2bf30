// Fuzz target: the live board's channel sections, read as the board reads them before it starts
// any source. The input is parsed as a configuration file in the fuzz folder, so that a relative
// clip path can find the files there. The same bytes are then played as a file channel's video
// file, which must end its start within its deadline and fetch nothing: scripts/fuzz.sh runs
// this target in a network namespace with loopback only, where a listener on kListenerPort (the
// port the seeds' playlists and manifests name) ends the run at its first connection.
#include <chrono>
#include <cstdint>
#include <thread>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

#include "FuzzSupport.h"
#include "LiveChannelCheck.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/IniFile.h"
#include "sdk/gst/GstBoard.h"
#include "sdk/gst/GstChannel.h"
#include "tests/GstPrivatePlugins.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Channels read when the [Board] keys do not: as many as the largest single board has.
constexpr int kChannelsWithoutBoard = 4;

constexpr int kListenerPort = 18080;
constexpr auto kStartTime = std::chrono::milliseconds(200);
// A start's stop may take GstBoard::kFailedOpenStopGrace past its deadline; more is a hang.
constexpr auto kStartLimit = std::chrono::milliseconds(1500);

// Any connection to loopback's kListenerPort is a fetch that a file channel must never make.
void listenForFetches()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kListenerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, 16) != 0)
        fuzz::finding("cannot listen on loopback", QString::number(kListenerPort));
    std::thread([fd] {
        if (::accept(fd, nullptr, nullptr) >= 0)
            fuzz::finding("a file channel connected to a server its file names",
                          QString::number(kListenerPort));
    }).detach();
}

// The input played as a video file: the start ends in time, whatever the file holds.
void playAsFile(const std::uint8_t* data, std::size_t size)
{
    LiveChannelConfig config;
    config.kind = LiveChannelConfig::Kind::File;
    config.file = fuzz::writeInput("stream.bin", data, size);
    config.loop = false;
    GstChannel channel;
    const auto begin = std::chrono::steady_clock::now();
    QString why;
    if (channel.start(config, 16, 16, why))
        channel.waitFirstFrame(begin + kStartTime, why);
    channel.stop(std::chrono::steady_clock::now() + GstBoard::kFailedOpenStopGrace);
    if (std::chrono::steady_clock::now() - begin > kStartLimit)
        fuzz::finding("a file channel's start and stop outlasted their bound", why);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // The plugins a desktop has that would fetch streams, beside the tests' own few.
    QString why;
    if (!gstprivateplugins::use(QStringLiteral(QEL_GST_PLUGIN_DIR),
                                fuzz::workDir().filePath(QStringLiteral("gstreamer")), why, true,
                                true)
        || !ensureGstInitialized(why))
        fuzz::finding("GStreamer cannot start", why);
    listenForFetches();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString fileName = fuzz::workDir().filePath(QStringLiteral("live.ini"));
    IniFile ini;
    if (!ini.parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), fileName)) {
        fuzz::checkRefusalLine(ini.error(), fileName);
        return 0;
    }
    BoardConfig board;
    QString error;
    const int channels = board.read(ini, error) ? board.channelCount() : kChannelsWithoutBoard;
    fuzz::checkLiveChannels(ini, channels);
    playAsFile(data, size);
    return 0;
}
