// Zoom, fit, A-scope and layout of the two display views as a pair.
#include <cmath>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "AppFixture.h"
#include "ZoomRules.h"

namespace {

// Presses the zoom buttons named by a string: '+', '-', '1' ("*1") and 'F' ("Full").
void press(frmMain& w, const QString& keys)
{
    for (const QChar k : keys) {
        QPushButton* b = k == '+' ? w.cmdDispPlus
            : k == '-'            ? w.cmdDispMinus
            : k == '1'            ? w.cmdDisp1
                                  : w.cmdDispFull;
        // A disabled button takes no click; the table only presses enabled ones.
        QVERIFY2(b->isEnabled(), qPrintable(QStringLiteral("pressing %1").arg(k)));
        QTest::mouseClick(b, Qt::LeftButton);
    }
}

// The check box takes clicks on its box and caption, not on the empty rest of its area.
const QPoint kOnTheBox(6, 8);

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
    QTEST(w.cmdDispPlus->isEnabled(), "plus");
    QTEST(w.cmdDispMinus->isEnabled(), "minus");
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
    QVERIFY(w.cmdDispPlus->isEnabled()); // tested on the value held, 4, not the sum 4.5
    press(w, QString(7, '-'));
    QCOMPARE(app.factory.display1->magnification, 0.5);
    QVERIFY(!w.cmdDispMinus->isEnabled());
}

void TestDisplayPair::fitReadsInOrderAndWritesTheComputedFactor()
{
    AppFixture app;
    app.factory.image->data().shape(512, 480, QelImageType::Gray);
    app.factory.display1->magnificationRule = [](double) {
        return 2.0;
    };
    QTest::mouseClick(app.window->cmdDispFull, Qt::LeftButton);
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
    QTest::mouseClick(w.cmdDispFull, Qt::LeftButton);
    QCOMPARE(app.log.lines.filter(QStringLiteral("Magnification =")), QStringList {});
    QCOMPARE(app.log.lines.size(), 4); // the page's and the upper view's width and height
    QCOMPARE(app.factory.display1->magnification, magnification);
    QCOMPARE(app.factory.display2->magnification, magnification);
    QTEST(w.cmdDispPlus->isEnabled(), "plus");
    QTEST(w.cmdDispMinus->isEnabled(), "minus");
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

void TestDisplayPair::aScopeOnBothViews()
{
    AppFixture app;
    app.window->show();
    app.log.clear();
    QTest::mouseClick(app.window->chkAScope, Qt::LeftButton, {}, kOnTheBox);
    QCOMPARE(app.log.lines, (QStringList {"QelDisplayEx1.AScope = 1", "QelDisplayEx2.AScope = 1"}));
    app.log.clear();
    QTest::mouseClick(app.window->chkAScope, Qt::LeftButton, {}, kOnTheBox);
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
