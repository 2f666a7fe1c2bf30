/*
 * Draws pages of noise through scalePage and PageScaler and compares the results with what
 * scaledExtent, scaledIndex and PageSource::level say the view should show. noisePage supplies the
 * source, expectedPixel works out one destination pixel, and firstDifference walks the image and
 * reports the first mismatch as text. One test draws the same view whole and in bands from a
 * single PageScaler; the other checks that bands which do not fit the target leave it as it was.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <QImage>
#include <QtTest>

#include "sdk/imaging/PageSource.h"
#include "sdk/imaging/ScalePage.h"

// The scaler drawn band by band, as a view draws its strips, against a pixel-by-pixel
// nearest-neighbour reference.

namespace {

// Opaque, because QImage::pixel returns alpha 0xff for Format_RGB32 and the comparison includes
// the alpha byte.
constexpr QRgb kBackground = 0xff404040;

// A source together with the bytes it points into. Moving a Page keeps src valid, since the
// vector's buffer moves along; a copy's src would still point into the first one's bytes.
struct Page
{
    std::vector<std::uint8_t> bytes;
    PageSource src;
};

Page noisePage(int width, int height, QelImageType type)
{
    Page page;
    const bool packed = type == QelImageType::Bin1;
    // A packed row is rounded up to whole bytes: 97 pixels take (97 + 7) / 8 = 13, the last 7 bits
    // being padding.
    const int stride = packed ? (width + 7) / 8 : width;
    page.bytes.resize(std::size_t(stride) * std::size_t(height));
    // The seed depends on the size alone, so a table row meets the same noise on each run.
    std::mt19937 random(std::uint32_t(width * 7919 + height));
    for (std::uint8_t& b : page.bytes)
        b = std::uint8_t(random());
    page.src = {page.bytes.data(), width, height, stride, type};
    return page;
}

// What destination pixel (x, y) shows, from the mapping and the extent alone.
QRgb expectedPixel(const PageSource& src, double mag, QPoint scroll, int x, int y)
{
    // The position in the scaled page, added in 64 bits so that a large scroll cannot overflow.
    const qint64 px = qint64(x) + scroll.x();
    const qint64 py = qint64(y) + scroll.y();
    if (px < 0 || py < 0 || px >= scaledExtent(src.width, mag)
        || py >= scaledExtent(src.height, mag))
        return kBackground;
    const int sx = scaledIndex(x, scroll.x(), mag);
    const int sy = scaledIndex(y, scroll.y(), mag);
    if (!src.contains(sx, sy))
        return kBackground;
    const int v = src.level(sx, sy);
    return qRgb(v, v, v);
}

// Returns an empty string when all pixels agree, so the tests compare with QString() and a failure
// prints the position and both colours.
QString firstDifference(const QImage& got, const PageSource& src, double mag, QPoint scroll)
{
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb want = expectedPixel(src, mag, scroll, x, y);
            if (got.pixel(x, y) != want)
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(got.pixel(x, y), 8, 16)
                    .arg(want, 8, 16);
        }
    return {};
}

} // namespace

class TestSdkScaler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bandsDrawTheWholeView_data();
    void bandsDrawTheWholeView();
    void bandOutsideTheImageLeavesItUntouched();
};

void TestSdkScaler::bandsDrawTheWholeView_data()
{
    QTest::addColumn<QelImageType>("type");
    QTest::addColumn<double>("mag");
    QTest::addColumn<QSize>("pageSize");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<int>("band");

    // At magnification 1 this page is smaller than the view, so the background must show to its
    // right and below it.
    const QSize page(97, 61);
    const QSize view(120, 90);
    // Bands that split a run of repeated rows, bands of one row, and one band for the view.
    QTest::newRow("gray at 1 in bands of 7")
        << QelImageType::Gray << 1.0 << page << view << QPoint() << 7;
    QTest::newRow("gray at 0.5 in bands of 1")
        << QelImageType::Gray << 0.5 << page << view << QPoint() << 1;
    QTest::newRow("gray at 2.5 scrolled, bands split the repeated rows")
        << QelImageType::Gray << 2.5 << page << view << QPoint(13, 9) << 4;
    // The scaled page is about 1018 by 640, so at this scroll the view lies wholly inside it.
    QTest::newRow("gray at 10.5 scrolled, runs of columns")
        << QelImageType::Gray << 10.5 << page << view << QPoint(301, 207) << 16;
    QTest::newRow("gray at 0.25, gathered columns")
        << QelImageType::Gray << 0.25 << QSize(611, 403) << view << QPoint(5, 3) << 32;
    QTest::newRow("packed 1-bit at 1 in bands of 7")
        << QelImageType::Bin1 << 1.0 << page << view << QPoint() << 7;
    QTest::newRow("packed 1-bit at 3 scrolled")
        << QelImageType::Bin1 << 3.0 << page << view << QPoint(17, 11) << 5;
    QTest::newRow("packed 1-bit at 0.25, read bit by bit")
        << QelImageType::Bin1 << 0.25 << QSize(611, 403) << view << QPoint() << 9;
    // 1025 pixels of 4 bytes make the 4100; the page covers only about 97 * 3 - 2 = 289 of the
    // columns.
    QTest::newRow("rows 4100 bytes apart, copied through a buffer")
        << QelImageType::Gray << 3.0 << page << QSize(1025, 40) << QPoint(2, 1) << 11;
    QTest::newRow("one band for all of it")
        << QelImageType::Bin8 << 2.5 << page << view << QPoint(1, 1) << 90;
}

void TestSdkScaler::bandsDrawTheWholeView()
{
    QFETCH(QelImageType, type);
    QFETCH(double, mag);
    QFETCH(QSize, pageSize);
    QFETCH(QSize, viewSize);
    QFETCH(QPoint, scroll);
    QFETCH(int, band);

    const Page page = noisePage(pageSize.width(), pageSize.height(), type);
    QImage whole(viewSize, QImage::Format_RGB32);
    // The expected picture holds only grays, so a pixel left undrawn shows up as a difference.
    whole.fill(Qt::red);
    scalePage(page.src, mag, scroll, whole, whole.rect(), kBackground);
    QCOMPARE(firstDifference(whole, page.src, mag, scroll), QString());

    // Each band drawn into a strip of its own, then put in place, as the view does.
    QImage banded(viewSize, QImage::Format_RGB32);
    banded.fill(Qt::red);
    PageScaler scaler(page.src, mag, scroll, 0, viewSize.width(), kBackground);
    QImage strip(viewSize.width(), band, QImage::Format_RGB32);
    for (int y = 0; y < viewSize.height(); y += band) {
        // The last band may be shorter: 90 rows in bands of 7 leave 6.
        const int rows = std::min(band, viewSize.height() - y);
        // The strip is reused, so without this, rows left from the band before could hide rows not
        // drawn.
        strip.fill(Qt::green);
        scaler.drawRows(y, rows, strip, QPoint(0, 0));
        for (int r = 0; r < rows; ++r)
            std::memcpy(banded.scanLine(y + r), strip.constScanLine(r),
                        std::size_t(viewSize.width()) * 4);
    }
    QCOMPARE(firstDifference(banded, page.src, mag, scroll), QString());
}

void TestSdkScaler::bandOutsideTheImageLeavesItUntouched()
{
    const Page page = noisePage(40, 30, QelImageType::Gray);
    PageScaler scaler(page.src, 2.0, QPoint(), 0, 32, kBackground);

    QImage dst(32, 16, QImage::Format_RGB32);
    dst.fill(Qt::red);
    // QImage shares its pixels until one side is written, so this copy keeps the red whatever
    // happens to dst.
    const QImage untouched = dst;
    scaler.drawRows(0, 17, dst, QPoint(0, 0)); // one row too many
    scaler.drawRows(0, 4, dst, QPoint(1, 0)); // one column too far right
    scaler.drawRows(0, 4, dst, QPoint(0, -1));
    QCOMPARE(dst, untouched);

    // This format has one byte to a pixel, where a QRgb needs four.
    QImage gray(32, 16, QImage::Format_Grayscale8);
    gray.fill(7);
    const QImage grayBefore = gray;
    scaler.drawRows(0, 4, gray, QPoint(0, 0));
    QCOMPARE(gray, grayBefore);

    // Sixteen rows fit exactly. The same scaler must still draw them correctly after the calls
    // that drew nothing.
    scaler.drawRows(0, 16, dst, QPoint(0, 0));
    QCOMPARE(firstDifference(dst, page.src, 2.0, QPoint()), QString());
}

QTEST_MAIN(TestSdkScaler)
#include "test_sdk_scaler.moc"
