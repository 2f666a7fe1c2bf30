#include "LiveRedact.h"

#include <algorithm>

#include <QRegularExpression>
#include <QUrl>

#include "sdk/board/IniFile.h"

namespace liveredact {

QString redact(QString text, const QStringList& secrets)
{
    QStringList forms;
    for (const QString& secret : secrets) {
        if (secret.isEmpty())
            continue;
        forms << secret << QString::fromLatin1(QUrl::toPercentEncoding(secret));
    }
    // The longest first, so that a secret holding a shorter one goes whole.
    std::sort(forms.begin(), forms.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    forms.removeDuplicates();
    for (const QString& form : std::as_const(forms))
        text.replace(form, QLatin1String(kMask));
    // Up to the last '@' before the path: a password may hold an '@' of its own.
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^\\s/?#]*@"));
    text.replace(userInfo, QStringLiteral("\\1") + QLatin1String(kMask) + u'@');
    return text;
}

QStringList secretsOf(const IniFile& ini)
{
    QStringList secrets;
    for (const IniFile::Entry& e : ini.entries()) {
        if (e.key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0
            && !e.value.isEmpty())
            secrets.append(e.value);
    }
    return secrets;
}

} // namespace liveredact
