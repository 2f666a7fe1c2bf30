#pragma once

#include <QLocale>
#include <QString>

// A number as signed number text: one blank before a value of zero or above, "-" before a negative
// one, plain decimal with at most 15 significant digits, "." whatever the locale, no grouping, no
// trailing zeros (0 -> " 0", 2.5 -> " 2.5", 0.5 -> " 0.5", -128 -> "-128").
QString signedNumberText(double value);

// A number with exactly two decimals and at least one digit before the separator, with the
// locale's decimal separator and no grouping (16.666 -> "16.67", 1234.5 -> "1234.50").
QString fixedTwoText(double value, const QLocale& locale = QLocale());
