#include "NumberText.h"

#include <cmath>

namespace {

// Plain decimal digits of |value| rounded to 15 significant digits, without exponent or trailing
// zeros.
QString plainDecimal(double magnitude)
{
    // 'e' with 14 decimals is the correctly rounded 15-digit mantissa, whatever the locale.
    const QString scientific = QString::number(magnitude, 'e', 14);
    const qsizetype ePos = scientific.indexOf(u'e');
    QString digits = scientific.left(ePos);
    digits.remove(u'.');
    const int exponent = scientific.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    const qsizetype pointAt = exponent + 1; // digits before the decimal point
    if (pointAt <= 0)
        return QStringLiteral("0.") + QString(-pointAt, u'0') + digits;
    if (pointAt >= digits.size())
        return digits + QString(pointAt - digits.size(), u'0');
    return digits.left(pointAt) + u'.' + digits.mid(pointAt);
}

} // namespace

QString signedNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral(" NaN");
    const QChar sign = std::signbit(value) && value != 0 ? u'-' : u' ';
    if (std::isinf(value))
        return sign + QStringLiteral("Infinity");
    if (value == 0)
        return QStringLiteral(" 0");
    return sign + plainDecimal(std::fabs(value));
}

QString fixedTwoText(double value, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // A value that rounds to zero is written without a sign ("-0.00" says nothing).
    if (std::fabs(value) < 0.005)
        value = 0;
    return plain.toString(value, 'f', 2);
}
