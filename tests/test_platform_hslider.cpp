/*
 * Drives an HSlider through key presses, mouse clicks, drags and direct SetValue calls, and checks
 * which of them emit Scroll. Each test builds its own fixture, whose slot stores what Value()
 * returns while Scroll is being emitted, so a signal sent before the value is updated would show
 * up as a wrong entry. User input must leave one entry per change, while SetValue must leave none,
 * and throws CallRefused for a value outside the range.
 */
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>

#include "platform/CallRefused.h"
#include "platform/HSlider.h"

// A slider as the offset slider: -128..127 at 0, wide enough to click beside the thumb.
class SliderFixture
{
public:
    SliderFixture()
    {
        slider.setRange(-128, 127);
        slider.SetValue(0);
        slider.resize(300, 30);
        slider.show();
        // Records Value() as read inside the slot, since the tests need the value a Scroll handler
        // would see.
        QObject::connect(&slider, &HSlider::Scroll, &slider,
                         [this] { valuesSeen.append(slider.Value()); });
    }

    // Gives the thumb's rectangle in the slider's own coordinates, as the style computes it. The
    // option is filled by hand because QSlider's initStyleOption is protected.
    QRect handle() const
    {
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = slider.orientation();
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = slider.sliderPosition();
        option.sliderValue = slider.value();
        option.singleStep = slider.singleStep();
        option.pageStep = slider.pageStep();
        return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                              &slider);
    }

    HSlider slider;
    QList<int> valuesSeen;
};

class TestHSlider : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keysScrollWithTheNewValue_data();
    void keysScrollWithTheNewValue();
    void clickBesideThumbStepsByFive();
    void dragScrollsOncePerPosition();
    void codeMovesWithoutScroll();
    void codeOutsideRangeIsRefused_data();
    void codeOutsideRangeIsRefused();
};

void TestHSlider::keysScrollWithTheNewValue_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("scrolls");

    QTest::newRow("right arrow steps 1") << 0 << int(Qt::Key_Right) << QList<int> {1};
    QTest::newRow("left arrow steps 1") << 0 << int(Qt::Key_Left) << QList<int> {-1};
    QTest::newRow("page up steps 5") << 0 << int(Qt::Key_PageUp) << QList<int> {5};
    QTest::newRow("page down steps 5") << 0 << int(Qt::Key_PageDown) << QList<int> {-5};
    QTest::newRow("home goes to the minimum") << 0 << int(Qt::Key_Home) << QList<int> {-128};
    QTest::newRow("end goes to the maximum") << 0 << int(Qt::Key_End) << QList<int> {127};
    // 125 + 5 would be 130, so the step is cut to 127 and still scrolls once.
    QTest::newRow("page up stops at the maximum") << 125 << int(Qt::Key_PageUp) << QList<int> {127};
    // An empty list means that no Scroll may come at all, not even one repeating 127.
    QTest::newRow("right arrow at the maximum moves nothing")
        << 127 << int(Qt::Key_Right) << QList<int> {};
}

void TestHSlider::keysScrollWithTheNewValue()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(QList<int>, scrolls);

    SliderFixture f;
    f.slider.SetValue(start);
    QTest::keyClick(&f.slider, Qt::Key(key));

    QCOMPARE(f.valuesSeen, scrolls);
    QCOMPARE(f.slider.Value(), scrolls.isEmpty() ? start : scrolls.last());
    // Qt's value() and the slider's own Value() must agree after the key.
    QCOMPARE(f.slider.value(), f.slider.Value());
}

void TestHSlider::clickBesideThumbStepsByFive()
{
    SliderFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.slider));
    const QRect handle = f.handle();

    QTest::mouseClick(&f.slider, Qt::LeftButton, {},
                      QPoint(f.slider.width() - 3, handle.center().y()));
    QCOMPARE(f.valuesSeen, QList<int> {5});

    // The thumb has moved since handle was read, but only its height is used here, so the
    // rectangle still serves. This click takes 5 back to 0.
    QTest::mouseClick(&f.slider, Qt::LeftButton, {}, QPoint(2, handle.center().y()));
    QCOMPARE(f.valuesSeen, (QList<int> {5, 0}));
}

void TestHSlider::dragScrollsOncePerPosition()
{
    SliderFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.slider));
    const QRect handle = f.handle();
    const QPoint grip = handle.center();

    QTest::mousePress(&f.slider, Qt::LeftButton, {}, grip);
    // 256 values share at most 300 pixels, so a move of 10 pixels passes several values and each
    // of the three must scroll.
    for (int dx : {10, 20, 30})
        QTest::mouseMove(&f.slider, grip + QPoint(dx, 0));
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, grip + QPoint(30, 0));

    QVERIFY(f.valuesSeen.size() >= 3);
    // Strictly rising values also rule out duplicates, such as a second Scroll from the release at
    // the last position.
    for (int i = 1; i < f.valuesSeen.size(); ++i)
        QVERIFY2(f.valuesSeen.at(i) > f.valuesSeen.at(i - 1), "one Scroll per new position");
    QCOMPARE(f.valuesSeen.last(), f.slider.Value());
    QVERIFY(f.slider.Value() > 0);
}

void TestHSlider::codeMovesWithoutScroll()
{
    SliderFixture f;
    QSignalSpy spy(&f.slider, &HSlider::Scroll);

    // Covers both ends of the range, which are accepted, and setting 5 when it is already 5.
    for (int v : {-128, 127, 5, 5})
        f.slider.SetValue(v);

    QCOMPARE(spy.count(), 0);
    QCOMPARE(f.slider.Value(), 5);
    QCOMPARE(f.slider.value(), 5);
}

void TestHSlider::codeOutsideRangeIsRefused_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("below the minimum") << -129;
    QTest::newRow("above the maximum") << 128;
    QTest::newRow("far outside") << std::numeric_limits<int>::min();
}

void TestHSlider::codeOutsideRangeIsRefused()
{
    QFETCH(int, value);
    SliderFixture f;
    // 7 is neither 0 nor a limit, so a refused call that reset or clamped the value would be
    // noticed.
    f.slider.SetValue(7);
    QSignalSpy spy(&f.slider, &HSlider::Scroll);

    QVERIFY_THROWS_EXCEPTION(CallRefused, f.slider.SetValue(value));

    QCOMPARE(f.slider.Value(), 7);
    QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(TestHSlider)
#include "test_platform_hslider.moc"
