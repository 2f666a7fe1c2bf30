#include <QCoreApplication>
#include <QTest>

#include "tests/ProgramCategories.h"

class TestLogCategories : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsItsNameAndIsQuietByDefault_data();
    void keepsItsNameAndIsQuietByDefault();
};

void TestLogCategories::keepsItsNameAndIsQuietByDefault_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<const QLoggingCategory*>("category");
    for (const ProgramCategory& row : programCategories())
        QTest::newRow(row.name) << QByteArray(row.name) << &row.category();
}

// Defined beside the code that logs there, each category still has the name users switch it by
// and QtInfoMsg as its default: warnings and information on, debug off.
void TestLogCategories::keepsItsNameAndIsQuietByDefault()
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES is set: the defaults do not hold");
    QFETCH(QByteArray, name);
    QFETCH(const QLoggingCategory*, category);
    QCOMPARE(QByteArray(category->categoryName()), name);
    QVERIFY(category->isCriticalEnabled());
    QVERIFY(category->isWarningEnabled());
    QVERIFY(category->isInfoEnabled());
    QVERIFY(!category->isDebugEnabled());
}

QTEST_GUILESS_MAIN(TestLogCategories)
#include "test_log_categories.moc"
