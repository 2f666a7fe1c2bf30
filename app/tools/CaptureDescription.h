#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

// What a saved picture says about how it was taken. The operator's tools fill it from the main
// window's controls and the capture session when a grab's pages are shown, and keep it with them
// for every snapshot, recorded frame and save of those pages.
struct CaptureFacts
{
    QString configFile; // the configuration file's path
    qint32 boardType = -1; // the device's answer to GetBoardType, -1 when unknown
    QString channelPair; // the channel list's text, "CH0-1"
    QString triggerMode; // the trigger list's text
    QString imageType; // the image-type list's text
    int threshold = 0;
    bool thresholdUsed = true; // false where the board type has no threshold
    int exposure = 0; // milliseconds, the exposure slider's value
    bool exposureUsed = true; // false where the board type has no exposure control
    int offset = 0;
    qint64 grabNumber = 0; // grabs since the session opened, the test grab included
    QDateTime time; // when the frames were grabbed
    // A grab after this one that failed and left these pages in place, "grab 5 failed (code 4)";
    // empty when none did.
    QString laterGrab;
};

// The facts as text fields, always the same names in the same order: "Software" (QELSample and
// its version), "Configuration", "BoardType", "ChannelPair", "TriggerMode", "ImageType",
// "Threshold", "ExposureTimeMs", "Offset", "GrabNumber", "Time" (ISO 8601 with milliseconds and
// the offset from UTC, "2026-12-22T10:15:12.034+01:00"), and "LaterGrab" after them only when a
// later grab failed (facts.laterGrab). The names hold no blank, since Qt's
// image readers give back only such names (QImageReader::text). A value that the board type does
// not use reads "not used"; an unknown one is empty.
QList<QPair<QString, QString>> describe(const CaptureFacts& facts);

// The time as "Time" gives it; empty for an invalid time.
QString describedTime(const QDateTime& time);
