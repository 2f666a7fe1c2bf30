/*
 * Tests the operator's statistics and log windows inside a Qt Test program: what they measure,
 * list and copy, when they do work, and where they open beside the main window. Pure functions,
 * such as the bar height, the skew texts and the window position, are run over tables of rows. The
 * windows are driven through simulated clicks and keys and read back from their labels and lists,
 * over a bare owner widget, a main window on fakes, or the real program with a sample
 * configuration. The tests share the process-wide log history, which is emptied before each of
 * them. Checks that depend on the event loop or on the holding timer poll or wait instead of
 * comparing at once.
 */
#include <array>
#include <limits>
#include <memory>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "app/tools/CaptureTally.h"
#include "app/tools/HistogramView.h"
#include "app/tools/LogWindow.h"
#include "app/tools/OperatorTools.h"
#include "app/tools/StatisticsWindow.h"
#include "app/tools/ToolWindow.h"
#include "platform/LogHistory.h"
#include "platform/Logging.h"
#include "platform/UiFont.h"
#include "sdk/ImageData.h"
#include "sdk/QelDisplayEx.h"
#include "sdk/QelDisplayOverlay.h"
#include "tests/AppFixture.h"
#include "tests/ProgramCategories.h"
#include "tests/RealApp.h"

namespace {

// A two-page image of w x h gray pixels: page 0 all `level0`, page 1 a 0/255 checkerboard.
void fill(ImageData& data, int w, int h, int level0)
{
    // The page count and the shape are set before a page is touched, because pageBytes() and
    // stride() used below describe the shaped image.
    data.setPageCount(2);
    data.shape(w, h, QelImageType::Gray);
    // Page 0 is filled by its byte count, so whatever a row holds beyond its w pixels gets the
    // same level.
    std::fill(data.page(0), data.page(0) + data.pageBytes(), std::uint8_t(level0));
    for (int y = 0; y < h; ++y) {
        // Rows are addressed through stride(), since a row may take more bytes than w. Pixel (0,
        // 0) is 0 and its neighbours are 255, so 4 x 2 pixels give four of each.
        for (int x = 0; x < w; ++x)
            data.page(1)[y * data.stride() + x] = (x + y) % 2 ? 255 : 0;
    }
    data.touch();
}

// The two halves of the window name their labels alike but for the page number at the end:
// "lblMean" and page 1 give "lblMean1".
QString label(const QWidget& window, const char* name, int page)
{
    // Kept in a named variable because constData() points into it and must stay valid during the
    // lookup.
    const QByteArray full = QByteArray(name) + QByteArray::number(page);
    return control<QLabel>(window, full.constData())->text();
}

// Minimum, maximum, mean, std. deviation, pixels at 0 and at 255 of a page as shown.
QStringList values(const QWidget& window, int page)
{
    QStringList out;
    // The order here is the order of every expected list in the tests; a label added or moved
    // means changing those lists too.
    for (const char* name :
         {"lblMinimum", "lblMaximum", "lblMean", "lblStdDev", "lblAtZero", "lblAtFull"})
        out << label(window, name, page);
    return out;
}

// Takes a copy of the texts in list order, so a later change of the window does not alter what a
// test already holds.
QStringList listed(const LogWindow& window)
{
    QStringList out;
    const auto* list = control<QListWidget>(window, "lstLines");
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The listed text of a line: its time, two blanks, the line.
QRegularExpression listedLine(const QString& text)
{
    // The pattern is anchored at both ends and the text escaped, so dots or brackets in a message
    // match only themselves and a longer line does not pass for a shorter one.
    return QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  ")
                              + QRegularExpression::escape(text) + QLatin1Char('$'));
}

// Comparing this count with 1 catches a line listed twice as well as one that is missing.
int countMatching(const QStringList& lines, const QString& text)
{
    return int(lines.filter(listedLine(text)).size());
}

// A child's geometry() is relative to its parent, so the corner is mapped to screen coordinates to
// be comparable with the frame of another window. For a top-level window this is the area inside
// its frame.
QRect globalRect(const QWidget& w)
{
    return QRect(w.mapToGlobal(QPoint(0, 0)), w.size());
}

// The main window's controls that a tool window must leave in sight: all but the views.
QStringList controlsCoveredBy(const QWidget& main, const QRect& frame)
{
    QStringList covered;
    // Only direct children are looked at, as nested widgets lie within them. The tool windows are
    // children of the main window too, but being windows of their own they are skipped, otherwise
    // a tool window would count as covering itself.
    for (const QWidget* w : main.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || !w->isVisible() || w->inherits("QelDisplayEx"))
            continue;
        if (globalRect(*w).intersects(frame))
            covered << w->objectName();
    }
    // The names are returned instead of a flag so that a failed comparison tells which control was
    // hidden. Rectangles that merely touch do not intersect, so a tool window flush against a
    // control covers nothing.
    return covered;
}

// The statistics of page `page` name the shown part `part`.
QString areaOf(const QRect& part)
{
    // The wording must equal the window's own text exactly. The width is widened before the
    // product so that it cannot overflow an int: 640 x 480 gives "307200 pixels".
    return QStringLiteral("%1 x %2 at (%3, %4), %5 pixels")
        .arg(part.width())
        .arg(part.height())
        .arg(part.x())
        .arg(part.y())
        .arg(qint64(part.width()) * part.height());
}

} // namespace

// Each private slot is a test of its own and builds its own windows; what carries over from one to
// the next is limited to the captures in quiet_ and to process-wide state such as the log history,
// the clipboard and the application font.
class TestToolWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once, before the first test, and init() anew before every test function
    // and every data row.
    void initTestCase();
    void init();
    // A slot whose name ends in _data fills the table for the slot of the same name without the
    // ending, which then runs once per row. Renaming one of a pair without the other breaks the
    // link.
    void barHeights_data();
    void barHeights();
    void histogramDrawsEveryCount_data();
    void histogramDrawsEveryCount();
    void statisticsShowTheLatestGrab();
    void skewTexts_data();
    void skewTexts();
    void captureStatisticsOverTheLastHundredGrabs();
    void statisticsDoNothingWhileHidden();
    void statisticsAtMostTenTimesASecond();
    void statisticsOfTheShownPart();
    void logarithmicCountsChosenByTheUser();
    void logListsEarlierAndNewLines();
    void logClearAndCopy();
    void logFollowsAtTheBottomOnly();
    void closingTheMainWindowEndsTheApplication();
    void failedOpenReasonInTheLog();
    void toolWindowPositions_data();
    void toolWindowPositions();
    void toolWindowsOpenBesideTheMainWindow_data();
    void toolWindowsOpenBesideTheMainWindow();
    void toolWindowsOfTheKeysLeaveTheControlsInSight();
    void toolWindowStaysWhereTheUserPutsIt();
    void toolWindowsUseTheInterfaceFace();
    void shownPartFollowsTheView();
    void shownPartFollowsABurstOfPansTenTimesASecond();

private:
    // Owned by the test object, so the captures made in initTestCase() last through all tests
    // rather than ending with that function.
    std::vector<std::unique_ptr<qellog::Capture>> quiet_;
};

void TestToolWindows::initTestCase()
{
    // As main does: the program's lines reach the history. The captures keep them off the
    // test's output; the history keeps captured lines as well.
    qellog::installMessageHandler();
    // One capture for each row of the program's category table, so a category added to that table
    // is kept quiet here without a change.
    for (const ProgramCategory& row : programCategories())
        quiet_.push_back(std::make_unique<qellog::Capture>(row.category()));
}

void TestToolWindows::init()
{
    // Tests compare exact line counts, such as 2 lines in a freshly opened log window; lines left
    // by an earlier test would add to them.
    qellog::history::clear();
}

// The rows are for a plot 100 pixels high, so a linear height reads as a percentage. They fix the
// ends of the range: nothing counted gives no bar, the highest count gives the full height, and a
// count above zero never vanishes.
void TestToolWindows::barHeights_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("highest");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<int>("height");
    QTest::newRow("zero, linear") << qint64(0) << qint64(100) << false << 0;
    QTest::newRow("zero, logarithmic") << qint64(0) << qint64(100) << true << 0;
    // A highest count of 0 would make both scales divide by zero, as log(1 + 0) is 0 as well, so
    // this case has to be settled before any division.
    QTest::newRow("nothing counted at all") << qint64(0) << qint64(0) << true << 0;
    QTest::newRow("the tallest, linear") << qint64(100) << qint64(100) << false << 100;
    QTest::newRow("the tallest, logarithmic") << qint64(100) << qint64(100) << true << 100;
    QTest::newRow("half, linear") << qint64(50) << qint64(100) << false << 50;
    // log(1 + 9) / log(1 + 99) = 1/2.
    QTest::newRow("9 of 99, logarithmic") << qint64(9) << qint64(99) << true << 50;
    // One of ten million is 0.00001 of a pixel here, which rounding alone would make 0; the bar is
    // raised to one pixel so that a rare level can still be seen.
    QTest::newRow("one among millions still shows, linear")
        << qint64(1) << qint64(10'000'000) << false << 1;
    QTest::newRow("a page's worth, logarithmic")
        << qint64(307'200) << qint64(307'200) << true << 100;
    // The highest possible count guards the arithmetic: adding 1 to it, or multiplying it by the
    // height, does not fit into a qint64.
    QTest::newRow("the largest counts, linear")
        << qint64(1) << std::numeric_limits<qint64>::max() << false << 1;
    // log(2) / log(2^63) of 100 pixels.
    QTest::newRow("the largest counts, logarithmic")
        << qint64(1) << std::numeric_limits<qint64>::max() << true << 2;
}

void TestToolWindows::barHeights()
{
    QFETCH(qint64, count);
    QFETCH(qint64, highest);
    QFETCH(bool, logarithmic);
    QFETCH(int, height);
    QCOMPARE(histogramBarHeight(count, highest, 100, logarithmic), height);
}

void TestToolWindows::histogramDrawsEveryCount_data()
{
    QTest::addColumn<bool>("logarithmic");
    QTest::newRow("linear") << false;
    QTest::newRow("logarithmic") << true;
}

// Drawn at the widget's own size, 258 x 120: level i is column 1 + i of the plot.
void TestToolWindows::histogramDrawsEveryCount()
{
    QFETCH(bool, logarithmic);
    QWidget parent;
    HistogramView view(&parent);
    // The width is 256 levels at one column each plus a border column on either side. The border
    // also takes the top and bottom rows, so the plot covers rows 1 to 118 and row 118 is the foot
    // of the bars.
    view.resize(258, 120);
    view.setLogarithmic(logarithmic);
    // The colours come from the view's own palette, so the pixel checks hold under any style or
    // theme.
    const QColor bar = view.palette().text().color();
    const QColor base = view.palette().base().color();

    // Nothing counted: an empty plot.
    QImage image = view.grab().toImage();
    QCOMPARE(image.pixelColor(100, 118), base);

    HistogramView::Counts counts {};
    // The two extremes in one picture: the greatest count must fill its column, while a single
    // count at the other end must still leave a mark, in either scale.
    counts[0] = std::numeric_limits<qint64>::max();
    counts[255] = 1;
    view.setCounts(counts);
    image = view.grab().toImage();
    QCOMPARE(image.pixelColor(1, 1), bar); // level 0: full height
    // Linear, the bar gets the least height of 1 pixel; logarithmic, 118 / 63 = 1.87 rounds to 2.
    // Row 118 is painted in both cases, and row 60 in neither.
    QCOMPARE(image.pixelColor(256, 118), bar); // level 255: a pixel or two high
    QCOMPARE(image.pixelColor(256, 60), base);
    QCOMPARE(image.pixelColor(128, 118), base); // nothing in between

    view.clear();
    image = view.grab().toImage();
    QCOMPARE(image.pixelColor(1, 118), base);
}

void TestToolWindows::statisticsShowTheLatestGrab()
{
    QWidget owner;
    ImageData data;
    fill(data, 4, 2, 7);
    StatisticsWindow window(&owner);
    // The window has an owner as its parent and must still be a top-level window, not a widget
    // laid inside the owner.
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowTitle(), QStringLiteral("QELSample - Statistics"));
    window.setImage(&data);
    window.toggle();
    QVERIFY(window.isVisible());
    window.grabbed();
    // Page 0 is all 7, so its deviation is 0 and none of its pixels lies at either end of the
    // range.
    QCOMPARE(values(window, 0), (QStringList {"7", "7", "7.00", "0.00", "0", "0"}));
    // Four pixels at 0 and four at 255: each lies 127.5 from the mean, and the deviation is 127.50
    // because the sum is divided by all 8 pixels, not by 7.
    QCOMPARE(values(window, 1), (QStringList {"0", "255", "127.50", "127.50", "4", "4"}));
    QCOMPARE(label(window, "lblArea", 0), QStringLiteral("4 x 2 at (0, 0), 8 pixels"));
    QCOMPARE(control<HistogramView>(window, "histPage0")->counts()[7], qint64(8));
    QCOMPARE(control<QLabel>(window, "lblMean0")->textInteractionFlags(),
             Qt::TextSelectableByMouse);

    // A one-page image: the lower view's page is missing.
    data.setPageCount(1);
    // The image is set again after its page count changed, and the labels are compared straight
    // away: for a visible window setImage() measures at once.
    window.setImage(&data);
    QCOMPARE(label(window, "lblArea", 1), QStringLiteral("no page 1"));
    QCOMPARE(values(window, 1), QStringList(6, QStringLiteral("-")));
    // The cast picks the pointer type explicitly for the null image. The window must then say that
    // there is none rather than keep the last figures.
    window.setImage(static_cast<const ImageData*>(nullptr));
    QCOMPARE(label(window, "lblArea", 0), QStringLiteral("no image"));

    window.toggle();
    QVERIFY(!window.isVisible());
}

// Each row gives one skew in nanoseconds and both of its texts. The short text has one decimal and
// changes its unit or gives a bound when the number grows; the precise one stays in milliseconds
// with three decimals at any size.
void TestToolWindows::skewTexts_data()
{
    QTest::addColumn<qint64>("ns");
    QTest::addColumn<QString>("box"); // skewText
    QTest::addColumn<QString>("precise"); // preciseSkewText
    QTest::newRow("none") << qint64(0) << "0.0 ms"
                          << "0.000 ms";
    // 0.049999 ms rounds to zero in the short text, where a minus sign before 0.0 would mislead;
    // the precise text rounds the same value to 0.050 and keeps the sign.
    QTest::newRow("under 0.05 ms either way has no sign") << qint64(-49'999) << "0.0 ms"
                                                          << "-0.050 ms";
    QTest::newRow("half a tenth rounds away from 0") << qint64(50'000) << "0.1 ms"
                                                     << "0.050 ms";
    QTest::newRow("negative half") << qint64(-50'000) << "-0.1 ms"
                                   << "-0.050 ms";
    QTest::newRow("0.4 ms") << qint64(412'345) << "0.4 ms"
                            << "0.412 ms";
    QTest::newRow("past a period") << qint64(-33'366'667) << "-33.4 ms"
                                   << "-33.367 ms";
    QTest::newRow("just under 1 s") << qint64(999'949'999) << "999.9 ms"
                                    << "999.950 ms";
    // The unit follows the rounded value, not the raw one: 999.95 ms would read "1000.0 ms" with
    // one decimal, so the text moves on to seconds.
    QTest::newRow("rounds up to 1 s") << qint64(999'950'000) << "1.0 s"
                                      << "999.950 ms";
    QTest::newRow("seconds") << qint64(-2'460'000'000) << "-2.5 s"
                             << "-2460.000 ms";
    // From 1000 s on the short text shows only a bound, which keeps its length limited; the
    // precise text still gives the number.
    QTest::newRow("clocks that disagree") << qint64(1'000'000'000'000) << ">1000 s"
                                          << "1000000.000 ms";
    // The magnitude of the least qint64 does not fit into a qint64, so negating the number first
    // would overflow.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "<-1000 s"
                                   << "-9223372036854.776 ms";
}

// The corner box's one decimal and the window's microseconds, signed, at their edges.
void TestToolWindows::skewTexts()
{
    QFETCH(qint64, ns);
    QFETCH(QString, box);
    QFETCH(QString, precise);
    QCOMPARE(skewText(ns), box);
    QCOMPARE(preciseSkewText(ns), precise);
}

// 150 grabs of the fakes with chosen records, the window opened after them: the skew's latest,
// the mean and largest of its magnitude over the last 100 grabs that had one, every lost frame
// since the session opened, the clock state a channel reports. A new session starts again.
void TestToolWindows::captureStatisticsOverTheLastHundredGrabs()
{
    AppFixture app(15, [](RecordingFactory& factory) {
        // One record is queued for each grab in the order the grabs will take them, so the loop
        // variable is the number of the grab and the skews grow with it: 10 us at grab 1, 1500 us
        // at grab 150.
        for (int grab = 1; grab <= 150; ++grab) {
            GrabCapture capture;
            for (PageCapture& page : capture.pages) {
                page.known = true;
                page.captureNs = 5'000'000'000;
            }
            // grab x 10 us, the odd ones page 1 later, the even ones page 0.
            capture.pages[1].captureNs += (grab % 2 ? 1 : -1) * grab * 10'000;
            capture.pages[0].skipped = 1;
            // Page 1 loses two frames at every tenth grab. That is 15 grabs up to 150, but grab
            // 140 has its record for this page blanked just below, which leaves 14 x 2 = 28.
            capture.pages[1].skipped = grab % 10 == 0 ? 2 : 0;
            if (grab == 140)
                capture.pages[1] = {}; // no skew: not one of the window's grabs
            if (grab >= 120)
                capture.clockState[0] = QStringLiteral("Locked");
            factory.board.captures << capture;
        }
    });
    app.load(); // the test grab is grab 1
    frmMain& main = *app.window;
    for (int i = 0; i < 149; ++i)
        QTest::mouseClick(app.control<QPushButton>("cmdGrab"), Qt::LeftButton);
    // Makes sure that every queued record was used once; one grab more or less would shift all
    // figures expected below.
    QCOMPARE(main.video().session().grabs, qint64(150));
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // The key goes to the active window, hence the wait before it. The statistics window opens
    // only now, so its figures must come from records kept since the session began and not from
    // the window having watched the grabs.
    QTest::keyClick(&main, Qt::Key_F3);
    StatisticsWindow* window = main.operatorTools().statisticsWindow();
    QVERIFY(window && window->isVisible());
    const auto text = [&](const char* name) {
        return control<QLabel>(*window, name)->text();
    };
    const auto rowShown = [&](const char* name) {
        // Asks for the label's own hidden flag; isVisible() would also be false for a label whose
        // window is not shown.
        return !control<QLabel>(*window, name)->isHidden();
    };

    // The skew is page 1's time less page 0's. Grab 150 is even, so page 1 came 150 x 10 us
    // earlier and the sign is negative.
    QCOMPARE(text("lblSkewLatest"), QStringLiteral("-1.500 ms"));
    // Grabs 50 to 150 but 140: (sum of 50..150 - 140) x 10 us / 100.
    QCOMPARE(text("lblSkewMean"), QStringLiteral("0.996 ms (last 100 grabs)"));
    QCOMPARE(text("lblSkewMax"), QStringLiteral("1.500 ms (last 100 grabs)"));
    // Lost frames are counted over the whole session, not over the last 100 grabs, and grab 140
    // counts here since only page 1's record was blanked.
    QCOMPARE(text("lblLost0"), QStringLiteral("150"));
    QCOMPARE(text("lblLost1"), QStringLiteral("28")); // grabs 10, 20, ... 150 but 140
    QCOMPARE(text("lblClock0"), QStringLiteral("Locked"));
    QVERIFY(rowShown("lblClock0"));
    // No record gives a clock state for channel 1, so its row is hidden instead of showing an
    // empty value.
    QVERIFY(!rowShown("lblClock1"));

    // A new session whose grabs have no record.
    app.answers << QStringLiteral("/cfg/board.ini");
    QTest::mouseClick(app.control<QPushButton>("cmdResetVideoConfFile"), Qt::LeftButton);
    QVERIFY(main.videoOpen());
    // Polled because a grab's figures may be held back by the interval between measurings; the
    // other labels are read once this one has changed.
    QTRY_COMPARE(text("lblSkewLatest"), QStringLiteral("-"));
    QCOMPARE(text("lblSkewMean"), QStringLiteral("-"));
    QCOMPARE(text("lblLost0"), QStringLiteral("0"));
    QCOMPARE(text("lblLost1"), QStringLiteral("0"));
    QVERIFY(!rowShown("lblClock0"));
}

void TestToolWindows::statisticsDoNothingWhileHidden()
{
    QWidget owner;
    ImageData data;
    fill(data, 4, 2, 7);
    StatisticsWindow window(&owner);
    window.setImage(&data);
    const auto* hold = window.findChild<QTimer*>(QStringLiteral("tmrHold"));
    QVERIFY(hold);
    for (int i = 0; i < 20; ++i)
        window.grabbed();
    // Twenty grabs reached the window, yet nothing was measured and no timer was started, so a
    // closed window costs the grabbing nothing.
    QCOMPARE(window.measurings(), quint64(0));
    QVERIFY(!hold->isActive());

    // Showing measures the image as it is; hiding drops a grab still waiting.
    window.toggle();
    QCOMPARE(window.measurings(), quint64(1));
    window.grabbed();
    window.grabbed();
    // The measuring made by showing does not delay the first grab after it, which brings the count
    // to 2 at once. The second grab falls into the interval and is left to the timer.
    QCOMPARE(window.measurings(), quint64(2));
    QVERIFY(hold->isActive());
    window.toggle();
    QVERIFY(!hold->isActive());
    window.grabbed();
    // Waits past two intervals so that a timer wrongly left running would have fired and raised
    // the count.
    QTest::qWait(2 * StatisticsWindow::kMinIntervalMs);
    QCOMPARE(window.measurings(), quint64(2));

    // Minimized counts as hidden.
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    // Read after the window is minimized, since the test leaves open whether showing it that way
    // measures; only the grab that follows must add nothing.
    const quint64 before = window.measurings();
    window.grabbed();
    QCOMPARE(window.measurings(), before);
    QVERIFY(!hold->isActive());
}

void TestToolWindows::statisticsAtMostTenTimesASecond()
{
    QWidget owner;
    ImageData data;
    fill(data, 4, 2, 7);
    StatisticsWindow window(&owner);
    window.setImage(&data);
    window.show();
    QCOMPARE(window.measurings(), quint64(1));

    // A grab after a quiet spell is measured at once; a burst after it waits for the interval
    // and is measured once, with the latest grab's pixels.
    QTest::qWait(StatisticsWindow::kMinIntervalMs + 20);
    window.grabbed();
    QCOMPARE(window.measurings(), quint64(2));
    // The loop never returns to the event loop, so the holding timer cannot fire between the 41
    // grabs and the count of 2 and the old mean are still there after it.
    for (int level = 10; level <= 50; ++level) {
        fill(data, 4, 2, level);
        window.grabbed();
    }
    QCOMPARE(window.measurings(), quint64(2));
    QCOMPARE(label(window, "lblMean", 0), QStringLiteral("7.00"));
    // The third measuring comes from the timer. Its mean is 50 and not 10, because the pixels are
    // read when it fires and not when the grab was announced.
    QTRY_COMPARE(window.measurings(), quint64(3));
    QCOMPARE(label(window, "lblMean", 0), QStringLiteral("50.00"));
    // Nothing waits: no more measuring.
    QTest::qWait(3 * StatisticsWindow::kMinIntervalMs);
    QCOMPARE(window.measurings(), quint64(3));
}

void TestToolWindows::statisticsOfTheShownPart()
{
    QWidget owner;
    ImageData data;
    fill(data, 8, 4, 9);
    // The two odd pixels tell the areas apart: 255 lies inside the part returned below, 0 outside
    // it, so the minimum and the counts at 0 and 255 differ between whole page and shown part.
    data.page(0)[1 * data.stride() + 2] = 255; // in the part the upper view shows
    data.page(0)[3 * data.stride() + 7] = 0; // outside it
    StatisticsWindow window(&owner);
    window.setImage(&data);
    QList<int> asked;
    window.setShownPart([&](int page) {
        asked << page;
        // The upper view shows a part past the page's right edge; the lower one nothing.
        return page == 0 ? QRect(2, 1, 10, 2) : QRect();
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(asked.isEmpty()); // "Whole page" is the first choice
    // Thirty pixels at 9, one at 255 and one at 0 sum to 525, and 525 / 32 is 16.41.
    QCOMPARE(values(window, 0), (QStringList {"0", "255", "16.41", "42.88", "1", "1"}));

    auto* shown = control<QRadioButton>(window, "optShownPart");
    QTest::mouseClick(shown, Qt::LeftButton);
    QVERIFY(shown->isChecked());
    // Equality with the two pages also proves that the click measured once: a second measuring
    // would have asked for both again.
    QCOMPARE(asked, (QList<int> {0, 1}));
    // The part is clipped to the page: 10 columns from x = 2 reach past the width of 8, which
    // leaves 6.
    QCOMPARE(label(window, "lblArea", 0), QStringLiteral("6 x 2 at (2, 1), 12 pixels"));
    // Eleven pixels at 9 and one at 255.
    QCOMPARE(values(window, 0), (QStringList {"9", "255", "29.50", "67.99", "0", "1"}));
    QCOMPARE(label(window, "lblArea", 1), QStringLiteral("nothing shown"));
    QCOMPARE(values(window, 1), QStringList(6, QStringLiteral("-")));

    QTest::mouseClick(control<QRadioButton>(window, "optWholePage"), Qt::LeftButton);
    QCOMPARE(label(window, "lblArea", 0), QStringLiteral("8 x 4 at (0, 0), 32 pixels"));
}

void TestToolWindows::logarithmicCountsChosenByTheUser()
{
    QWidget owner;
    StatisticsWindow window(&owner);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* check = control<QCheckBox>(window, "chkLogarithmic");
    QVERIFY(!check->isChecked());
    QTest::mouseClick(check, Qt::LeftButton);
    // One check box governs both histograms, so that the two pages are always drawn to the same
    // kind of scale.
    QVERIFY(control<HistogramView>(window, "histPage0")->isLogarithmic());
    QVERIFY(control<HistogramView>(window, "histPage1")->isLogarithmic());
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(!control<HistogramView>(window, "histPage1")->isLogarithmic());
}

void TestToolWindows::logListsEarlierAndNewLines()
{
    qCWarning(lcSdkBoard, "reported before the window existed");
    QWidget owner;
    LogWindow window(&owner);
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowTitle(), QStringLiteral("QELSample - Log"));
    // Logged after the window was built but before it was shown. Together with the line above it
    // covers both ways a line can precede the first showing, and each must appear exactly once.
    qCWarning(lcSdkFile, "reported before the window was opened");
    window.toggle();
    QVERIFY(window.isVisible());
    QStringList lines = listed(window);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(countMatching(lines, QStringLiteral("reported before the window existed")), 1);
    QCOMPARE(countMatching(lines, QStringLiteral("reported before the window was opened")), 1);

    // A line from a streaming thread arrives through the window's event loop.
    std::thread streaming([] { qCWarning(lcSdkSim, "simulated board: no frame"); });
    // Joined before polling, so the line has been logged by then and only its delivery to the
    // window's thread is still open.
    streaming.join();
    QTRY_COMPARE(listed(window).size(), 3);
    QCOMPARE(countMatching(listed(window), QStringLiteral("simulated board: no frame")), 1);

    // Hidden, it lists nothing new until it shows again, and then nothing twice.
    window.toggle();
    qCInfo(lcApp, "while hidden");
    // Runs the event loop for a moment, so that a line wrongly delivered to the hidden window
    // would show in the count.
    QTest::qWait(20);
    QCOMPARE(listed(window).size(), 3);
    window.toggle();
    // Gives any notification still queued from the hidden time the chance to be handled; if it
    // added the line again, the size would be 5 and not 4.
    QCoreApplication::processEvents();
    lines = listed(window);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.last().contains(listedLine(QStringLiteral("while hidden"))));
}

void TestToolWindows::logClearAndCopy()
{
    for (int i = 1; i <= 3; ++i)
        qCWarning(lcSdkBoard, "line %d", i);
    QWidget owner;
    LogWindow window(&owner);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* list = control<QListWidget>(window, "lstLines");
    QCOMPARE(list->count(), 3);

    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(control<QPushButton>(window, "cmdCopy"), Qt::LeftButton);
    const QStringList all = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // Three lines, each ended by a break, split into four pieces, the last of them empty. With
    // nothing selected, the whole list is copied.
    QCOMPARE(all.size(), 4); // each line ends with a line break
    QVERIFY(all[0].contains(listedLine(QStringLiteral("line 1"))));
    QVERIFY(all[2].contains(listedLine(QStringLiteral("line 3"))));
    QCOMPARE(all[3], QString());

    // Lines 3 and 1 selected, in that order, are copied in the list's order.
    const QRect third = list->visualItemRect(list->item(2));
    const QRect first = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, first.center());
    // Makes sure that the second click extended the selection; with one line selected the copy
    // below would test nothing about order.
    QCOMPARE(list->selectedItems().size(), 2);
    QTest::mouseClick(control<QPushButton>(window, "cmdCopy"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             list->item(0)->text() + QLatin1Char('\n') + list->item(2)->text() + QLatin1Char('\n'));

    QTest::mouseClick(control<QPushButton>(window, "cmdClear"), Qt::LeftButton);
    QCOMPARE(list->count(), 0);
    // Clearing must empty the shared history too, as a log window fills itself from there when it
    // opens and would bring the old lines back.
    QVERIFY(qellog::history::after(0).empty());
    // Copying nothing empties the clipboard's text; a new line is listed after the clearing.
    QTest::mouseClick(control<QPushButton>(window, "cmdCopy"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    qCWarning(lcSdkBoard, "after the clearing");
    QTRY_COMPARE(list->count(), 1);
    QVERIFY(list->item(0)->text().contains(listedLine(QStringLiteral("after the clearing"))));
}

void TestToolWindows::logFollowsAtTheBottomOnly()
{
    for (int i = 0; i < 200; ++i)
        qCInfo(lcSdkSim, "early %d", i);
    QWidget owner;
    LogWindow window(&owner);
    window.resize(400, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* list = control<QListWidget>(window, "lstLines");
    QScrollBar* bar = list->verticalScrollBar();
    // The test needs more lines than the window can show; without a range to scroll, being at the
    // bottom and being at the top would be the same.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum()); // opened at the bottom

    qCInfo(lcSdkSim, "followed");
    QTRY_COMPARE(list->count(), 201);
    // The maximum has grown with the new line, so equality means that the list scrolled along and
    // did not just keep its old position.
    QCOMPARE(bar->value(), bar->maximum());

    // Scrolled up by the user: the list stays where it is.
    bar->setValue(0);
    qCInfo(lcSdkSim, "not followed");
    QTRY_COMPARE(list->count(), 202);
    QCOMPARE(bar->value(), 0);
}

// The windows are the main window's: closing it with both open ends the event loop, even without
// closing them first.
void TestToolWindows::closingTheMainWindowEndsTheApplication()
{
    // A precondition: without this setting of Qt, closing the last window would not end the event
    // loop whatever the tool windows do.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    AppFixture app;
    app.load(QString());
    app.window->show();
    // Both windows stand on the stack and have the main window as parent. Being declared after the
    // fixture, they are destroyed before it and leave their parent's list of children; in the
    // other order the parent would delete them itself.
    StatisticsWindow statistics(app.window.get());
    LogWindow log(app.window.get());
    statistics.toggle();
    log.toggle();
    QVERIFY(QTest::qWaitForWindowExposed(&statistics));
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    // Queued, so that the close happens inside exec() below and not before it starts.
    QTimer::singleShot(0, app.window.get(), [&] { app.window->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // If a tool window kept the loop alive, this ends it with code 1 after five seconds, and the
    // test fails instead of hanging.
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!app.window->isVisible());
}

void TestToolWindows::failedOpenReasonInTheLog()
{
    // Set up before the program, because the opening fails while RealApp is being constructed and
    // its line would otherwise be gone before the capture begins.
    const qellog::Capture board(lcSdkBoard());
    RealApp app(QStringLiteral(QEL_SAMPLES_DIR "/fail-open.ini"));
    QCOMPARE(app.log.messageBoxes().size(), 1);
    LogWindow window(app.window.get());
    window.toggle();
    const QStringList lines = listed(window);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QStringLiteral("simulated open failure, code 5")),
             qPrintable(lines[0]));
    // Compares the listed line with the captured one as a whole. value(0) yields an empty string
    // if nothing was captured, so the check fails without reading past the list.
    QVERIFY(lines[0].contains(listedLine(board.lines().value(0))));
}

// The rows give frames in screen coordinates. They fix the order of choice: right of the main
// window, else left of it, else over the lower view, and in each case shifted to stay on the given
// screen.
void TestToolWindows::toolWindowPositions_data()
{
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("lowerView");
    QTest::addColumn<QSize>("tool");
    QTest::addColumn<QPoint>("position");

    const QRect wide(0, 0, 1920, 1040);
    const QSize tool(400, 300);
    // The main window at 96 dpi, 566 x 531, and its lower view.
    const auto main = [](int x, int y) {
        return QRect(x, y, 566, 531);
    };
    const auto lower = [](int x, int y) {
        return QRect(x + 288, y + 268, 273, 257);
    };

    // The main window ends at 100 + 566 = 666, which is where the tool window starts; its top is
    // level with the main window's.
    QTest::newRow("room on the right")
        << main(100, 50) << wide << lower(100, 50) << tool << QPoint(666, 50);
    QTest::newRow("room on both sides: the right")
        << main(700, 50) << wide << lower(700, 50) << tool << QPoint(1266, 50);
    // 954 + 566 + 400 = 1920, so the tool window ends exactly at the screen's edge and still fits.
    // One pixel further, in the next row, it does not, and goes to 955 - 400 = 555.
    QTest::newRow("exactly the room on the right")
        << main(954, 50) << wide << lower(954, 50) << tool << QPoint(1520, 50);
    QTest::newRow("a pixel short on the right: the left")
        << main(955, 50) << wide << lower(955, 50) << tool << QPoint(555, 50);
    QTest::newRow("room on the left only")
        << main(1354, 50) << wide << lower(1354, 50) << tool << QPoint(954, 50);
    QTest::newRow("exactly the room on the left")
        << main(400, 50) << QRect(0, 0, 966, 1040) << lower(400, 50) << tool << QPoint(0, 50);
    // 399 pixels on either side: over the lower view, never left of it.
    QTest::newRow("a pixel short on both sides: over the lower view")
        << main(399, 50) << QRect(0, 0, 1364, 1040) << lower(399, 50) << tool << QPoint(687, 318);
    // Only 94 pixels are free on the right and 100 on the left. The view spans x = 388 to 661, so
    // a window 200 wide is set against its right end, at 661 - 200 = 461.
    QTest::newRow("over the lower view at its top-right corner")
        << main(100, 50) << QRect(0, 0, 760, 1040) << lower(100, 50) << QSize(200, 150)
        << QPoint(461, 318);
    // Right-aligned, it would start at 661 - 400 = 261 and cover the controls left of the view; it
    // starts at the view's left edge, 388, and reaches past it on the right instead.
    QTest::newRow("wider than the lower view: from its left edge")
        << main(100, 50) << QRect(0, 0, 760, 1040) << lower(100, 50) << tool << QPoint(388, 318);
    // The view ends at 250 + 288 + 273 = 811, beyond the screen's 800, so the window is pulled
    // back to 800 - 260 = 540.
    QTest::newRow("lower view past the screen's right edge: kept on the screen")
        << main(250, 0) << QRect(0, 0, 800, 600) << lower(250, 0) << QSize(260, 150)
        << QPoint(540, 268);
    QTest::newRow("over the lower view, moved up to stay on the screen")
        << main(0, 0) << QRect(0, 0, 800, 600) << lower(0, 0) << QSize(250, 400)
        << QPoint(311, 200);
    QTest::newRow("beside, moved up to stay on the screen")
        << QRect(100, 700, 566, 331) << wide << QRect(388, 900, 273, 120) << QSize(400, 400)
        << QPoint(666, 640);
    // No shift can make it fit, so the top wins: the title bar stays reachable and the lower end
    // runs off the screen.
    QTest::newRow("taller than the screen: at its top")
        << main(100, 50) << wide << lower(100, 50) << QSize(400, 1200) << QPoint(666, 0);
    // The available area begins at y = 32, so the lowest allowed top is that and not 0, although
    // the main window itself stands at 0.
    QTest::newRow("below a panel at the screen's top")
        << main(100, 0) << QRect(0, 32, 1920, 1008) << lower(100, 0) << tool << QPoint(666, 32);
    QTest::newRow("on the second screen, room on the right")
        << main(1950, 100) << QRect(1920, 0, 1280, 1024) << lower(1950, 100) << tool
        << QPoint(2516, 100);
    // The first screen has room left of the window, but that is another screen.
    QTest::newRow("on the second screen, its own room only")
        << QRect(1930, 100, 1200, 800) << QRect(1920, 0, 1280, 1024) << QRect(2630, 600, 500, 280)
        << tool << QPoint(2730, 600);
    // Coordinates left of the primary screen are negative: -1200 + 566 = -634. Treating them as
    // invalid or clamping them to 0 would fail here.
    QTest::newRow("a screen left of the primary one")
        << main(-1200, 100) << QRect(-1280, 0, 1280, 1024) << lower(-1200, 100) << tool
        << QPoint(-634, 100);
}

void TestToolWindows::toolWindowPositions()
{
    QFETCH(QRect, mainFrame);
    QFETCH(QRect, screen);
    QFETCH(QRect, lowerView);
    QFETCH(QSize, tool);
    QTEST(toolWindowPosition(mainFrame, screen, lowerView, tool), "position");
}

void TestToolWindows::toolWindowsOpenBesideTheMainWindow_data()
{
    QTest::addColumn<QString>("mainAt"); // on the screen: left, right, middle
    QTest::addColumn<QString>("side"); // where the tool window opens: right, left, over
    QTest::newRow("main window at the screen's left") << "left"
                                                      << "right";
    QTest::newRow("main window at the screen's right") << "right"
                                                       << "left";
    QTest::newRow("no room beside the main window") << "middle"
                                                    << "over";
}

// A tool window at its first showing, on the real main window and the screen's own geometry.
void TestToolWindows::toolWindowsOpenBesideTheMainWindow()
{
    QFETCH(QString, mainAt);
    QFETCH(QString, side);
    AppFixture app;
    frmMain& main = *app.window;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The width left over on the screen. With the main window at the left or right edge, all of it
    // lies on the other side.
    const int spare = screen.width() - main.frameGeometry().width();
    // The tool window's frame as wide as the main window's frame is.
    const int frameWidth = main.frameGeometry().width() - main.width();
    QVERIFY2(spare > 20 + frameWidth, "the screen is too narrow for the test");
    int x = screen.x();
    int width = spare - frameWidth; // its frame fills the room beside the window exactly
    if (mainAt == QLatin1String("right")) {
        x = screen.x() + spare;
    } else if (mainAt == QLatin1String("middle")) {
        x = screen.x() + spare / 2;
        width = spare / 2 + 1 - frameWidth;
    }
    main.move(x, screen.y());
    // A window system may carry out a move later, so the position is polled before the tool window
    // is placed by it.
    QTRY_COMPARE(main.frameGeometry().topLeft(), QPoint(x, screen.y()));

    const QWidget& lowerView = *control<QWidget>(main, "QelDisplayEx2");
    ToolWindow tool(&main);
    tool.setCoverable(&lowerView);
    tool.resize(width, 100);
    tool.toggle();
    QVERIFY(QTest::qWaitForWindowExposed(&tool));
    const QRect mainFrame = main.frameGeometry();
    const QRect frame = tool.frameGeometry();
    if (side == QLatin1String("right")) {
        // Written as x + width because QRect::right() is one less than that, and the two frames
        // are to touch without a gap or an overlap.
        QCOMPARE(frame.topLeft(), QPoint(mainFrame.x() + mainFrame.width(), mainFrame.y()));
    } else if (side == QLatin1String("left")) {
        QCOMPARE(frame.x() + frame.width(), mainFrame.x());
        QCOMPARE(frame.y(), mainFrame.y());
    } else {
        const QRect view = globalRect(lowerView);
        QCOMPARE(frame.y(), view.y());
        QVERIFY(frame.x() >= view.x());
        QVERIFY(frame.intersects(view));
    }
    QCOMPARE(controlsCoveredBy(main, frame), QStringList());
}

// F3 and F4 with the main window at the screen's top-left corner, where neither fits beside it.
void TestToolWindows::toolWindowsOfTheKeysLeaveTheControlsInSight()
{
    AppFixture app;
    frmMain& main = *app.window;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    main.move(screen.topLeft());
    app.load(QString());
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F3);
    QTest::keyClick(&main, Qt::Key_F4);
    // The windows are fetched after the keys were sent, since F3 and F4 are what opens them.
    const std::array<QWidget*, 2> tools {main.operatorTools().statisticsWindow(),
                                         main.operatorTools().logWindow()};
    for (QWidget* tool : tools) {
        QVERIFY(tool);
        QVERIFY(QTest::qWaitForWindowExposed(tool));
        const QRect frame = tool->frameGeometry();
        QVERIFY2(controlsCoveredBy(main, frame).isEmpty(),
                 qPrintable(tool->objectName() + QLatin1String(" covers ")
                            + controlsCoveredBy(main, frame).join(QLatin1String(", "))));
        // Guards the test itself: on a screen with room beside the main window the check above
        // would pass without trying the covering case.
        QVERIFY(frame.intersects(main.frameGeometry())); // no room beside it on this screen
    }
}

void TestToolWindows::toolWindowStaysWhereTheUserPutsIt()
{
    QWidget owner;
    owner.setGeometry(40, 40, 300, 200);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    ToolWindow tool(&owner);
    tool.resize(120, 80);
    tool.toggle();
    QVERIFY(QTest::qWaitForWindowExposed(&tool));
    const QPoint placed = tool.frameGeometry().topLeft();
    // No coverable widget was set, so the owner's whole area takes the place of the lower view in
    // the calculation.
    QCOMPARE(placed,
             toolWindowPosition(owner.frameGeometry(), owner.screen()->availableGeometry(),
                                globalRect(owner), tool.frameGeometry().size()));

    // Moved by the user, hidden and shown again: where the user put it, whatever the owner did.
    const QPoint put = placed + QPoint(7, 9);
    tool.move(put);
    QTRY_COMPARE(tool.frameGeometry().topLeft(), put);
    // Moving the owner would lead to another place if the position were worked out again at the
    // second showing.
    owner.move(80, 60);
    tool.toggle();
    QVERIFY(!tool.isVisible());
    tool.toggle();
    QVERIFY(QTest::qWaitForWindowExposed(&tool));
    // Compares the frame's corner, so a window that restored its inner area as if it were its
    // frame would be caught drifting.
    QCOMPARE(tool.frameGeometry().topLeft(), put);
}

// Where the system's default face is a fixed-pitch one, the tool windows' captions are still in
// the windows' face; only the log's lines are fixed-pitch, so that their times line up.
void TestToolWindows::toolWindowsUseTheInterfaceFace()
{
    const QFont before = QApplication::font();
    QFont fixed(QStringLiteral("Liberation Mono"));
    fixed.setStyleHint(QFont::Monospace);
    // Set before the windows are built, so that they start out from the fixed-pitch font; the
    // style hint asks for another such face where the named one is not installed.
    QApplication::setFont(fixed);
    QWidget owner;
    StatisticsWindow statistics(&owner);
    LogWindow log(&owner);
    const auto* lines = control<QListWidget>(log, "lstLines");
    QStringList wrong;
    for (const QWidget* window : std::initializer_list<const QWidget*> {&statistics, &log}) {
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            // The list is left out together with its viewport and scroll bars, which are children
            // of it.
            if (w == lines || lines->isAncestorOf(w))
                continue;
            // QFontInfo tells the face really used; QFont would only repeat what was asked for.
            const QFontInfo face(w->font());
            if (!uiFont().families().contains(face.family(), Qt::CaseInsensitive)
                || face.fixedPitch())
                wrong << QStringLiteral("%1: %2").arg(w->objectName(), face.family());
        }
    }
    // Put back before the first check that can end the function, so that a failure does not leave
    // the fixed-pitch font to the tests that follow. That is why the loop collects its findings.
    QApplication::setFont(before);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
    // Read after the application's font was restored, so the fixed pitch must belong to the list
    // itself and not be inherited.
    QVERIFY(QFontInfo(lines->font()).fixedPitch());
}

// The statistics of the shown part name what each view shows after a drag, an arrow key, the zoom
// buttons and a resize of the window.
void TestToolWindows::shownPartFollowsTheView()
{
    RealApp app(QStringLiteral(QEL_SAMPLES_DIR "/board2.ini"));
    frmMain& main = *app.window;
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::mouseClick(app.control<QPushButton>("cmdGrab"), Qt::LeftButton);
    QTest::mouseClick(app.control<QPushButton>("cmdDisp1"), Qt::LeftButton);
    QTest::keyClick(&main, Qt::Key_F3);
    StatisticsWindow* window = main.operatorTools().statisticsWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::mouseClick(control<QRadioButton>(*window, "optShownPart"), Qt::LeftButton);

    auto* upper = app.control<QelDisplayEx>("QelDisplayEx1");
    auto* lower = app.control<QelDisplayEx>("QelDisplayEx2");
    const auto shown = [&](int page) {
        // The views' overlays are the reference for the statistics: the test asks them for the
        // visible rectangle instead of working it out from zoom and offset.
        return QelDisplayOverlay::of(page == 0 ? *upper : *lower)->shownPageRect();
    };
    // Both pages' statistics name what their views show, and that is not `before`.
    const auto follows = [&](const QRect& before, const char* what) {
        // Without this, an action that moved nothing would pass, as the old label would still be
        // right. A failed check returns from the lambda only; the test is marked as failed and
        // goes on with the next action.
        QVERIFY2(shown(1) != before, what);
        for (int p = 0; p < 2; ++p)
            QTRY_COMPARE(label(*window, "lblArea", p), areaOf(shown(p)));
    };
    QCOMPARE(label(*window, "lblArea", 1), areaOf(shown(1)));
    // The page must be wider than the view, otherwise the drag and the arrow key would have
    // nothing to move.
    QVERIFY(shown(1).width() < 640);

    QRect before = shown(1);
    const QPoint from = lower->rect().center();
    QTest::mousePress(lower, Qt::LeftButton, {}, from);
    QTest::mouseMove(lower, from - QPoint(40, 30));
    QTest::mouseRelease(lower, Qt::LeftButton, {}, from - QPoint(40, 30));
    follows(before, "dragged");

    before = shown(1);
    // The key goes to the upper view while the change is looked for in the lower one, so this step
    // also shows that the two pan together.
    upper->setFocus();
    QTest::keyClick(upper, Qt::Key_Right);
    follows(before, "arrow key");

    before = shown(1);
    QTest::mouseClick(app.control<QPushButton>("cmdDispPlus"), Qt::LeftButton);
    follows(before, "+");

    before = shown(1);
    QTest::mouseClick(app.control<QPushButton>("cmdDispFull"), Qt::LeftButton);
    follows(before, "Full");
    QCOMPARE(label(*window, "lblArea", 1), QStringLiteral("640 x 480 at (0, 0), 307200 pixels"));

    // Leaves the whole page for a part of it again, because a larger window can show more only
    // where something was cut off.
    QTest::mouseClick(app.control<QPushButton>("cmdDisp1"), Qt::LeftButton);
    before = shown(1);
    QTRY_COMPARE(label(*window, "lblArea", 1), areaOf(before));
    main.resize(main.size() + QSize(60, 40));
    follows(before, "window resized");
}

void TestToolWindows::shownPartFollowsABurstOfPansTenTimesASecond()
{
    RealApp app(QStringLiteral(QEL_SAMPLES_DIR "/board2.ini"));
    frmMain& main = *app.window;
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::mouseClick(app.control<QPushButton>("cmdGrab"), Qt::LeftButton);
    QTest::mouseClick(app.control<QPushButton>("cmdDisp1"), Qt::LeftButton);
    QTest::keyClick(&main, Qt::Key_F3);
    StatisticsWindow* window = main.operatorTools().statisticsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* lower = app.control<QelDisplayEx>("QelDisplayEx2");
    lower->setFocus();

    // "Whole page": the view's moves cost nothing.
    QTest::qWait(2 * StatisticsWindow::kMinIntervalMs);
    quint64 before = window->measurings();
    QTest::keyClick(lower, Qt::Key_Right);
    QTest::qWait(2 * StatisticsWindow::kMinIntervalMs);
    QCOMPARE(window->measurings(), before);

    QTest::mouseClick(control<QRadioButton>(*window, "optShownPart"), Qt::LeftButton);
    QTest::qWait(2 * StatisticsWindow::kMinIntervalMs);
    before = window->measurings();
    // Forty steps spread over about 200 ms: at most one measuring per 100 ms, the last with the
    // final part.
    QElapsedTimer spent;
    spent.start();
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(lower, i % 2 ? Qt::Key_Down : Qt::Key_Right);
        QTest::qWait(5);
    }
    const qint64 ms = spent.elapsed();
    // Read after the last key, so the label must end up with the final part and not with one
    // measured on the way.
    const QRect last = QelDisplayOverlay::of(*lower)->shownPageRect();
    QTRY_COMPARE(label(*window, "lblArea", 1), areaOf(last));
    QTest::qWait(2 * StatisticsWindow::kMinIntervalMs);
    const quint64 measured = window->measurings() - before;
    // The allowance of 2 covers the measuring made at once when the burst begins and the held one
    // after it ends. At 230 ms and an interval of 100 ms the limit is 230 / 100 + 2 = 4, for
    // measurings at about 0, 100, 200 and 300 ms.
    QVERIFY2(measured >= 1 && measured <= quint64(ms / StatisticsWindow::kMinIntervalMs + 2),
             qPrintable(QStringLiteral("%1 measurings in %2 ms").arg(measured).arg(ms)));
}

QTEST_MAIN(TestToolWindows)
#include "test_tool_windows.moc"
