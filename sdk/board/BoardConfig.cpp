/*
 * Fills a BoardConfig from the [Board] and [Faults] sections of an already parsed IniFile. The
 * reads share one error string: the first failure puts its text there and later reads then leave
 * their fields alone, so a single test at the end covers them all. Channel counts come from the
 * capability table, and the list of device members supplies the names allowed for the Refuse key.
 */
#include "BoardConfig.h"

#include <limits>

#include "BoardBackendFactory.h"
#include "BoardCapabilities.h"
#include "BoardError.h"
#include "IniFile.h"

namespace {

const QString kBoard = QStringLiteral("Board");
const QString kFaults = QStringLiteral("Faults");
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

// A fault's code: any value but 0, which would read as success.
bool readFaultCode(const IniFile& ini, const QString& key, int fallback, int& value, QString& error)
{
    // readInt also returns false after an earlier failure. Without this return, a field still at
    // its default 0 would replace the first error with the message below.
    if (!ini.readInt(kFaults, key, kIntMin, kIntMax, fallback, value, error))
        return false;
    if (value == 0) {
        error = ini.message(kFaults, key, QStringLiteral("0 is not a failure code"));
        return false;
    }
    return true;
}

} // namespace

bool BoardConfig::read(const IniFile& ini, QString& error)
{
    const QStringList sources = boardSourceNames();
    int sourceIndex = 0;
    // Read as an index into sources; a missing key gives 0, the first registered source.
    ini.readChoice(kBoard, QStringLiteral("Source"), sources, 0, sourceIndex, error);
    // A std::nullopt fallback makes the key required.
    ini.readInt(kBoard, QStringLiteral("Type"), 0, 255, std::nullopt, boardType, error);
    ini.readInt(kBoard, QStringLiteral("Count"), 0, kMaxBoards, std::nullopt, boardCount, error);
    ini.readInt(kBoard, QStringLiteral("PageWidth"), 1, kMaxPageSize, std::nullopt, pageWidth,
                error);
    ini.readInt(kBoard, QStringLiteral("PageHeight"), 1, kMaxPageSize, std::nullopt, pageHeight,
                error);
    ini.readDouble(kBoard, QStringLiteral("FramePeriodMs"), 0, 10000, 33.3, framePeriodMs, error);
    ini.readInt(kBoard, QStringLiteral("TriggerTimeoutMs"), 0, kMaxWaitMs, 1000, triggerTimeoutMs,
                error);
    ini.readInt(kBoard, QStringLiteral("Threshold"), 0, 255, 128, threshold, error);
    // 0 is accepted so that a board can report an exposure the application's slider refuses.
    ini.readInt(kBoard, QStringLiteral("ExposureUs"), 0, kMaxExposureUs, 5000, exposureUs, error);
    ini.readInt(kBoard, QStringLiteral("Offset"), -128, 127, 0, offset, error);
    ini.readInt(kBoard, QStringLiteral("SimultaneousCount"), 1, 2, 1, simultaneousCount, error);

    ini.readInt(kFaults, QStringLiteral("OpenError"), kIntMin, kIntMax, 0, openError, error);
    ini.readInt(kFaults, QStringLiteral("SimultaneousCountError"), kIntMin, kIntMax, 0,
                simultaneousCountError, error);
    ini.readInt(kFaults, QStringLiteral("GrabFailFrom"), 0, kIntMax, 0, grabFailFrom, error);
    // The result is not needed here: a refusal stays in error, which is tested after the last
    // read.
    readFaultCode(ini, QStringLiteral("GrabFailFromCode"), BoardError::InjectedFault,
                  grabFailFromCode, error);
    ini.readInt(kFaults, QStringLiteral("GrabFailEvery"), 0, kIntMax, 0, grabFailEvery, error);
    readFaultCode(ini, QStringLiteral("GrabFailEveryCode"), BoardError::InjectedFault,
                  grabFailEveryCode, error);
    ini.readNameList(kFaults, QStringLiteral("Refuse"), memberNames(), refuse, error);
    if (!error.isEmpty())
        return false;
    // Set on success only, while the other fields may already hold new values when a read fails.
    source = sources.value(sourceIndex);
    return true;
}

// Type 2 with a count of 3 gives a channelCount of 3 * 2 = 6; an unlisted code such as 5 gives 0.
int BoardConfig::channelsPerBoard(int boardType)
{
    return boardCapabilities(boardType).channelsPerBoard;
}

// readNameList matches without regard to case but stores the spelling given here, so refuse holds
// exactly these strings.
QStringList BoardConfig::memberNames()
{
    return {QStringLiteral("ConfFile"),
            QStringLiteral("OpenVideo"),
            QStringLiteral("CloseVideo"),
            QStringLiteral("AllocImage"),
            QStringLiteral("GetErrorCode"),
            QStringLiteral("GetBoardCount"),
            QStringLiteral("GetBoardType"),
            QStringLiteral("SetChannel"),
            QStringLiteral("GetOffset"),
            QStringLiteral("SetOffset"),
            QStringLiteral("GetExposureTime"),
            QStringLiteral("SetExposureTime"),
            QStringLiteral("SetImageType"),
            QStringLiteral("GetBinLevel"),
            QStringLiteral("SetBinLevel"),
            QStringLiteral("SetSimultaneousCount"),
            QStringLiteral("GetSimultaneousCount"),
            QStringLiteral("SetTriggerMode"),
            QStringLiteral("Grab")};
}
