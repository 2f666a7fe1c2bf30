/*
 * Checks the parser that turns a cache size text into bytes, and the sizes reported for the
 * machine the test runs on. The parser is fed from a table whose rows hold a text, whether it must
 * be accepted and the bytes expected. The machine's own sizes are not known beforehand, so only
 * relations between them are tested.
 */
#include <cstddef>

#include <QTest>

#include "platform/CacheSizes.h"

class TestCacheSizes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseCacheSize_data();
    void parseCacheSize();
    void reportedSizesAgree();
};

void TestCacheSizes::parseCacheSize_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qulonglong>("bytes");

    const qulonglong k = 1024;
    QTest::newRow("L1d in KiB") << QByteArray("48K") << true << 48 * k;
    QTest::newRow("L3 in KiB as sysfs writes it") << QByteArray("32768K\n") << true << 32768 * k;
    QTest::newRow("MiB") << QByteArray("32M") << true << 32 * k * k;
    QTest::newRow("GiB") << QByteArray("1G") << true << k * k * k;
    QTest::newRow("plain bytes") << QByteArray("512") << true << 512ull;
    QTest::newRow("trailing blanks") << QByteArray("1024K \n") << true << 1024 * k;
    // From this row on the parser must give no value. The 0 is a filler that parseCacheSize() does
    // not compare.
    QTest::newRow("empty") << QByteArray("") << false << 0ull;
    QTest::newRow("unit alone") << QByteArray("K") << false << 0ull;
    QTest::newRow("zero") << QByteArray("0K") << false << 0ull;
    QTest::newRow("negative") << QByteArray("-1K") << false << 0ull;
    QTest::newRow("fraction") << QByteArray("1.5M") << false << 0ull;
    QTest::newRow("unknown unit") << QByteArray("48k") << false << 0ull;
    QTest::newRow("two units") << QByteArray("4KK") << false << 0ull;
    QTest::newRow("text after the number") << QByteArray("48K L1") << false << 0ull;
    // 999999999999 * 1024^3 is about 1.07e21, beyond the 1.8e19 that 64 bits hold, so the
    // multiplication must not wrap into a plausible size.
    QTest::newRow("too large for any machine") << QByteArray("999999999999G") << false << 0ull;
}

void TestCacheSizes::parseCacheSize()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(qulonglong, bytes);

    // The leading :: is needed: inside this slot the bare name finds the slot itself.
    const std::optional<std::size_t> size
        = ::parseCacheSize(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(size.has_value(), valid);
    if (valid)
        QCOMPARE(qulonglong(*size), bytes);
}

void TestCacheSizes::reportedSizesAgree()
{
    // Whatever this machine reports, the sizes must not contradict one another: the last level
    // over all its instances holds at least one instance of the third level.
    const CacheSizes sizes = cacheSizes();
    // A size of 0 skips its comparison.
    if (sizes.l3 > 0)
        QVERIFY(sizes.lastLevelTotal >= sizes.l3);
    if (sizes.l1d > 0 && sizes.l2 > 0)
        QVERIFY(sizes.l2 > sizes.l1d);
}

QTEST_GUILESS_MAIN(TestCacheSizes)
#include "test_platform_cachesizes.moc"
