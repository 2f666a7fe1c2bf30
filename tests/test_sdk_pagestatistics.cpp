/*
 * Checks the grey-level statistics of image pages in two ways: against results worked out by hand
 * for small patterned pages, and against a slow pixel-by-pixel count on random ones. makePage
 * builds the patterned pages through setPixel, which knows both the packed and the one-byte
 * layout. PageSource::of then gives the view of a page that pageStatistics and the slow count both
 * read. The last test goes through statisticsOfPage instead, which takes the image and a page
 * number and returns no value when that page does not exist.
 */
#include <cmath>
#include <optional>
#include <random>

#include <QTest>

#include "sdk/ImageData.h"
#include "sdk/PageStatistics.h"
#include "sdk/imaging/PageStatistics.h"

// Makes the enum a Qt meta type, so that it can be a column of the test tables and be fetched by
// type.
Q_DECLARE_METATYPE(QelImageType)

namespace {

// The pixel patterns of the table: value at (x, y) of a page of width w.
int patternValue(const QString& pattern, int x, int y, int w)
{
    // A misspelt name in a table row matches none of these and ends in qFatal, which aborts the
    // run, so no value is needed after it.
    if (pattern == QLatin1String("constant 7"))
        return 7;
    if (pattern == QLatin1String("constant 255"))
        return 255;
    if (pattern == QLatin1String("ramp"))
        return (x + y * w) % 256;
    if (pattern == QLatin1String("checker"))
        return (x + y) % 2 ? 255 : 0;
    if (pattern == QLatin1String("bits 1 in 3"))
        return (x + y) % 3 == 0 ? 1 : 0;
    if (pattern == QLatin1String("all ones"))
        return 1;
    qFatal("unknown pattern %s", qPrintable(pattern));
}

void setPixel(ImageData& data, int x, int y, int value)
{
    // The stride is the distance in bytes between rows. Widening y first does the multiplication
    // at pointer width.
    std::uint8_t* row = data.page(0) + std::ptrdiff_t(y) * data.stride();
    if (data.isPacked()) {
        // The leftmost pixel of a byte is its highest bit. For x = 10 the byte is 10 >> 3 = 1 and
        // the bit is 0x80 >> 2 = 0x20.
        const std::uint8_t bit = std::uint8_t(0x80u >> (x & 7));
        row[x >> 3] = value ? row[x >> 3] | bit : row[x >> 3] & ~bit;
    } else {
        row[x] = std::uint8_t(value);
    }
}

// A one-page image filled with the pattern. A packed page's padding bits are set, which no
// statistic may count.
ImageData makePage(int w, int h, QelImageType type, const QString& pattern)
{
    ImageData data;
    // The page count and shape come first, since page(0) and pageBytes() below depend on them.
    data.setPageCount(1);
    data.shape(w, h, type);
    // The fill must come before the pixels are set. In a packed row 13 pixels wide, setPixel
    // reaches 13 of the 16 bits and the last three stay 1.
    std::fill(data.page(0), data.page(0) + data.pageBytes(), std::uint8_t(0xFF));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            setPixel(data, x, y, patternValue(pattern, x, y, w));
    }
    return data;
}

// The statistics worked out pixel by pixel through PageSource::level, for comparison.
PageStatistics reference(const PageSource& page, const QRect& rect)
{
    // An area without pixels returns the default values here, before the divisions by s.pixels.
    PageStatistics s;
    const QRect area = rect.intersected(QRect(0, 0, page.width, page.height));
    if (area.isEmpty())
        return s;
    s.area = area;
    // Starts at the top of the range so that the first pixel can lower it; the maximum rises from
    // its default value.
    s.minimum = 255;
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int v = page.level(x, y);
            ++s.histogram[v];
            ++s.pixels;
            sum += v;
            s.minimum = std::min(s.minimum, v);
            s.maximum = std::max(s.maximum, v);
        }
    }
    s.mean = sum / double(s.pixels);
    // A second pass, because the deviations need the finished mean. The squares are divided by the
    // number of pixels, not by one less, so a single pixel gives 0.
    double squares = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            squares += (page.level(x, y) - s.mean) * (page.level(x, y) - s.mean);
    }
    s.stdDev = std::sqrt(squares / double(s.pixels));
    s.atZero = s.histogram[0];
    s.atFull = s.histogram[255];
    return s;
}

// A failed QCOMPARE or QVERIFY returns from this helper only, not from the test that called it. A
// caller with more to do must therefore ask QTest::currentTestFailed() afterwards.
void compareToReference(const PageStatistics& got, const PageStatistics& want)
{
    QCOMPARE(got.area, want.area);
    QCOMPARE(got.pixels, want.pixels);
    QCOMPARE(got.minimum, want.minimum);
    QCOMPARE(got.maximum, want.maximum);
    // The means may be summed in a different order or by another formula, so they need to agree
    // only within 1e-9; the counts must match exactly.
    QVERIFY2(std::abs(got.mean - want.mean) < 1e-9, qPrintable(QString::number(got.mean)));
    QVERIFY2(std::abs(got.stdDev - want.stdDev) < 1e-9, qPrintable(QString::number(got.stdDev)));
    QCOMPARE(got.atZero, want.atZero);
    QCOMPARE(got.atFull, want.atFull);
    QVERIFY(got.histogram == want.histogram);
}

} // namespace

// Qt Test runs each slot ending in _data first and then calls the slot of the same name once for
// each row of its table.
class TestPageStatistics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void knownPages_data();
    void knownPages();
    void emptyResults_data();
    void emptyResults();
    void matchesAPixelByPixelCount_data();
    void matchesAPixelByPixelCount();
    void pageOfAnImage_data();
    void pageOfAnImage();
};

void TestPageStatistics::knownPages_data()
{
    // The values streamed into a row must follow the order and the types of these columns, hence
    // the qint64 casts on the counts below.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QelImageType>("type");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QRect>("rect"); // null: the whole page
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("stdDev");
    QTest::addColumn<qint64>("atZero");
    QTest::addColumn<qint64>("atFull");

    const auto gray = QelImageType::Gray;
    // clang-format off
    QTest::newRow("constant page") << 5 << 3 << gray << "constant 7" << QRect() << QRect(0, 0, 5, 3)
        << 7 << 7 << 7.0 << 0.0 << qint64(0) << qint64(0);
    // 0..255 once each: the variance of a discrete uniform distribution, (256^2 - 1) / 12.
    QTest::newRow("ramp") << 256 << 1 << gray << "ramp" << QRect() << QRect(0, 0, 256, 1)
        << 0 << 255 << 127.5 << std::sqrt((256.0 * 256.0 - 1) / 12) << qint64(1) << qint64(1);
    // Eight pixels of each value, each 127.5 away from the mean, so the deviation equals the mean.
    QTest::newRow("checkerboard 0/255") << 4 << 4 << gray << "checker" << QRect() << QRect(0, 0, 4, 4)
        << 0 << 255 << 127.5 << 127.5 << qint64(8) << qint64(8);
    // Four of the nine pixels have an odd x + y and are 255. The variance is 255^2 * 4/9 * 5/9,
    // whose root is 255 * sqrt(20) / 9.
    QTest::newRow("checkerboard of the 8-bit binarization")
        << 3 << 3 << QelImageType::Bin8 << "checker" << QRect() << QRect(0, 0, 3, 3)
        << 0 << 255 << 255.0 * 4 / 9 << 255.0 * std::sqrt(20.0) / 9 << qint64(5) << qint64(4);
    // Values x + 16 y: the part holds 18, 19, 20 and 34, 35, 36.
    QTest::newRow("a rectangle part") << 16 << 4 << gray << "ramp" << QRect(2, 1, 3, 2) << QRect(2, 1, 3, 2)
        << 18 << 36 << 27.0 << std::sqrt(388.0 / 6) << qint64(0) << qint64(0);
    // Two columns and two rows remain: 46, 47, 62 and 63. They lie 8.5, 7.5, 7.5 and 8.5 from the
    // mean 54.5, and the squares add up to 257.
    QTest::newRow("a rectangle past the page's edge, clipped")
        << 16 << 4 << gray << "ramp" << QRect(14, 2, 10, 10) << QRect(14, 2, 2, 2)
        << 46 << 63 << 54.5 << std::sqrt(257.0 / 4) << qint64(0) << qint64(0);
    // One pixel in three is 1: a packed 1 counts as 255.
    QTest::newRow("packed page") << 3 << 3 << QelImageType::Bin1 << "bits 1 in 3" << QRect() << QRect(0, 0, 3, 3)
        << 0 << 255 << 85.0 << 255.0 * std::sqrt(2.0) / 3 << qint64(6) << qint64(3);
    // Columns 5..12 of a 13-wide packed row span two bytes; the set padding bits stay out.
    QTest::newRow("packed page, a part across bytes")
        << 13 << 2 << QelImageType::Bin1 << "all ones" << QRect(5, 0, 8, 2) << QRect(5, 0, 8, 2)
        << 255 << 255 << 255.0 << 0.0 << qint64(0) << qint64(16);
    // The smallest page that has statistics: one pixel is minimum, maximum and mean at once.
    QTest::newRow("1x1 page") << 1 << 1 << gray << "constant 255" << QRect() << QRect(0, 0, 1, 1)
        << 255 << 255 << 255.0 << 0.0 << qint64(0) << qint64(1);
    // clang-format on
}

void TestPageStatistics::knownPages()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QelImageType, type);
    QFETCH(QString, pattern);
    QFETCH(QRect, rect);
    QFETCH(QRect, area);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(double, mean);
    QFETCH(double, stdDev);
    QFETCH(qint64, atZero);
    QFETCH(qint64, atFull);

    const ImageData data = makePage(width, height, type, pattern);
    const PageSource page = PageSource::of(data, 0);
    // A null rectangle in the table selects the overload without a rectangle, so both overloads
    // are tested by the same table.
    const PageStatistics s = rect.isNull() ? pageStatistics(page) : pageStatistics(page, rect);
    QVERIFY(!s.isEmpty());
    QCOMPARE(s.area, area);
    QCOMPARE(s.pixels, qint64(area.width()) * area.height());
    QCOMPARE(s.minimum, minimum);
    QCOMPARE(s.maximum, maximum);
    // Seventeen significant digits tell any two doubles apart, so the message shows even a
    // difference just above the tolerance.
    QVERIFY2(std::abs(s.mean - mean) < 1e-9, qPrintable(QString::number(s.mean, 'g', 17)));
    QVERIFY2(std::abs(s.stdDev - stdDev) < 1e-9, qPrintable(QString::number(s.stdDev, 'g', 17)));
    QCOMPARE(s.atZero, atZero);
    QCOMPARE(s.atFull, atFull);
    // The end bins must agree with the two counters. For the packed page this also shows that its
    // set pixels land in bin 255, not in bin 1.
    QCOMPARE(s.histogram[0], atZero);
    QCOMPARE(s.histogram[255], atFull);
    qint64 total = 0;
    for (const qint64 n : s.histogram)
        total += n;
    // Catches pixels that are counted twice or left out of the histogram, which the end bins alone
    // would not show.
    QCOMPARE(total, s.pixels);
}

void TestPageStatistics::emptyResults_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QRect>("rect");
    // Has a height but no width, so it is empty without being null.
    QTest::newRow("empty rectangle") << 0 << QRect(3, 1, 0, 2);
    // Handed over as it is, a null rectangle selects no pixels; it means the whole page only in
    // the tables that say so.
    QTest::newRow("null rectangle") << 0 << QRect();
    // The corners are the wrong way round: the width is 2 - 5 + 1 = -2 and the height 1 - 3 + 1 =
    // -1.
    QTest::newRow("negative size") << 0 << QRect(QPoint(5, 3), QPoint(2, 1));
    // Covers columns -10 to -1 and so ends right beside column 0. The next row likewise begins at
    // row 4, just under the last row, 3.
    QTest::newRow("left of the page") << 0 << QRect(-10, 0, 10, 4);
    QTest::newRow("below the page") << 0 << QRect(0, 4, 16, 5);
    // The rectangle would fit the page, so the empty result comes from the page number alone.
    QTest::newRow("a page that does not exist") << 1 << QRect(0, 0, 16, 4);
}

void TestPageStatistics::emptyResults()
{
    QFETCH(int, page);
    QFETCH(QRect, rect);
    const ImageData data = makePage(16, 4, QelImageType::Gray, QStringLiteral("ramp"));
    const PageStatistics s = pageStatistics(PageSource::of(data, page), rect);
    QVERIFY(s.isEmpty());
    QVERIFY(s.area.isEmpty());
    QCOMPARE(s.pixels, qint64(0));
    QCOMPARE(s.minimum, 0);
    QCOMPARE(s.maximum, 0);
    QCOMPARE(s.mean, 0.0);
    QCOMPARE(s.stdDev, 0.0);
    QVERIFY(std::all_of(s.histogram.begin(), s.histogram.end(), [](qint64 n) { return n == 0; }));
}

void TestPageStatistics::matchesAPixelByPixelCount_data()
{
    QTest::addColumn<QelImageType>("type");
    QTest::newRow("gray") << QelImageType::Gray;
    QTest::newRow("packed") << QelImageType::Bin1;
    QTest::newRow("8-bit and threshold") << QelImageType::Bin8Threshold;
}

// Random pages of odd widths and random parts, some past the edges.
void TestPageStatistics::matchesAPixelByPixelCount()
{
    QFETCH(QelImageType, type);
    // The fixed seed repeats the same sequence of numbers in every run, so a failing round can be
    // run again.
    std::mt19937 random(20261222);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + int(random() % 200); // packed rows of up to 25 bytes
        const int h = 1 + int(random() % 30);
        ImageData data;
        data.setPageCount(1);
        data.shape(w, h, type);
        for (std::size_t i = 0; i < data.pageBytes(); ++i)
            data.page(0)[i] = std::uint8_t(random());
        const PageSource page = PageSource::of(data, 0);
        // The corner lies between -3 and w + 2 and the width between 0 and w + 2, and likewise for
        // the rows. Parts can thus be empty, hang over any edge or miss the page.
        const QRect rect(int(random() % (w + 6)) - 3, int(random() % (h + 6)) - 3,
                         int(random() % (w + 3)), int(random() % (h + 3)));
        const QString where = QStringLiteral("%1x%2 page, rect %3,%4 %5x%6")
                                  .arg(w)
                                  .arg(h)
                                  .arg(rect.x())
                                  .arg(rect.y())
                                  .arg(rect.width())
                                  .arg(rect.height());
        // The padding bits of a packed row are random here too: only the pixels count.
        compareToReference(pageStatistics(page, rect), reference(page, rect));
        // Stops at the first bad round and adds its sizes, which the helper's own message does not
        // contain.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(where));
        compareToReference(pageStatistics(page), reference(page, QRect(0, 0, w, h)));
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(where));
    }
}

void TestPageStatistics::pageOfAnImage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QRect>("rect"); // null: the whole page
    QTest::addColumn<bool>("measured");

    QTest::newRow("first page") << 0 << QRect() << true;
    QTest::newRow("second page, not the first") << 1 << QRect() << true;
    QTest::newRow("a part of the second page") << 1 << QRect(3, 1, 5, 2) << true;
    // Here the optional holds a value with empty statistics. Only a page number outside the image
    // leaves it without one.
    QTest::newRow("a part outside the page: measured, empty") << 1 << QRect(20, 0, 4, 4) << true;
    QTest::newRow("before the first page") << -1 << QRect() << false;
    QTest::newRow("past the last page") << 2 << QRect() << false;
    QTest::newRow("a part of a page that does not exist") << 2 << QRect(0, 0, 4, 4) << false;
}

// The application's call measures a page of an image, or tells that the page does not exist.
void TestPageStatistics::pageOfAnImage()
{
    QFETCH(int, page);
    QFETCH(QRect, rect);
    QFETCH(bool, measured);
    ImageData data;
    data.setPageCount(2);
    data.shape(16, 4, QelImageType::Gray);
    // The first page is 10 throughout and the second climbs from 100, so statistics taken from the
    // wrong page cannot match.
    std::fill(data.page(0), data.page(0) + data.pageBytes(), std::uint8_t(10));
    for (std::size_t i = 0; i < data.pageBytes(); ++i)
        data.page(1)[i] = std::uint8_t(100 + i);

    const std::optional<PageStatistics> s
        = rect.isNull() ? statisticsOfPage(data, page) : statisticsOfPage(data, page, rect);
    QCOMPARE(s.has_value(), measured);
    // Without a value there is nothing to compare, and *s below must not be read.
    if (!measured)
        return;
    const PageSource source = PageSource::of(data, page);
    // The reference count takes a null rectangle as empty, so the whole page has to be spelt out
    // for it.
    compareToReference(*s, reference(source, rect.isNull() ? QRect(0, 0, 16, 4) : rect));
}

// Runs the tests without creating an application object; nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestPageStatistics)
#include "test_sdk_pagestatistics.moc"
