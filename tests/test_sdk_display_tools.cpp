// The display view's operator's tools on one view: the status box, the keys, the A-scope row
// picked by Shift+click, the crosshair and the part of the page shown.
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include "platform/Services.h"
#include "sdk/QelDisplayOverlay.h"
#include "sdk/QelImage.h"
#include "sdk/display/QelDisplayView.h"
#include "sdk/display/StatusBoxImage.h"
#include "sdk/display/ViewStatus.h"
#include "sdk/imaging/AScopeProfile.h"
#include "sdk/imaging/ScalePage.h"

using namespace std::chrono_literals;

namespace {

// Each pixel's value from its place, so a wrong column or row shows.
std::unique_ptr<QelImage> image(int w, int h, int (*value)(int x, int y))
{
    // Builds a one-page gray image. The name matters to toolsLeaveTheTraceAsItIs(), which expects
    // "ShowImage(QelImage1)" in its trace.
    auto img = std::make_unique<QelImage>("QelImage1");
    ImageData& d = img->data();
    d.shape(w, h, QelImageType::Gray);
    // Rows are found through stride(), since a row in memory may be longer than w. The product is
    // widened to ptrdiff_t before it is added to x.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.page(0)[std::ptrdiff_t(y) * d.stride() + x] = std::uint8_t(value(x, y));
    return img;
}

// One step right adds 37 and one step down adds 11, modulo 256: (1, 0) is 37 and (0, 1) is 11. A
// drawing shifted by a single pixel therefore differs nearly everywhere.
int pattern(int x, int y)
{
    return (x * 37 + y * 11) & 0xff;
}

// Every row one level, each row another.
int rowLevel(int, int y)
{
    // Row 7 has level 56 and row 24 has level 192. The levels repeat after 32 rows, so tests that
    // tell rows apart must not compare rows 32 apart.
    return (y * 8) & 0xff;
}

// Draws the whole widget afresh into an image, whatever the window on the screen holds. The RGB32
// format matches referenceDrawing(), so the two can be compared pixel by pixel.
QImage grabView(QelDisplayView& view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// View pixel (x, y) shows page pixel floor((x + scroll) / mag), or the background.
QImage referenceDrawing(const QelImage& img, double mag, QPoint scroll, QSize size)
{
    // An independent, slow drawing of page 0 that the tests hold the view's own drawing against.
    // It knows nothing of the box, the waveform or the crosshair, so these show up as differences.
    const PageSource src = PageSource::of(img.data(), 0);
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // With mag 3 and a scroll of 12, view column 19 gives (19 + 12) / 3 = 10.33, so page
            // column 10.
            const double sx = std::floor((x + scroll.x()) / mag);
            const double sy = std::floor((y + scroll.y()) / mag);
            QRgb px = QelDisplayView::kBackground;
            // The bounds are checked on the floored doubles before the casts, so level() is never
            // asked for a pixel off the page.
            if (sx >= 0 && sy >= 0 && sx < src.width && sy < src.height)
                px = qRgb(src.level(int(sx), int(sy)), src.level(int(sx), int(sy)),
                          src.level(int(sx), int(sy)));
            out.setPixel(x, y, px);
        }
    return out;
}

// Counts the pixels of area that differ in colour; the mask drops the alpha byte. The area must
// lie inside both images, because pixel() is called without a bounds check here.
int differences(const QImage& got, const QImage& want, const QRect& area)
{
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <= and not <.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (got.pixel(x, y) & 0xffffff) != (want.pixel(x, y) & 0xffffff);
    return n;
}

// Recognises the waveform. A gray page pixel has three equal channels, so it can't be above 200 in
// red and below 80 in blue at once; the page itself never counts as waveform.
bool isYellow(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80;
}

// Recognises the crosshair by the same reasoning as isYellow(): no gray level passes both the red
// and the green limit.
bool isCrosshair(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 100 && qBlue(c) < 100;
}

// Finds a scroll bar by its object name among the view's children. The result is nullptr for an
// unknown name, and the callers use it unchecked.
QScrollBar* bar(QelDisplayView& view, const char* name)
{
    return view.findChild<QScrollBar*>(name);
}

// A parent that records the keys its child passes on.
class KeyParent : public QWidget
{
public:
    // The keys that reached the parent, in order, without the modifier keys themselves.
    QList<int> keys;

protected:
    // Qt offers a key press to the parent when the child ignores it, so an entry here means that
    // the view left the key alone.
    void keyPressEvent(QKeyEvent* event) override
    {
        // QTest sends a press of the modifier key before the key it modifies. Without this filter,
        // Ctrl+Right would be recorded as two keys.
        if (!QList<int> {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt}.contains(event->key()))
            keys << event->key();
    }
};

// Records the regions of the view's paint events.
class PaintRegions : public QObject
{
public:
    // One region for each paint event, in the order of arrival. Tests clear the list just before
    // the step they want to observe.
    QList<QRegion> regions;

protected:
    // Returning false lets the event go on to the view, so watching the paints doesn't stop the
    // drawing.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The cast is valid because the type has been checked first.
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// A view of viewSize at the top-left of window, shown, with img and the counters in its box;
// nullptr when the window does not come up.
QelDisplayView* shownWithCounters(QWidget& window, QelImage& img, QSize windowSize, QSize viewSize)
{
    // The view is a child of window, so window deletes it; callers keep the pointer no longer than
    // their window.
    window.resize(windowSize);
    auto* view = new QelDisplayView("QelDisplayEx1", &window);
    view->setGeometry(QRect(QPoint(0, 0), viewSize));
    view->InitWindow();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    view->ShowImage(img);
    view->setGrabCounters(1, 0);
    // Handles the paints posted by the calls above, so they don't land in a PaintRegions filter
    // that the caller installs afterwards.
    QCoreApplication::processEvents();
    return view;
}

} // namespace

// Each slot is a test, and a slot with the suffix _data supplies the rows for the test of the same
// name. Every run of a test gets its own Services with a clock that stands still until advance()
// moves it. Waits such as QTRY_COMPARE and qWait() pass in real time and leave that clock
// untouched, so a test controls what time the view reads apart from when its timers fire.
class TestSdkDisplayTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void noBoxUntilSomethingIsPushed();
    void frameRateOverTheLastSecond_data();
    void frameRateOverTheLastSecond();
    void frameRateFromTheIntervals_data();
    void frameRateFromTheIntervals();
    void boxRedrawnAtMostTenTimesASecond();
    void boxRepaintsOnlyItsArea();
    void newPageRepaintsThePageAndItsOverlayOnly();
    void movedWaveformLeavesNoStalePixels_data();
    void movedWaveformLeavesNoStalePixels();
    void noticeGoesAfterThreeSeconds();
    void recordingLineStays();
    void boxHiddenAndShownAgain();
    void problemAndHintLinesStayUntilReplaced();
    void longLineWrapsWithinTheView_data();
    void longLineWrapsWithinTheView();
    void boxImageDrawnAgainOnlyForAChange_data();
    void boxImageDrawnAgainOnlyForAChange();

    void keysPan_data();
    void keysPan();
    void keysTheViewDoesNotUseGoToTheParent_data();
    void keysTheViewDoesNotUseGoToTheParent();

    void shiftClickPicksTheAScopeRow();
    void plainClickKeepsTheRow();

    void crosshairDrawnThroughThePixel();
    void shownPageRect_data();
    void shownPageRect();

    void toolsLeaveTheTraceAsItIs();

private:
    // Moves the time the view reads, but runs no events. A test that expects a timer to act on the
    // new time must wait for it afterwards, usually with QTRY_COMPARE.
    void advance(std::chrono::milliseconds by) { now_ += by; }

    // Made in init() and dropped in cleanup(). The tests' views are locals, or children of a local
    // window, so they are gone before the Services they were used with.
    std::optional<Services> services_;
    // The present time of the tests' clock. The lambda set in init() reads it on each call, so a
    // change takes effect without setting the clock again.
    Services::Clock::time_point now_ {};
};

// QtTest runs this before each test and before each data row, so no row sees the clock or the
// callbacks of the one before it.
void TestSdkDisplayTools::init()
{
    // Starting an hour past the epoch keeps times a few seconds back positive, and keeps a default
    // time_point well in the past.
    now_ = Services::Clock::time_point {} + 1h;
    services_.emplace();
    services_->clock = [this] {
        return now_;
    };
}

void TestSdkDisplayTools::cleanup()
{
    // Drops the callbacks together with Services. toolsLeaveTheTraceAsItIs() leaves a trace
    // callback that refers to a local vector, so it must not live on into another run.
    services_.reset();
}

void TestSdkDisplayTools::noBoxUntilSomethingIsPushed()
{
    auto img = image(64, 48, pattern);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(80, 60);
    view.InitWindow();
    // Five frames 50 ms apart would make a rate, but frames alone must not open the box; it takes
    // counters or a line of text.
    for (int i = 0; i < 5; ++i) {
        advance(50ms);
        view.ShowImage(*img);
    }
    QCOMPARE(view.statusText(), QString());
    const QRect vp = view.viewportRect();
    // The 64 x 48 page leaves a border in the 80 x 60 view, so this comparison covers the
    // background as well as the page.
    QCOMPARE(differences(grabView(view), referenceDrawing(*img, 1, {}, vp.size()), vp), 0);

    // Pushed in, the box covers part of the bottom-left corner and nothing else.
    view.setGrabCounters(3, 0);
    // The rate is 0.0 although five frames were shown: the expected text leaves out frames from
    // before the counters were first pushed.
    QCOMPARE(view.statusText(), QStringLiteral("0.0 fps  #3  failed 0"));
    const QImage shown = grabView(view);
    QVERIFY(differences(shown, referenceDrawing(*img, 1, {}, vp.size()), vp) > 0);
    // The top third of the viewport must match the plain drawing, which proves that the box stays
    // near the bottom.
    QCOMPARE(differences(shown, referenceDrawing(*img, 1, {}, vp.size()),
                         QRect(0, 0, vp.width(), vp.height() / 3)),
             0);
    // A point 4 pixels in from the left and close to the bottom edge lies inside the box, so it
    // must no longer show the page.
    QVERIFY(shown.pixel(4, vp.height() - 5)
            != referenceDrawing(*img, 1, {}, vp.size()).pixel(4, vp.height() - 5));
}

void TestSdkDisplayTools::frameRateOverTheLastSecond_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("spacingMs");
    QTest::addColumn<int>("waitMs"); // after the last frame
    QTest::addColumn<QString>("rate");

    // The rate counts intervals, not frames: 20 frames span 19 intervals in 950 ms, and 19 / 0.95
    // s is 20.0.
    QTest::newRow("20 frames 50 ms apart") << 20 << 50 << 0 << "20.0";
    QTest::newRow("40 frames 50 ms apart count the last second") << 40 << 50 << 0 << "20.0";
    // Half a second of frames 100 ms apart is a rate of 10 a second, not 5.
    QTest::newRow("5 frames 100 ms apart") << 5 << 100 << 0 << "10.0";
    // After the wait the first frame is exactly 1000 ms old and drops out. The other nine span 8
    // intervals in 800 ms, which is still 10.0.
    QTest::newRow("frames leaving the second keep the rate of the rest")
        << 10 << 100 << 100 << "10.0";
    // 1000 / 143 is 6.99, shown with one decimal as 7.0.
    QTest::newRow("7 frames a second, 143 ms apart") << 30 << 143 << 0 << "7.0";
    QTest::newRow("a second after the last frame") << 20 << 50 << 1000 << "0.0";
}

void TestSdkDisplayTools::frameRateOverTheLastSecond()
{
    QFETCH(int, frames);
    QFETCH(int, spacingMs);
    QFETCH(int, waitMs);
    QFETCH(QString, rate);
    auto img = image(16, 16, pattern);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(200, 60);
    view.InitWindow();
    // The counters come before the frames so that the box exists and the frames enter its rate.
    view.setGrabCounters(1234, 2);
    // The clock moves before each frame, so after the loop it reads the time of the last frame and
    // waitMs is the age of that frame.
    for (int i = 0; i < frames; ++i) {
        advance(std::chrono::milliseconds(spacingMs));
        view.ShowImage(*img);
    }
    advance(std::chrono::milliseconds(waitMs));
    // Waits rather than compares at once, because a change within 100 ms of the last drawing
    // reaches the text through a timer.
    QTRY_COMPARE(view.statusText(), rate + QStringLiteral(" fps  #1234  failed 2"));
}

using FrameTimes = QList<double>; // ms
// Lets QtTest keep a FrameTimes in a data column. The macro has to stand outside any namespace and
// before the first addColumn that uses the type.
Q_DECLARE_METATYPE(FrameTimes)

namespace {

// Frames `spacingMs` apart from 0 up to `untilMs`.
FrameTimes evenly(double spacingMs, double untilMs)
{
    // Each time is i * spacingMs and not a running sum, so rounding errors don't pile up. The
    // small slack keeps a last frame that falls on untilMs but for rounding: evenly(49.9, 998)
    // gives 21 frames, from 0 to 20 * 49.9.
    FrameTimes out;
    for (int i = 0; i * spacingMs <= untilMs + 1e-9; ++i)
        out << i * spacingMs;
    return out;
}

} // namespace

void TestSdkDisplayTools::frameRateFromTheIntervals_data()
{
    QTest::addColumn<FrameTimes>("frames");
    QTest::addColumn<double>("nowMs");
    QTest::addColumn<QString>("rate");

    QTest::newRow("no frame") << FrameTimes {} << 500.0 << "0.0";
    QTest::newRow("a single frame") << FrameTimes {100} << 100.0 << "0.0";
    // One interval of 50 ms is enough for a rate: 1 / 0.05 s is 20.0.
    QTest::newRow("two frames 50 ms apart") << FrameTimes {0, 50} << 50.0 << "20.0";
    QTest::newRow("free run 50 ms apart") << evenly(50, 3000) << 3000.0 << "20.0";
    // Ticks a little early fit 21 frames into one second; they are still 20 a second.
    QTest::newRow("free run 49.9 ms apart, 21 frames in the second")
        << evenly(49.9, 998) << 998.0 << "20.0";
    // The second before 2030 ms holds the frames from 1050 to 2000 ms, 19 intervals in 950 ms. The
    // 30 ms since the last frame must not lower the rate.
    QTest::newRow("free run 50 ms apart, read between frames")
        << evenly(50, 2000) << 2030.0 << "20.0";
    // The frame at 2000 ms is a full second old and is left out. The seven after it span 6
    // intervals in 857 ms, which is 7.0.
    QTest::newRow("7 a second") << evenly(1000.0 / 7, 3000) << 3000.0 << "7.0";
    QTest::newRow("7 a second, just started") << evenly(1000.0 / 7, 300) << 300.0 << "7.0";
    // Frames at 0 ms and 600 ms to 800 ms: the one a second old is out, the rest are 100 ms apart.
    QTest::newRow("a frame a second old is left out")
        << FrameTimes {0, 600, 700, 800} << 1000.0 << "10.0";
    // At 1050 ms the frame from 50 ms is exactly a second old and out. The one from 100 ms stays,
    // but a single frame has no interval to measure.
    QTest::newRow("one frame left in the second") << FrameTimes {0, 50, 100} << 1050.0 << "0.0";
    QTest::newRow("a second after the last frame") << evenly(50, 1000) << 2000.0 << "0.0";
    // The interval is zero here, so this row guards against a division by zero.
    QTest::newRow("two frames at one instant") << FrameTimes {100, 100} << 100.0 << "0.0";
    // The last frame is earlier than the first, a negative span; it must give 0.0 and not a
    // negative rate.
    QTest::newRow("a clock that went back") << FrameTimes {500, 400} << 400.0 << "0.0";
}

// The rate from the view's status alone, on a clock of its own.
void TestSdkDisplayTools::frameRateFromTheIntervals()
{
    QFETCH(FrameTimes, frames);
    QFETCH(double, nowMs);
    QFETCH(QString, rate);
    // Rounds to whole microseconds, fine enough for spacings such as 142.857 ms. Truncating could
    // move a frame by a microsecond across the one-second limit.
    const auto at = [](double ms) {
        return ViewStatus::Clock::time_point {}
        + std::chrono::microseconds(std::llround(ms * 1000));
    };
    ViewStatus status;
    status.setCounters(7, 1);
    for (double t : frames)
        status.frameShown(at(t));
    // The text has one line for each kind of message; section() takes the first, which holds the
    // rate and the counters.
    QCOMPARE(status.text(at(nowMs)).section(QLatin1Char('\n'), 0, 0),
             rate + QStringLiteral(" fps  #7  failed 1"));
}

void TestSdkDisplayTools::boxRedrawnAtMostTenTimesASecond()
{
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(200, 60);
    view.InitWindow();
    // The first counters are drawn at once, and the 100 ms limit runs from that drawing.
    view.setGrabCounters(1, 0);
    QCOMPARE(view.statusText(), QStringLiteral("0.0 fps  #1  failed 0"));
    // Within 100 ms of the last drawing the box waits; its timer brings the text later.
    advance(60ms);
    view.setGrabCounters(2, 0);
    QCOMPARE(view.statusText(), QStringLiteral("0.0 fps  #1  failed 0"));
    // The test's clock still reads 60 ms here. The pending text is brought by a timer in real
    // time, without any further call to the view.
    QTRY_COMPARE(view.statusText(), QStringLiteral("0.0 fps  #2  failed 0"));
    // 100 ms later a change shows at once.
    advance(100ms);
    // The delayed drawing was made with the clock at 60 ms, so at 160 ms the limit is just met and
    // the compare needs no wait.
    view.setGrabCounters(3, 1);
    QCOMPARE(view.statusText(), QStringLiteral("0.0 fps  #3  failed 1"));
}

void TestSdkDisplayTools::boxRepaintsOnlyItsArea()
{
    auto img = image(300, 200, pattern);
    QWidget window;
    QelDisplayView* view = shownWithCounters(window, *img, QSize(320, 240), QSize(300, 220));
    QVERIFY(view);

    PaintRegions paints;
    // Installed after the set-up, so what is recorded comes from the change of the counters.
    view->installEventFilter(&paints);
    advance(200ms);
    // The long number makes the box wider than before, so the repaint has to cover more than the
    // old box. The 200 ms before it keep the limit on redrawing out of the way.
    view->setGrabCounters(123456789, 0);
    QTRY_VERIFY(!paints.regions.isEmpty());
    const QRect vp = view->viewportRect();
    for (const QRegion& r : paints.regions) {
        // The bounds describe the bottom-left corner loosely, because the box's exact size depends
        // on the font: near the left edge, reaching to within a few pixels of the bottom, in the
        // lower half and narrower than the viewport.
        const QRect b = r.boundingRect();
        QVERIFY2(b.left() < 10 && b.bottom() >= vp.height() - 6 && b.top() > vp.height() / 2
                     && b.width() < vp.width(),
                 qPrintable(QStringLiteral("repainted %1,%2 %3x%4")
                                .arg(b.x())
                                .arg(b.y())
                                .arg(b.width())
                                .arg(b.height())));
    }
}

// A new page in the same layout repaints the page and the waveform over it, not the background
// around them; what is on the screen afterwards is what a whole drawing gives.
void TestSdkDisplayTools::newPageRepaintsThePageAndItsOverlayOnly()
{
    auto img = image(40, 30, rowLevel);
    QWidget window;
    QelDisplayView* view = shownWithCounters(window, *img, QSize(120, 100), QSize(100, 80));
    QVERIFY(view);
    // Reads what is on the screen and cuts the view out of it. Pixels that a partial repaint
    // missed are still there, while grabView() draws everything anew; comparing the two finds
    // them.
    auto onScreen = [&] {
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(view->geometry());
    };

    PaintRegions paints;
    view->installEventFilter(&paints);
    for (const bool aScope : {false, true}) {
        view->AScope(aScope ? 1 : 0);
        // Handles the repaint caused by switching the A-scope, so that the first region recorded
        // after clear() belongs to the new page.
        QCoreApplication::processEvents();
        paints.regions.clear();
        // Overwrites the page in place, in the same size, so that the layout stays the same. The
        // view learns of it through ShowImage.
        std::fill_n(img->data().page(0), img->data().pageBytes(), std::uint8_t(aScope ? 250 : 10));
        // The clock doesn't move in this test, so all frames fall at one instant, the rate stays
        // 0.0 and the box's text is unchanged by the new page.
        view->ShowImage(*img);
        QTRY_VERIFY(!paints.regions.isEmpty());
        const QRect painted = paints.regions.first().boundingRect();
        // With the A-scope, also where the waveform was (level 10, at the bottom) and is now
        // (level 250, at the top), over the page's columns only.
        const QRect want = aScope ? QRect(0, 0, 42, 80) : QRect(0, 0, 42, 32);
        // The 40 x 30 page may be exceeded by two pixels on the right and at the bottom. With the
        // A-scope the full 80 rows are allowed, but still no more columns.
        QVERIFY2(want.contains(painted),
                 qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                                .arg(painted.x())
                                .arg(painted.y())
                                .arg(painted.width())
                                .arg(painted.height())));
        const QImage screen = onScreen();
        // Without a screen grab the comparison can't be made, so the test is skipped and not
        // failed. The checks of the painted region above have run by then.
        if (screen.isNull())
            QSKIP("the platform grabs no window");
        QCOMPARE(differences(screen, grabView(*view), view->rect()), 0);
    }
    // A waveform below a short page is repainted there too.
    view->setAScopeRow(-1);
    // Level 0 puts the waveform at the bottom of the view, far below the page's 30 rows. The
    // A-scope is still on from the last pass of the loop.
    std::fill_n(img->data().page(0), img->data().pageBytes(), std::uint8_t(0));
    view->ShowImage(*img);
    QCoreApplication::processEvents();
    paints.regions.clear();
    std::fill_n(img->data().page(0), img->data().pageBytes(), std::uint8_t(128));
    view->ShowImage(*img);
    QTRY_VERIFY(!paints.regions.isEmpty());
    // The old waveform lay near row 79, so a repaint that ended with the page would leave it on
    // the screen. To the right, the repaint must end close to the 40 columns of the page.
    QVERIFY(paints.regions.first().boundingRect().bottom() > 60);
    QVERIFY(paints.regions.first().boundingRect().right() < 50);
    QCOMPARE(differences(onScreen(), grabView(*view), view->rect()), 0);
}

// Profiles of a scan line, by view column's page pixel: peaks and dips away from the view's top
// and bottom, where the outline's joins and caps reach past the line's points.
using Profile = int (*)(int x);

int flatLow(int)
{
    // A low level, so the line lies near the bottom of the view, away from the peaks it replaces.
    return 20;
}

int peaksEvery5(int x)
{
    // Peaks of one column at 2, 7, 12 and so on, with four lower columns between them.
    return x % 5 == 2 ? 200 : 110;
}

int peaksEvery5Shifted(int x)
{
    // The same shape with its peaks at 0, 5, 10: every old peak has to be wiped, and a new one
    // drawn elsewhere.
    return x % 5 == 0 ? 200 : 110;
}

int dipsEvery3(int x)
{
    // Dips at 1, 4, 7 and so on, so the outline reaches downwards between higher neighbours.
    return x % 3 == 1 ? 60 : 150;
}

int sawtooth(int x)
{
    // The levels run 60, 100, 140, 180 and drop back to 60, which gives slopes as well as steep
    // edges.
    return 60 + (x % 4) * 40;
}

int stepAtTheEnd(int x)
{
    return x >= 37 ? 190 : 70;
}

void TestSdkDisplayTools::movedWaveformLeavesNoStalePixels_data()
{
    QTest::addColumn<double>("mag");
    QTest::addColumn<QList<int>>("before"); // a level per page column, every row shifted by one
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("pickedRow"); // picked between the two pages; -1: the middle row kept

    auto levels = [](Profile profile) {
        QList<int> out;
        // Row y of the page reads the profile from column y on. With 40 columns and 30 rows the
        // highest index is 39 + 29 = 68, so 80 levels are enough; a larger page would need more.
        for (int x = 0; x < 80; ++x)
            out << profile(x);
        return out;
    };
    auto row = [&](const char* name, double mag, Profile before, Profile after, int picked = -1) {
        QTest::newRow(name) << mag << levels(before) << levels(after) << picked;
    };
    row("peaks move along the line", 1.0, peaksEvery5, peaksEvery5Shifted);
    row("peaks at 4 become a flat line", 4.0, peaksEvery5, flatLow);
    row("a flat line becomes dips at 3", 3.0, flatLow, dipsEvery3);
    row("a sawtooth at 2 becomes peaks", 2.0, sawtooth, peaksEvery5Shifted);
    row("a step at the page's right edge goes", 1.0, stepAtTheEnd, flatLow);
    row("a step at 0.5 becomes dips", 0.5, stepAtTheEnd, dipsEvery3);
    // The waveform to be wiped is here the one of row 4 and not that of the middle row, so the
    // view must remember where the waveform was last drawn.
    row("another row picked, then a new page", 3.0, peaksEvery5, dipsEvery3, 4);
}

// After a new page in the same layout, what the window shows is what a whole drawing gives: the
// repaint covers every pixel the old waveform's outline reached.
void TestSdkDisplayTools::movedWaveformLeavesNoStalePixels()
{
    QFETCH(double, mag);
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(int, pickedRow);
    auto img = image(40, 30, pattern);
    // Changes the pixels without telling the view; the screen keeps the old waveform until
    // showAndWait(). Because each row is shifted by its number, two neighbouring rows give
    // different waveforms.
    auto setProfile = [&](const QList<int>& profile) {
        ImageData& d = img->data();
        for (int y = 0; y < d.height(); ++y)
            for (int x = 0; x < d.width(); ++x)
                d.page(0)[std::ptrdiff_t(y) * d.stride() + x] = std::uint8_t(profile[x + y]);
    };
    QWidget window;
    window.resize(140, 120);
    auto* view = new QelDisplayView("QelDisplayEx1", &window);
    view->setGeometry(0, 0, 120, 100);
    view->InitWindow();
    view->Magnification(mag);
    view->AScope(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintRegions paints;
    view->installEventFilter(&paints);
    // Clears the list first, so that first() is the paint that follows this page, and waits until
    // that paint has come.
    auto showAndWait = [&] {
        paints.regions.clear();
        view->ShowImage(*img);
        QTRY_VERIFY(!paints.regions.isEmpty());
    };

    setProfile(before);
    showAndWait();
    if (pickedRow >= 0) {
        view->setAScopeRow(pickedRow);
        // Draws the waveform of the picked row now. Otherwise its repaint could merge with that of
        // the next page and hide a missed area.
        QCoreApplication::processEvents();
    }
    setProfile(after);
    showAndWait();
    // A repaint of the whole view would leave no stale pixels in any case, and the comparison
    // below would prove nothing.
    QVERIFY2(paints.regions.first().boundingRect() != view->rect(), "the whole view was painted");
    const QImage screen = window.screen()
                              ->grabWindow(window.winId())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32)
                              .copy(view->geometry());
    if (screen.isNull())
        QSKIP("the platform grabs no window");
    QCOMPARE(differences(screen, grabView(*view), view->rect()), 0);
}

void TestSdkDisplayTools::noticeGoesAfterThreeSeconds()
{
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(300, 80);
    view.InitWindow();
    view.setGrabCounters(5, 0);
    advance(200ms);
    // The 200 ms before this call are past the limit on redrawing, so the notice shows without a
    // wait.
    view.showNotice(QStringLiteral("20261222-101512-034_CH0-1.png"));
    QCOMPARE(view.statusText(),
             QStringLiteral("0.0 fps  #5  failed 0\n20261222-101512-034_CH0-1.png"));
    advance(2999ms);
    // The view is given real time to run a timer that might take the notice away too early; at
    // 2999 ms it must still be there.
    QTest::qWait(150);
    QVERIFY(view.statusText().endsWith(QStringLiteral("_CH0-1.png")));
    advance(1ms);
    // At exactly 3000 ms the notice is over. The wait is for the view to notice it, since
    // advance() triggers nothing by itself.
    QTRY_COMPARE(view.statusText(), QStringLiteral("0.0 fps  #5  failed 0"));

    // A notice alone makes a box; an empty one takes the line away.
    QelDisplayView fresh("QelDisplayEx2", nullptr);
    fresh.resize(300, 80);
    fresh.InitWindow();
    fresh.showNotice(QStringLiteral("the folder is not writable"));
    QCOMPARE(fresh.statusText(), QStringLiteral("the folder is not writable"));
    advance(200ms);
    // Taking the only line away must close the box as well, which shows as an empty text and not
    // as a blank line.
    fresh.showNotice(QString());
    QTRY_COMPARE(fresh.statusText(), QString());
}

void TestSdkDisplayTools::recordingLineStays()
{
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(300, 80);
    view.InitWindow();
    view.setGrabCounters(5, 0);
    advance(200ms);
    view.showNotice(QStringLiteral("shot.png"));
    advance(200ms);
    view.setRecordingStatus(QStringLiteral("recording: 57 written, 2 dropped"));
    // Fixes the order of the lines: the counters, then the notice, then the recording.
    QTRY_COMPARE(
        view.statusText(),
        QStringLiteral("0.0 fps  #5  failed 0\nshot.png\nrecording: 57 written, 2 dropped"));
    // Far beyond the notice's three seconds. The recording line has no end time and leaves only
    // when an empty text is set.
    advance(10s);
    QTRY_COMPARE(view.statusText(),
                 QStringLiteral("0.0 fps  #5  failed 0\nrecording: 57 written, 2 dropped"));
    advance(200ms);
    view.setRecordingStatus(QString());
    QTRY_COMPARE(view.statusText(), QStringLiteral("0.0 fps  #5  failed 0"));
}

void TestSdkDisplayTools::problemAndHintLinesStayUntilReplaced()
{
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(300, 120);
    view.InitWindow();
    view.setGrabCounters(5, 1);
    // The problem and the hint come at the same clock time as the counters, so their lines may
    // wait for the box's timer; the check below waits too.
    view.setProblem(QStringLiteral("grab 5 failed"));
    view.setHint(QStringLiteral("Grab: F5"));
    advance(200ms);
    view.showNotice(QStringLiteral("shot.png"));
    // The order is fixed by the kind of line and not by the time of the call: counters, problem,
    // hint, notice.
    QTRY_COMPARE(view.statusText(),
                 QStringLiteral("0.0 fps  #5  failed 1\ngrab 5 failed\nGrab: F5\nshot.png"));
    // The notice goes with time; the problem and the hint stay until they are taken away.
    advance(10s);
    QTRY_COMPARE(view.statusText(),
                 QStringLiteral("0.0 fps  #5  failed 1\ngrab 5 failed\nGrab: F5"));
    advance(200ms);
    view.setHint(QString());
    view.setProblem(QString());
    QTRY_COMPARE(view.statusText(), QStringLiteral("0.0 fps  #5  failed 1"));

    // A problem alone opens the box.
    QelDisplayView fresh("QelDisplayEx2", nullptr);
    fresh.resize(300, 120);
    fresh.InitWindow();
    fresh.setProblem(QStringLiteral("Opening failed: no such file"));
    QTRY_COMPARE(fresh.statusText(), QStringLiteral("Opening failed: no such file"));
}

void TestSdkDisplayTools::longLineWrapsWithinTheView_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("wraps");

    const QString reason = QStringLiteral(
        "Opening failed: /usr/share/qelsample/samples/live-v4l2.ini:22: Channel0.Device: "
        "'/dev/video0' does not exist (camera not connected?)  (F4: log)");
    QTest::newRow("a sentence in a view of the window's size") << QSize(273, 257) << reason << true;
    QTest::newRow("a sentence in a narrow view") << QSize(180, 257) << reason << true;
    // The text has no spaces, so wrapping between words alone can't make it fit.
    QTest::newRow("one word wider than the view")
        << QSize(200, 257)
        << QStringLiteral("/media/camera-archive/2026/sessions/rig-7/calibration/"
                          "left-and-right-channels/configuration.ini")
        << true;
    // The opposite case: a box that wrapped everything, or was always made tall, would fail here.
    QTest::newRow("a short line stays one line")
        << QSize(273, 257) << QStringLiteral("grab 5 failed (code 4)") << false;
}

// A line longer than the view is wrapped into it: the box stays inside the view, is tall enough
// for all of the text, and its last line is drawn.
void TestSdkDisplayTools::longLineWrapsWithinTheView()
{
    QFETCH(QSize, viewSize);
    QFETCH(QString, line);
    QFETCH(bool, wraps);

    // The page is black and larger than the view, so it fills the viewport and any bright pixel
    // found there belongs to the box's text.
    auto img = image(640, 480, [](int, int) { return 0; });
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(viewSize);
    view.InitWindow();
    view.ShowImage(*img);
    view.setProblem(line);
    QTRY_COMPARE(view.statusText(), line);

    const QRect box = view.statusBoxRect();
    const QRect vp = view.viewportRect();
    QVERIFY2(box.left() >= 0 && box.right() < vp.width() && box.top() >= 0
                 && box.bottom() < vp.height(),
             qPrintable(QStringLiteral("box %1,%2 %3x%4 in %5x%6")
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(vp.width())
                            .arg(vp.height())));
    const QFontMetrics metrics(view.font());
    const int lineHeight = metrics.height();
    // Takes 4 pixels of margin off the height and rounds to the nearest number of lines. With a
    // line height of 15, a box 49 pixels high gives (49 - 4 + 7) / 15 = 3.
    const int lines = (box.height() - 4 + lineHeight / 2) / lineHeight;
    QCOMPARE(lines > 1, wraps);
    // The lines together are at least as long as the text in one line.
    QVERIFY(qint64(lines) * (box.width() - 8) >= metrics.horizontalAdvance(line) * 9 / 10);

    // The last line has text: white pixels in its band.
    const QImage shown = grabView(view);
    int white = 0;
    // The band is one line high and ends just above the box's lower margin; the sides leave out
    // the margins too, so a border would not count as text.
    for (int y = box.bottom() - 2 - lineHeight; y < box.bottom() - 1; ++y)
        for (int x = box.left() + 4; x < box.right() - 3; ++x)
            white += qGray(shown.pixel(x, y)) > 200;
    QVERIFY(white > 0);
}

void TestSdkDisplayTools::boxHiddenAndShownAgain()
{
    auto img = image(64, 48, pattern);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(80, 60);
    view.InitWindow();
    view.ShowImage(*img);
    view.setGrabCounters(9, 1);
    QVERIFY(!view.statusText().isEmpty());
    view.setStatusBoxShown(false);
    QCOMPARE(view.statusText(), QString());
    const QRect vp = view.viewportRect();
    // With the box hidden the view must look exactly as if it had none, also where the box was a
    // moment before.
    QCOMPARE(differences(grabView(view), referenceDrawing(*img, 1, {}, vp.size()), vp), 0);
    // Counters pushed while hidden show when it comes back.
    view.setGrabCounters(10, 1);
    QCOMPARE(view.statusText(), QString());
    // The clock hasn't moved since the first drawing, and the compare doesn't wait: showing the
    // box again is not held back by the 100 ms limit.
    view.setStatusBoxShown(true);
    QCOMPARE(view.statusText(), QStringLiteral("0.0 fps  #10  failed 1"));
}

void TestSdkDisplayTools::boxImageDrawnAgainOnlyForAChange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<QSize>("size"); // empty: the first box's size
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("drawnAgain");

    const QString text = QStringLiteral("20.0 fps  #5  failed 0");
    QTest::newRow("the same box") << text << 9 << QSize() << 1.0 << false;
    // Text of the same length but with another digit, so a cache that went by the size alone would
    // return the wrong picture.
    QTest::newRow("another text") << QStringLiteral("20.0 fps  #6  failed 0") << 9 << QSize() << 1.0
                                  << true;
    QTest::newRow("another font") << text << 14 << QSize() << 1.0 << true;
    QTest::newRow("another size") << text << 9 << QSize(300, 40) << 1.0 << true;
    QTest::newRow("another ratio") << text << 9 << QSize() << 2.0 << true;
}

// The box's pixels are kept per text, font, size and ratio: a change of any of them draws it
// again, and nothing else does.
void TestSdkDisplayTools::boxImageDrawnAgainOnlyForAChange()
{
    QFETCH(QString, text);
    QFETCH(int, pointSize);
    QFETCH(QSize, size);
    QFETCH(double, ratio);
    QFETCH(bool, drawnAgain);
    const QString firstText = QStringLiteral("20.0 fps  #5  failed 0");
    QFont firstFont;
    firstFont.setPointSize(9);
    StatusBoxImage box;
    // Measured first, because image() is given the size to draw in. The same StatusBoxImage serves
    // both drawings, so its kept picture is what the test is about.
    const QSize firstSize = box.size(firstText, firstFont);
    QVERIFY(!firstSize.isEmpty());
    const QImage first = box.image(firstText, firstFont, firstSize, 1.0);
    QCOMPARE(box.size(firstText, firstFont), firstSize);

    QFont font;
    font.setPointSize(pointSize);
    if (size.isEmpty())
        size = firstSize;
    const QImage second = box.image(text, font, size, ratio);
    // Copies of a QImage that share their pixels have the same cacheKey(), and a newly drawn image
    // has another one. Comparing the keys tells a kept picture from an equal one drawn again.
    QCOMPARE(second.cacheKey() != first.cacheKey(), drawnAgain);
    // The size is given in logical pixels and the image is made in device pixels: 300 x 40 at
    // ratio 2 would be 600 x 80.
    QCOMPARE(second.size(), size * ratio);
    QCOMPARE(second.devicePixelRatio(), ratio);
    // What was drawn again is what a box of its own draws.
    StatusBoxImage fresh;
    // Compares the pixels, so a picture drawn again must carry nothing over from the one before.
    QCOMPARE(second, fresh.image(text, font, size, ratio));
    // A text of more lines measures taller; the same text after it measures as before.
    QVERIFY(box.size(text + QStringLiteral("\nshot.png"), font).height()
            > box.size(text, font).height());
}

void TestSdkDisplayTools::keysPan_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QPoint>("steps"); // single steps right and down from the start
    QTest::addColumn<QPoint>("start");

    const QPoint top(0, 0);
    QTest::newRow("Right") << QList<int> {Qt::Key_Right} << QPoint(1, 0) << top;
    QTest::newRow("Down twice") << QList<int> {Qt::Key_Down, Qt::Key_Down} << QPoint(0, 2) << top;
    QTest::newRow("Right, Down, Left")
        << QList<int> {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left} << QPoint(0, 1) << top;
    QTest::newRow("Left and Up stop at the top-left")
        << QList<int> {Qt::Key_Left, Qt::Key_Up} << QPoint(0, 0) << top;
    QTest::newRow("Up from the middle")
        << QList<int> {Qt::Key_Up} << QPoint(0, -1) << QPoint(100, 100);
    // The steps are far more than the page has, and the max() in keysPan() turns them into 0, the
    // top-left corner.
    QTest::newRow("Home returns to the top-left")
        << QList<int> {Qt::Key_Home} << QPoint(-1000, -1000) << QPoint(100, 100); // all the way
}

void TestSdkDisplayTools::keysPan()
{
    QFETCH(QList<int>, keys);
    QFETCH(QPoint, steps);
    QFETCH(QPoint, start);
    auto img = image(300, 300, pattern);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(100, 80);
    view.InitWindow();
    view.ShowImage(*img);
    // The start is set before the spy is attached, so panned is recorded for the keys alone.
    bar(view, "horizontalScrollBar")->setValue(start.x());
    bar(view, "verticalScrollBar")->setValue(start.y());
    QSignalSpy panned(&view.overlay(), &QelDisplayOverlay::panned);
    for (const int key : keys)
        QTest::keyClick(&view, Qt::Key(key));
    // The step is read from the bars, so the test holds for any step above 1. Requiring more than
    // 1 makes sure that a key moves the page visibly.
    const int h = bar(view, "horizontalScrollBar")->singleStep();
    const int v = bar(view, "verticalScrollBar")->singleStep();
    QVERIFY(h > 1 && v > 1);
    // Stops at 0 as the bars do, but has no limit at the far end; a data row must not step past
    // the end of the 300 x 300 page.
    const QPoint want(std::max(0, start.x() + steps.x() * h),
                      std::max(0, start.y() + steps.y() * v));
    QCOMPARE(view.scrollPosition(), want);
    if (want != start)
        QVERIFY(!panned.isEmpty());
    // No magnification is set here, so a page pixel is a view pixel and both positions agree.
    QCOMPARE(view.pagePosition(), QPointF(want));
}

void TestSdkDisplayTools::keysTheViewDoesNotUseGoToTheParent_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("an arrow on a page that fits") << QSize(50, 50) << int(Qt::Key_Right) << 0;
    QTest::newRow("Home on a page that fits") << QSize(50, 50) << int(Qt::Key_Home) << 0;
    // This page scrolls sideways but not down, so the view has to decide by direction and not
    // merely by whether the page fits.
    QTest::newRow("Down on a page only wider than the view")
        << QSize(300, 50) << int(Qt::Key_Down) << 0;
    // The page does scroll in this row and the next; it is the modifier that makes the key not the
    // view's own.
    QTest::newRow("Ctrl+Right") << QSize(300, 300) << int(Qt::Key_Right)
                                << int(Qt::ControlModifier);
    QTest::newRow("Shift+Home") << QSize(300, 300) << int(Qt::Key_Home) << int(Qt::ShiftModifier);
    QTest::newRow("a letter") << QSize(300, 300) << int(Qt::Key_A) << 0;
}

void TestSdkDisplayTools::keysTheViewDoesNotUseGoToTheParent()
{
    QFETCH(QSize, page);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto img = image(page.width(), page.height(), pattern);
    KeyParent parent;
    auto* view = new QelDisplayView("QelDisplayEx1", &parent);
    view->resize(100, 80);
    view->InitWindow();
    view->ShowImage(*img);
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // One entry proves that the key arrived exactly once. With the unchanged scroll position, it
    // also proves that the view didn't both act on it and pass it on.
    QCOMPARE(parent.keys, QList<int> {key});
    QCOMPARE(view->scrollPosition(), QPoint(0, 0));
}

void TestSdkDisplayTools::shiftClickPicksTheAScopeRow()
{
    auto img = image(64, 48, rowLevel);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(80, 60);
    view.InitWindow();
    view.Magnification(1.0);
    view.ShowImage(*img);
    view.AScope(1);
    const int vh = view.viewportRect().height();
    // The waveform of a row of one level is a flat line at that level.
    auto waveformAt = [&](int level) {
        const QImage shown = grabView(view);
        const int y = int(aScopeLevelY(level, vh));
        for (int dy = -1; dy <= 1; ++dy)
            if (isYellow(shown.pixel(30, std::clamp(y + dy, 0, vh - 1))))
                return true;
        return false;
    };
    // With no row picked, the middle of 48 rows is shown: 48 / 2 = 24, whose level is 192.
    QCOMPARE(view.aScopeRowShown(), 24);
    QVERIFY(waveformAt(rowLevel(0, 24)));

    QSignalSpy picked(&view.overlay(), &QelDisplayOverlay::rowPicked);
    // At magnification 1 without scrolling, view row 7 is page row 7, with level 56. That is far
    // enough from 192 for the two lines not to be confused.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 7));
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.first().first().toInt(), 7);
    QCOMPARE(view.aScopeRowShown(), 7);
    QVERIFY(waveformAt(rowLevel(0, 7)));
    QVERIFY(!waveformAt(rowLevel(0, 24)));

    // Off the page a Shift+click returns to the middle row.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(70, 7));
    QCOMPARE(picked.last().first().toInt(), -1);
    QCOMPARE(view.aScopeRowShown(), 24);
    QVERIFY(waveformAt(rowLevel(0, 24)));

    // A row the page no longer has is the middle one too.
    view.setAScopeRow(40);
    img->data().shape(64, 20, QelImageType::Gray);
    view.RefreshWindow();
    // Row 40 doesn't exist on a page of 20 rows, so the middle one, 20 / 2 = 10, is shown instead.
    QCOMPARE(view.aScopeRowShown(), 10);
}

void TestSdkDisplayTools::plainClickKeepsTheRow()
{
    auto img = image(300, 300, rowLevel);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(100, 80);
    view.InitWindow();
    view.ShowImage(*img);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 30));
    QCOMPARE(view.aScopeRowShown(), 30);
    // A plain press and drag pans and leaves the row.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
    // Built by hand so that the move reports the left button as held, which is what makes it a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 45), view.mapToGlobal(QPointF(40, 45)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(40, 45));
    // The page follows the pointer: moving from (50, 50) to (40, 45) scrolls by 10 to the right
    // and 5 down.
    QCOMPARE(view.scrollPosition(), QPoint(10, 5));
    QCOMPARE(view.aScopeRowShown(), 30);
}

void TestSdkDisplayTools::crosshairDrawnThroughThePixel()
{
    auto img = image(64, 48, pattern);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(100, 80);
    view.InitWindow();
    view.Magnification(3.0);
    view.ShowImage(*img);
    bar(view, "horizontalScrollBar")->setValue(12);
    bar(view, "verticalScrollBar")->setValue(9);
    const QRect vp = view.viewportRect();
    // Uses the scroll position the view really has, so the reference stays right whatever the bars
    // did with the values.
    const QImage plain = referenceDrawing(*img, 3.0, view.scrollPosition(), vp.size());

    view.setCrosshairAt(QPoint(10, 6));
    QCOMPARE(view.crosshairAt(), std::optional<QPoint>(QPoint(10, 6)));
    // The lines run through view column 10 * 3 + 1 - 12 and row 6 * 3 + 1 - 9.
    const QImage shown = grabView(view);
    // Tests points near both ends of each line, so a short cross around the pixel wouldn't pass.
    for (const QPoint p :
         {QPoint(19, 2), QPoint(19, vp.height() - 2), QPoint(2, 10), QPoint(vp.width() - 2, 10)})
        QVERIFY2(isCrosshair(shown.pixel(p)),
                 qPrintable(QStringLiteral("at %1, %2").arg(p.x()).arg(p.y())));
    // Starts 6 pixels beyond the lines at column 19 and row 10. Everything below and to the right
    // must be untouched page.
    QCOMPARE(differences(shown, plain, QRect(25, 16, vp.width() - 25, vp.height() - 16)), 0);

    view.setCrosshairAt(std::nullopt);
    QCOMPARE(differences(grabView(view), plain, vp), 0);
    // A pixel scrolled out of the view draws nothing.
    view.setCrosshairAt(QPoint(1, 1));
    QCOMPARE(differences(grabView(view), plain, vp), 0);
}

void TestSdkDisplayTools::shownPageRect_data()
{
    QTest::addColumn<double>("mag");
    QTest::addColumn<QPoint>("scrollTo");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRect>("shown"); // null: the viewport's cover, worked out from the scroll

    // 200 x 150 page; a 120 x 100 view less its bars (the tests' style's extent).
    QTest::newRow("at 1 from the top-left") << 1.0 << QPoint() << QSize(120, 100) << QRect();
    QTest::newRow("at 2 scrolled") << 2.0 << QPoint(31, 20) << QSize(120, 100) << QRect();
    // The bars cut the values down to their maximum, which is the far corner of the page.
    QTest::newRow("at 3 in the far corner")
        << 3.0 << QPoint(100000, 100000) << QSize(120, 100) << QRect();
    // At 0.5 the page takes 100 x 75 pixels and fits, so the result must stop at the page's edges
    // and not at the viewport's.
    QTest::newRow("at 0.5 the whole page")
        << 0.5 << QPoint() << QSize(120, 100) << QRect(0, 0, 200, 150);
    QTest::newRow("at 1/3 the whole page")
        << 1.0 / 3 << QPoint() << QSize(120, 100) << QRect(0, 0, 200, 150);
}

void TestSdkDisplayTools::shownPageRect()
{
    QFETCH(double, mag);
    QFETCH(QPoint, scrollTo);
    QFETCH(QSize, viewSize);
    QFETCH(QRect, shown);
    auto img = image(200, 150, pattern);
    QelDisplayView view("QelDisplayEx1", nullptr);
    view.resize(viewSize);
    view.InitWindow();
    // Before any page is shown the answer is a null rectangle.
    QCOMPARE(view.shownPageRect(), QRect());
    view.Magnification(mag);
    view.ShowImage(*img);
    bar(view, "horizontalScrollBar")->setValue(scrollTo.x());
    bar(view, "verticalScrollBar")->setValue(scrollTo.y());
    // Worked out here because the viewport's size depends on the scroll bars of the style in use.
    if (shown.isNull()) {
        // From the pixel at the top-left corner to the last one the viewport covers.
        const QRect vp = view.viewportRect();
        const QPoint s = view.scrollPosition();
        const QPoint first(int(std::floor(s.x() / mag)), int(std::floor(s.y() / mag)));
        // The ceiling less one is the last page pixel that is at least partly visible. At mag 2,
        // scrolled by 31 in a viewport 106 wide, (31 + 106) / 2 = 68.5 gives 68. The limits 199
        // and 149 are the last column and row of the page.
        const QPoint last(std::min(199, int(std::ceil((s.x() + vp.width()) / mag)) - 1),
                          std::min(149, int(std::ceil((s.y() + vp.height()) / mag)) - 1));
        shown = QRect(first, last);
    }
    QCOMPARE(view.shownPageRect(), shown);
}

void TestSdkDisplayTools::toolsLeaveTheTraceAsItIs()
{
    std::vector<std::string> lines;
    // Collects every line traced from here on. The copy into a string is needed because the view
    // passed in need not outlive the call.
    services_->onTrace = [&](std::string_view line) {
        lines.emplace_back(line);
    };
    {
        auto img = image(64, 48, pattern);
        QelDisplayView view("QelDisplayEx1", nullptr);
        // Smaller than the page, so that the scrolling calls and the Right key below have
        // something to move.
        view.resize(40, 30);
        view.InitWindow();
        view.ShowImage(*img);
        view.setGrabCounters(1, 0);
        view.showNotice(QStringLiteral("shot.png"));
        view.setRecordingStatus(QStringLiteral("recording"));
        view.setCrosshairAt(QPoint(3, 3));
        view.setAScopeRow(5);
        view.scrollToPagePosition(QPointF(10, 10));
        view.shownPageRect();
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
        view.ShowImage(*img);
        grabView(view);
    }
    // InitWindow and the two ShowImage calls are traced, in this order. The box, the crosshair,
    // the row, the keys, the mouse and the drawing must add nothing. The block above has ended by
    // now, so a line traced while the view is destroyed would show too.
    const std::vector<std::string> want {"QelDisplayEx1.InitWindow()",
                                         "QelDisplayEx1.ShowImage(QelImage1)",
                                         "QelDisplayEx1.ShowImage(QelImage1)"};
    QCOMPARE(lines, want);
}

// Supplies main() with an application object, which the widgets need. The .moc file is included
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSdkDisplayTools)
#include "test_sdk_display_tools.moc"
