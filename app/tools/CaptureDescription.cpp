#include "CaptureDescription.h"

#include <iterator>
#include <optional>

#include <QByteArray>
#include <QStringList>

#include "app/CommandLine.h"

namespace {

QString number(qint64 value)
{
    return QString::number(value);
}

// The capture fields' names, in their order.
constexpr const char* kCaptureNames[] = {
    "SkewNs",        "Page0SourceNs", "Page0HostNs",      "Page0FrameNumber", "Page0LostFrames",
    "Page1SourceNs", "Page1HostNs",   "Page1FrameNumber", "Page1LostFrames",
};

template<class T> QString numberOrEmpty(const std::optional<T>& value)
{
    return value ? QString::number(*value) : QString();
}

// The values in kCaptureNames' order.
QStringList captureValues(const GrabCapture& capture)
{
    QStringList values {numberOrEmpty(capture.skewNs())};
    for (const PageCapture& page : capture.pages) {
        if (!page.known) {
            values << QString() << QString() << QString() << QString();
            continue;
        }
        values << numberOrEmpty(page.sourceNs) << QString::number(page.hostNs)
               << numberOrEmpty(page.frameNumber) << QString::number(page.skipped);
    }
    return values;
}

} // namespace

QString describedTime(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    // Written out rather than Qt::ISODateWithMs, which writes UTC as "Z": the offset is always
    // there, in one form.
    const int offset = time.offsetFromUtc();
    // Taken from the magnitude, so that quotient and remainder are both positive and the sign is
    // written once: an offset of -12600 s gives 210 minutes and the ending "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2")
              .arg(minutes / 60, 2, 10, QChar(u'0'))
              .arg(minutes % 60, 2, 10, QChar(u'0'));
}

QList<QPair<QString, QString>> describe(const CaptureFacts& facts)
{
    const QString notUsed = QStringLiteral("not used");
    QList<QPair<QString, QString>> fields {
        {QStringLiteral("Software"), versionText().trimmed()},
        {QStringLiteral("Configuration"), facts.configFile},
        {QStringLiteral("BoardType"), facts.boardType < 0 ? QString() : number(facts.boardType)},
        {QStringLiteral("ChannelPair"), facts.channelPair},
        {QStringLiteral("TriggerMode"), facts.triggerMode},
        {QStringLiteral("ImageType"), facts.imageType},
        {QStringLiteral("Threshold"), facts.thresholdUsed ? number(facts.threshold) : notUsed},
        {QStringLiteral("ExposureTimeMs"), facts.exposureUsed ? number(facts.exposure) : notUsed},
        {QStringLiteral("Offset"), number(facts.offset)},
        {QStringLiteral("GrabNumber"), number(facts.grabNumber)},
        {QStringLiteral("Time"), describedTime(facts.time)},
    };
    fields.append(captureFields(facts.capture));
    if (!facts.laterGrab.isEmpty())
        fields.append({QStringLiteral("LaterGrab"), facts.laterGrab});
    return fields;
}

QList<QPair<QString, QString>> captureFields(const GrabCapture& capture)
{
    const QStringList values = captureValues(capture);
    Q_ASSERT(std::size_t(values.size()) == std::size(kCaptureNames));
    QList<QPair<QString, QString>> fields;
    fields.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        fields.append({QString::fromLatin1(kCaptureNames[i]), values[i]});
    return fields;
}

QByteArray frameRecordHeader()
{
    QByteArray line = "GrabNumber";
    for (const char* name : kCaptureNames)
        line += ',' + QByteArray(name);
    return line + '\n';
}

QByteArray frameRecordLine(const CaptureFacts& facts)
{
    QByteArray line = QByteArray::number(facts.grabNumber);
    for (const QString& value : captureValues(facts.capture))
        line += ',' + value.toLatin1();
    return line + '\n';
}
