#include "CaptureDescription.h"

#include "app/CommandLine.h"

namespace {

QString number(qint64 value)
{
    return QString::number(value);
}

} // namespace

QString describedTime(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    // Written out rather than Qt::ISODateWithMs, which writes UTC as "Z": the offset is always
    // there, in one form.
    const int offset = time.offsetFromUtc();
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
    if (!facts.laterGrab.isEmpty())
        fields.append({QStringLiteral("LaterGrab"), facts.laterGrab});
    return fields;
}
