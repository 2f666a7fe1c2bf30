// The operator's tools of the two views as a pair: linked pan, the crosshair, the A-scope row
// picked on either view and the status boxes.
#include <cmath>
#include <memory>

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "platform/Services.h"
#include "sdk/QelDisplayOverlay.h"
#include "sdk/QelImage.h"
#include "sdk/display/QelDisplayView.h"
#include "sdk/imaging/AScopeProfile.h"
#include "views/DisplayPair.h"

namespace {

// Page 0 and page 1 differ in every row, each row one level.
int rowLevel(int y, int page)
{
    // The mask wraps the level into one byte: row 52 of page 0 gives 260, which becomes 4. As 5 is
    // odd the levels repeat only after 256 rows, so within the 240 rows of the default page no two
    // rows of one page share a level.
    return (y * 5 + page * 40) & 0xff;
}

// A gray page pixel has equal channels, so it can't pass as bright red and green with dark blue.
// What passes was drawn over the page.
bool isYellow(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80;
}

// The low limit on green keeps yellow out, so a waveform pixel never counts as crosshair; equal
// gray channels fail as well.
bool isCrosshair(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 100 && qBlue(c) < 100;
}

// Two real views stacked in a window on a two-page image, each given its page as the main window
// gives them, and the pair over them.
struct Pair
{
    // The default page is larger than the 120 by 100 views in both directions, so both scroll even
    // before any zoom. Tests that need an unscrolled page pass a smaller size.
    explicit Pair(QSize page = QSize(300, 240))
    {
        image.data().shape(page.width(), page.height(), QelImageType::Gray);
        image.data().setPageCount(2);
        // Rows are filled one by one at multiples of the stride, since a row in memory may be
        // longer than the page is wide.
        for (int p = 0; p < 2; ++p)
            for (int y = 0; y < page.height(); ++y)
                std::fill_n(image.data().page(p) + std::ptrdiff_t(y) * image.data().stride(),
                            page.width(), std::uint8_t(rowLevel(y, p)));
        window.resize(140, 260);
        upper = new QelDisplayView("QelDisplayEx1", &window);
        lower = new QelDisplayView("QelDisplayEx2", &window);
        upper->setGeometry(10, 10, 120, 100);
        lower->setGeometry(10, 130, 120, 100);
        plus = new QPushButton("+", &window);
        minus = new QPushButton("-", &window);
        plus->setGeometry(0, 240, 20, 20);
        minus->setGeometry(30, 240, 20, 20);
        for (QelDisplayView* v : {upper, lower}) {
            v->setFocusPolicy(Qt::StrongFocus);
            v->InitWindow();
        }
        // The pair is built once both views are initialised and before the first image is shown,
        // and it works on references to the views, the image and the buttons.
        pair = std::make_unique<DisplayPair>(*upper, *lower, image, *plus, *minus);
        show();
    }

    // Shows page 0 above and page 1 below by switching the image's current page between the two
    // calls, then sets it back to 0. Tests call it again to act as a new grab.
    void show()
    {
        upper->ShowImage(image);
        image.CurrentPage(1);
        lower->ShowImage(image);
        image.CurrentPage(0);
    }

    QelDisplayView& view(int i) { return i == 0 ? *upper : *lower; }

    QelImage image {"QelImage1"};
    // Parent of the views and buttons, which it deletes; the raw pointers below own nothing.
    QWidget window;
    QelDisplayView* upper = nullptr;
    QelDisplayView* lower = nullptr;
    QPushButton* plus = nullptr;
    QPushButton* minus = nullptr;
    // Declared last so that it is destroyed first, while the views, buttons and image it refers to
    // still exist.
    std::unique_ptr<DisplayPair> pair;
};

// Looks the bar up by object name and gives null if there is none. Callers use the result
// unchecked, so a renamed bar crashes the test instead of failing a comparison.
QScrollBar* bar(QelDisplayView& view, const char* name)
{
    return view.findChild<QScrollBar*>(name);
}

// The page follows the pointer, so the scroll grows by from minus to: (60, 60) to (50, 40) scrolls
// by (10, 20).
void drag(QelDisplayView& view, QPoint from, QPoint to)
{
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    // Built by hand so that the move reports the left button as held. The button that caused the
    // event is NoButton, as Qt expects of a move.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view.mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
}

// The angle is in eighths of a degree, so 120 is one notch of a common wheel; a negative value
// turns it towards the user. The pixel delta stays null, as from a plain mouse.
void wheel(QelDisplayView& view, int angle)
{
    const QPointF at(20, 20);
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &event);
}

// A view of another make, without an overlay of its own.
class BareView : public QelDisplayEx
{
public:
    using QelDisplayEx::QelDisplayEx;

protected:
    void doInitWindow() override { }
    void doShowImage(QelImage&) override { }
    void doRefreshWindow() override { }
    double doMagnification() override { return 1.0; }
    void doSetMagnification(double) override { }
    void doSetAScope(qint32) override { }
};

} // namespace

class TestViewPairTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds this by its name and runs it before linkedPan to fill the table.
    void linkedPan_data();
    void linkedPan();
    void followerRaisesNoPanOfItsOwn();
    void zoomKeepsEachViewsCentre();
    void crosshairFollowsThePointerOnBothViews();
    void crosshairOffShowsNone();
    void shiftClickPicksTheRowOnBothViews();
    void statusBoxesOnBothViews();
    void aViewWithoutAnOverlayTakesNoTool();
};

void TestViewPairTools::linkedPan_data()
{
    QTest::addColumn<int>("from"); // 0 upper, 1 lower
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("linked");

    // Two link states, two source views and four ways to pan make 16 rows, each with its own name
    // so that a failure tells the combination.
    for (const bool linked : {true, false})
        for (const int from : {0, 1})
            for (const QString how : {"drag", "wheel", "keys", "scroll bar"})
                QTest::newRow(qPrintable(
                    QStringLiteral("%1 on the %2 view, %3")
                        .arg(how, from == 0 ? "upper" : "lower", linked ? "linked" : "not linked")))
                    << from << how << linked;
}

void TestViewPairTools::linkedPan()
{
    QFETCH(int, from);
    QFETCH(QString, how);
    QFETCH(bool, linked);
    Pair p;
    QVERIFY(p.pair->linkedPan());
    p.pair->setLinkedPan(linked);
    QCOMPARE(p.pair->linkedPan(), linked);
    p.upper->Magnification(1.5);
    p.lower->Magnification(1.5);
    QelDisplayView& source = p.view(from);
    QelDisplayView& other = p.view(1 - from);
    // Taken after the zoom, so that only the pan itself can make a difference in the unlinked
    // case.
    const QPoint otherBefore = other.scrollPosition();

    if (how == "drag") {
        drag(source, QPoint(60, 60), QPoint(35, 40));
    } else if (how == "wheel") {
        wheel(source, -120);
    } else if (how == "keys") {
        QTest::keyClick(&source, Qt::Key_Right);
        QTest::keyClick(&source, Qt::Key_Down);
    } else {
        QTest::mouseClick(bar(source, "horizontalScrollBar"), Qt::LeftButton, {},
                          QPoint(bar(source, "horizontalScrollBar")->width() - 30, 5));
    }
    // Without this check a pan that did nothing would pass, as both views would still agree at the
    // origin.
    QVERIFY2(source.scrollPosition() != QPoint(0, 0), "the source did not move");
    if (linked) {
        QCOMPARE(other.scrollPosition(), source.scrollPosition());
        QCOMPARE(other.pagePosition(), source.pagePosition());
    } else {
        QCOMPARE(other.scrollPosition(), otherBefore);
    }
}

// The following view must move silently. If it raised panned too, the two views could keep driving
// each other.
void TestViewPairTools::followerRaisesNoPanOfItsOwn()
{
    Pair p;
    QSignalSpy upperPanned(&p.upper->overlay(), &QelDisplayOverlay::panned);
    QSignalSpy lowerPanned(&p.lower->overlay(), &QelDisplayOverlay::panned);
    drag(*p.upper, QPoint(60, 60), QPoint(50, 40));
    QVERIFY(!upperPanned.isEmpty());
    QCOMPARE(lowerPanned.size(), 0);
    QCOMPARE(p.lower->scrollPosition(), QPoint(10, 20));
    // Back the other way, from the lower view.
    upperPanned.clear();
    QTest::keyClick(p.lower, Qt::Key_Home);
    QCOMPARE(upperPanned.size(), 0);
    QCOMPARE(p.upper->scrollPosition(), QPoint(0, 0));
}

void TestViewPairTools::zoomKeepsEachViewsCentre()
{
    Pair p;
    // The link is off while the bars are set, or the second setting would carry over to the first
    // view. The upper view ends at (100, 0) and the lower at (0, 80).
    p.pair->setLinkedPan(false);
    bar(*p.upper, "horizontalScrollBar")->setValue(100);
    bar(*p.lower, "verticalScrollBar")->setValue(80);
    p.pair->setLinkedPan(true);
    // Gives the page pixel in the middle of the viewport. With a viewport 100 wide, scroll 100 at
    // magnification 1 gives 150; at 1.5 the scroll has to become 175, as (175 + 50) / 1.5 is 150
    // again.
    auto centre = [](QelDisplayView& v) {
        const QRect vp = v.viewportRect();
        const QPoint s = v.scrollPosition();
        const double m = v.Magnification();
        return QPointF((s.x() + vp.width() / 2.0) / m, (s.y() + vp.height() / 2.0) / m);
    };
    const QPointF upper = centre(*p.upper);
    const QPointF lower = centre(*p.lower);
    p.pair->zoomIn();
    QCOMPARE(p.upper->Magnification(), 1.5);
    for (const auto& [view, before] : {std::pair {p.upper, upper}, std::pair {p.lower, lower}}) {
        const QPointF after = centre(*view);
        // Scroll positions are whole pixels, so the centre may be off by up to one page pixel
        // through rounding.
        QVERIFY2(std::abs(after.x() - before.x()) <= 1 && std::abs(after.y() - before.y()) <= 1,
                 qPrintable(view->objectName()));
    }
    // Linked pan is on during the zoom, yet it must not pull one view to the other's position.
    QVERIFY(p.upper->scrollPosition() != p.lower->scrollPosition());
    // Each page's shown part is its own view's.
    QCOMPARE(p.pair->shownPageRect(0), p.upper->shownPageRect());
    QCOMPARE(p.pair->shownPageRect(1), p.lower->shownPageRect());
    QVERIFY(p.pair->shownPageRect(0) != p.pair->shownPageRect(1));
    // The image has only pages 0 and 1, so the next index gives an empty rectangle.
    QCOMPARE(p.pair->shownPageRect(2), QRect());
}

void TestViewPairTools::crosshairFollowsThePointerOnBothViews()
{
    Pair p;
    // Unlinked for the whole test, so that the lower view alone is scrolled and one page pixel
    // lies at different places in the two views.
    p.pair->setLinkedPan(false);
    bar(*p.lower, "horizontalScrollBar")->setValue(7);
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    QVERIFY(!p.pair->crosshair());
    p.pair->setCrosshair(true);
    QVERIFY(p.pair->crosshair());

    QTest::mouseMove(p.upper, QPoint(30, 40));
    QTRY_COMPARE(p.upper->crosshairAt(), std::optional<QPoint>(QPoint(30, 40)));
    // Compared without waiting: once the upper view has the crosshair, the lower must have it too.
    QCOMPARE(p.lower->crosshairAt(), std::optional<QPoint>(QPoint(30, 40)));
    // The lower view, scrolled 7 pixels further, draws it 7 columns further left.
    const QImage lower = p.lower->grab().toImage();
    // Page column 30 is view column 23 here. Row 5 is away from the horizontal line, so this pixel
    // tests the vertical one; (60, 40) tests the horizontal.
    QVERIFY(isCrosshair(lower.pixel(23, 5)));
    QVERIFY(isCrosshair(lower.pixel(60, 40)));
    QVERIFY(!isCrosshair(lower.pixel(30, 5)));

    // Over the lower view the pointer's page pixel there goes to both.
    QTest::mouseMove(p.lower, QPoint(50, 20));
    // View column 50 plus the scroll of 7 is page column 57.
    QTRY_COMPARE(p.upper->crosshairAt(), std::optional<QPoint>(QPoint(57, 20)));
    QCOMPARE(p.lower->crosshairAt(), std::optional<QPoint>(QPoint(57, 20)));

    // Off both views it goes away.
    QTest::mouseMove(&p.window, QPoint(5, 120));
    QTRY_COMPARE(p.lower->crosshairAt(), std::nullopt);
    QCOMPARE(p.upper->crosshairAt(), std::nullopt);
}

void TestViewPairTools::crosshairOffShowsNone()
{
    Pair p;
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    QTest::mouseMove(p.upper, QPoint(30, 40));
    // The readout proves that the move has arrived. Without this wait the checks for no crosshair
    // would pass simply because nothing had happened yet.
    QTRY_VERIFY(!p.upper->readoutText().isEmpty());
    QCOMPARE(p.upper->crosshairAt(), std::nullopt);
    QCOMPARE(p.lower->crosshairAt(), std::nullopt);

    // Switched on with the pointer resting over a view, it shows without a move.
    p.pair->setCrosshair(true);
    QCOMPARE(p.lower->crosshairAt(), std::optional<QPoint>(QPoint(30, 40)));
    QTest::mouseMove(p.upper, QPoint(31, 40));
    QTRY_COMPARE(p.lower->crosshairAt(), std::optional<QPoint>(QPoint(31, 40)));
    p.pair->setCrosshair(false);
    QCOMPARE(p.upper->crosshairAt(), std::nullopt);
    QCOMPARE(p.lower->crosshairAt(), std::nullopt);
    QTest::mouseMove(p.upper, QPoint(32, 40));
    // Again waits for the new position in the readout before checking that no crosshair came with
    // it.
    QTRY_VERIFY(p.upper->readoutText().startsWith(QStringLiteral("32, 40")));
    QCOMPARE(p.lower->crosshairAt(), std::nullopt);
}

void TestViewPairTools::shiftClickPicksTheRowOnBothViews()
{
    Pair p(QSize(100, 80)); // smaller than the views: no scrolling
    p.pair->showAScope(true);
    // -1 means that no row is picked; the views then show the middle one, row 40 of 80.
    QCOMPARE(p.pair->aScopeRow(), -1);
    const int vh = p.upper->viewportRect().height();
    // Tells whether the waveform runs at the height of the given level. All pixels of a row share
    // one level, so the waveform is flat and column 50 serves as well as another. One pixel either
    // way is allowed for rounding, clamped to the viewport.
    auto waveformAt = [&](QelDisplayView& view, int level) {
        const QImage shown = view.grab().toImage();
        const int y = int(aScopeLevelY(level, vh));
        for (int dy = -1; dy <= 1; ++dy)
            if (isYellow(shown.pixel(50, std::clamp(y + dy, 0, vh - 1))))
                return true;
        return false;
    };
    // Row 40 has level 200 on page 0 and 240 on page 1, so each view must draw the profile of its
    // own page.
    QVERIFY(waveformAt(*p.upper, rowLevel(40, 0)));
    QVERIFY(waveformAt(*p.lower, rowLevel(40, 1)));

    // The page is neither scrolled nor zoomed, so view row 13 is page row 13, with levels 65 and
    // 105.
    QTest::mouseClick(p.lower, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 13));
    QCOMPARE(p.pair->aScopeRow(), 13);
    QCOMPARE(p.upper->aScopeRowShown(), 13);
    QCOMPARE(p.lower->aScopeRowShown(), 13);
    QVERIFY(waveformAt(*p.upper, rowLevel(13, 0)));
    QVERIFY(waveformAt(*p.lower, rowLevel(13, 1)));
    QVERIFY(!waveformAt(*p.upper, rowLevel(40, 0)));

    // A new grab keeps the row.
    p.show();
    QCOMPARE(p.upper->aScopeRowShown(), 13);
    QVERIFY(waveformAt(*p.upper, rowLevel(13, 0)));

    // Shift+click off the page on the upper view: the middle row on both again.
    QTest::mouseClick(p.upper, Qt::LeftButton, Qt::ShiftModifier, QPoint(110, 13));
    QCOMPARE(p.pair->aScopeRow(), -1);
    QCOMPARE(p.lower->aScopeRowShown(), 40);
}

void TestViewPairTools::statusBoxesOnBothViews()
{
    Services services;
    // The lambda below captures this by reference, so time stands still until the test adds to it
    // and no real waiting is needed.
    auto now = Services::Clock::time_point {} + std::chrono::hours(1);
    services.clock = [&] {
        return now;
    };
    Pair p;
    QVERIFY(p.pair->statusBoxes());
    // The boxes are on, but nothing has been reported yet, so the text is empty.
    QCOMPARE(p.upper->statusText(), QString());
    p.pair->setGrabCounters(1234, 3);
    for (QelDisplayView* v : {p.upper, p.lower})
        QCOMPARE(v->statusText(), QStringLiteral("0.0 fps  #1234  failed 3"));
    now += std::chrono::milliseconds(200);
    p.pair->showNotice(QStringLiteral("shot.png"));
    now += std::chrono::milliseconds(200);
    p.pair->setRecordingStatus(QStringLiteral("recording: 57 written, 2 dropped"));
    // Counters, notice and recording state each take a line, in that order. The comparison retries
    // because the text may arrive later through the event loop.
    for (QelDisplayView* v : {p.upper, p.lower})
        QTRY_COMPARE(v->statusText(),
                     QStringLiteral("0.0 fps  #1234  failed 3\nshot.png\n"
                                    "recording: 57 written, 2 dropped"));
    p.pair->setStatusBoxes(false);
    QVERIFY(!p.pair->statusBoxes());
    for (QelDisplayView* v : {p.upper, p.lower})
        QCOMPARE(v->statusText(), QString());
    // Switching the boxes off only hides the text: it returns without a new report.
    p.pair->setStatusBoxes(true);
    QVERIFY(!p.lower->statusText().isEmpty());
}

// Paired with a view that has no overlay, the tools act on the other view alone, and the
// stand-in that serves the bare view does not become that view's overlay.
void TestViewPairTools::aViewWithoutAnOverlayTakesNoTool()
{
    QelImage image("QelImage1");
    image.data().shape(300, 240, QelImageType::Gray);
    image.data().setPageCount(2);
    QWidget window;
    window.resize(140, 260);
    auto* real = new QelDisplayView("QelDisplayEx1", &window);
    auto* bare = new BareView("QelDisplayEx2", &window);
    real->setGeometry(10, 10, 120, 100);
    bare->setGeometry(10, 130, 120, 100);
    QPushButton plus;
    QPushButton minus;
    real->InitWindow();
    real->ShowImage(image);
    QCOMPARE(QelDisplayOverlay::of(*real), &real->overlay());
    QCOMPARE(QelDisplayOverlay::of(*bare), nullptr);
    // Kept to show at the end that the pair has added no child to the bare view.
    const QObjectList bareChildren = bare->children();

    DisplayPair pair(*real, *bare, image, plus, minus);
    QCOMPARE(QelDisplayOverlay::of(*bare), nullptr);
    pair.setGrabCounters(7, 1);
    QCOMPARE(real->statusText(), QStringLiteral("0.0 fps  #7  failed 1"));
    pair.setAScopeRow(12);
    QCOMPARE(real->aScopeRowShown(), 12);
    pair.setCrosshair(true);
    pair.setCrosshair(false);
    QVERIFY(!pair.shownPageRect(0).isEmpty());
    // Without an overlay there is no shown part to report, so the rectangle is null.
    QCOMPARE(pair.shownPageRect(1), QRect());
    // A linked pan of the real view goes to the stand-in, which does nothing.
    drag(*real, QPoint(60, 60), QPoint(50, 40));
    QCOMPARE(real->scrollPosition(), QPoint(10, 20));
    QCOMPARE(bare->children(), bareChildren);
}

// Supplies main with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestViewPairTools)
#include "test_view_pair_tools.moc"
