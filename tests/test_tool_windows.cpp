#include <limits>
#include <memory>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "app/tools/HistogramView.h"
#include "app/tools/LogWindow.h"
#include "app/tools/StatisticsWindow.h"
#include "platform/LogHistory.h"
#include "platform/Logging.h"
#include "sdk/ImageData.h"
#include "tests/AppFixture.h"
#include "tests/ProgramCategories.h"
#include "tests/RealApp.h"

namespace {

// A two-page image of w x h gray pixels: page 0 all `level0`, page 1 a 0/255 checkerboard.
void fill(ImageData& data, int w, int h, int level0)
{
    data.setPageCount(2);
    data.shape(w, h, QelImageType::Gray);
    std::fill(data.page(0), data.page(0) + data.pageBytes(), std::uint8_t(level0));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            data.page(1)[y * data.stride() + x] = (x + y) % 2 ? 255 : 0;
    }
    data.touch();
}

QString label(const QWidget& window, const char* name, int page)
{
    const QByteArray full = QByteArray(name) + QByteArray::number(page);
    return control<QLabel>(window, full.constData())->text();
}

// Minimum, maximum, mean, std. deviation, pixels at 0 and at 255 of a page as shown.
QStringList values(const QWidget& window, int page)
{
    QStringList out;
    for (const char* name :
         {"lblMinimum", "lblMaximum", "lblMean", "lblStdDev", "lblAtZero", "lblAtFull"})
        out << label(window, name, page);
    return out;
}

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
    return QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  ")
                              + QRegularExpression::escape(text) + QLatin1Char('$'));
}

int countMatching(const QStringList& lines, const QString& text)
{
    return int(lines.filter(listedLine(text)).size());
}

} // namespace

class TestToolWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void barHeights_data();
    void barHeights();
    void histogramDrawsEveryCount_data();
    void histogramDrawsEveryCount();
    void statisticsShowTheLatestGrab();
    void statisticsDoNothingWhileHidden();
    void statisticsAtMostTenTimesASecond();
    void statisticsOfTheShownPart();
    void logarithmicCountsChosenByTheUser();
    void logListsEarlierAndNewLines();
    void logClearAndCopy();
    void logFollowsAtTheBottomOnly();
    void closingTheMainWindowEndsTheApplication();
    void failedOpenReasonInTheLog();

private:
    std::vector<std::unique_ptr<qellog::Capture>> quiet_;
};

void TestToolWindows::initTestCase()
{
    // As main does: the program's lines reach the history. The captures keep them off the
    // test's output; the history keeps captured lines as well.
    qellog::installMessageHandler();
    for (const ProgramCategory& row : programCategories())
        quiet_.push_back(std::make_unique<qellog::Capture>(row.category()));
}

void TestToolWindows::init()
{
    qellog::history::clear();
}

void TestToolWindows::barHeights_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("highest");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<int>("height");
    QTest::newRow("zero, linear") << qint64(0) << qint64(100) << false << 0;
    QTest::newRow("zero, logarithmic") << qint64(0) << qint64(100) << true << 0;
    QTest::newRow("nothing counted at all") << qint64(0) << qint64(0) << true << 0;
    QTest::newRow("the tallest, linear") << qint64(100) << qint64(100) << false << 100;
    QTest::newRow("the tallest, logarithmic") << qint64(100) << qint64(100) << true << 100;
    QTest::newRow("half, linear") << qint64(50) << qint64(100) << false << 50;
    // log(1 + 9) / log(1 + 99) = 1/2.
    QTest::newRow("9 of 99, logarithmic") << qint64(9) << qint64(99) << true << 50;
    QTest::newRow("one among millions still shows, linear")
        << qint64(1) << qint64(10'000'000) << false << 1;
    QTest::newRow("a page's worth, logarithmic")
        << qint64(307'200) << qint64(307'200) << true << 100;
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
    view.resize(258, 120);
    view.setLogarithmic(logarithmic);
    const QColor bar = view.palette().text().color();
    const QColor base = view.palette().base().color();

    // Nothing counted: an empty plot.
    QImage image = view.grab().toImage();
    QCOMPARE(image.pixelColor(100, 118), base);

    HistogramView::Counts counts {};
    counts[0] = std::numeric_limits<qint64>::max();
    counts[255] = 1;
    view.setCounts(counts);
    image = view.grab().toImage();
    QCOMPARE(image.pixelColor(1, 1), bar); // level 0: full height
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
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowTitle(), QStringLiteral("QELSample - Statistics"));
    window.setImage(&data);
    window.toggle();
    QVERIFY(window.isVisible());
    window.grabbed();
    QCOMPARE(values(window, 0), (QStringList {"7", "7", "7.00", "0.00", "0", "0"}));
    QCOMPARE(values(window, 1), (QStringList {"0", "255", "127.50", "127.50", "4", "4"}));
    QCOMPARE(label(window, "lblArea", 0), QStringLiteral("4 x 2 at (0, 0), 8 pixels"));
    QCOMPARE(control<HistogramView>(window, "histPage0")->counts()[7], qint64(8));
    QCOMPARE(control<QLabel>(window, "lblMean0")->textInteractionFlags(),
             Qt::TextSelectableByMouse);

    // A one-page image: the lower view's page is missing.
    data.setPageCount(1);
    window.setImage(&data);
    QCOMPARE(label(window, "lblArea", 1), QStringLiteral("no page 1"));
    QCOMPARE(values(window, 1), QStringList(6, QStringLiteral("-")));
    window.setImage(static_cast<const ImageData*>(nullptr));
    QCOMPARE(label(window, "lblArea", 0), QStringLiteral("no image"));

    window.toggle();
    QVERIFY(!window.isVisible());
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
    QCOMPARE(window.measurings(), quint64(0));
    QVERIFY(!hold->isActive());

    // Showing measures the image as it is; hiding drops a grab still waiting.
    window.toggle();
    QCOMPARE(window.measurings(), quint64(1));
    window.grabbed();
    window.grabbed();
    QCOMPARE(window.measurings(), quint64(2));
    QVERIFY(hold->isActive());
    window.toggle();
    QVERIFY(!hold->isActive());
    window.grabbed();
    QTest::qWait(2 * StatisticsWindow::kMinIntervalMs);
    QCOMPARE(window.measurings(), quint64(2));

    // Minimized counts as hidden.
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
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
    for (int level = 10; level <= 50; ++level) {
        fill(data, 4, 2, level);
        window.grabbed();
    }
    QCOMPARE(window.measurings(), quint64(2));
    QCOMPARE(label(window, "lblMean", 0), QStringLiteral("7.00"));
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
    QCOMPARE(values(window, 0), (QStringList {"0", "255", "16.41", "42.88", "1", "1"}));

    auto* shown = control<QRadioButton>(window, "optShownPart");
    QTest::mouseClick(shown, Qt::LeftButton);
    QVERIFY(shown->isChecked());
    QCOMPARE(asked, (QList<int> {0, 1}));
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
    qCWarning(lcSdkFile, "reported before the window was opened");
    window.toggle();
    QVERIFY(window.isVisible());
    QStringList lines = listed(window);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(countMatching(lines, QStringLiteral("reported before the window existed")), 1);
    QCOMPARE(countMatching(lines, QStringLiteral("reported before the window was opened")), 1);

    // A line from a streaming thread arrives through the window's event loop.
    std::thread streaming([] { qCWarning(lcSdkSim, "simulated board: no frame"); });
    streaming.join();
    QTRY_COMPARE(listed(window).size(), 3);
    QCOMPARE(countMatching(listed(window), QStringLiteral("simulated board: no frame")), 1);

    // Hidden, it lists nothing new until it shows again, and then nothing twice.
    window.toggle();
    qCInfo(lcApp, "while hidden");
    QTest::qWait(20);
    QCOMPARE(listed(window).size(), 3);
    window.toggle();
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
    QCOMPARE(all.size(), 4); // each line ends with a line break
    QVERIFY(all[0].contains(listedLine(QStringLiteral("line 1"))));
    QVERIFY(all[2].contains(listedLine(QStringLiteral("line 3"))));
    QCOMPARE(all[3], QString());

    // Lines 3 and 1 selected, in that order, are copied in the list's order.
    const QRect third = list->visualItemRect(list->item(2));
    const QRect first = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, first.center());
    QCOMPARE(list->selectedItems().size(), 2);
    QTest::mouseClick(control<QPushButton>(window, "cmdCopy"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             list->item(0)->text() + QLatin1Char('\n') + list->item(2)->text() + QLatin1Char('\n'));

    QTest::mouseClick(control<QPushButton>(window, "cmdClear"), Qt::LeftButton);
    QCOMPARE(list->count(), 0);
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
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum()); // opened at the bottom

    qCInfo(lcSdkSim, "followed");
    QTRY_COMPARE(list->count(), 201);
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
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    AppFixture app;
    app.load(QString());
    app.window->show();
    StatisticsWindow statistics(app.window.get());
    LogWindow log(app.window.get());
    statistics.toggle();
    log.toggle();
    QVERIFY(QTest::qWaitForWindowExposed(&statistics));
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QTimer::singleShot(0, app.window.get(), [&] { app.window->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!app.window->isVisible());
}

void TestToolWindows::failedOpenReasonInTheLog()
{
    const qellog::Capture board(lcSdkBoard());
    RealApp app(QStringLiteral(QEL_SAMPLES_DIR "/fail-open.ini"));
    QCOMPARE(app.log.messageBoxes().size(), 1);
    LogWindow window(app.window.get());
    window.toggle();
    const QStringList lines = listed(window);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QStringLiteral("simulated open failure, code 5")),
             qPrintable(lines[0]));
    QVERIFY(lines[0].contains(listedLine(board.lines().value(0))));
}

QTEST_MAIN(TestToolWindows)
#include "test_tool_windows.moc"
