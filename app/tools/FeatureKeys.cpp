/*
 * Writes camera features as configuration lines and merges them into an existing configuration
 * text. merged() cuts the text into rows, uses heading() and keyOf() to find the section and its
 * keys, rewrites the rows that match and then adds the keys not yet placed. It and lines() both
 * build their lines with keyLine(), so the form is the same.
 */
#include "FeatureKeys.h"

#include <QList>

namespace featurekeys {

namespace {

QString keyLine(const Key& key)
{
    return QStringLiteral("Feature.%1 = %2").arg(key.name, key.value);
}

// The section a heading line opens, or nothing when the line is none.
bool heading(const QByteArray& line, QString& section)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('[') || !t.contains(']'))
        return false;
    section = QString::fromUtf8(t.mid(1, t.indexOf(']') - 1)).trimmed();
    return true;
}

// The key a "Key = Value" line sets, or an empty string.
QString keyOf(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('#'))
        return {};
    // The separator is whichever of '=' and ':' comes first: "A: b=c" has the key "A". With
    // neither, at stays -1 and the line sets no key.
    qsizetype at = t.indexOf('=');
    const qsizetype colon = t.indexOf(':');
    if (at < 0 || (colon >= 0 && colon < at))
        at = colon;
    return at < 0 ? QString() : QString::fromUtf8(t.left(at)).trimmed();
}

} // namespace

QString lines(const std::vector<Key>& keys)
{
    QString text;
    for (const Key& key : keys)
        text += keyLine(key) + QLatin1Char('\n');
    return text;
}

QByteArray merged(const QByteArray& text, const QString& section, const std::vector<Key>& keys)
{
    // Lines with their endings, so that what is not ours stays as it was.
    QList<QByteArray> rows;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = text.indexOf('\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        rows << text.mid(start, next - start);
        start = next;
    }
    const QByteArray eol = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    std::vector<bool> placed(keys.size(), false);
    bool inSection = false;
    int lastKeyRow = -1; // the row after which the keys still to place go
    for (int r = 0; r < rows.size(); ++r) {
        QString name;
        if (heading(rows[r], name)) {
            if (inSection)
                break;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                lastKeyRow = r;
            continue;
        }
        if (!inSection)
            continue;
        const QString key = keyOf(rows[r]);
        if (key.isEmpty())
            continue;
        // Other keys count too, but blank and comment lines do not, so added keys land before the
        // blank lines that close a section.
        lastKeyRow = r;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (!placed[k]
                && key.compare(QStringLiteral("Feature.") + keys[k].name, Qt::CaseInsensitive)
                    == 0) {
                // The row keeps its own ending, which may differ from eol in a text with mixed
                // endings; a last line without one stays without.
                const QByteArray ending = rows[r].endsWith("\r\n") ? QByteArray("\r\n")
                    : rows[r].endsWith('\n')                       ? QByteArray("\n")
                                                                   : QByteArray();
                rows[r] = keyLine(keys[k]).toUtf8() + ending;
                placed[k] = true;
            }
        }
    }
    QByteArray added;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!placed[k])
            added += keyLine(keys[k]).toUtf8() + eol;
    }
    if (added.isEmpty())
        return rows.join();
    // Still -1 only when no heading matched, since the heading row counts too: a section without
    // keys gets them right below its heading.
    if (lastKeyRow < 0) {
        QByteArray out = rows.join();
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += eol;
        return out + '[' + section.toUtf8() + ']' + eol + added;
    }
    // Only the text's last row can lack a newline; the first added key would otherwise run on into
    // it.
    if (!rows[lastKeyRow].endsWith('\n'))
        rows[lastKeyRow] += eol;
    rows.insert(lastKeyRow + 1, added);
    return rows.join();
}

} // namespace featurekeys
