// Zoom, fit, A-scope and layout of the two display views as a pair.
#include <cmath>

#include <QCheckBox>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "AppFixture.h"
#include "RealApp.h"
#include "sdk/QelFactory.h"
#include "sdk/display/QelDisplayView.h"
#include "sdk/imaging/ScalePage.h"
#include "views/ZoomRules.h"

namespace {

// Presses the zoom buttons named by a string: '+', '-', '1' ("*1") and 'F' ("Full").
void press(frmMain& w, const QString& keys)
{
    for (const QChar k : keys) {
        QPushButton* b = k == '+' ? control<QPushButton>(w, "cmdDispPlus")
            : k == '-'            ? control<QPushButton>(w, "cmdDispMinus")
            : k == '1'            ? control<QPushButton>(w, "cmdDisp1")
                                  : control<QPushButton>(w, "cmdDispFull");
        // A disabled button takes no click; the table only presses enabled ones.
        QVERIFY2(b->isEnabled(), qPrintable(QStringLiteral("pressing %1").arg(k)));
        QTest::mouseClick(b, Qt::LeftButton);
    }
}

// The check box takes clicks on its box and caption, not on the empty rest of its area.
const QPoint kOnTheBox(6, 8);

bool barShown(QelDisplayEx* view, const char* name)
{
    const auto* bar = view->findChild<QScrollBar*>(name);
    return bar && bar->isVisibleTo(view);
}

} // namespace

class TestDisplayPair : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zoom_data();
    void zoom();
    void lowerViewFollowsTheValueTheUpperHolds();
    void fitReadsInOrderAndWritesTheComputedFactor();
    void fitIntoAViewWithoutSizeLeavesZoom_data();
    void fitIntoAViewWithoutSizeLeavesZoom();
    void fitFactorOfAPageWithoutSize();
    void fullFitsTheWholePage_data();
    void fullFitsTheWholePage();
    void fullShowsNoScrollBar_data();
    void fullShowsNoScrollBar();
    void aScopeOnBothViews();
    void layout_data();
    void layout();
    void noLayoutWhileMinimized();
    void layoutCallOrder();
};

void TestDisplayPair::zoom_data()
{
    QTest::addColumn<int>("imageWidth");
    QTest::addColumn<int>("imageHeight");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("magnification");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<bool>("minus");

    QTest::newRow("eighteen + reach 10 with + enabled")
        << 640 << 480 << QString(18, '+') << 10.0 << true << true;
    QTest::newRow("the nineteenth reaches 10.5 and disables +")
        << 640 << 480 << QString(19, '+') << 10.5 << false << true;
    QTest::newRow("- after the top enables + again")
        << 640 << 480 << QString(19, '+') + '-' << 10.0 << true << true;
    QTest::newRow("- from 1 reaches 0.5 and disables -")
        << 640 << 480 << "-" << 0.5 << true << false;
    QTest::newRow("+ after the bottom enables -") << 640 << 480 << "-+" << 1.0 << true << true;
    QTest::newRow("*1 after the top")
        << 640 << 480 << QString(19, '+') + '1' << 1.0 << true << true;
    QTest::newRow("*1 after the bottom") << 640 << 480 << "-1" << 1.0 << true << true;
    QTest::newRow("Full: 512 x 480 in 273 x 257 pixels")
        << 512 << 480 << "F" << 0.533203125 << true << true;
    QTest::newRow("Full at or below 0.5 leaves - enabled")
        << 2048 << 2048 << "F" << 257.0 / 2048 << true << true;
    QTest::newRow("Full above 10, one + then disables +")
        << 16 << 16 << "F+" << 257.0 / 16 + 0.5 << false << true;
    QTest::newRow("Full above 10 leaves + enabled")
        << 16 << 16 << "F" << 257.0 / 16 << true << true;
}

void TestDisplayPair::zoom()
{
    QFETCH(int, imageWidth);
    QFETCH(int, imageHeight);
    QFETCH(QString, keys);
    AppFixture app;
    frmMain& w = *app.window;
    app.factory.image->data().shape(imageWidth, imageHeight, QelImageType::Gray);
    press(w, keys);
    QTEST(app.factory.display1->magnification, "magnification");
    QTEST(app.factory.display2->magnification, "magnification");
    QTEST(control<QPushButton>(w, "cmdDispPlus")->isEnabled(), "plus");
    QTEST(control<QPushButton>(w, "cmdDispMinus")->isEnabled(), "minus");
}

void TestDisplayPair::lowerViewFollowsTheValueTheUpperHolds()
{
    AppFixture app;
    frmMain& w = *app.window;
    // An upper view that takes no value above 4 and none at or below 0.
    app.factory.display1->magnificationRule = [&](double m) {
        return m > 4 || m <= 0 ? app.factory.display1->magnification : m;
    };
    press(w, QString(6, '+'));
    QCOMPARE(app.factory.display1->magnification, 4.0);
    QCOMPARE(app.factory.display2->magnification, 4.0);
    QVERIFY(control<QPushButton>(w, "cmdDispPlus")
                ->isEnabled()); // tested on the value held, 4, not the sum 4.5
    press(w, QString(7, '-'));
    QCOMPARE(app.factory.display1->magnification, 0.5);
    QVERIFY(!control<QPushButton>(w, "cmdDispMinus")->isEnabled());
}

void TestDisplayPair::fitReadsInOrderAndWritesTheComputedFactor()
{
    AppFixture app;
    app.factory.image->data().shape(512, 480, QelImageType::Gray);
    app.factory.display1->magnificationRule = [](double) {
        return 2.0;
    };
    QTest::mouseClick(app.control<QPushButton>("cmdDispFull"), Qt::LeftButton);
    QCOMPARE(app.log.lines,
             (QStringList {"QelImage1.ImageWidth -> 512", "QelDisplayEx1.Width -> 4095",
                           "QelImage1.ImageHeight -> 480", "QelDisplayEx1.Height -> 3855",
                           "QelDisplayEx1.Magnification = 0.533203125",
                           "QelDisplayEx2.Magnification = 0.533203125"}));
}

void TestDisplayPair::fitIntoAViewWithoutSizeLeavesZoom_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("magnification");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<bool>("minus");

    // Outer window sizes in pixels; the layout gives the views what is left of them.
    QTest::newRow("no width, + disabled at the top")
        << 200 << 560 << QSize(0, 261) << QString(19, '+') << 10.5 << false << true;
    QTest::newRow("no height, - disabled at the bottom")
        << 600 << 30 << QSize(299, 0) << "-" << 0.5 << true << false;
    QTest::newRow("neither width nor height")
        << 100 << 30 << QSize(0, 0) << QString(19, '+') << 10.5 << false << true;
}

// "Full" into a view that the window has shrunk to nothing has no factor: both views keep their
// zoom and the buttons their state, and nothing is written.
void TestDisplayPair::fitIntoAViewWithoutSizeLeavesZoom()
{
    QFETCH(int, windowWidth);
    QFETCH(int, windowHeight);
    QFETCH(QString, keys);
    QFETCH(double, magnification);
    AppFixture app;
    app.load(QString());
    frmMain& w = *app.window;
    const QSize frame = w.frameGeometry().size() - w.geometry().size();
    w.resize(QSize(windowWidth, windowHeight) - frame);
    QTEST(app.factory.display1->size(), "viewSize");
    press(w, keys);
    QCOMPARE(app.factory.display1->magnification, magnification);

    app.log.clear();
    QTest::mouseClick(control<QPushButton>(w, "cmdDispFull"), Qt::LeftButton);
    QCOMPARE(app.log.lines.filter(QStringLiteral("Magnification =")), QStringList {});
    QCOMPARE(app.log.lines.size(), 4); // the page's and the upper view's width and height
    QCOMPARE(app.factory.display1->magnification, magnification);
    QCOMPARE(app.factory.display2->magnification, magnification);
    QTEST(control<QPushButton>(w, "cmdDispPlus")->isEnabled(), "plus");
    QTEST(control<QPushButton>(w, "cmdDispMinus")->isEnabled(), "minus");
}

// The image buffer always has a page of at least one pixel, so only the function itself meets a
// page without size.
void TestDisplayPair::fitFactorOfAPageWithoutSize()
{
    QCOMPARE(zoom::fitFactor(4095, 15, 0, 3855, 15, 480), 0.0);
    QCOMPARE(zoom::fitFactor(4095, 15, 512, 3855, 15, 0), 0.0);
    // A tie takes the vertical factor, which is the same value.
    QCOMPARE(zoom::fitFactor(1500, 15, 100, 1500, 15, 100), 1.0);
}

void TestDisplayPair::fullFitsTheWholePage_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<bool>("heightRuns"); // else the width runs through 1..2000 px
    QTest::addColumn<double>("twipsPerPixel");

    // 641 px on the fixed side: one past 640, so that each direction limits over part of a run.
    const QSize pages[] = {{640, 480}, {320, 240}, {2048, 2048}};
    for (const double tpp : {15.0, 1440.0 / 110}) {
        for (const QSize page : pages) {
            for (const bool heightRuns : {true, false}) {
                const QString name = QStringLiteral("%1 x %2, %3 1..2000 px, %4 twips per pixel")
                                         .arg(page.width())
                                         .arg(page.height())
                                         .arg(heightRuns ? "height" : "width")
                                         .arg(tpp, 0, 'g', 4);
                QTest::newRow(qPrintable(name)) << page << heightRuns << tpp;
            }
        }
    }
}

// The page drawn after "Full" lies inside the view and fills it, to within a pixel, in the
// direction that limits it: the factor as the fit computes it from the sizes the view reports in
// twips, the drawn size as the view's scaler gives it.
void TestDisplayPair::fullFitsTheWholePage()
{
    QFETCH(QSize, page);
    QFETCH(bool, heightRuns);
    QFETCH(double, twipsPerPixel);
    Services services;
    services.twipsPerPixelX = twipsPerPixel;
    services.twipsPerPixelY = twipsPerPixel;

    QStringList faults;
    for (int run = 1; run <= 2000 && faults.size() < 5; ++run) {
        const QSize view = heightRuns ? QSize(641, run) : QSize(run, 641);
        // As the view reports its size: whole pixels in twips, single precision.
        const auto tw = float(twips::fromPixelsX(view.width()));
        const auto th = float(twips::fromPixelsY(view.height()));
        const double factor = zoom::fitFactor(tw, twips::perPixelX(), page.width(), th,
                                              twips::perPixelY(), page.height());
        const QSize drawn(scaledExtent(page.width(), factor), scaledExtent(page.height(), factor));
        // In whole numbers: the width limits where view width / page width is the smaller.
        const qint64 byWidth = qint64(view.width()) * page.height();
        const qint64 byHeight = qint64(view.height()) * page.width();
        const bool widthFilled = drawn.width() >= view.width() - 1;
        const bool heightFilled = drawn.height() >= view.height() - 1;
        if (drawn.width() > view.width() || drawn.height() > view.height()
            || (byWidth <= byHeight && !widthFilled) || (byHeight <= byWidth && !heightFilled))
            faults << QStringLiteral("view %1 x %2: factor %3, drawn %4 x %5")
                          .arg(view.width())
                          .arg(view.height())
                          .arg(factor, 0, 'g', 17)
                          .arg(drawn.width())
                          .arg(drawn.height());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
}

void TestDisplayPair::fullShowsNoScrollBar_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QSize>("window"); // outer size in pixels
    QTest::addColumn<QSize>("view"); // the upper view's size that the window gives

    // Height 999 px: (14985 - 60 - 500) / 2 = 7212.5 twips, 481 px.
    QTest::newRow("640 x 480 in 481 rows") << "board6.ini" << QSize(1000, 999) << QSize(699, 481);
    QTest::newRow("640 x 480 in 1000 rows")
        << "board6.ini" << QSize(1700, 2037) << QSize(1399, 1000);
    QTest::newRow("320 x 240 in 263 rows") << "board3.ini" << QSize(1000, 563) << QSize(699, 263);
    QTest::newRow("640 x 480 in 641 columns")
        << "board6.ini" << QSize(942, 1200) << QSize(641, 581);
}

// The same through the main window and its real views: after "Full" neither view scrolls, and
// the upper view shows the page up to its edge in the limiting direction.
void TestDisplayPair::fullShowsNoScrollBar()
{
    QFETCH(QString, sample);
    QFETCH(QSize, window);
    RealApp app(QDir(QStringLiteral(QEL_SAMPLES_DIR)).absoluteFilePath(sample));
    frmMain& w = *app.window;
    const QSize frame = w.frameGeometry().size() - w.geometry().size();
    w.resize(window - frame);
    QTEST(control<QelDisplayEx>(w, "QelDisplayEx1")->size(), "view");
    QTest::mouseClick(control<QPushButton>(w, "cmdGrab"),
                      Qt::LeftButton); // the views draw a page from the first grab
    QTest::mouseClick(control<QPushButton>(w, "cmdDispFull"), Qt::LeftButton);
    for (QelDisplayEx* v :
         {control<QelDisplayEx>(w, "QelDisplayEx1"), control<QelDisplayEx>(w, "QelDisplayEx2")}) {
        QVERIFY2(!barShown(v, "horizontalScrollBar"), qPrintable(v->objectName()));
        QVERIFY2(!barShown(v, "verticalScrollBar"), qPrintable(v->objectName()));
    }
    auto* upper = qobject_cast<QelDisplayView*>(control<QelDisplayEx>(w, "QelDisplayEx1"));
    QVERIFY(upper);
    QCOMPARE(upper->keptPage(), 0);
    QCOMPARE(upper->viewportRect(), upper->rect());
    // The view's last row (or column) shows the page's last one.
    const QSize page(w.image().data().width(), w.image().data().height());
    const bool heightLimits
        = qint64(upper->height()) * page.width() <= qint64(upper->width()) * page.height();
    const QPoint edge
        = heightLimits ? QPoint(0, upper->height() - 1) : QPoint(upper->width() - 1, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(edge), upper->mapToGlobal(QPointF(edge)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(upper, &move);
    const QString last = heightLimits ? QStringLiteral("0, %1 = ").arg(page.height() - 1)
                                      : QStringLiteral("%1, 0 = ").arg(page.width() - 1);
    QVERIFY2(upper->readoutText().startsWith(last), qPrintable(upper->readoutText()));
}

void TestDisplayPair::aScopeOnBothViews()
{
    AppFixture app;
    app.window->show();
    app.log.clear();
    QTest::mouseClick(app.control<QCheckBox>("chkAScope"), Qt::LeftButton, {}, kOnTheBox);
    QCOMPARE(app.log.lines, (QStringList {"QelDisplayEx1.AScope = 1", "QelDisplayEx2.AScope = 1"}));
    app.log.clear();
    QTest::mouseClick(app.control<QCheckBox>("chkAScope"), Qt::LeftButton, {}, kOnTheBox);
    QCOMPARE(app.log.lines, (QStringList {"QelDisplayEx1.AScope = 0", "QelDisplayEx2.AScope = 0"}));
}

void TestDisplayPair::layout_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<QRect>("upper");
    QTest::addColumn<QRect>("lower");

    // Window 9000 x 8400 twips: width 4480 -> 299 px, height 3920 -> 261 px, lower top 60 + 3915
    // + 50.
    QTest::newRow("a larger window")
        << 600 << 560 << QRect(288, 4, 299, 261) << QRect(288, 268, 299, 261);
    // 566 x 531 px: 8490 x 7965 twips gives width 3970 -> 265 px, height 3702.5 -> 247 px.
    QTest::newRow("the design size")
        << 566 << 531 << QRect(288, 4, 265, 247) << QRect(288, 254, 265, 247);
    QTest::newRow("a tiny window gives no negative size")
        << 100 << 30 << QRect(288, 4, 0, 0) << QRect(288, 7, 0, 0);
}

void TestDisplayPair::layout()
{
    QFETCH(int, windowWidth);
    QFETCH(int, windowHeight);
    AppFixture app;
    app.load(QString());
    frmMain& w = *app.window;
    // The table gives the window's outer size, frame included.
    const QSize frame = w.frameGeometry().size() - w.geometry().size();
    w.resize(QSize(windowWidth, windowHeight) - frame);
    QCOMPARE(w.frameGeometry().size(), QSize(windowWidth, windowHeight));
    QTEST(app.factory.display1->geometry(), "upper");
    QTEST(app.factory.display2->geometry(), "lower");
}

void TestDisplayPair::noLayoutWhileMinimized()
{
    AppFixture app;
    app.load(QString());
    frmMain& w = *app.window;
    const QRect before = app.factory.display1->geometry();
    w.setWindowState(Qt::WindowMinimized);
    app.log.clear();
    w.resize(700, 700);
    QCOMPARE(app.factory.display1->geometry(), before);
    QVERIFY(app.log.lines.filter("QelDisplayEx").isEmpty());
    w.setWindowState(Qt::WindowNoState); // restoring lays the views out from the new size
    QCOMPARE(app.factory.display1->width(),
             twips::toPixelsX(twips::fromPixelsX(w.frameGeometry().width()) - 4320 - 200));
}

void TestDisplayPair::layoutCallOrder()
{
    AppFixture app;
    app.load(QString());
    frmMain& w = *app.window;
    const QSize frame = w.frameGeometry().size() - w.geometry().size();
    app.log.clear();
    w.resize(QSize(600, 560) - frame);
    QCOMPARE(app.log.lines,
             (QStringList {"QelDisplayEx1.Left -> 4320", "QelDisplayEx1.Width = 4480",
                           "QelDisplayEx1.Top -> 60", "QelDisplayEx1.Height = 3920",
                           "QelDisplayEx1.Width -> 4485", "QelDisplayEx2.Width = 4485",
                           "QelDisplayEx1.Height -> 3915", "QelDisplayEx2.Height = 3915",
                           "QelDisplayEx1.Top -> 60", "QelDisplayEx1.Height -> 3915",
                           "QelDisplayEx2.Top = 4025"}));
}

QTEST_MAIN(TestDisplayPair)
#include "test_displaypair.moc"
