/*
 * Checks two ways of writing a number as text, mostly from tables of values and expected strings.
 * The signed form keeps up to fifteen significant digits, puts a space where a minus would stand
 * and ignores the locale. The fixed form has two decimals and takes its decimal sign from the
 * locale it is given.
 */
#include <cmath>
#include <limits>

#include <QTest>

#include "platform/NumberText.h"

class TestNumberText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signedText_data();
    void signedText();
    void signedTextIgnoresTheLocale();
    void fixedTwo_data();
    void fixedTwo();
};

void TestNumberText::signedText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << " 0";
    // The sign bit of -0.0 must not show: the text is the same as for plain zero.
    QTest::newRow("negative zero") << -0.0 << " 0";
    QTest::newRow("positive integer") << 5.0 << " 5";
    QTest::newRow("slider maximum") << 250.0 << " 250";
    QTest::newRow("negative integer") << -128.0 << "-128";
    QTest::newRow("one decimal") << 2.5 << " 2.5";
    QTest::newRow("leading zero kept") << 0.5 << " 0.5";
    QTest::newRow("negative fraction") << -0.25 << "-0.25";
    QTest::newRow("no trailing zeros") << 1.234 << " 1.234";
    // The sum is 0.30000000000000004 as a double; at fifteen digits the tail disappears.
    QTest::newRow("binary noise rounded away") << 0.1 + 0.2 << " 0.3";
    // The sixteenth digit is a 6, so the fifteenth goes up from 5 to 6.
    QTest::newRow("fifteen significant digits") << 1.23456789012345678 << " 1.23456789012346";
    // Sixteen nines rounded to fifteen digits carry all the way up, so the whole part grows from
    // one digit to two.
    QTest::newRow("rounding carries into a new digit") << 9.999999999999999 << " 10";
    // Sixteen digits are more than the fifteen kept, the point where the usual "%.15g" form would
    // turn to an exponent.
    QTest::newRow("large whole number without exponent") << 1e15 << " 1000000000000000";
    // The last two digits, 67, round the 345 before them up to 346, and zeros hold their places.
    QTest::newRow("large number rounded to fifteen digits")
        << 12345678901234567.0 << " 12345678901234600";
    // At 1.2e-5 the "%g" form would use an exponent too.
    QTest::newRow("small number without exponent") << 0.000012 << " 0.000012";
    QTest::newRow("int32 minimum") << double(std::numeric_limits<qint32>::min()) << "-2147483648";
}

void TestNumberText::signedText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(signedNumberText(value), text);
}

void TestNumberText::signedTextIgnoresTheLocale()
{
    // A default-constructed QLocale takes the current default, which is put back below.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    const QString fraction = signedNumberText(1234.5);

    // Restored before the comparison, because a failing QCOMPARE leaves the function and later
    // tests would run with the German default.
    QLocale::setDefault(before);
    QCOMPARE(fraction, " 1234.5");
}

void TestNumberText::fixedTwo_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("rounded to hundredths") << 16.666 << "C"
                                           << "16.67";
    QTest::newRow("zero") << 0.0 << "C"
                          << "0.00";
    QTest::newRow("below half a hundredth") << 0.004 << "C"
                                            << "0.00";
    QTest::newRow("no grouping") << 1234.5 << "C"
                                 << "1234.50";
    // English would normally write 1,234,567.89; the grouping commas have to stay out.
    QTest::newRow("no grouping in English") << 1234567.891 << "en_US"
                                            << "1234567.89";
    QTest::newRow("German decimal comma, no grouping") << 1234.5 << "de_DE"
                                                       << "1234,50";
    QTest::newRow("German small value") << 16.666 << "de_DE"
                                        << "16,67";
    // The value rounds to zero, and the minus must go with it instead of leaving "-0.00".
    QTest::newRow("tiny negative has no sign") << -0.001 << "C"
                                               << "0.00";
}

void TestNumberText::fixedTwo()
{
    QFETCH(double, value);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(fixedTwoText(value, QLocale(locale)), text);
}

QTEST_MAIN(TestNumberText)
#include "test_platform_numbertext.moc"
