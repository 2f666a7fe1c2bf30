/*
 * Searches the parsed entries of an IniFile by section name, to tell whether a section is there
 * and which numbered channel section the board would not read. A section header without keys has
 * no entry and so goes unnoticed.
 */
#include "ChannelSections.h"

#include <algorithm>

#include <QRegularExpression>

namespace channelsections {

bool present(const IniFile& ini, const QString& section)
{
    const auto& entries = ini.entries();
    return std::any_of(entries.cbegin(), entries.cend(), [&](const IniFile::Entry& e) {
        return e.section.compare(section, Qt::CaseInsensitive) == 0;
    });
}

const IniFile::Entry* stray(const IniFile& ini, int channels, QString& what)
{
    static const QRegularExpression channelSection(QStringLiteral("^channel([0-9]+)$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    for (const IniFile::Entry& e : ini.entries()) {
        const QRegularExpressionMatch m = channelSection.match(e.section);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const int n = m.captured(1).toInt(&ok);
        // Channel007 gives 7, whose text differs from 007, so it is refused even where channel 7
        // exists.
        if (ok && QString::number(n) != m.captured(1)) {
            what = QStringLiteral("write the section as [Channel%1]").arg(n);
            return &e;
        }
        // ok is false for a number too big for int, which is reported like any other number beyond
        // the channels.
        if (!ok || n >= channels) {
            what = channels == 0
                ? QStringLiteral("this board type has no channels")
                : QStringLiteral("the board has %1 channels, Channel0 to Channel%2")
                      .arg(channels)
                      .arg(channels - 1);
            return &e;
        }
    }
    return nullptr;
}

} // namespace channelsections
