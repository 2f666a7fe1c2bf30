#pragma once

#include <QString>
#include <QStringList>

class IniFile;

/// The keys of a configuration file that every board has, whatever its frame source: the
/// [Board] section (the board and the settings it starts with) and the [Faults] section (failures
/// the device simulates on request). A backend reads its own section itself.
struct BoardConfig
{
    QString source; ///< one of boardSourceNames()
    int boardType = 0;
    int boardCount = 0;
    int pageWidth = 0;
    int pageHeight = 0;
    double framePeriodMs = 33.3; ///< 0: every frame is ready at once
    int triggerTimeoutMs = 1000;
    int threshold = 128;
    int exposureUs = 5000;
    int offset = 0;
    int simultaneousCount = 1;

    int openError = 0; ///< non-zero: OpenVideo reports this code
    int simultaneousCountError = 0; ///< non-zero: Get/SetSimultaneousCount report this code
    int grabFailFrom = 0; ///< n > 0: grab n and every later grab report grabFailFromCode
    int grabFailFromCode = 0;
    int grabFailEvery = 0; ///< k > 0: grabs k, 2k, 3k ... report grabFailEveryCode
    int grabFailEveryCode = 0;
    QStringList refuse; ///< member names that the device refuses as calls

    static constexpr int kMaxPageSize = 4096;
    static constexpr int kMaxBoards = 16;
    static constexpr int kMaxExposureUs = 1'000'000;
    /// Longest that one call of the device may wait for a source (a trigger pulse, a frame, a
    /// source starting): calls run on the user-interface thread. Every backend's timeout keys
    /// stop at this value.
    static constexpr int kMaxWaitMs = 10'000;

    /// Reads and checks the [Board] and [Faults] keys. On failure returns false and sets error
    /// to one line naming the file, the line, the key and what is wrong.
    bool read(const IniFile& ini, QString& error);

    /// Channels per board of a board type code (BoardCapabilities.h).
    static int channelsPerBoard(int boardType);
    int channelCount() const { return boardCount * channelsPerBoard(boardType); }

    /// The members of the capture device that the Refuse key may name.
    static QStringList memberNames();
};
