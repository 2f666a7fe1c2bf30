/*
 * Checks a display view by comparing its pixels, readout text and state with values worked out
 * apart from it. Images with known pixel values are shown in a view, whose magnification, scroll
 * bars, page and pointer are then driven. The result is compared pixel by pixel with a plain
 * nearest-neighbour drawing, or with the view's own commands replayed from a QPicture. A counter
 * of in-place drawings tells which of the view's two ways of painting ran. The view goes on
 * reading the image after ShowImage, so the tests declare the image first and it outlives the
 * view.
 */
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QBackingStore>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QScrollBar>
#include <QtTest>

#include "platform/Services.h"
#include "platform/Twips.h"
#include "sdk/QelImage.h"
#include "sdk/QelTrace.h"
#include "sdk/display/QelDisplayView.h"
#include "sdk/imaging/AScopeProfile.h"
#include "sdk/imaging/ScalePage.h"

namespace {

// A value for every pixel that differs from its neighbours, so a wrong column or row shows.
int patternValue(int x, int y, int page)
{
    // Since 37 is odd, values along a row repeat after 256 columns and not sooner. Pixel (3, 2) is
    // 111 + 22 = 133 on page 0 and 234 on page 1, so a wrong page shows as well.
    return (x * 37 + y * 11 + page * 101) & 0xff;
}

// Gives the value the image holds for a pixel, not the gray level it is drawn with: a packed pixel
// is 0 or 1 here. The same function fills the images and predicts the readout, so the two cannot
// drift apart.
int storedValue(QelImageType type, int x, int y, int page)
{
    const int v = patternValue(x, y, page);
    switch (type) {
    case QelImageType::Gray:
        return v;
    case QelImageType::Bin1:
        // Has a formula of its own instead of a threshold on v. Along row 0 of page 0 the
        // remainders run 0, 3, 1, 4, 2 and give 1, 0, 1, 0, 0; a shift by one column changes the
        // pattern, and so does the other page.
        return ((x * 3 + y + page) % 5) < 2 ? 1 : 0;
    case QelImageType::Bin8:
        // The split at 128 leaves just the two extremes: 133 becomes 255, and 127 becomes 0.
        return v >= 128 ? 255 : 0;
    case QelImageType::Bin8Threshold:
        // Values below 100 drop to 0 and the others keep their gray level: 99 becomes 0, and 100
        // stays 100.
        return v >= 100 ? v : 0;
    }
    // Reached only by a value outside the four cases. With no default label, a compiler can still
    // warn when an enumerator is added and not handled.
    return 0;
}

// Writes one pixel in the layout of the image's type: one bit in a packed page, one byte
// otherwise. The coordinates are not checked, so they must lie inside the page.
void setStored(ImageData& d, int page, int x, int y, int value)
{
    // The row index is widened before the multiplication, so the byte offset is computed in
    // pointer width and not in int.
    std::uint8_t* row = d.page(page) + std::ptrdiff_t(y) * d.stride();
    if (d.isPacked()) {
        // The leftmost pixel of a byte is its highest bit: x = 10 lies in byte 1 under mask 0x80
        // >> 2 = 0x20.
        const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
        // The other seven bits are kept, which leaves both the neighbours and the padding bits at
        // the row's end as they were.
        row[x >> 3] = value ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
    } else {
        row[x] = std::uint8_t(value);
    }
}

// Every page filled with the pattern of its type; the padding bits of packed rows are set, so
// that reading past a row's width shows as white.
std::unique_ptr<QelImage> patternImage(int w, int h, QelImageType type, int pages = 1)
{
    // Drawing code that is wrong about row ends, columns or pages gives a visible difference with
    // this image. The caller owns the image and must keep it while a view shows it.
    auto image = std::make_unique<QelImage>("QelImage1");
    ImageData& d = image->data();
    d.shape(w, h, type);
    d.setPageCount(pages);
    for (int p = 0; p < pages; ++p) {
        // This fill has to come before the pixel loop, which rewrites each real pixel's bit. At
        // width 13 the second byte holds pixels 8 to 12, so its three low bits stay set.
        if (d.isPacked())
            std::fill_n(d.page(p), d.pageBytes(), std::uint8_t(0xff));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                setStored(d, p, x, y, storedValue(type, x, y, p));
    }
    return image;
}

// Makes one flat gray page for each entry of pageValues, so a single pixel tells which page is
// drawn: {40, 200} gives page 0 at 40 and page 1 at 200. Entries should be 0 to 255, as a larger
// one is cut to its low byte.
std::unique_ptr<QelImage> uniformImage(int w, int h, const std::vector<int>& pageValues)
{
    auto image = std::make_unique<QelImage>("QelImage1");
    ImageData& d = image->data();
    d.shape(w, h, QelImageType::Gray);
    d.setPageCount(int(pageValues.size()));
    for (int p = 0; p < d.pageCount(); ++p)
        std::fill_n(d.page(p), d.pageBytes(), std::uint8_t(pageValues[std::size_t(p)]));
    return image;
}

// QWidget::grab has the view paint itself even when it was never shown, so most tests here need no
// window. The fixed format gives the comparisons the same pixel layout whatever the platform's
// pixmaps use.
QImage grabView(QelDisplayView& view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The plain definition of the drawing: view pixel (x, y) shows source pixel
// floor((x + scroll) / mag), when there is one.
QImage referenceDrawing(const PageSource& src, double mag, QPoint scroll, QSize size)
{
    // Each pixel is worked out on its own, with no step carried from its neighbour, so rounding
    // cannot build up across the drawing. It is slow, but simple enough to serve as the measure
    // for the view.
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // At 2.5 without scroll, view columns 5, 6 and 7 give 2.0, 2.4 and 2.8 and show source
            // column 2; column 8 gives 3.2 and shows column 3.
            const double sx = std::floor((x + scroll.x()) / mag);
            const double sy = std::floor((y + scroll.y()) / mag);
            QRgb px = QelDisplayView::kBackground;
            // The range is tested on the doubles, before the casts to int, so level() is asked for
            // pixels inside the page only.
            if (sx >= 0 && sy >= 0 && sx < src.width && sy < src.height) {
                const int g = src.level(int(sx), int(sy));
                px = qRgb(g, g, g);
            }
            out.setPixel(x, y, px);
        }
    }
    return out;
}

// Compares two images row by row inside area and names the first pixel that differs; an empty
// string means they agree. The area must lie inside both images. An empty area also gives an empty
// string, so callers that depend on a real comparison check that first.
QString firstDifference(const QImage& got, const QImage& want, const QRect& area)
{
    // Alpha is masked off, since the unused byte of an RGB32 pixel says nothing about the drawing.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((got.pixel(x, y) & 0xffffff) != (want.pixel(x, y) & 0xffffff))
                return QStringLiteral("pixel (%1, %2): got %3, want %4")
                    .arg(x)
                    .arg(y)
                    .arg(got.pixel(x, y) & 0xffffff, 6, 16, QChar('0'))
                    .arg(want.pixel(x, y) & 0xffffff, 6, 16, QChar('0'));
    return {};
}

// The window's own pixels, as the views paint them, under `area` (window coordinates).
QImage windowPixels(QWidget& window, const QRect& area)
{
    // A window has no backing store until it has been created, and some platforms paint into
    // something other than a QImage. Both cases give a null image, which the callers turn into a
    // skipped test.
    QBackingStore* store = window.backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    // The device type has to be tested before the static_cast below, which is valid for a QImage
    // alone.
    if (!device || device->devType() != QInternal::Image)
        return {};
    // copy() takes the pixels out of the store, so a later repaint of the window does not change
    // the image returned.
    return static_cast<const QImage*>(device)->copy(area).convertToFormat(QImage::Format_RGB32);
}

// The view as it draws through its strips: recorded into a picture, whose drawing commands are
// then played into an image.
QImage stripsDrawing(QelDisplayView& view)
{
    // A QPicture has no pixels to write into, so the view has to issue drawing commands. The tests
    // confirm this by checking that inPlaceDrawings() stays the same across this call.
    QPicture picture;
    // The view has a private render() of its own.
    static_cast<QWidget&>(view).render(&picture);
    // A new QImage holds arbitrary pixels. Magenta is not a gray level, so any part of the page
    // that the view failed to paint stands out in a comparison.
    QImage out(view.size(), QImage::Format_RGB32);
    out.fill(qRgb(255, 0, 255));
    QPainter painter(&out);
    painter.drawPicture(0, 0, picture);
    return out;
}

// `inside` where `region` covers a pixel, `outside` elsewhere.
QImage composed(const QImage& inside, const QImage& outside, const QRegion& region)
{
    // QImage shares its pixels until one copy is written to; painting on out detaches it, and the
    // caller's outside image stays as it was.
    QImage out = outside.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&out);
    painter.setClipRegion(region);
    painter.drawImage(0, 0, inside.convertToFormat(QImage::Format_RGB32));
    return out;
}

// qGray weighs the channels 11, 16 and 5 over 32, so a pixel with three equal channels gives back
// exactly its level: 40 stays 40.
int grayAt(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y));
}

// A gray pixel cannot pass, since its blue equals its red. The margins leave room for a waveform
// colour that is blended a little with the page.
bool isYellow(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80;
}

// Finds a scroll bar by its object name among the view's children, and gives null when there is
// none by that name. The callers use the result without a check, so renaming a bar in the view
// stops these tests.
QScrollBar* bar(QelDisplayView& view, const char* name)
{
    return view.findChild<QScrollBar*>(name);
}

// Delivers a mouse event straight to the widget, without the window system, so it works on a view
// that was never shown. sendEvent returns after the event is handled, so the effect can be checked
// at once. The argument button is the one that changed and buttons are those held: a drag move has
// NoButton and LeftButton.
void sendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

void moveMouse(QWidget& w, QPoint pos)
{
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}

// QCOMPARE on doubles accepts a small relative difference. Comparing the bits demands the very
// same value, and it also tells 0.0 from -0.0.
std::uint64_t bitsOf(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// The y of a polyline at x, interpolated along the segment that spans x.
double polylineY(const QPolygonF& line, double x)
{
    // The vertices must run from left to right. A vertex exactly at x is answered first, so the
    // segment test can use strict bounds and never divides by a zero width.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i].x() == x)
            return line[i].y();
        if (i > 0 && line[i - 1].x() < x && x < line[i].x()) {
            // The share of the segment that lies left of x: from (2, 10) to (4, 20), x = 3 gives t
            // = 0.5 and y = 15.
            const double t = (x - line[i - 1].x()) / (line[i].x() - line[i - 1].x());
            return line[i - 1].y() + t * (line[i].y() - line[i - 1].y());
        }
    }
    // NaN means that the line does not reach x, before its first vertex, after its last one or
    // with no vertices at all.
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

// Lets the enum travel through QVariant, which addColumn and QFETCH use for the rows of test data.
Q_DECLARE_METATYPE(QelImageType)

class TestSdkDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added. The columns fetched must match those added in name and type.
    void magnificationInForceAfterPut_data();
    void magnificationInForceAfterPut();
    void zoomStepsAreTakenExactly();
    void refusedMagnificationKeepsTheDrawing();

    void drawsNearestNeighbour_data();
    void drawsNearestNeighbour();
    void fittedPageEndsAtItsExtent_data();
    void fittedPageEndsAtItsExtent();
    void containerSizeBeforeInitWindowIsKept();
    void refreshWithoutImageDrawsNothing();

    void pageKeptAfterCurrentPageReturns_data();
    void pageKeptAfterCurrentPageReturns();
    void refreshTakesThePageCurrentNow();

    void dragScrollsThePage();
    void zoomKeepsTheCentre();

    void aScopeWaveformFollowsItsRow_data();
    void aScopeWaveformFollowsItsRow();
    void aScopeOverlayShowsAndHides();

    void readoutShowsTheStoredValue_data();
    void readoutShowsTheStoredValue();

    void windowShowsWhatTheStripsDraw_data();
    void windowShowsWhatTheStripsDraw();
    void renderedImageShowsWhatTheStripsDraw_data();
    void renderedImageShowsWhatTheStripsDraw();
    void pageStaysUnderAnOpaqueSibling();
    void clippedPainterTakesTheStrips();

    void survivesAnImageReshapedUnderIt();
    void viewMakesNoTracedImageCalls();

    // QtTest runs this after each test function and each data row, also when a check failed and
    // returned early, so the settings of one test do not reach the next.
    void cleanup() { services_.reset(); }

private:
    // Holds a value only while a test needs settings of its own, made with emplace() before the
    // view takes sizes.
    std::optional<Services> services_;
};

void TestSdkDisplay::magnificationInForceAfterPut_data()
{
    QTest::addColumn<double>("put");
    QTest::addColumn<double>("inForce");
    // Must equal the value that the test puts first, as a refused put is expected to leave that
    // one in force.
    const double before = 2.0;
    const double inf = std::numeric_limits<double>::infinity();
    const double max = QelDisplayView::kMaxMagnification;
    const double min = QelDisplayView::kMinMagnification;
    QTest::newRow("zero is not taken") << 0.0 << before;
    QTest::newRow("negative is not taken") << -1.0 << before;
    // Minus zero compares equal to zero but has other bits; expecting the bits of 2.0 shows that
    // it was not stored.
    QTest::newRow("minus zero is not taken") << -0.0 << before;
    QTest::newRow("NaN is not taken") << std::numeric_limits<double>::quiet_NaN() << before;
    QTest::newRow("infinity is not taken") << inf << before;
    QTest::newRow("minus infinity is not taken") << -inf << before;
    QTest::newRow("huge is not taken") << 1e300 << before;
    // nextafter gives the closest double beyond each limit, so these two rows and the two that
    // take the limits themselves pin both bounds as inclusive.
    QTest::newRow("just above the maximum is not taken") << std::nextafter(max, inf) << before;
    QTest::newRow("just below the minimum is not taken") << std::nextafter(min, 0.0) << before;
    QTest::newRow("the maximum is taken") << max << max;
    QTest::newRow("the minimum is taken") << min << min;
    QTest::newRow("zoom limit 10.5 is taken") << 10.5 << 10.5;
    // This is 273 / 512, which a double holds exactly: a page 512 wide comes out 273 pixels wide.
    QTest::newRow("fit factor is taken exactly") << 0.533203125 << 0.533203125;
    // A third has no exact binary form, so passing it through a float or a rounded step would
    // change its low bits and fail here.
    QTest::newRow("a third is taken bit for bit") << 1.0 / 3.0 << 1.0 / 3.0;
}

void TestSdkDisplay::magnificationInForceAfterPut()
{
    QFETCH(double, put);
    QFETCH(double, inForce);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.InitWindow();
    // Puts a known value in force that differs from the start value of 1.0, so a refused put can
    // be told from a reset.
    view.Magnification(2.0);
    view.Magnification(put);
    QCOMPARE(bitsOf(view.Magnification()), bitsOf(inForce));
}

void TestSdkDisplay::zoomStepsAreTakenExactly()
{
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.InitWindow();
    QCOMPARE(bitsOf(view.Magnification()), bitsOf(1.0));

    // Nineteen steps of 0.5 lead from 1.0 to 10.5. Multiples of 0.5 are exact in binary, so the
    // sum and the product agree in every bit.
    for (int k = 1; k <= 19; ++k) {
        view.Magnification(view.Magnification() + 0.5);
        QCOMPARE(bitsOf(view.Magnification()), bitsOf(1.0 + 0.5 * k));
    }
    QCOMPARE(view.Magnification(), 10.5);

    // A fit above 10 and one more step.
    const double fit = 4095.0 / 15.0 / 25.0;
    // 4095 / 15 is 273 and 273 / 25 is 10.92, so the step goes to about 11.42. A limit placed at
    // 10.5 would refuse both.
    view.Magnification(fit);
    view.Magnification(view.Magnification() + 0.5);
    QCOMPARE(bitsOf(view.Magnification()), bitsOf(fit + 0.5));

    // Down from 1.0: 0.5 is taken, the step to 0 is not.
    view.Magnification(1.0);
    view.Magnification(view.Magnification() - 0.5);
    QCOMPARE(view.Magnification(), 0.5);
    // 0.5 - 0.5 is exactly 0, which is refused, so stepping down ends at 0.5.
    view.Magnification(view.Magnification() - 0.5);
    QCOMPARE(view.Magnification(), 0.5);
}

void TestSdkDisplay::refusedMagnificationKeepsTheDrawing()
{
    // The extent at 2.5 is 33 by 28 pixels, which leaves background to check as well in a view of
    // 60 by 50.
    auto image = patternImage(13, 11, QelImageType::Gray);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(60, 50);
    view.InitWindow();
    view.Magnification(2.5);
    view.ShowImage(*image);
    const QImage before = grabView(view);
    view.Magnification(0.0);
    // NaN fails each ordered comparison, so a range check written as two rejections would let it
    // through.
    view.Magnification(std::numeric_limits<double>::quiet_NaN());
    const QImage after = grabView(view);
    const PageSource src = PageSource::of(image->data(), 0);
    const QRect vp = view.viewportRect();
    // The first check shows that nothing changed, and the second that the drawing is right at 2.5;
    // two equal but wrong drawings would pass the first alone.
    QCOMPARE(firstDifference(after, before, vp), QString());
    QCOMPARE(
        firstDifference(after, referenceDrawing(src, 2.5, view.scrollPosition(), vp.size()), vp),
        QString());
}

void TestSdkDisplay::drawsNearestNeighbour_data()
{
    QTest::addColumn<QelImageType>("type");
    QTest::addColumn<double>("mag");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QPoint>("scrollTo");

    const QSize small(13, 11);
    const QSize view(40, 30);
    const QPoint top(0, 0);
    // Lies past the end of both bars. A scroll bar limits the value to its own maximum, which
    // leads to the far corner at any magnification.
    const QPoint far(100000, 100000);
    QTest::newRow("gray at 1, page at the top-left")
        << QelImageType::Gray << 1.0 << small << view << top;
    QTest::newRow("gray at 0.5") << QelImageType::Gray << 0.5 << small << view << top;
    QTest::newRow("gray at 2.5") << QelImageType::Gray << 2.5 << small << view << top;
    QTest::newRow("gray at 3") << QelImageType::Gray << 3.0 << small << view << top;
    // The page comes to 273 by 256 pixels in a view of 273 by 257, so it fits without bars.
    QTest::newRow("gray at the fit factor")
        << QelImageType::Gray << 0.533203125 << QSize(512, 480) << QSize(273, 257) << top;
    QTest::newRow("gray at 3 scrolled")
        << QelImageType::Gray << 3.0 << small << view << QPoint(7, 5);
    QTest::newRow("gray at 2.5 scrolled to the far corner")
        << QelImageType::Gray << 2.5 << small << QSize(20, 20) << far;
    // The drawing begins partway through a source pixel: 31 / 10.5 is 2.95 and 17 / 10.5 is 1.62,
    // so column 2 and row 1 are cut at the view's edge.
    QTest::newRow("gray at 10.5 scrolled into the middle")
        << QelImageType::Gray << 10.5 << small << view << QPoint(31, 17);
    QTest::newRow("packed 1-bit at 1, odd width")
        << QelImageType::Bin1 << 1.0 << small << view << top;
    QTest::newRow("packed 1-bit at 0.5")
        << QelImageType::Bin1 << 0.5 << QSize(21, 9) << view << top;
    QTest::newRow("packed 1-bit at 2.5 scrolled to the far corner")
        << QelImageType::Bin1 << 2.5 << small << QSize(25, 25) << far;
    // One source pixel in four is shown, so neighbouring view pixels read bits that are four
    // apart, two to a byte. The rows are 203 wide and end with padding bits.
    QTest::newRow("packed 1-bit at 0.25, read bit by bit")
        << QelImageType::Bin1 << 0.25 << QSize(203, 41) << view << top;
    QTest::newRow("packed 1-bit at 0.25 scrolled")
        << QelImageType::Bin1 << 0.25 << QSize(203, 161) << view << QPoint(7, 9);
    QTest::newRow("gray at 0.25 scrolled")
        << QelImageType::Gray << 0.25 << QSize(203, 161) << view << QPoint(7, 9);
    QTest::newRow("0/255 at 3") << QelImageType::Bin8 << 3.0 << small << view << top;
    QTest::newRow("0/255 at 0.5") << QelImageType::Bin8 << 0.5 << small << view << top;
    QTest::newRow("gray above threshold at 2.5")
        << QelImageType::Bin8Threshold << 2.5 << small << QSize(25, 25) << QPoint(3, 2);
}

void TestSdkDisplay::drawsNearestNeighbour()
{
    QFETCH(QelImageType, type);
    QFETCH(double, mag);
    QFETCH(QSize, imageSize);
    QFETCH(QSize, viewSize);
    QFETCH(QPoint, scrollTo);

    auto image = patternImage(imageSize.width(), imageSize.height(), type);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(viewSize);
    view.InitWindow();
    view.Magnification(mag);
    view.ShowImage(*image);
    // The bars come after the magnification and the page, on which their ranges depend; a position
    // set earlier would be held to another range.
    bar(view, "horizontalScrollBar")->setValue(scrollTo.x());
    bar(view, "verticalScrollBar")->setValue(scrollTo.y());
    // Without this check, a row whose bars could not move would pass as an unscrolled one and
    // prove nothing about scrolling.
    if (scrollTo != QPoint(0, 0))
        QVERIFY(view.scrollPosition().x() > 0 && view.scrollPosition().y() > 0);

    const QImage got = grabView(view);
    const QRect vp = view.viewportRect();
    // firstDifference finds nothing in an empty area, so an empty viewport would make the
    // comparison below pass.
    QVERIFY(!vp.isEmpty());
    // Uses the position the view reports and not scrollTo, which the bars may have limited.
    const QImage want
        = referenceDrawing(PageSource::of(image->data(), 0), mag, view.scrollPosition(), vp.size());
    QCOMPARE(firstDifference(got, want, vp), QString());
}

void TestSdkDisplay::fittedPageEndsAtItsExtent_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<double>("mag");
    QTest::addColumn<QSize>("extent");
    QTest::addColumn<QSize>("viewSize");

    // Each factor fits a page into whole pixels, but size * mag lies a rounding above them, and
    // floor(p / mag) of the first pixel past them still falls inside the page.
    QTest::newRow("480 into 481") << QSize(480, 480) << 481.0 / 480 << QSize(481, 481)
                                  << QSize(500, 500);
    // The factor 263 / 240 brings both sides of the page to 263.
    QTest::newRow("240 into 263") << QSize(240, 240) << 263.0 / 240 << QSize(263, 263)
                                  << QSize(280, 280);
    // The factor is fitted to the width; the height follows as 480 * 644 / 640 = 483.
    QTest::newRow("640 x 480 into 644, its height 483")
        << QSize(640, 480) << 644.0 / 640 << QSize(644, 483) << QSize(660, 500);
    // 32.5 by 27.5 rounds up to 33 by 28. Column 32 gives 12.8 and still shows source column 12,
    // while column 33 gives 13.2 and is off the page.
    QTest::newRow("ordinary 2.5 keeps its sliver")
        << QSize(13, 11) << 2.5 << QSize(33, 28) << QSize(40, 30);
}

// A view larger than the page shows the page up to its extent and the background after it: the
// drawing, the A-scope line and the readout end where the scroll range does.
void TestSdkDisplay::fittedPageEndsAtItsExtent()
{
    QFETCH(QSize, imageSize);
    QFETCH(double, mag);
    QFETCH(QSize, extent);
    QFETCH(QSize, viewSize);
    // The extent is checked by itself first, so a rounding error there is not mistaken for one in
    // the drawing.
    QCOMPARE(scaledExtent(imageSize.width(), mag), extent.width());
    QCOMPARE(scaledExtent(imageSize.height(), mag), extent.height());

    auto image = patternImage(imageSize.width(), imageSize.height(), QelImageType::Gray);
    const PageSource src = PageSource::of(image->data(), 0);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(viewSize);
    view.InitWindow();
    view.Magnification(mag);
    view.ShowImage(*image);
    // With the whole page in view there are no bars, so viewport and view coordinates are the same
    // in the checks that follow.
    QCOMPARE(view.viewportRect(), QRect(QPoint(0, 0), viewSize));

    const QImage got = grabView(view);
    const QRect page(QPoint(0, 0), extent);
    // Only the page's own area is compared, because the plain definition may draw one more column
    // or row past the extent.
    QCOMPARE(firstDifference(got, referenceDrawing(src, mag, {}, viewSize), page), QString());
    const QImage background = [&] {
        QImage b(viewSize, QImage::Format_RGB32);
        b.fill(QelDisplayView::kBackground);
        return b;
    }();
    // The first column past the extent, over the full height of the view, is where an extra source
    // column would appear; the next check does the same for the row below.
    QCOMPARE(firstDifference(got, background, QRect(extent.width(), 0, 1, viewSize.height())),
             QString());
    QCOMPARE(firstDifference(got, background, QRect(0, extent.height(), viewSize.width(), 1)),
             QString());

    const QPolygonF line = aScopeWaveform(src, mag, {}, viewSize);
    QVERIFY(!line.isEmpty());
    // The waveform's points lie at pixel centres, so the last one of a page 481 wide is at 480.5.
    QCOMPARE(line.last().x(), extent.width() - 0.5);

    // The last pixel inside the extent must read the last source pixel: at 481 / 480, position 480
    // gives 479.002 and so 479. One pixel further the readout is empty.
    moveMouse(view, QPoint(extent.width() - 1, extent.height() - 1));
    QVERIFY(view.readoutText().startsWith(
        QStringLiteral("%1, %2 = ").arg(imageSize.width() - 1).arg(imageSize.height() - 1)));
    moveMouse(view, QPoint(extent.width(), 0));
    QCOMPARE(view.readoutText(), QString());
    moveMouse(view, QPoint(0, extent.height()));
    QCOMPARE(view.readoutText(), QString());
}

void TestSdkDisplay::containerSizeBeforeInitWindowIsKept()
{
    // The window's first layout sizes the view before InitWindow; the fit then needs no bars.
    services_.emplace();
    // Sizes are given in twips and converted with these two values: 4095 / 15 = 273 and 3855 / 15
    // = 257. They are set before the view takes its size, so the result does not depend on the
    // screen.
    services_->twipsPerPixelX = 15;
    services_->twipsPerPixelY = 15;
    auto image = patternImage(512, 480, QelImageType::Gray);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.Left(4320);
    view.Top(60);
    view.Width(4095);
    view.Height(3855);
    view.InitWindow();
    QCOMPARE(view.size(), QSize(273, 257));
    view.Magnification(0.533203125);
    view.ShowImage(*image);
    QCOMPARE(view.viewportRect(), QRect(0, 0, 273, 257));
    // isVisible() is false for any child of a view that is not shown. isVisibleTo asks whether the
    // bar would appear along with the view.
    QVERIFY(!bar(view, "horizontalScrollBar")->isVisibleTo(&view));
    QVERIFY(!bar(view, "verticalScrollBar")->isVisibleTo(&view));

    // Column 272 gives 272 / 0.533203125 = 510.1, and pixel (510, 0) has the value 18870 & 255 =
    // 182.
    const QImage got = grabView(view);
    // The last column shows image column 510, and row 256 is below the page.
    QCOMPARE(grayAt(got, 272, 0), patternValue(510, 0, 0));
    // Row 256 gives 480.1, one past the last image row 479. The page is 255.94 high and takes 256
    // rows, from 0 to 255.
    QCOMPARE(got.pixel(0, 256), QelDisplayView::kBackground);
}

void TestSdkDisplay::refreshWithoutImageDrawsNothing()
{
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(50, 40);
    view.InitWindow();
    // Each of these calls reaches for an image when there is one. Before the first ShowImage they
    // must do without: no kept page, no readout and no bars.
    view.RefreshWindow();
    view.Magnification(3.0);
    view.AScope(1);
    moveMouse(view, QPoint(5, 5));
    QCOMPARE(view.keptPage(), -1);
    QCOMPARE(view.readoutText(), QString());
    QCOMPARE(view.viewportRect(), view.rect());

    const QImage got = grabView(view);
    QImage want(got.size(), QImage::Format_RGB32);
    want.fill(QelDisplayView::kBackground);
    QCOMPARE(firstDifference(got, want, got.rect()), QString());
}

void TestSdkDisplay::pageKeptAfterCurrentPageReturns_data()
{
    QTest::addColumn<QString>("action");
    // No branch in the test handles this name, so the view is just painted again and shows what it
    // kept.
    QTest::newRow("repaint") << "repaint";
    QTest::newRow("zoom in") << "zoom";
    QTest::newRow("overlay on") << "ascope";
    QTest::newRow("resize") << "resize";
    QTest::newRow("scroll") << "scroll";
}

void TestSdkDisplay::pageKeptAfterCurrentPageReturns()
{
    QFETCH(QString, action);
    // The two levels tell the pages apart by one pixel: 40 for page 0 and 200 for page 1.
    auto image = uniformImage(64, 48, {40, 200});
    QelDisplayView upper("QelDisplayEx1", nullptr);
    QelDisplayView lower("QelDisplayEx2", nullptr);
    for (QelDisplayView* v : {&upper, &lower}) {
        v->resize(80, 60);
        v->InitWindow();
    }
    // The application's order: page 0 to the upper view, page 1 to the lower, back to page 0.
    upper.ShowImage(*image);
    image->CurrentPage(1);
    lower.ShowImage(*image);
    // From here on the image's current page is 0, so a lower view that asked for it while painting
    // would show 40 instead of 200.
    image->CurrentPage(0);

    for (QelDisplayView* v : {&upper, &lower}) {
        if (action == "zoom") {
            v->Magnification(2.0);
        } else if (action == "ascope") {
            v->AScope(1);
        } else if (action == "resize") {
            // Width and Height take twips, so the pixels are converted first. The view becomes 50
            // by 40, smaller than the page of 64 by 48, which forces a new layout.
            v->Width(float(twips::fromPixelsX(50)));
            v->Height(float(twips::fromPixelsY(40)));
        } else if (action == "scroll") {
            // At 3 the page is 192 by 144 and no longer fits, which gives the bar room for 20.
            // Pixel (1, 1) then shows source column 21 / 3 = 7.
            v->Magnification(3.0);
            bar(*v, "horizontalScrollBar")->setValue(20);
        }
    }
    QCOMPARE(upper.keptPage(), 0);
    QCOMPARE(lower.keptPage(), 1);
    // Pixel (1, 1) is on the page and clear of the overlay in every case.
    QCOMPARE(grayAt(grabView(upper), 1, 1), 40);
    QCOMPARE(grayAt(grabView(lower), 1, 1), 200);
}

void TestSdkDisplay::refreshTakesThePageCurrentNow()
{
    auto image = uniformImage(16, 16, {40, 200});
    QelDisplayView view("QelDisplayEx2", nullptr);
    view.resize(30, 30);
    view.InitWindow();
    image->CurrentPage(1);
    view.ShowImage(*image);
    image->CurrentPage(0);
    // Changing the current page alone leaves the view on the page it took in ShowImage;
    // RefreshWindow is what takes the new one.
    QCOMPARE(grayAt(grabView(view), 1, 1), 200);
    view.RefreshWindow();
    QCOMPARE(view.keptPage(), 0);
    QCOMPARE(grayAt(grabView(view), 1, 1), 40);
}

void TestSdkDisplay::dragScrollsThePage()
{
    auto image = patternImage(100, 100, QelImageType::Gray);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(60, 50);
    view.InitWindow();
    view.ShowImage(*image);
    QCOMPARE(view.scrollPosition(), QPoint(0, 0));

    // The page follows the pointer, so the scroll grows by the press position less the present
    // one: 30 - 20 = 10 across and 30 - 25 = 5 down.
    sendMouse(view, QEvent::MouseButtonPress, {30, 30}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, {20, 25}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(view.scrollPosition(), QPoint(10, 5));
    // Beyond the page's edge the scroll stops at it.
    sendMouse(view, QEvent::MouseMove, {-500, -500}, Qt::NoButton, Qt::LeftButton);
    // The bars take part of the view, so the limit is the page size less the viewport and not less
    // the view's 60 by 50.
    const QRect vp = view.viewportRect();
    QCOMPARE(view.scrollPosition(), QPoint(100 - vp.width(), 100 - vp.height()));
    // The release comes at the position of the last move, so it ends the drag without scrolling
    // further.
    sendMouse(view, QEvent::MouseButtonRelease, {-500, -500}, Qt::LeftButton, Qt::NoButton);

    // Without the button held, moving scrolls nothing.
    const QPoint kept = view.scrollPosition();
    moveMouse(view, {5, 5});
    QCOMPARE(view.scrollPosition(), kept);

    // Leaving the view clears the readout of the last move, which would otherwise be drawn over
    // the page and spoil the comparison with the plain page.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    const QImage want = referenceDrawing(PageSource::of(image->data(), 0), 1.0, kept, vp.size());
    QCOMPARE(firstDifference(grabView(view), want, vp), QString());
}

void TestSdkDisplay::zoomKeepsTheCentre()
{
    auto image = patternImage(200, 200, QelImageType::Gray);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(100, 80);
    view.InitWindow();
    view.ShowImage(*image);
    // Starts well inside the page, so that none of the zooms below is held back by an edge, where
    // the centre could not be kept.
    bar(view, "horizontalScrollBar")->setValue(50);
    bar(view, "verticalScrollBar")->setValue(60);

    // The image point in the middle of the viewport: half the viewport is added to the scroll
    // position and the sum divided by the magnification.
    auto centre = [&] {
        const QRect vp = view.viewportRect();
        const QPoint s = view.scrollPosition();
        const double m = view.Magnification();
        return QPointF((s.x() + vp.width() / 2.0) / m, (s.y() + vp.height() / 2.0) / m);
    };
    const QPointF before = centre();
    // Each zoom is compared with the first centre and not with the previous one, so small shifts
    // that add up over the steps are caught. One source pixel is allowed, as scroll positions are
    // whole pixels.
    for (double m : {2.0, 3.5, 1.5}) {
        view.Magnification(m);
        const QPointF after = centre();
        QVERIFY2(std::abs(after.x() - before.x()) <= 1 && std::abs(after.y() - before.y()) <= 1,
                 qPrintable(QStringLiteral("at %1: centre (%2, %3), was (%4, %5)")
                                .arg(m)
                                .arg(after.x())
                                .arg(after.y())
                                .arg(before.x())
                                .arg(before.y())));
    }
}

void TestSdkDisplay::aScopeWaveformFollowsItsRow_data()
{
    QTest::addColumn<QelImageType>("type");
    QTest::addColumn<double>("mag");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<std::optional<int>>("row"); // none: the middle row, by the short form
    const std::optional<int> middle;
    QTest::newRow("gray at 1") << QelImageType::Gray << 1.0 << QPoint(0, 0) << middle;
    QTest::newRow("gray at 0.5") << QelImageType::Gray << 0.5 << QPoint(0, 0) << middle;
    // With 9 pixels scrolled off, column 23 gives 32 / 2.5 = 12.8 and shows the last source
    // column. Columns 24 to 29 are past the page, so the line must end there.
    QTest::newRow("gray at 2.5 scrolled") << QelImageType::Gray << 2.5 << QPoint(9, 4) << middle;
    QTest::newRow("packed 1-bit at 3") << QelImageType::Bin1 << 3.0 << QPoint(0, 0) << middle;
    QTest::newRow("0/255 at 1") << QelImageType::Bin8 << 1.0 << QPoint(0, 0) << middle;
    QTest::newRow("gray, the first row")
        << QelImageType::Gray << 1.0 << QPoint(0, 0) << std::optional<int>(0);
    QTest::newRow("gray at 2.5 scrolled, the last row")
        << QelImageType::Gray << 2.5 << QPoint(9, 4) << std::optional<int>(10);
    QTest::newRow("packed 1-bit at 0.5, row 2")
        << QelImageType::Bin1 << 0.5 << QPoint(0, 0) << std::optional<int>(2);
    // Row 11 is the first one past a page of 11 rows, whose last row is 10.
    QTest::newRow("a row past the last is empty")
        << QelImageType::Gray << 1.0 << QPoint(0, 0) << std::optional<int>(11);
    QTest::newRow("a negative row is empty")
        << QelImageType::Gray << 1.0 << QPoint(0, 0) << std::optional<int>(-1);
}

void TestSdkDisplay::aScopeWaveformFollowsItsRow()
{
    QFETCH(QelImageType, type);
    QFETCH(double, mag);
    QFETCH(QPoint, scroll);
    QFETCH(std::optional<int>, row);
    auto image = patternImage(13, 11, type);
    const PageSource src = PageSource::of(image->data(), 0);
    const QSize view(30, 40);
    // Without a row the short form is called, which has to pick the middle row itself; the
    // expectation below takes that as row 5.
    const QPolygonF line = row ? aScopeWaveform(src, *row, mag, scroll, view)
                               : aScopeWaveform(src, mag, scroll, view);
    // A row outside the page gives an empty line and not the nearest row.
    if (row && (*row < 0 || *row >= src.height)) {
        QVERIFY(line.isEmpty());
        return;
    }
    QVERIFY(!line.isEmpty());

    const int shown = row.value_or(11 / 2);
    int columns = 0;
    for (int x = 0; x < view.width(); ++x) {
        const double sx = std::floor((x + scroll.x()) / mag);
        // The line is read at the column's centre, where its points are placed. Taken at x itself,
        // the value would mix two columns.
        const double y = polylineY(line, x + 0.5);
        if (sx >= src.width) {
            QVERIFY2(std::isnan(y), qPrintable(QStringLiteral("column %1 is off the page").arg(x)));
            continue;
        }
        ++columns;
        const int level = src.level(int(sx), shown);
        // The view's height is spread over 255 levels between the centres of the top and bottom
        // pixel rows. At height 40, level 128 lies at 0.5 + 39 * 127 / 255 = 19.92.
        QCOMPARE(y, 0.5 + (view.height() - 1) * (255 - level) / 255.0);
    }
    // Guards against a case in which each column is off the page, where no level would have been
    // compared.
    QVERIFY(columns > 0);
    QCOMPARE(aScopeLevelY(0, 40), 39.5);
    QCOMPARE(aScopeLevelY(255, 40), 0.5);
}

void TestSdkDisplay::aScopeOverlayShowsAndHides()
{
    // A ramp on the middle row, the rest mid gray.
    auto image = uniformImage(64, 48, {128});
    // Row 24 is 48 / 2, the row the overlay follows. The ramp rises from 0 to 252, so the waveform
    // has a different height at each column tested.
    std::uint8_t* middle = image->data().page(0) + 24 * image->data().stride();
    for (int x = 0; x < 64; ++x)
        middle[x] = std::uint8_t(x * 4);

    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(80, 60);
    view.InitWindow();
    view.ShowImage(*image);
    const QRect vp = view.viewportRect();
    const QImage plain = referenceDrawing(PageSource::of(image->data(), 0), 1.0, {}, vp.size());
    QCOMPARE(firstDifference(grabView(view), plain, vp), QString());

    view.AScope(1);
    const QImage shown = grabView(view);
    // At a viewport height of 60, column 20 has level 80 and lies at about 40.99, so it is looked
    // for near row 40.
    for (int x : {2, 20, 40, 62}) {
        const int y = int(aScopeLevelY(x * 4, vp.height()));
        bool found = false;
        // One row either way is accepted, since the pen may fall on a neighbour of the computed
        // row; the clamp keeps the lookup inside the viewport.
        for (int dy = -1; dy <= 1; ++dy)
            found = found || isYellow(shown.pixel(x, std::clamp(y + dy, 0, vp.height() - 1)));
        QVERIFY2(found,
                 qPrintable(QStringLiteral("no waveform at column %1 near row %2").arg(x).arg(y)));
    }
    // The scan line is marked across the page, and nothing is drawn beside it.
    bool marked = false;
    // The mark may change the brightness or just the tint. The page is gray, so a difference
    // between red and blue also counts as a mark.
    for (int x = 0; x < 64; ++x)
        marked = marked || qGray(shown.pixel(x, 24)) != qGray(plain.pixel(x, 24))
            || qRed(shown.pixel(x, 24)) != qBlue(shown.pixel(x, 24));
    QVERIFY(marked);
    // Column 70 is right of the page, which ends at column 63.
    QVERIFY(!isYellow(shown.pixel(70, 5)));

    view.AScope(0);
    QCOMPARE(firstDifference(grabView(view), plain, vp), QString());
    // A negative number turns the overlay on as well; 0 is what turned it off.
    view.AScope(-3);
    QVERIFY(firstDifference(grabView(view), plain, vp) != QString());
}

void TestSdkDisplay::readoutShowsTheStoredValue_data()
{
    QTest::addColumn<QelImageType>("type");
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("mag");
    QTest::addColumn<QPoint>("scrollTo");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("pixel"); // (-1, -1): off the page

    // Expects "3, 2 = 133"; the next row expects 234 at the same place on page 1.
    QTest::newRow("gray") << QelImageType::Gray << 0 << 1.0 << QPoint() << QPoint(3, 2)
                          << QPoint(3, 2);
    QTest::newRow("gray, page 1") << QelImageType::Gray << 1 << 1.0 << QPoint() << QPoint(3, 2)
                                  << QPoint(3, 2);
    // 8 / 2.5 is 3.2 and 5 / 2.5 is 2, so the pointer is over pixel (3, 2).
    QTest::newRow("gray at 2.5") << QelImageType::Gray << 0 << 2.5 << QPoint() << QPoint(8, 5)
                                 << QPoint(3, 2);
    // The scroll is added before the division: (1 + 6) / 3 gives column 2 and (1 + 3) / 3 gives
    // row 1.
    QTest::newRow("gray at 3 scrolled")
        << QelImageType::Gray << 0 << 3.0 << QPoint(6, 3) << QPoint(1, 1) << QPoint(2, 1);
    // The last pixel of the page, beside the padding bits. (36 + 10) % 5 is 1, so the readout is
    // "12, 10 = 1" and not 255.
    QTest::newRow("packed 1-bit reads 0 or 1")
        << QelImageType::Bin1 << 0 << 1.0 << QPoint() << QPoint(12, 10) << QPoint(12, 10);
    QTest::newRow("0/255") << QelImageType::Bin8 << 0 << 1.0 << QPoint() << QPoint(5, 7)
                           << QPoint(5, 7);
    QTest::newRow("right of the page")
        << QelImageType::Gray << 0 << 1.0 << QPoint() << QPoint(13, 2) << QPoint(-1, -1);
    // 6 / 0.5 is row 12, past the last row 10, though the pointer is still inside the view.
    QTest::newRow("below the page at 0.5")
        << QelImageType::Gray << 0 << 0.5 << QPoint() << QPoint(2, 6) << QPoint(-1, -1);
}

void TestSdkDisplay::readoutShowsTheStoredValue()
{
    QFETCH(QelImageType, type);
    QFETCH(int, page);
    QFETCH(double, mag);
    QFETCH(QPoint, scrollTo);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, pixel);

    auto image = patternImage(13, 11, type, 2);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(40, 30);
    view.InitWindow();
    view.Magnification(mag);
    // The page has to be current when it is shown. Going back to 0 afterwards proves that the
    // readout uses the page the view kept.
    image->CurrentPage(page);
    view.ShowImage(*image);
    image->CurrentPage(0);
    bar(view, "horizontalScrollBar")->setValue(scrollTo.x());
    bar(view, "verticalScrollBar")->setValue(scrollTo.y());

    moveMouse(view, pointer);
    const QString want = pixel.x() < 0 ? QString()
                                       : QStringLiteral("%1, %2 = %3")
                                             .arg(pixel.x())
                                             .arg(pixel.y())
                                             .arg(storedValue(type, pixel.x(), pixel.y(), page));
    QCOMPARE(view.readoutText(), want);
    // Paints once with the readout on display, so that its drawing code runs for each type; the
    // picture itself is not compared.
    grabView(view);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    QCOMPARE(view.readoutText(), QString());
}

void TestSdkDisplay::windowShowsWhatTheStripsDraw_data()
{
    QTest::addColumn<QelImageType>("type");
    QTest::addColumn<double>("mag");
    QTest::addColumn<QPoint>("scrollTo");
    QTest::addColumn<bool>("overlays");

    const QPoint top(0, 0);
    QTest::newRow("gray at 1") << QelImageType::Gray << 1.0 << top << false;
    QTest::newRow("gray at 0.5, page smaller than the view")
        << QelImageType::Gray << 0.5 << top << false;
    QTest::newRow("gray at 1/3") << QelImageType::Gray << 1.0 / 3 << top << false;
    QTest::newRow("gray at 2.5 scrolled") << QelImageType::Gray << 2.5 << QPoint(57, 31) << false;
    // The bars stop at their maximum, so the drawing ends with the page's last column and row.
    QTest::newRow("gray at 10.5 scrolled to the far corner")
        << QelImageType::Gray << 10.5 << QPoint(100000, 100000) << false;
    QTest::newRow("gray at 2.5 with the A-scope, crosshair and readout")
        << QelImageType::Gray << 2.5 << QPoint(13, 7) << true;
    QTest::newRow("packed 1-bit at 2.5 scrolled")
        << QelImageType::Bin1 << 2.5 << QPoint(41, 3) << false;
    QTest::newRow("packed 1-bit at 10.5 with the overlays")
        << QelImageType::Bin1 << 10.5 << QPoint(300, 200) << true;
    QTest::newRow("0/255 at 3") << QelImageType::Bin8 << 3.0 << top << false;
}

// The window's pixels, which the view writes straight into, are those that the strips give: for
// a whole repaint, and for a part of the view repainted after the page changed, where the rest
// keeps what it showed.
void TestSdkDisplay::windowShowsWhatTheStripsDraw()
{
    QFETCH(QelImageType, type);
    QFETCH(double, mag);
    QFETCH(QPoint, scrollTo);
    QFETCH(bool, overlays);

    auto image = patternImage(157, 103, type, 2);
    QWidget window;
    window.resize(260, 200);
    auto* view = new QelDisplayView("QelDisplayEx1", &window);
    // Off the window's corner, so that the view's pixels lie at an offset in the window's image.
    view->setGeometry(9, 7, 220, 170);
    view->InitWindow();
    // The window must be shown and exposed, as its backing store is what the test reads.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->Magnification(mag);
    view->ShowImage(*image);
    bar(*view, "horizontalScrollBar")->setValue(scrollTo.x());
    bar(*view, "verticalScrollBar")->setValue(scrollTo.y());
    if (overlays) {
        view->AScope(1);
        view->setCrosshairAt(QPoint(20, 15));
        moveMouse(*view, QPoint(60, 50));
        QVERIFY(!view->readoutText().isEmpty());
    }
    if (windowPixels(window, view->geometry()).isNull())
        QSKIP("the platform paints the window into no image");

    // The counter is read around each drawing to prove which way was taken; otherwise the test
    // could compare the strips with themselves.
    qint64 inPlace = view->inPlaceDrawings();
    view->repaint();
    QVERIFY(view->inPlaceDrawings() > inPlace);
    inPlace = view->inPlaceDrawings();
    // Taken before the page changes. It serves as the expected picture now, and later as what the
    // parts not repainted must still show.
    const QImage before = stripsDrawing(*view);
    QCOMPARE(view->inPlaceDrawings(), inPlace);
    QCOMPARE(firstDifference(grabView(*view), before, view->rect()), QString());
    QVERIFY(view->inPlaceDrawings() > inPlace);
    inPlace = view->inPlaceDrawings();
    QCOMPARE(firstDifference(windowPixels(window, view->geometry()), before, view->rect()),
             QString());

    // Page 1 under the view's feet, then two parts of it repainted: the rest still shows page 0.
    ImageData& d = image->data();
    // Writes into the image without telling the view, so nothing is repainted on its own. Whole
    // rows of stride bytes are copied, which suits packed and byte pages alike.
    for (int y = 0; y < d.height(); ++y)
        std::memcpy(d.page(0) + std::ptrdiff_t(y) * d.stride(),
                    d.page(1) + std::ptrdiff_t(y) * d.stride(), std::size_t(d.stride()));
    // Two separate rectangles: a drawing that filled their bounding box would overwrite pixels
    // between them that must still show page 0.
    const QRegion part = QRegion(13, 11, 51, 37) | QRegion(100, 90, 97, 23);
    // repaint paints before it returns, unlike update, so the window can be read right after it.
    view->repaint(part);
    QVERIFY(view->inPlaceDrawings() > inPlace);
    const QImage want = composed(stripsDrawing(*view), before, part);
    QCOMPARE(firstDifference(windowPixels(window, view->geometry()), want, view->rect()),
             QString());
}

void TestSdkDisplay::renderedImageShowsWhatTheStripsDraw_data()
{
    QTest::addColumn<QImage::Format>("format");
    // Whether the view is expected to write into the image directly: the 32-bit formats say yes,
    // and RGB888 with three bytes per pixel says no.
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<double>("mag");

    QTest::newRow("RGB32 at 2.5") << QImage::Format_RGB32 << true << 2.5;
    QTest::newRow("RGB32 at 0.5") << QImage::Format_RGB32 << true << 0.5;
    QTest::newRow("premultiplied ARGB32 at 10.5")
        << QImage::Format_ARGB32_Premultiplied << true << 10.5;
    QTest::newRow("ARGB32 at 1") << QImage::Format_ARGB32 << true << 1.0;
    QTest::newRow("RGB888 at 2.5, through the strips") << QImage::Format_RGB888 << false << 2.5;
}

// QWidget::render into an image, at an offset and for a part of the view: the part shows what
// the strips draw, and no pixel outside it is written.
void TestSdkDisplay::renderedImageShowsWhatTheStripsDraw()
{
    QFETCH(QImage::Format, format);
    QFETCH(bool, inPlace);
    QFETCH(double, mag);

    auto image = patternImage(157, 103, QelImageType::Gray);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(140, 110);
    view.InitWindow();
    view.Magnification(mag);
    view.ShowImage(*image);
    // At 0.5 the page is 79 by 52 and fits the view, so the bars cannot move. The expected picture
    // comes from the same view and holds either way.
    bar(view, "horizontalScrollBar")->setValue(17);
    bar(view, "verticalScrollBar")->setValue(9);
    const QImage strips = stripsDrawing(view);

    const QPoint offset(5, 3);
    // QWidget::render places the top-left corner of the region's bounding box at the offset. This
    // region starts at (0, 0), so the offset applies to the view as a whole.
    const QRegion part = QRegion(0, 0, 70, 40) | QRegion(30, 60, 90, 45);
    const QRgb marker = qRgb(255, 0, 255);
    // Larger than the view plus the offset, which needs 145 by 113, so stray writes on any side
    // land in marked pixels.
    QImage target(160, 130, format);
    target.fill(marker);
    const qint64 before = view.inPlaceDrawings();
    // The view has a private render() of its own.
    static_cast<QWidget&>(view).render(&target, offset, part);
    QCOMPARE(view.inPlaceDrawings() > before, inPlace);

    QImage want(target.size(), QImage::Format_RGB32);
    want.fill(marker);
    QPainter painter(&want);
    // The clip is in the target's coordinates, so the region has to move by the same offset as the
    // drawing.
    painter.setClipRegion(part.translated(offset));
    painter.drawImage(offset, strips);
    painter.end();
    QCOMPARE(firstDifference(target.convertToFormat(QImage::Format_RGB32), want, want.rect()),
             QString());
}

// A sibling that paints all of itself and lies over the view keeps its pixels in the window
// while the view below it repaints.
void TestSdkDisplay::pageStaysUnderAnOpaqueSibling()
{
    auto image = patternImage(157, 103, QelImageType::Gray);
    QWidget window;
    window.resize(200, 160);
    auto* view = new QelDisplayView("QelDisplayEx1", &window);
    view->setGeometry(0, 0, 200, 160);
    view->InitWindow();
    auto* cover = new QWidget(&window);
    // Filling the background with a solid colour makes the sibling opaque. The view below still
    // has to leave those pixels alone when it writes straight into the window's image.
    cover->setAutoFillBackground(true);
    QPalette palette = cover->palette();
    palette.setColor(QPalette::Window, QColor(0, 160, 0));
    cover->setPalette(palette);
    cover->setGeometry(40, 30, 50, 40);
    cover->raise();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->Magnification(2.5);
    view->ShowImage(*image);
    // Lets pending paints finish first, so the counter below rises through the repaint under test
    // and not through an earlier request.
    QCoreApplication::processEvents();
    if (windowPixels(window, window.rect()).isNull())
        QSKIP("the platform paints the window into no image");

    const qint64 before = view->inPlaceDrawings();
    view->repaint();
    QVERIFY(view->inPlaceDrawings() > before);
    const QImage screen = windowPixels(window, window.rect());
    // The expected window is the view's drawing with the sibling's rectangle painted over it in
    // its own colour.
    QImage want = stripsDrawing(*view);
    QPainter painter(&want);
    painter.fillRect(cover->geometry(), QColor(0, 160, 0));
    painter.end();
    QCOMPARE(firstDifference(screen, want, window.rect()), QString());
}

// Into a painter that clips or scales, the view draws through the strips, which the painter
// clips and scales as any drawing: nothing is written outside the clip.
void TestSdkDisplay::clippedPainterTakesTheStrips()
{
    auto image = patternImage(157, 103, QelImageType::Gray);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(120, 90);
    view.InitWindow();
    view.Magnification(2.5);
    view.ShowImage(*image);
    const QImage strips = stripsDrawing(view);
    const QRgb marker = qRgb(255, 0, 255);

    QImage clipped(120, 90, QImage::Format_RGB32);
    clipped.fill(marker);
    const qint64 before = view.inPlaceDrawings();
    {
        QPainter painter(&clipped);
        painter.setClipRect(10, 20, 60, 30);
        static_cast<QWidget&>(view).render(&painter);
    }
    // An unchanged counter shows that the view did not write into the image itself, although its
    // format would allow that without a clip.
    QCOMPARE(view.inPlaceDrawings(), before);
    QImage want(clipped.size(), QImage::Format_RGB32);
    want.fill(marker);
    {
        QPainter painter(&want);
        painter.setClipRect(10, 20, 60, 30);
        painter.drawImage(0, 0, strips);
    }
    QCOMPARE(firstDifference(clipped, want, want.rect()), QString());

    // A scaling painter: the strips, scaled by it.
    QImage scaled(240, 180, QImage::Format_RGB32);
    {
        // What is checked here is the way taken, by the counter; the scaled pixels are not
        // compared.
        QPainter painter(&scaled);
        painter.scale(2, 2);
        static_cast<QWidget&>(view).render(&painter);
    }
    QCOMPARE(view.inPlaceDrawings(), before);
}

void TestSdkDisplay::survivesAnImageReshapedUnderIt()
{
    auto image = patternImage(64, 48, QelImageType::Gray, 2);
    QelDisplayView view("QelDisplayEx2", nullptr);
    view.resize(40, 30);
    view.InitWindow();
    image->CurrentPage(1);
    view.ShowImage(*image);
    // Puts a readout in place while the kept page still exists, so that its later disappearance
    // means something.
    moveMouse(view, {10, 10});
    QVERIFY(!view.readoutText().isEmpty());

    // The kept page is gone: the view shows background and reads nothing.
    image->data().setPageCount(1);
    view.Magnification(2.0);
    // Moves to another point, so the readout is worked out anew and meets the missing page.
    moveMouse(view, {11, 10});
    QCOMPARE(view.readoutText(), QString());
    const QImage empty = grabView(view);
    QCOMPARE(empty.pixel(1, 1), QelDisplayView::kBackground);

    // A page smaller than the one laid out is drawn within its own bounds.
    image->data().setPageCount(2);
    // The view was laid out for 64 by 48 gray and now finds 5 by 3 packed pixels. Drawing has to
    // go by the image's present shape, or it would read past the rows.
    image->data().shape(5, 3, QelImageType::Bin1);
    view.AScope(1);
    view.Magnification(0.5);
    // The picture is not examined: what counts is that painting the page and the overlay gets
    // through with the smaller image.
    grabView(view);
    moveMouse(view, {30, 20});
    QCOMPARE(view.readoutText(), QString());
}

void TestSdkDisplay::viewMakesNoTracedImageCalls()
{
    // Declared before the services, whose callback refers to it, so it is still there for any line
    // traced until they are gone.
    std::vector<std::string> lines;
    std::optional<Services> tracing(std::in_place);
    tracing->onTrace = [&](std::string_view line) {
        // A string_view need not outlive the call, so the text is copied into a string.
        lines.emplace_back(line);
    };
    {
        // The inner block destroys the view and the image while tracing is still on, so a traced
        // call made on the way out would appear in the list too.
        auto image = patternImage(64, 48, QelImageType::Gray, 2);
        QelDisplayView view("QelDisplayEx1", nullptr);
        view.resize(40, 30);
        view.InitWindow();
        view.RefreshWindow();
        view.ShowImage(*image);
        view.Magnification(2.5);
        view.AScope(1);
        view.RefreshWindow();
        moveMouse(view, {5, 5});
        grabView(view);
    }
    tracing.reset();

    // Six lines, one for each call made on the view by the test. Reading the image for showing,
    // refreshing, pointing and painting must add none, nor may the pointer move or the grab.
    const std::vector<std::string> want {
        "QelDisplayEx1.InitWindow()",         "QelDisplayEx1.RefreshWindow()",
        "QelDisplayEx1.ShowImage(QelImage1)", "QelDisplayEx1.Magnification = 2.5",
        "QelDisplayEx1.AScope = 1",           "QelDisplayEx1.RefreshWindow()",
    };
    QCOMPARE(lines, want);
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestSdkDisplay)
#include "test_sdk_display.moc"
