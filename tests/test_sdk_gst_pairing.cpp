// The live-video board's pairs: two free-running channels taken together, each page with the
// record of how it was taken (capture time on the one clock, frame number, frames lost).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef QEL_HAVE_GSTREAMER
#include <gst/gst.h>

#include "BoardTestSupport.h"
#include "GstPrivatePlugins.h"
#include "GstTestClip.h"
#include "sdk/CaptureRecord.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/FramePairing.h"
#include "sdk/board/IniFile.h"
#include "sdk/gst/GstBoard.h"
#include "sdk/gst/GstChannel.h"
#include "sdk/gst/GstHandles.h"
#include "sdk/gst/LiveChannelConfig.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// How long a stopped pipeline may take to be finalized.
constexpr int kPipelineGoneMs = 2000;
// Far beyond any wait of these tests: only a hang reaches it.
constexpr auto kHangGuard = std::chrono::milliseconds(5000);
// What the bound of the nearest pair allows for the scheduling of the streaming threads.
constexpr qint64 kSkewMarginNs = 5'000'000;
// How far a frame's arrival may lag its capture time: far less than a clock of another epoch.
constexpr qint64 kArrivalLagNs = 1'000'000'000;
// How far a capture time may lie after the arrival: the clocks' offset measured to within it.
constexpr qint64 kClockSlackNs = 1'000'000;

QByteArray patternChannel(int channel, const QByteArray& more)
{
    return "[Channel" + QByteArray::number(channel) + "]\nKind = pattern\nPattern = ball\n" + more;
}

// Opens board with text as the board component does: the [Board] keys are the component's, the
// backend checks its own sections and starts its sources.
bool openText(GstBoard& board, const QTemporaryDir& dir, const QByteArray& sections, int type,
              QString& error)
{
    const QByteArray text = "[Board]\nSource = live\nType = " + QByteArray::number(type)
        + "\nCount = 1\nPageWidth = " + QByteArray::number(kWidth)
        + "\nPageHeight = " + QByteArray::number(kHeight) + "\n" + sections;
    return openBackend(board, dir, QStringLiteral("pairing.ini"), text, error);
}

GrabSettings pairFrom(int firstChannel, TriggerMode mode = TriggerMode::Normal)
{
    GrabSettings s;
    s.firstChannel = firstChannel;
    s.triggerMode = mode;
    return s;
}

// What a stand-in camera does to the buffers of its test source.
struct Alteration
{
    quint64 dropEvery = 0; // drops the buffers numbered 1 modulo this; 0 none
    bool stripTimes = false; // the buffers carry no timestamps
};

GstPadProbeReturn alter(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data)
{
    const auto& alteration = *static_cast<const Alteration*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (alteration.dropEvery && GST_BUFFER_OFFSET(buffer) % alteration.dropEvery == 1)
        return GST_PAD_PROBE_DROP;
    if (alteration.stripTimes) {
        buffer = gst_buffer_make_writable(buffer);
        GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    return GST_PAD_PROBE_OK;
}

// A live test source at 50 fps standing in for a camera, its buffers altered on the way out.
gsthandles::ElementPtr alteredCamera(Alteration alteration)
{
    using namespace gsthandles;
    ElementPtr bin = adopt(gst_bin_new(nullptr));
    GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    if (!bin || !source || !filter)
        return {};
    g_object_set(source, "is-live", TRUE, "pattern", 18, nullptr);
    const CapsPtr caps(
        gst_caps_new_simple("video/x-raw", "framerate", GST_TYPE_FRACTION, 50, 1, nullptr));
    g_object_set(filter, "caps", caps.get(), nullptr);
    gst_bin_add_many(GST_BIN(bin.get()), source, filter, nullptr);
    if (!gst_element_link(source, filter))
        return {};
    const ObjectPtr<GstPad> out(gst_element_get_static_pad(source, "src"));
    gst_pad_add_probe(out.get(), GST_PAD_PROBE_TYPE_BUFFER, &alter, new Alteration(alteration),
                      [](gpointer data) { delete static_cast<Alteration*>(data); });
    const ObjectPtr<GstPad> pad(gst_element_get_static_pad(filter, "src"));
    if (!pad || !gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", pad.get())))
        return {};
    return bin;
}

// What a page's record must hold whatever the source: known, a number, and a capture time on the
// host's monotonic clock no later than the frame's arrival, which came before now.
QString recordProblem(const PageCapture& page, qint64 nowNs)
{
    if (!page.known)
        return QStringLiteral("unknown");
    if (!page.frameNumber)
        return QStringLiteral("no frame number");
    if (page.hostNs > nowNs)
        return QStringLiteral("arrived after the grab returned");
    if (page.captureNs > page.hostNs + kClockSlackNs)
        return QStringLiteral("taken %1 ns after it arrived").arg(page.captureNs - page.hostNs);
    if (page.hostNs - page.captureNs > kArrivalLagNs)
        return QStringLiteral("arrived %1 ns after it was taken").arg(page.hostNs - page.captureNs);
    return {};
}

} // namespace
#endif

class TestGstPairing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void pairsOfTwoRatesAreTakenTogether_data();
    void pairsOfTwoRatesAreTakenTogether();
    void cursorsBelongToTheChannels();
    void recordIsClearedByAFailedGrabAndTheClose();
    void fileFramesAreCountedAcrossTheLoop();
    void sourceNumbersAndTimesReachTheRecord_data();
    void sourceNumbersAndTimesReachTheRecord();

#ifdef QEL_HAVE_GSTREAMER
private:
    QTemporaryDir dir_;
#endif
};

#ifdef QEL_HAVE_GSTREAMER

void TestGstPairing::initTestCase()
{
    QVERIFY(dir_.isValid());
    QString why;
    QVERIFY2(gstprivateplugins::use(QStringLiteral(QEL_GST_PLUGIN_DIR),
                                    dir_.filePath(QStringLiteral("gstreamer")), why),
             qPrintable(why));
    QVERIFY2(makeClip(dir_.filePath(QStringLiteral("clip.avi")), 20, why), qPrintable(why));
}

void TestGstPairing::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(GstChannel::livePipelines(), 0, kPipelineGoneMs);
}

void TestGstPairing::cleanupTestCase()
{
    // GStreamer's pool threads would otherwise still run at the process's exit, while the leak
    // checker stops every thread to read it; gst_deinit joins them first.
    gst_deinit();
}

void TestGstPairing::pairsOfTwoRatesAreTakenTogether_data()
{
    QTest::addColumn<PairingRule>("rule");
    QTest::addColumn<TriggerMode>("mode");
    QTest::newRow("nearest") << PairingRule::Nearest << TriggerMode::Normal;
    QTest::newRow("nearest, internal trigger") << PairingRule::Nearest << TriggerMode::Internal;
    QTest::newRow("next of each") << PairingRule::NextOfEach << TriggerMode::Normal;
}

// At 30 and 25 fps the two sources drift through every phase against each other within a fifth
// of a second, so that a rule that does not pair shows skews up to a whole period.
void TestGstPairing::pairsOfTwoRatesAreTakenTogether()
{
    QFETCH(PairingRule, rule);
    QFETCH(TriggerMode, mode);
    const qint64 periodNs[2] = {1'000'000'000 / 30, 1'000'000'000 / 25};
    GstBoard board;
    board.setPairingRule(rule);
    QString error;
    QVERIFY2(openText(board, dir_,
                      patternChannel(0, "FrameRate = 30\n") + patternChannel(1, "FrameRate = 25\n"),
                      2, error),
             qPrintable(error));
    std::vector<std::uint8_t> page0(std::size_t(kWidth * kHeight));
    std::vector<std::uint8_t> page1(page0.size());
    GrabCapture previous;
    for (int grab = 1; grab <= 30; ++grab) {
        const QString at = QStringLiteral("grab %1").arg(grab);
        const qint64 beganNs = framepairing::hostNow();
        QCOMPARE(board.grab(pairFrom(0, mode), page0.data(), page1.data()), BoardError::NoError);
        const qint64 returnedNs = framepairing::hostNow();
        const GrabCapture capture = board.lastCapture();
        for (int c = 0; c < 2; ++c) {
            const PageCapture& page = capture.pages[c];
            const QString problem = recordProblem(page, returnedNs);
            QVERIFY2(problem.isEmpty(),
                     qPrintable(at + QStringLiteral(": page %1: ").arg(c) + problem));
            QVERIFY(page.sourceNs);
            QCOMPARE(page.skipped, quint64(0));
            if (grab == 1)
                continue;
            // Never a frame twice; the test source's times are its numbers' multiples of the
            // period, on its pipeline's clock.
            const PageCapture& before = previous.pages[c];
            QVERIFY2(*page.frameNumber > *before.frameNumber, qPrintable(at));
            const qint64 frames = qint64(*page.frameNumber - *before.frameNumber);
            QVERIFY2(std::llabs(*page.sourceNs - *before.sourceNs - frames * periodNs[c]) < 1000,
                     qPrintable(at));
            QCOMPARE(page.captureNs - before.captureNs, *page.sourceNs - *before.sourceNs);
        }
        const qint64 skew = *capture.skewNs();
        if (rule == PairingRule::NextOfEach) {
            // The first frame of each channel pushed after the grab began. A frame's arrival is
            // taken as its callback begins, before its rows are copied into the ring, so on a
            // loaded machine the grab may look at the ring in between: a few ms of slack.
            const qint64 slack = 10'000'000;
            QVERIFY2(capture.pages[0].hostNs >= beganNs - slack
                         && capture.pages[1].hostNs >= beganNs - slack,
                     qPrintable(at));
        } else {
            // The earlier page is the other channel's frame nearest to the later one.
            const int earlier = skew >= 0 ? 0 : 1;
            QVERIFY2(std::llabs(skew) <= periodNs[earlier] / 2 + kSkewMarginNs,
                     qPrintable(at + QStringLiteral(": skew %1 ns").arg(skew)));
        }
        previous = capture;
    }
    board.close();
}

// A channel in two pairs (0 and 1, then 1 and 2) never gives a frame twice, and a one-channel
// grab of the last channel records page 0 alone.
void TestGstPairing::cursorsBelongToTheChannels()
{
    GstBoard board;
    QString error;
    QVERIFY2(openText(board, dir_,
                      patternChannel(0, {}) + patternChannel(1, {}) + patternChannel(2, {})
                          + patternChannel(3, {}),
                      1, error),
             qPrintable(error));
    std::vector<std::uint8_t> page0(std::size_t(kWidth * kHeight));
    std::vector<std::uint8_t> page1(page0.size(), 77);
    quint64 lastOfChannel1 = 0;
    for (int grab = 0; grab < 6; ++grab) {
        const int first = grab % 2;
        QCOMPARE(board.grab(pairFrom(first), page0.data(), page1.data()), BoardError::NoError);
        const PageCapture& page = board.lastCapture().pages[1 - first];
        QVERIFY(page.known && page.frameNumber);
        if (grab > 0)
            QVERIFY2(*page.frameNumber > lastOfChannel1, qPrintable(QString::number(grab)));
        lastOfChannel1 = *page.frameNumber;
    }
    QCOMPARE(board.grab(pairFrom(3), page0.data(), page1.data()), BoardError::NoError);
    const GrabCapture alone = board.lastCapture();
    QVERIFY(alone.pages[0].known);
    QVERIFY(!alone.pages[1].known);
    QVERIFY(!alone.skewNs());
    QCOMPARE(page1[0], std::uint8_t(0));
    board.close();
}

void TestGstPairing::recordIsClearedByAFailedGrabAndTheClose()
{
    GstBoard board;
    QString error;
    QVERIFY2(openText(board, dir_,
                      patternChannel(0, {}) + patternChannel(1, "FrameRate = 0.1\n")
                          + "[Live]\nGrabTimeoutMs = 100\n",
                      2, error),
             qPrintable(error));
    std::vector<std::uint8_t> page0(std::size_t(kWidth * kHeight), 77);
    std::vector<std::uint8_t> page1(page0.size(), 77);
    // One frame every 10 s on channel 1, which open took: its pair and itself alone stall. The
    // board says it fails before writing: channel 0's frame reaches no page.
    QVERIFY(board.failsBeforeWriting());
    QCOMPARE(board.grab(pairFrom(0), page0.data(), page1.data()), LiveError::FrameTimeout);
    QVERIFY(!board.lastCapture().pages[0].known);
    QVERIFY(std::all_of(page0.cbegin(), page0.cend(), [](std::uint8_t b) { return b == 77; }));
    QVERIFY(std::all_of(page1.cbegin(), page1.cend(), [](std::uint8_t b) { return b == 77; }));
    QCOMPARE(board.lastProblem(),
             QStringLiteral("Channel1: no frame within the grab timeout (100 ms)"));
    QCOMPARE(board.grab(pairFrom(1), page0.data(), page1.data()), LiveError::FrameTimeout);
    board.close();

    QVERIFY2(openText(board, dir_, patternChannel(0, {}) + patternChannel(1, {}), 2, error),
             qPrintable(error));
    QCOMPARE(board.grab(pairFrom(0), page0.data(), page1.data()), BoardError::NoError);
    QVERIFY(board.lastCapture().skewNs());
    QCOMPARE(board.grab(pairFrom(0, TriggerMode::External), page0.data(), page1.data()),
             LiveError::NoExternalTrigger);
    QVERIFY(!board.lastCapture().pages[0].known && !board.lastCapture().pages[1].known);
    QCOMPARE(board.grab(pairFrom(0), page0.data(), page1.data()), BoardError::NoError);
    board.close();
    QVERIFY(!board.lastCapture().pages[0].known);
}

// A file's decoder does not number its frames: the drain counts them, on across the file's
// start again, and a file is never said to lose frames.
void TestGstPairing::fileFramesAreCountedAcrossTheLoop()
{
    GstBoard board;
    QString error;
    QVERIFY2(openText(board, dir_,
                      "[Channel0]\nKind = file\nFile = clip.avi\nLoop = 1\n"
                          + patternChannel(1, "FrameRate = 60\n"),
                      2, error),
             qPrintable(error));
    std::vector<std::uint8_t> page0(std::size_t(kWidth * kHeight));
    std::vector<std::uint8_t> page1(page0.size());
    quint64 last = 0;
    // 20 frames last 0.2 s; more grabs than one play holds.
    for (int grab = 1; grab <= 30; ++grab) {
        const QString at = QStringLiteral("grab %1").arg(grab);
        QVERIFY2(board.grab(pairFrom(0), page0.data(), page1.data()) == BoardError::NoError,
                 qPrintable(at + QStringLiteral(": ") + board.lastProblem()));
        const PageCapture& page = board.lastCapture().pages[0];
        const QString problem = recordProblem(page, framepairing::hostNow());
        QVERIFY2(problem.isEmpty(), qPrintable(at + QStringLiteral(": ") + problem));
        QVERIFY(page.sourceNs);
        QCOMPARE(page.skipped, quint64(0));
        if (grab > 1)
            QVERIFY2(*page.frameNumber > last, qPrintable(at));
        last = *page.frameNumber;
    }
    QVERIFY2(last >= 20, qPrintable(QString::number(last)));
    board.close();
}

void TestGstPairing::sourceNumbersAndTimesReachTheRecord_data()
{
    QTest::addColumn<quint64>("dropEvery");
    QTest::addColumn<bool>("stripTimes");
    QTest::newRow("every frame, with times") << quint64(0) << false;
    QTest::newRow("every third lost") << quint64(3) << false;
    QTest::newRow("no timestamps") << quint64(0) << true;
}

// A camera's own buffer numbers are the frame numbers, their gaps the frames lost between two
// grabs' frames; a frame without a timestamp is taken when it arrived.
void TestGstPairing::sourceNumbersAndTimesReachTheRecord()
{
    QFETCH(quint64, dropEvery);
    QFETCH(bool, stripTimes);
    LiveChannelConfig camera;
    camera.kind = LiveChannelConfig::Kind::V4l2;
    camera.device = QStringLiteral("/dev/video0");
    GstChannel channel;
    channel.setCameraMaker([=] { return alteredCamera({dropEvery, stripTimes}); });
    QString why;
    const auto deadline = GstChannel::Clock::now() + kHangGuard;
    QVERIFY2(channel.start(camera, kWidth, kHeight, why), qPrintable(why));
    QVERIFY2(channel.waitFirstFrame(deadline, why), qPrintable(why));

    std::vector<std::uint8_t> page(std::size_t(kWidth * kHeight));
    std::uint8_t* const pages[2] = {page.data(), nullptr};
    quint64 last = 0;
    quint64 lost = 0;
    for (int grab = 1; grab <= 12; ++grab) {
        const QString at = QStringLiteral("grab %1").arg(grab);
        PageCapture records[2];
        int failed = -1;
        QCOMPARE(GstChannel::takeFrames(channel, nullptr, PairingRule::Nearest, deadline, pages,
                                        records, failed),
                 BoardError::NoError);
        const PageCapture& record = records[0];
        const QString problem = recordProblem(record, framepairing::hostNow());
        QVERIFY2(problem.isEmpty(), qPrintable(at + QStringLiteral(": ") + problem));
        QVERIFY(!records[1].known);
        QCOMPARE(record.sourceNs.has_value(), !stripTimes);
        if (stripTimes)
            QCOMPARE(record.captureNs, record.hostNs);
        if (dropEvery)
            QVERIFY2(*record.frameNumber % dropEvery != 1, qPrintable(at));
        if (grab > 1) {
            QVERIFY2(*record.frameNumber > last, qPrintable(at));
            quint64 expected = 0;
            for (quint64 n = last + 1; dropEvery && n < *record.frameNumber; ++n)
                expected += n % dropEvery == 1;
            QVERIFY2(
                record.skipped == expected,
                qPrintable(
                    at
                    + QStringLiteral(": %1 lost, %2 expected").arg(record.skipped).arg(expected)));
            lost += record.skipped;
        }
        last = *record.frameNumber;
    }
    // A dozen grabs at 50 fps pass several frames that never came.
    QCOMPARE(lost > 0, dropEvery > 0);
    channel.stop();
}

#else

void TestGstPairing::initTestCase()
{
    QSKIP("built without GStreamer");
}
void TestGstPairing::cleanup() { }
void TestGstPairing::cleanupTestCase() { }
void TestGstPairing::pairsOfTwoRatesAreTakenTogether_data() { }
void TestGstPairing::pairsOfTwoRatesAreTakenTogether() { }
void TestGstPairing::cursorsBelongToTheChannels() { }
void TestGstPairing::recordIsClearedByAFailedGrabAndTheClose() { }
void TestGstPairing::fileFramesAreCountedAcrossTheLoop() { }
void TestGstPairing::sourceNumbersAndTimesReachTheRecord_data() { }
void TestGstPairing::sourceNumbersAndTimesReachTheRecord() { }

#endif

QTEST_GUILESS_MAIN(TestGstPairing)
#include "test_sdk_gst_pairing.moc"
