// The main window as it is created: every control's kind, parent, caption, place and size in
// twips, and its initial settings.
#include <cmath>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include "AppFixture.h"
#include "platform/DropDownList.h"
#include "platform/HSlider.h"
#include "platform/IntervalTimer.h"
#include "platform/UiFont.h"

namespace {

// 96 dpi, where every inventory length is a whole number of pixels, and 120 dpi, where most are
// not and each must land on the nearest pixel.
const double kResolutions[] = {15, 12};

// The control inventory: kind (class), parent, caption or initial text, and left, top, width and
// height in twips, relative to the parent's top-left corner.
struct Control
{
    // Serves as object name for findChild() and as the tag of the test row, so it must be unique
    // in the table.
    const char* name;
    // Compared through inherits(), so a class derived from this one passes too.
    const char* kind;
    // Object name of the direct parent, not of some ancestor further up.
    const char* in;
    // Stays empty for the kinds captionOf() has no text for: drop-down lists, sliders and views.
    const char* caption;
    int left;
    int top;
    int width;
    int height;
};

// clang-format off
const Control kInventory[] = {
    {"txtGrabTime", "QLineEdit", "frmMain", "0ms", 120, 240, 1335, 315},
    {"cmdGrab", "QPushButton", "frmMain", "Grab", 1680, 120, 1215, 435},
    {"cmdFreerun", "QPushButton", "frmMain", "Freerun", 3000, 120, 1215, 435},
    {"Label1", "QLabel", "frmMain", "Channel", 120, 840, 1335, 195},
    {"cboChannel", "DropDownList", "frmMain", "", 1560, 780, 1575, 315},
    {"Label3", "QLabel", "frmMain", "Trigger mode", 480, 1260, 975, 195},
    {"cboTrigger", "DropDownList", "frmMain", "", 1560, 1200, 1575, 315},
    {"Frame2", "QGroupBox", "frmMain", "Offset", 120, 1620, 4095, 915},
    {"Label8", "QLabel", "Frame2", "-128", 1200, 180, 375, 195},
    {"Label9", "QLabel", "Frame2", "0", 2520, 180, 135, 195},
    {"Label10", "QLabel", "Frame2", "127", 3600, 180, 375, 195},
    {"sldOffset", "HSlider", "Frame2", "", 1200, 360, 2775, 495},
    {"txtOffset", "QLineEdit", "Frame2", "0", 240, 480, 615, 315},
    {"Frame3", "QGroupBox", "frmMain", "Exposure Time(Only Trigger Mode)", 120, 2640, 4095, 915},
    {"Label5", "QLabel", "Frame3", "1", 1320, 180, 135, 195},
    {"Label6", "QLabel", "Frame3", "250", 3600, 180, 375, 195},
    {"sldExposure", "HSlider", "Frame3", "", 1200, 360, 2775, 495},
    {"txtExposure", "QLineEdit", "Frame3", "5", 240, 480, 615, 315},
    {"Label7", "QLabel", "Frame3", "ms", 960, 600, 255, 195},
    {"Label4", "QLabel", "frmMain", "Binarize", 120, 3720, 1215, 195},
    {"cboImageType", "DropDownList", "frmMain", "", 1440, 3660, 2775, 315},
    {"Frame1", "QGroupBox", "frmMain", "Binarize Threshold", 120, 4080, 4095, 975},
    {"Label11", "QLabel", "Frame1", "0", 1320, 240, 135, 195},
    {"Label12", "QLabel", "Frame1", "255", 3480, 240, 375, 195},
    {"sldBinLevel", "HSlider", "Frame1", "", 1200, 420, 2775, 495},
    {"txtBinLevel", "QLineEdit", "Frame1", "128", 240, 540, 615, 315},
    {"cmdResetVideoConfFile", "QPushButton", "frmMain", "Select Video Setting File", 1680, 5160, 2535, 435},
    {"cmdSaveImage", "QPushButton", "frmMain", "Save Image", 2400, 5700, 1815, 435},
    {"Frame4", "QGroupBox", "frmMain", "Display Size", 120, 6480, 4095, 795},
    {"cmdDispMinus", "QPushButton", "Frame4", "-", 240, 240, 735, 435},
    {"cmdDispPlus", "QPushButton", "Frame4", "+", 1080, 240, 735, 435},
    {"cmdDisp1", "QPushButton", "Frame4", "*1", 2280, 240, 735, 435},
    {"cmdDispFull", "QPushButton", "Frame4", "Full", 3120, 240, 735, 435},
    {"chkAScope", "QCheckBox", "frmMain", "AScope", 240, 7380, 2295, 255},
    {"QelDisplayEx1", "QelDisplayEx", "frmMain", "", 4320, 60, 4095, 3855},
    {"QelDisplayEx2", "QelDisplayEx", "frmMain", "", 4320, 4020, 4095, 3855},
};
// clang-format on

QString captionOf(const QWidget* w)
{
    // Tries the classes that carry text in turn. They are unrelated to each other, so the order of
    // the casts does not affect the result.
    if (auto* t = qobject_cast<const QLineEdit*>(w))
        return t->text();
    // The common base class covers both push buttons and the check box.
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    // Reached by drop-down lists, sliders and views, whose inventory rows hold an empty caption to
    // match.
    return QString();
}

// A length in pixels read back in twips lies within half a pixel of the length asked for.
bool nearest(int pixels, int tw, bool horizontal)
{
    // The scale is read at the time of the call and not passed in, so the answer depends on the
    // resolution then in force. At 12 twips per pixel, 1335 twips are 111.25 pixels: 111 reads
    // back as 1332, off by 3 and within the limit of 6, while 112 reads back as 1344, off by 9,
    // and fails.
    const double perPixel = horizontal ? twips::perPixelX() : twips::perPixelY();
    const double back = horizontal ? twips::fromPixelsX(pixels) : twips::fromPixelsY(pixels);
    // The limit is inclusive, so a length that falls exactly between two pixels accepts either
    // neighbour.
    return std::abs(back - tw) <= perPixel / 2;
}

// The named controls on the window: the children of the window and of its group boxes.
QSet<QString> namedControls(const QWidget& window)
{
    // The search is recursive and so reaches controls inside the group boxes. Being a set, the
    // result merges equal names and cannot reveal two controls that share one.
    QSet<QString> names;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // Qt gives helper widgets inside its compound controls names that start with "qt_"; these
        // and unnamed children are not controls of the window's own.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            names << name;
    }
    return names;
}

} // namespace

// The tests that look at single controls use the data row's tag as the control's object name, so
// renaming a row changes which control is examined. Every test creates its own fixture, and two of
// them create one per resolution.
class TestMainWindowInventory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void controls_data();
    void controls();
    void noControlBeyondTheInventory();
    void window();
    void alignment_data();
    void alignment();
    void sliders_data();
    void sliders();
    void initialStates();
};

void TestMainWindowInventory::controls_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // One row per control, so a failure names the control and the remaining rows still run.
    for (const Control& c : kInventory)
        QTest::newRow(c.name) << QString::fromLatin1(c.kind) << QString::fromLatin1(c.in)
                              << QString::fromLatin1(c.caption) << c.left << c.top << c.width
                              << c.height;
}

// Checks existence, class, parent and caption before geometry and font. A failed check ends the
// row, so a fault at 15 twips per pixel keeps that control from being tried at 12.
void TestMainWindowInventory::controls()
{
    QFETCH(QString, kind);
    QFETCH(QString, in);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    const QString name = QString::fromLatin1(QTest::currentDataTag());

    for (const double resolution : kResolutions) {
        AppFixture app(resolution);
        auto* w = app.window->findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        QVERIFY2(w->inherits(qPrintable(kind)),
                 qPrintable(QStringLiteral("%1 is a %2").arg(name, w->metaObject()->className())));
        // Guards the dereference in the next check.
        QVERIFY(w->parentWidget());
        QCOMPARE(w->parentWidget()->objectName(), in);
        // QTEST compares with the named column directly, which is why the caption is not fetched
        // above.
        QTEST(captionOf(w), "caption");

        const QRect g = w->geometry();
        const QString at = QStringLiteral("%1 at %2 twips per pixel: %3, %4, %5 x %6 px")
                               .arg(name)
                               .arg(resolution)
                               .arg(g.x())
                               .arg(g.y())
                               .arg(g.width())
                               .arg(g.height());
        // Comparing doubles for equality works because 15 is exactly representable and comes
        // unchanged from kResolutions. As an example, a width of 1335 twips must be 89 pixels, as
        // 89 * 15 = 1335, with no tolerance.
        if (resolution == 15) {
            // Whole pixels here: the twips read back are the inventory's own numbers.
            QCOMPARE(twips::fromPixelsX(g.x()), double(left));
            QCOMPARE(twips::fromPixelsY(g.y()), double(top));
            QCOMPARE(twips::fromPixelsX(g.width()), double(width));
            QCOMPARE(twips::fromPixelsY(g.height()), double(height));
        }
        // At 12 twips per pixel this is the sole check on the geometry; at 15 the exact
        // comparisons have already settled it.
        QVERIFY2(nearest(g.x(), left, true) && nearest(g.y(), top, false)
                     && nearest(g.width(), width, true) && nearest(g.height(), height, false),
                 qPrintable(at));

        // The sliders show no text and the views draw with their own settings.
        if (kind != QLatin1String("HSlider") && kind != QLatin1String("QelDisplayEx")) {
            QCOMPARE(w->font().family(), uiFont().family());
            // The base size must reach the controls without rounding to whole points; 8.25 is
            // exact in binary.
            QCOMPARE(w->font().pointSizeF(), 8.25);
            QCOMPARE(w->font().weight(), QFont::Normal);
            QVERIFY(!w->font().italic());
        }
    }
}

// Complements controls(), which would not notice an extra control. The sets must be equal, so an
// additional name fails here just as a missing one does.
void TestMainWindowInventory::noControlBeyondTheInventory()
{
    AppFixture app;
    QSet<QString> inventory;
    for (const Control& c : kInventory)
        inventory << QString::fromLatin1(c.name);
    QCOMPARE(namedControls(*app.window), inventory);
}

void TestMainWindowInventory::window()
{
    for (const double resolution : kResolutions) {
        AppFixture app(resolution);
        frmMain& w = *app.window;
        QVERIFY(w.isWindow());
        QCOMPARE(w.windowTitle(), QStringLiteral("QELSample - Video Capture - Channel2"));
        // At 15 twips per pixel the size is 566 x 531 pixels. At 12 the width comes to 707.5, so
        // 707 and 708 both pass, and the height of 663.75 must become 664.
        QVERIFY2(nearest(w.width(), 8490, true) && nearest(w.height(), 7965, false),
                 qPrintable(QStringLiteral("%1 x %2 px").arg(w.width()).arg(w.height())));
        QCOMPARE(w.windowState(), Qt::WindowNoState);
        // A window of fixed size would have equal minimum and maximum sizes.
        QVERIFY(w.minimumSize() != w.maximumSize()); // a sizable border
        QCOMPARE(w.font().family(), uiFont().family());
        QCOMPARE(w.font().pointSizeF(), 8.25);
    }
}

// The readOnly column matters for line edits alone; the false in the label rows is never compared.
// Of the four line edits, txtGrabTime is the one that is not read-only.
void TestMainWindowInventory::alignment_data()
{
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("txtGrabTime") << true << false;
    QTest::newRow("txtOffset") << true << true;
    QTest::newRow("txtExposure") << true << true;
    QTest::newRow("txtBinLevel") << true << true;
    QTest::newRow("Label1") << true << false;
    QTest::newRow("Label3") << true << false;
    QTest::newRow("Label4") << true << false;
    for (const char* name :
         {"Label5", "Label6", "Label7", "Label8", "Label9", "Label10", "Label11", "Label12"})
        QTest::newRow(name) << false << false;
}

void TestMainWindowInventory::alignment()
{
    QFETCH(bool, right);
    QFETCH(bool, readOnly);
    AppFixture app;
    QWidget* w = app.window->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    Qt::Alignment a;
    if (auto* t = qobject_cast<QLineEdit*>(w)) {
        a = t->alignment();
        QCOMPARE(t->isReadOnly(), readOnly);
    } else {
        // The rows name nothing but line edits and labels, so whatever is not a line edit must be
        // a label. A row for another kind of control would need its own branch, as the cast would
        // give null.
        a = qobject_cast<QLabel*>(w)->alignment();
    }
    QCOMPARE(bool(a & Qt::AlignRight), right);
    // AlignLeft is not demanded, since an alignment without a horizontal flag is drawn at the left
    // as well. Ruling out right, centre and justify covers both cases.
    if (!right)
        QVERIFY(!(a & (Qt::AlignHCenter | Qt::AlignJustify)));
}

// The starting values agree with the texts beside the sliders in the inventory: 0, 5 and 128. The
// ranges likewise match the end labels, such as -128 and 127 for sldOffset.
void TestMainWindowInventory::sliders_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("ticks");
    QTest::newRow("sldOffset") << -128 << 127 << 0 << 32;
    QTest::newRow("sldExposure") << 1 << 250 << 5 << 10;
    QTest::newRow("sldBinLevel") << 0 << 255 << 128 << 32;
}

void TestMainWindowInventory::sliders()
{
    AppFixture app;
    auto* s = app.window->findChild<HSlider*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(s);
    QCOMPARE(s->orientation(), Qt::Horizontal);
    QTEST(s->minimum(), "minimum");
    QTEST(s->maximum(), "maximum");
    QTEST(s->Value(), "value");
    // Any tick position will do, but without ticks the interval checked next would have no visible
    // effect.
    QVERIFY(s->tickPosition() != QSlider::NoTicks);
    QTEST(s->tickInterval(), "ticks");
    // The steps are the same for the three sliders and therefore have no column.
    QCOMPARE(s->singleStep(), 1);
    QCOMPARE(s->pageStep(), 5);
}

// Covers the state before start-up has filled or disabled anything, so a default set by start-up
// code does not belong here.
void TestMainWindowInventory::initialStates()
{
    AppFixture app;
    frmMain& w = *app.window;
    // Start-up disables Grab and Freerun; as created, every control is enabled.
    for (QWidget* c : w.findChildren<QWidget*>())
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    for (DropDownList* l :
         {control<DropDownList>(w, "cboChannel"), control<DropDownList>(w, "cboTrigger"),
          control<DropDownList>(w, "cboImageType")}) {
        // The lists are still empty at this point, and an index of -1 means that nothing is
        // selected.
        QCOMPARE(l->ListCount(), 0);
        QCOMPARE(l->ListIndex(), -1);
        QVERIFY(!l->isEditable());
    }
    QVERIFY(!control<QCheckBox>(w, "chkAScope")->isChecked());
    // Enabled and ticking are separate states: with an interval of 0 the timer is enabled yet does
    // not tick.
    QVERIFY(control<IntervalTimer>(w, "Timer1")->Enabled());
    QCOMPARE(control<IntervalTimer>(w, "Timer1")->Interval(), 0);
    QVERIFY(!control<IntervalTimer>(w, "Timer1")->isTicking());
}

// Supplies main() with an application object, which widgets need. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindowInventory)
#include "test_mainwindow_inventory.moc"
