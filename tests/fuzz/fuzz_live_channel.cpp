// Fuzz target: the live board's channel sections, read as the board reads them before it starts
// any source. The input is parsed as a configuration file in the fuzz folder, so that a relative
// clip path can find the files there.
#include <cstdint>

#include <QByteArray>
#include <QtGlobal>

#include "FuzzSupport.h"
#include "LiveChannelCheck.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/IniFile.h"

namespace {

// Channels read when the [Board] keys do not: as many as the largest single board has.
constexpr int kChannelsWithoutBoard = 4;

} // namespace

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
    return 0;
}
