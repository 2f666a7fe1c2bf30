// The display views on a screen with two device pixels per logical pixel: a screen pixel is a
// device pixel for "*1", "Full", the scroll range, the readout and the A-scope.
#include <cmath>
#include <memory>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "platform/Services.h"
#include "platform/Twips.h"
#include "sdk/QelImage.h"
#include "sdk/display/QelDisplayView.h"
#include "sdk/imaging/ScalePage.h"
#include "views/DisplayPair.h"

namespace {

int pattern(int x, int y)
{
    return (x * 37 + y * 11) & 0xff;
}

std::unique_ptr<QelImage> patternImage(int w, int h)
{
    auto image = std::make_unique<QelImage>("QelImage1");
    ImageData& d = image->data();
    d.shape(w, h, QelImageType::Gray);
    d.setPageCount(2);
    for (int p = 0; p < 2; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                d.page(p)[std::ptrdiff_t(y) * d.stride() + x] = std::uint8_t(pattern(x, y));
    return image;
}

// The view as drawn, one pixel per device pixel.
QImage deviceDrawing(QWidget& view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The first device pixel inside `area` that does not show page pixel floor((x + scroll) / mag).
QString firstDifference(const QImage& got, double mag, QPoint scroll, QSize page, QRect area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int sx = int(std::floor((x + scroll.x()) / mag));
            const int sy = int(std::floor((y + scroll.y()) / mag));
            const int want = sx < page.width() && sy < page.height() ? pattern(sx, sy) : -1;
            const QRgb px = got.pixel(x, y);
            const bool same = want < 0 ? (px & 0xffffff) == (QelDisplayView::kBackground & 0xffffff)
                                       : qGray(px) == want && qRed(px) == qBlue(px);
            if (!same)
                return QStringLiteral("device pixel (%1, %2): %3, want %4")
                    .arg(x)
                    .arg(y)
                    .arg(px & 0xffffff, 6, 16, QChar('0'))
                    .arg(want);
        }
    return {};
}

} // namespace

class TestDisplayDpr : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void oneToOneShowsAnImagePixelPerDevicePixel_data();
    void oneToOneShowsAnImagePixelPerDevicePixel();
    void readoutAndDragInDevicePixels();
    void crosshairInDevicePixels();
    void fullFitsInDevicePixels();
};

void TestDisplayDpr::initTestCase()
{
    QelDisplayView probe("probe", nullptr);
    QCOMPARE(probe.devicePixelRatioF(), 2.0);
}

void TestDisplayDpr::oneToOneShowsAnImagePixelPerDevicePixel_data()
{
    QTest::addColumn<double>("mag");
    QTest::addColumn<QPoint>("scrollTo"); // in device pixels
    QTest::newRow("*1") << 1.0 << QPoint();
    QTest::newRow("*1 scrolled by an odd count") << 1.0 << QPoint(37, 21);
    QTest::newRow("1.5 scrolled") << 1.5 << QPoint(11, 8);
    QTest::newRow("0.5") << 0.5 << QPoint();
}

void TestDisplayDpr::oneToOneShowsAnImagePixelPerDevicePixel()
{
    QFETCH(double, mag);
    QFETCH(QPoint, scrollTo);
    auto image = patternImage(160, 120);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(60, 50);
    view.InitWindow();
    view.Magnification(mag);
    view.ShowImage(*image);
    view.findChild<QScrollBar*>("horizontalScrollBar")->setValue(scrollTo.x());
    view.findChild<QScrollBar*>("verticalScrollBar")->setValue(scrollTo.y());
    QCOMPARE(view.scrollPosition(), scrollTo);

    const QImage got = deviceDrawing(view);
    QCOMPARE(got.size(), QSize(120, 100));
    const QRect vp = view.viewportRect();
    const QRect device(0, 0, vp.width() * 2, vp.height() * 2);
    QCOMPARE(firstDifference(got, mag, scrollTo, QSize(160, 120), device), QString());
    // The scroll range is the page's extent in device pixels less the viewport's.
    QCOMPARE(view.findChild<QScrollBar*>("horizontalScrollBar")->maximum(),
             std::max(0, scaledExtent(160, mag) - device.width()));
}

void TestDisplayDpr::readoutAndDragInDevicePixels()
{
    auto image = patternImage(300, 300);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(80, 60);
    view.InitWindow();
    view.ShowImage(*image);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 7), view.mapToGlobal(QPointF(10, 7)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QCOMPARE(view.readoutText(), QStringLiteral("20, 14 = %1").arg(pattern(20, 14)));

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(40, 30));
    QMouseEvent drag(QEvent::MouseMove, QPointF(30, 25), view.mapToGlobal(QPointF(30, 25)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drag);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(30, 25));
    // The page follows the pointer: 10 and 5 logical pixels are 20 and 10 device pixels.
    QCOMPARE(view.scrollPosition(), QPoint(20, 10));
    QCOMPARE(view.shownPageRect().topLeft(), QPoint(20, 10));
}

void TestDisplayDpr::crosshairInDevicePixels()
{
    auto image = patternImage(100, 100);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(80, 60);
    view.InitWindow();
    view.ShowImage(*image);
    view.setCrosshairAt(QPoint(21, 13));
    const QImage got = deviceDrawing(view);
    auto red = [](QRgb c) {
        return qRed(c) > 200 && qGreen(c) < 100 && qBlue(c) < 100;
    };
    // Through device column 21 and device row 13, one image pixel each.
    QVERIFY(red(got.pixel(21, 50)));
    QVERIFY(red(got.pixel(50, 13)));
    QVERIFY(!red(got.pixel(24, 50)));
    QVERIFY(!red(got.pixel(42, 50)));
}

void TestDisplayDpr::fullFitsInDevicePixels()
{
    Services services;
    services.twipsPerPixelX = 15;
    services.twipsPerPixelY = 15;
    auto image = patternImage(512, 480);
    QWidget window;
    auto* upper = new QelDisplayView("QelDisplayEx1", &window);
    auto* lower = new QelDisplayView("QelDisplayEx2", &window);
    auto* plus = new QPushButton(&window);
    auto* minus = new QPushButton(&window);
    for (QelDisplayView* v : {upper, lower}) {
        v->Width(4095);
        v->Height(3855);
        v->InitWindow();
    }
    DisplayPair pair(*upper, *lower, *image, *plus, *minus);
    upper->ShowImage(*image);
    lower->ShowImage(*image);

    // The layout stays in logical pixels: 273 x 257, which are 546 x 514 device pixels.
    QCOMPARE(upper->size(), QSize(273, 257));
    QCOMPARE(upper->Width(), 4095.0f);
    pair.zoomToFit();
    QCOMPARE(upper->Magnification(), 546.0 / 512);
    QCOMPARE(lower->Magnification(), 546.0 / 512);
    QVERIFY(!upper->findChild<QScrollBar*>("horizontalScrollBar")->isVisibleTo(upper));
    QVERIFY(!upper->findChild<QScrollBar*>("verticalScrollBar")->isVisibleTo(upper));
    const QImage got = deviceDrawing(*upper);
    QCOMPARE(got.size(), QSize(546, 514));
    QCOMPARE(firstDifference(got, 546.0 / 512, {}, QSize(512, 480), got.rect()), QString());
    // The last device column shows the page's last column.
    QCOMPARE(qGray(got.pixel(545, 0)), pattern(511, 0));
    QCOMPARE(upper->shownPageRect(), QRect(0, 0, 512, 480));

    // "*1": one image pixel per device pixel, so the page ends at device column 512.
    pair.zoomOneToOne();
    const QImage one = deviceDrawing(*upper);
    QCOMPARE(firstDifference(one, 1.0, {}, QSize(512, 480), one.rect()), QString());
    QCOMPARE(qGray(one.pixel(511, 479)), pattern(511, 479));
    QCOMPARE(one.pixel(512, 0) & 0xffffff, QelDisplayView::kBackground & 0xffffff);
}

int main(int argc, char** argv)
{
    // Before the application: the offscreen screen then has two device pixels per logical pixel.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestDisplayDpr test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_display_dpr.moc"
