#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include "sdk/CaptureRecord.h"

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
    // How the grab's pages were taken, as the device recorded it; both pages unknown where it
    // keeps no record.
    GrabCapture capture;
};

// The facts as text fields, always the same names in the same order: "Software" (QELSample and
// its version), "Configuration", "BoardType", "ChannelPair", "TriggerMode", "ImageType",
// "Threshold", "ExposureTimeMs", "Offset", "GrabNumber", "Time" (ISO 8601 with milliseconds and
// the offset from UTC, "2026-12-22T10:15:12.034+01:00"), the capture fields of captureFields(),
// and "LaterGrab" after them only when a later grab failed (facts.laterGrab). The names hold no
// blank, since Qt's image readers give back only such names (QImageReader::text). A value that the
// board type does not use reads "not used"; an unknown one is empty.
QList<QPair<QString, QString>> describe(const CaptureFacts& facts);

// The time as "Time" gives it; empty for an invalid time.
QString describedTime(const QDateTime& time);

// How the pages were taken, always the same names in the same order: "SkewNs" (page 1's capture
// time less page 0's), then for page 0 and page 1 (the pair's first and second channel)
// "Page0SourceNs" (the source's own time), "Page0HostNs" (the host's monotonic time at arrival),
// "Page0FrameNumber" and "Page0LostFrames" (frames the source lost since the previous grab), all
// whole nanoseconds or counts. An unknown value is empty: a page without a record has all four
// empty, and the skew is empty unless both pages are known.
QList<QPair<QString, QString>> captureFields(const GrabCapture& capture);

// A recording's frames.csv: its header line and the line of one written frame, "GrabNumber"
// followed by captureFields()'s names and values, comma-separated (no value holds a comma), each
// ending in '\n'.
QByteArray frameRecordHeader();
QByteArray frameRecordLine(const CaptureFacts& facts);
