// The live-video board: test patterns, video files, stalled sources, camera formats, bad sections.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef QEL_HAVE_GSTREAMER
#include <gst/gst.h>

#include "GstPrivatePlugins.h"
#include "GstTestClip.h"
#include "platform/Logging.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardBackendFactory.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/IniFile.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/gst/GstBoard.h"
#include "sdk/gst/GstChannel.h"
#include "sdk/gst/GstHandles.h"
#include "sdk/gst/LiveChannelConfig.h"
#include "sdk/gst/LiveRedact.h"
#include "sdk/gst/V4l2Controls.h"
#include "sdk/gst/V4l2Features.h"
#include "tests/FakeV4l2Controls.h"

namespace {

// How long a stopped pipeline may take to be finalized.
constexpr int kPipelineGoneMs = 2000;

// Far beyond any grab timeout used here: only a hang fails this.
constexpr qint64 kHangGuardMs = 5000;
// Also the starting value of the page itself, 165 in decimal. An unwritten page is therefore
// uniform, and its mean lies between the limits 40 and 200 used for black and white, so it passes
// for neither.
constexpr std::uint8_t kGuardByte = 0xa5;
// A write that runs further than this past the page is outside the vector and is not caught by
// guardIntact.
constexpr std::size_t kGuardBytes = 64;

// A page buffer with guard bytes behind it, so that a write past the page shows.
struct Page
{
    // The page and its guard share one allocation. A 64 x 48 page holds 3072 bytes, the guard
    // takes indexes 3072 to 3135, and all of them start as kGuardByte.
    Page(int width, int height)
        : size(std::size_t(width) * std::size_t(height)), bytes(size + kGuardBytes, kGuardByte)
    { }
    // The board and the channel get this bare pointer and no length, so a Page must be made with
    // the width and height in the configuration that is opened.
    std::uint8_t* data() { return bytes.data(); }
    // Rows are packed without padding: in a page 321 wide, column 2 of row 1 is byte 323. The page
    // does not remember its width, so the caller passes the one it was made with.
    std::uint8_t at(int x, int y, int width) const { return bytes[std::size_t(y * width + x)]; }
    // The end of the picture, not of the vector. The picture checks stop here and the guard check
    // starts here, so guard bytes never count as pixels.
    auto end() const { return bytes.cbegin() + std::ptrdiff_t(size); }
    bool guardIntact() const
    {
        // A stray write of the value 0xa5 itself would go unnoticed; a different value in the
        // guard makes this false.
        return std::all_of(end(), bytes.cend(), [](std::uint8_t b) { return b == kGuardByte; });
    }
    // The start value 0.0 makes the sum a double, so large pages neither overflow nor lose the
    // fraction. The result is a gray level from 0 to 255.
    double mean() const { return std::accumulate(bytes.cbegin(), end(), 0.0) / double(size); }
    bool uniform() const
    {
        // True for a page of one gray and also for a page nobody wrote, so a test that demands the
        // opposite proves that a picture arrived.
        return std::all_of(bytes.cbegin(), end(), [&](std::uint8_t b) { return b == bytes[0]; });
    }
    bool sameAs(const Page& other) const
    {
        // Reads as many bytes from other as this page has, so both pages must have the same
        // dimensions.
        return std::equal(bytes.cbegin(), end(), other.bytes.cbegin());
    }
    double meanDifference(const Page& other) const
    {
        // The pixels are widened to int before subtracting, so 10 against 12 counts as 2 and not
        // as a wrapped byte. Both pages must have the same dimensions here too.
        double sum = 0;
        for (std::size_t i = 0; i < size; ++i)
            sum += std::abs(int(bytes[i]) - int(other.bytes[i]));
        return sum / double(size);
    }

    // Must stay declared before bytes: members are initialized in the order of declaration, and
    // the length of bytes is computed from size.
    std::size_t size;
    std::vector<std::uint8_t> bytes;
};

// A live board's configuration file: the common [Board] keys, then the rows' sections.
struct LiveBoard
{
    int type = 2;
    int count = 1;
    int width = 64;
    int height = 48;
    // Default initializers, so that a designated initializer may leave them out.
    QByteArray boardKeys {}; // more lines of [Board]
    QByteArray sections {};

    QByteArray text() const
    {
        return "[Board]\nSource = live\nType = " + QByteArray::number(type) + "\nCount = "
            + QByteArray::number(count) + "\nPageWidth = " + QByteArray::number(width)
            + "\nPageHeight = " + QByteArray::number(height) + "\n" + boardKeys + sections;
    }
};

QByteArray patternChannel(int channel, const QByteArray& pattern, const QByteArray& more = {})
{
    return "[Channel" + QByteArray::number(channel) + "]\nKind = pattern\nPattern = " + pattern
        + "\n" + more;
}

// Opens board with the file at path as the board component does: the [Board] and [Faults]
// keys are the component's, the backend checks its own, no key may be left unread, and only then
// the backend starts its sources.
bool openFile(GstBoard& board, const QString& path, QString& error)
{
    IniFile ini;
    if (!ini.load(path)) {
        error = ini.error();
        return false;
    }
    for (const IniFile::Entry& e : ini.entries()) {
        if (e.section.compare(QLatin1String("Board"), Qt::CaseInsensitive) == 0
            || e.section.compare(QLatin1String("Faults"), Qt::CaseInsensitive) == 0) {
            QString ignored;
            ini.readString(e.section, e.key, QString(), ignored, error);
        }
    }
    const QString section = QStringLiteral("Board");
    BoardConfig config;
    ini.readInt(section, QStringLiteral("Type"), 0, 255, std::nullopt, config.boardType, error);
    ini.readInt(section, QStringLiteral("Count"), 0, 16, std::nullopt, config.boardCount, error);
    ini.readInt(section, QStringLiteral("PageWidth"), 1, 4096, std::nullopt, config.pageWidth,
                error);
    ini.readInt(section, QStringLiteral("PageHeight"), 1, 4096, std::nullopt, config.pageHeight,
                error);
    if (!error.isEmpty())
        return false;
    return board.check(config, ini, error) && ini.checkNoUnknownKeys(error)
        && board.start(ini, error);
}

bool writeFile(const QString& path, const QByteArray& text)
{
    // Truncating matters because tests reuse the same file names: the tail of a longer earlier
    // text would otherwise remain. A short write counts as failure, and the file is closed on
    // return, before anyone reads it.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

bool openText(GstBoard& board, const QTemporaryDir& dir, const QByteArray& text, QString& error)
{
    // The file lies in the same folder as the clips, which is why sections can say File =
    // clip.avi. badConfigurationIsRefused builds its expected prefix from this name, so the two
    // must agree.
    const QString path = dir.filePath(QStringLiteral("live.ini"));
    if (!writeFile(path, text)) {
        error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return openFile(board, path, error);
}

// A live board of the configuration config, opened from a file in the test's folder, with a page
// buffer for each page of the pair.
struct OpenedBoard
{
    explicit OpenedBoard(const LiveBoard& live)
        : config(live), page0(config.width, config.height), page1(config.width, config.height)
    { }

    // False with error when the board refuses the configuration.
    bool open(const QTemporaryDir& dir)
    {
        error.clear();
        return openText(board, dir, config.text(), error);
    }
    qint32 grab(const GrabSettings& s) { return board.grab(s, page0.data(), page1.data()); }

    LiveBoard config;
    GstBoard board;
    QString error;
    Page page0;
    Page page1;
};

// What the board component's OpenVideo makes of a configuration file: its code, the lines it
// reports and how long it took.
struct Opening
{
    // Stays -1 when the configuration file could not be written and OpenVideo never ran; lines
    // then holds the reason.
    qint32 code = -1;
    QStringList lines;
    // Time spent in OpenVideo alone, in milliseconds.
    qint64 ms = 0;
};

// Leaves video open after a success, so the caller has to close it. The result is plain data and
// outlives the log capture.
Opening openComponent(QelVideoBoard& video, const QTemporaryDir& dir, const QByteArray& text)
{
    Opening result;
    const QString path = dir.filePath(QStringLiteral("component.ini"));
    if (!writeFile(path, text)) {
        result.lines << QStringLiteral("cannot write ") + path;
        return result;
    }
    // Has to exist before OpenVideo, as it collects what is logged while it lives; its lines are
    // copied into the result before it goes out of scope.
    const qellog::Capture capture(lcSdkBoard());
    video.ConfFile(path);
    QElapsedTimer timer;
    // Started after the file is written and the path is set, so the time limits checked by the
    // tests apply to opening only.
    timer.start();
    video.OpenVideo();
    result.ms = timer.elapsed();
    video.GetErrorCode(result.code);
    result.lines = capture.lines();
    return result;
}

// firstChannel is shown on page 0 and the channel after it on page 1. The trigger mode is taken as
// a bare number and cast, so tests can pass 1 for the internal mode and 2 for the external
// trigger.
GrabSettings pairFrom(int firstChannel, int triggerMode = 0)
{
    GrabSettings s;
    s.firstChannel = firstChannel;
    s.triggerMode = TriggerMode(triggerMode);
    return s;
}

// The headers of clip up to its first frame, then zeros up to 2 GiB: a file that looks like a
// video to the demuxer and never delivers a frame. Sparse, so it takes no room on the disk.
bool makeDamagedClip(const QString& clip, const QString& path, QString& why)
{
    QFile in(clip);
    if (!in.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read ") + clip;
        return false;
    }
    // Reading all of it is cheap, as the input is the clip of a few frames from makeClip.
    const QByteArray bytes = in.readAll();
    // In an AVI file this tag opens the list that holds the frames. Everything before it describes
    // the streams; the 4 bytes of the tag itself are kept, so the demuxer expects frame data next.
    const qsizetype frames = bytes.indexOf("movi");
    QFile out(path);
    // The conditions run from left to right, so a missing tag, where indexOf gives -1, stops
    // before anything is written. The size is computed in 64 bits because 2 << 30 is 2147483648,
    // one more than a 32-bit int holds.
    if (frames < 0 || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(bytes.left(frames + 4)) != frames + 4 || !out.resize(qint64(2) << 30)) {
        why = QStringLiteral("cannot make ") + path;
        return false;
    }
    return true;
}

// A stand-in for a camera: the test source's pattern through the encoders named in turn (none:
// raw video). A camera offers its own sizes; with offered the stand-in offers only those caps,
// otherwise whatever is asked for.
gsthandles::ElementPtr standInCamera(int pattern, const std::vector<const char*>& encoders,
                                     const char* offered = nullptr)
{
    using namespace gsthandles;
    // The returned bin owns all the elements added to it. A null result means that an element was
    // missing or would not link.
    ElementPtr bin = adopt(gst_bin_new(nullptr));
    GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
    if (!bin || !source)
        return {};
    // A live source delivers frames at the pace of the clock, as a camera does, instead of as fast
    // as they can be drawn.
    g_object_set(source, "is-live", TRUE, "pattern", pattern, nullptr);
    gst_bin_add(GST_BIN(bin.get()), source);
    GstElement* last = source;
    // Adds one element at the end of the chain and moves last on to it, so each call links to the
    // result of the one before. On failure last stays as it was. The casts of nullptr give all the
    // returns one type, which the deduced return type of a lambda requires.
    auto append = [&](const char* factory) {
        GstElement* next = gst_element_factory_make(factory, nullptr);
        if (!next)
            return static_cast<GstElement*>(nullptr);
        gst_bin_add(GST_BIN(bin.get()), next);
        if (!gst_element_link(last, next))
            return static_cast<GstElement*>(nullptr);
        return last = next;
    };
    for (const char* factory : encoders) {
        if (!append(factory))
            return {};
    }
    // The filter sits behind the encoders, so it limits the encoded format. A size in it is
    // negotiated back through the encoder to the test source, which then draws at that size.
    if (offered) {
        GstElement* filter = append("capsfilter");
        if (!filter)
            return {};
        const CapsPtr caps(gst_caps_from_string(offered));
        g_object_set(filter, "caps", caps.get(), nullptr);
    }
    // Elements inside a bin can only be linked from outside through a ghost pad. It is named src,
    // the usual name of a source's output, so the bin can be used like a single camera element.
    const ObjectPtr<GstPad> pad(gst_element_get_static_pad(last, "src"));
    if (!pad || !gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", pad.get())))
        return {};
    return bin;
}

// Starts channel, waits for its first frame and grabs the next into page; 0 or the failure.
QString grabOnce(GstChannel& channel, const LiveChannelConfig& config, Page& page, int width,
                 int height)
{
    QString why;
    // One deadline covers the start, the first frame and the grabbed one together, so the whole
    // call is bounded by kHangGuardMs and not by a multiple of it.
    const auto deadline = GstChannel::Clock::now() + std::chrono::milliseconds(kHangGuardMs);
    // An empty text means success to the callers, so a failure that gives no reason must be given
    // words here. The channel is left running after a success, and the caller stops it.
    if (!channel.start(config, width, height, why) || !channel.waitFirstFrame(deadline, why))
        return why.isEmpty() ? QStringLiteral("no reason given") : why;
    const qint32 code = channel.nextFrame(deadline, page.data());
    return code == BoardError::NoError
        ? QString()
        : QStringLiteral("code %1: %2").arg(code).arg(channel.problem());
}

} // namespace
#endif

class TestGst : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void patternsFillBothPagesWithDistinctPictures();
    void movingPatternsChangeFromGrabToGrab_data();
    void movingPatternsChangeFromGrabToGrab();
    void pagesFollowTheSelectedChannels_data();
    void pagesFollowTheSelectedChannels();
    void rowsOfAnOddWidthStayAligned();
    void grabShowsNoFrameQueuedBeforeIt();

    void videoFileLoops();
    void videoFileWithoutLoopEndsWithCode();
    void fileThatIsNotVideoIsRefusedAtOpen();

    void stalledSourceTimesOut_data();
    void stalledSourceTimesOut();
    void externalTriggerIsRefused();

    void badConfigurationIsRefused_data();
    void badConfigurationIsRefused();
    void pipelineTextRunsNothing_data();
    void pipelineTextRunsNothing();
    void networkChannelIsRead_data();
    void networkChannelIsRead();
    void redactorRemovesCredentials_data();
    void redactorRemovesCredentials();

    void openGrabCloseCyclesReleaseEveryPipeline();

    void everyPageSizeWorksOrIsRefused_data();
    void everyPageSizeWorksOrIsRefused();

    void startWaitFollowsStartTimeoutMs_data();
    void startWaitFollowsStartTimeoutMs();
    void waitsStopAtTheSameLimitOnEveryBoard_data();
    void waitsStopAtTheSameLimitOnEveryBoard();

    void offsetMapsOntoBrightnessRange_data();
    void offsetMapsOntoBrightnessRange();
    void exposureMapsOntoV4l2Units_data();
    void exposureMapsOntoV4l2Units();

    void cameraFormatPrefersThePageSizeThenRawVideo_data();
    void cameraFormatPrefersThePageSizeThenRawVideo();
    void cameraPictureIsDecodedOrTakenRaw_data();
    void cameraPictureIsDecodedOrTakenRaw();
    void cameraWithoutRawVideoOrMjpegIsRefused();
    void cameraControlsLastAsLongAsThePipeline();

    void samplesAreValid();
    void boardComponentGrabsFromLiveSource();

#ifdef QEL_HAVE_GSTREAMER
private:
    // Holds the configuration files, the clips and the plugin data; the folder is removed with its
    // contents when the test object goes.
    QTemporaryDir dir_;
    // Absolute path of the good clip. Tests use it directly or write the relative name clip.avi,
    // which is looked up beside the configuration file.
    QString clip_;
#endif
};

#ifdef QEL_HAVE_GSTREAMER

void TestGst::initTestCase()
{
    QVERIFY(dir_.isValid());
    QString why;
    // Comes before makeClip, which initializes GStreamer and makes the first elements, so the
    // plugin setup is already in place by then.
    QVERIFY2(gstprivateplugins::use(QStringLiteral(QEL_GST_PLUGIN_DIR),
                                    dir_.filePath(QStringLiteral("gstreamer")), why),
             qPrintable(why));
    clip_ = dir_.filePath(QStringLiteral("clip.avi"));
    // The 20 frames are a reference number: a looping file must give more grabs than that, and one
    // that ends must give fewer.
    QVERIFY2(makeClip(clip_, 20, why), qPrintable(why));
}

void TestGst::cleanup()
{
    // Every test closes its boards; a pipeline left alive is a leak. GStreamer may drop its last
    // reference to a stopped pipeline on one of its own threads a moment after the stop returns.
    QTRY_COMPARE_WITH_TIMEOUT(GstChannel::livePipelines(), 0, kPipelineGoneMs);
}

void TestGst::cleanupTestCase()
{
    // GStreamer's pool threads would otherwise still run at the process's exit, while the leak
    // checker stops every thread to read it; gst_deinit joins them first.
    gst_deinit();
}

void TestGst::patternsFillBothPagesWithDistinctPictures()
{
    OpenedBoard live({.sections = patternChannel(0, "smpte") + patternChannel(1, "ball")});
    QVERIFY2(live.open(dir_), qPrintable(live.error));
    QCOMPARE(live.grab(pairFrom(0)), BoardError::NoError);
    QVERIFY(live.page0.guardIntact());
    QVERIFY(live.page1.guardIntact());
    QVERIFY(!live.page0.uniform());
    QVERIFY(!live.page1.uniform());
    QVERIFY(!live.page0.sameAs(live.page1));
}

void TestGst::movingPatternsChangeFromGrabToGrab_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::newRow("ball") << QByteArray("ball");
    QTest::newRow("snow") << QByteArray("snow");
    QTest::newRow("zone-plate") << QByteArray("zone-plate");
}

void TestGst::movingPatternsChangeFromGrabToGrab()
{
    QFETCH(QByteArray, pattern);
    OpenedBoard live(
        {.sections = patternChannel(0, pattern.constData()) + patternChannel(1, "black")});
    QVERIFY2(live.open(dir_), qPrintable(live.error));
    QCOMPARE(live.grab(pairFrom(0)), BoardError::NoError);
    const Page first = live.page0;
    QCOMPARE(live.grab(pairFrom(0)), BoardError::NoError);
    QVERIFY(!first.uniform());
    QVERIFY(!live.page0.sameAs(first));
}

// page1Cleared marks the row in which no second channel exists: starting at channel 3 of 0..3,
// page 1 would belong to channel 4. Its page1White value is not looked at.
void TestGst::pagesFollowTheSelectedChannels_data()
{
    QTest::addColumn<int>("firstChannel");
    QTest::addColumn<bool>("page0White");
    QTest::addColumn<bool>("page1White");
    QTest::addColumn<bool>("page1Cleared");

    // Channels 0..3 are black, white, white, black.
    QTest::newRow("CH0-1") << 0 << false << true << false;
    // Starting at channel 2 swaps the colours of the CH0-1 row, so a backend that ignored
    // firstChannel could not pass both.
    QTest::newRow("CH2-3") << 2 << true << false << false;
    QTest::newRow("odd first channel") << 1 << true << true << false;
    QTest::newRow("last channel alone") << 3 << false << false << true;
}

void TestGst::pagesFollowTheSelectedChannels()
{
    QFETCH(int, firstChannel);
    QFETCH(bool, page0White);
    QFETCH(bool, page1White);
    QFETCH(bool, page1Cleared);

    OpenedBoard live({.type = 1, // four channels
                      .sections = patternChannel(0, "black") + patternChannel(1, "white")
                          + patternChannel(2, "white") + patternChannel(3, "black")});
    QVERIFY2(live.open(dir_), qPrintable(live.error));
    const Page& page0 = live.page0;
    Page& page1 = live.page1;
    std::fill(page1.bytes.begin(), page1.bytes.begin() + std::ptrdiff_t(page1.size), 77);
    QCOMPARE(live.grab(pairFrom(firstChannel)), BoardError::NoError);
    QCOMPARE(page0.mean() > 200, page0White);
    QCOMPARE(page0.mean() < 40, !page0White);
    if (page1Cleared) {
        QVERIFY(page1.uniform());
        QCOMPARE(page1.bytes[0], std::uint8_t(0));
    } else {
        QCOMPARE(page1.mean() > 200, page1White);
        QCOMPARE(page1.mean() < 40, !page1White);
    }
    QVERIFY(page0.guardIntact() && page1.guardIntact());
}

void TestGst::rowsOfAnOddWidthStayAligned()
{
    // Gray rows of 321 pixels are padded to 324 bytes in GStreamer's buffers. The checkers'
    // two colours are two grays that every neighbour alternates between.
    OpenedBoard live(
        {.width = 321,
         .height = 9,
         .sections = patternChannel(0, "checkers-1") + patternChannel(1, "checkers-1")});
    QVERIFY2(live.open(dir_), qPrintable(live.error));
    QCOMPARE(live.grab(pairFrom(0)), BoardError::NoError);
    const LiveBoard& config = live.config;
    const Page& page0 = live.page0;
    for (int y = 0; y < config.height; ++y) {
        for (int x = 0; x < config.width; ++x) {
            const int v = page0.at(x, y, config.width);
            if (x + 1 < config.width)
                QVERIFY2(std::abs(v - page0.at(x + 1, y, config.width)) > 30,
                         qPrintable(QStringLiteral("row %1, column %2").arg(y).arg(x)));
            if (y + 1 < config.height)
                QVERIFY2(std::abs(v - page0.at(x, y + 1, config.width)) > 30,
                         qPrintable(QStringLiteral("row %1, column %2").arg(y).arg(x)));
        }
    }
    QVERIFY(page0.guardIntact());
}

void TestGst::grabShowsNoFrameQueuedBeforeIt()
{
    // Four frames a second: one arrives while the test sleeps, and the grab must wait past it.
    // That is the rule of the next frame of each channel; the nearest pair may take that frame.
    OpenedBoard live(
        {.sections = patternChannel(0, "smpte", "FrameRate = 4\n") + patternChannel(1, "ball")});
    live.board.setPairingRule(PairingRule::NextOfEach);
    QVERIFY2(live.open(dir_), qPrintable(live.error));
    QCOMPARE(live.grab(pairFrom(0)), BoardError::NoError);
    QTest::qSleep(350);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(live.grab(pairFrom(0)), BoardError::NoError);
    // The next frame is due about 150 ms after the sleep; the queued one would return at once.
    QVERIFY2(timer.elapsed() >= 75, qPrintable(QString::number(timer.elapsed())));
}

void TestGst::videoFileLoops()
{
    // A relative path starts from the configuration file's folder; 20 frames last 0.2 s.
    OpenedBoard live({.sections = "[Channel0]\nKind = file\nFile = clip.avi\nLoop = 1\n"
                          + patternChannel(1, "smpte")});
    QVERIFY2(live.open(dir_), qPrintable(live.error));
    // Each grab waits for a frame newer than the last, so one play gives at most 20 grabs; more
    // that all succeed, however slowly the machine runs them, mean the clip started again.
    for (int grabs = 1; grabs <= 30; ++grabs)
        QVERIFY2(
            live.grab(pairFrom(0)) == BoardError::NoError,
            qPrintable(QStringLiteral("grab %1: %2").arg(grabs).arg(live.board.lastProblem())));
    QVERIFY(!live.page0.uniform());
    QVERIFY(live.page0.guardIntact());
}

void TestGst::videoFileWithoutLoopEndsWithCode()
{
    OpenedBoard live({.sections = patternChannel(0, "smpte")
                          + "[Channel1]\nKind = file\nFile = " + QFile::encodeName(clip_)
                          + "\nLoop = 0\n[Live]\nGrabTimeoutMs = 2000\n"});
    QVERIFY2(live.open(dir_), qPrintable(live.error));
    QElapsedTimer timer;
    timer.start();
    qint32 code = BoardError::NoError;
    int frames = 0;
    while (code == BoardError::NoError && timer.elapsed() < kHangGuardMs) {
        code = live.grab(pairFrom(0));
        frames += code == BoardError::NoError;
    }
    QCOMPARE(code, LiveError::EndOfStream);
    QVERIFY(frames > 0 && frames < 20);
    QVERIFY2(live.board.lastProblem().startsWith(QLatin1String("Channel1: ")),
             qPrintable(live.board.lastProblem()));
    // The end stays the end, at once.
    timer.restart();
    QCOMPARE(live.grab(pairFrom(0)), LiveError::EndOfStream);
    QVERIFY(timer.elapsed() < kHangGuardMs);
}

void TestGst::fileThatIsNotVideoIsRefusedAtOpen()
{
    const QString path = dir_.filePath(QStringLiteral("notes.avi"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("these are notes, not a video\n");
    f.close();

    OpenedBoard live(
        {.sections = patternChannel(0, "smpte") + "[Channel1]\nKind = file\nFile = notes.avi\n"});
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!live.open(dir_));
    QVERIFY(timer.elapsed() < kHangGuardMs + GstBoard::kDefaultStartTimeoutMs);
    QVERIFY2(live.error.contains(QLatin1String(":12: Channel1.File: ")), qPrintable(live.error));
    QVERIFY(!live.error.contains(QLatin1Char('\n')));
    QCOMPARE(live.grab(pairFrom(0)), BoardError::NotOpen);
}

void TestGst::stalledSourceTimesOut_data()
{
    QTest::addColumn<int>("stalledChannel");
    QTest::newRow("first of the pair") << 0;
    QTest::newRow("second of the pair") << 1;
}

void TestGst::stalledSourceTimesOut()
{
    QFETCH(int, stalledChannel);
    // One frame every 10 s: after the first, which open takes, nothing comes.
    OpenedBoard live({.sections = patternChannel(stalledChannel, "smpte", "FrameRate = 0.1\n")
                          + patternChannel(1 - stalledChannel, "ball")
                          + "[Live]\nGrabTimeoutMs = 200\n"});
    QVERIFY2(live.open(dir_), qPrintable(live.error));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(live.grab(pairFrom(0)), LiveError::FrameTimeout);
    QVERIFY(timer.elapsed() >= 200);
    QVERIFY(timer.elapsed() < kHangGuardMs);
    QVERIFY2(live.board.lastProblem().startsWith(QStringLiteral("Channel%1: ").arg(stalledChannel)),
             qPrintable(live.board.lastProblem()));
}

void TestGst::externalTriggerIsRefused()
{
    OpenedBoard live({.sections = patternChannel(0, "smpte") + patternChannel(1, "ball")});
    QVERIFY2(live.open(dir_), qPrintable(live.error));
    QCOMPARE(live.grab(pairFrom(0, 2)), LiveError::NoExternalTrigger);
    // The other modes grab; exposure and offset have no effect on a pattern.
    GrabSettings internal = pairFrom(0, 1);
    internal.exposureUs = 250000;
    internal.offset = -128;
    QCOMPARE(live.grab(internal), BoardError::NoError);
}

void TestGst::badConfigurationIsRefused_data()
{
    QTest::addColumn<QByteArray>("sections");
    QTest::addColumn<QString>("expected"); // after "<file>:"

    const QByteArray ch1 = patternChannel(1, "smpte");
    QTest::newRow("unknown kind") << "[Channel0]\nKind = camera\n"
            + ch1 << "8: Channel0.Kind: 'camera' is not one of: pattern, v4l2, file, network";
    QTest::newRow("missing kind") << "[Channel0]\nPattern = ball\n" + ch1
                                  << " Channel0.Kind: missing required key";
    QTest::newRow("missing section")
        << patternChannel(0, "ball")
        << " Channel1: missing section; each of the board's 2 channels needs a [Channel<N>] "
           "section with its Kind";
    QTest::newRow("pattern not in the list")
        << patternChannel(0, "plasma") + ch1 << "9: Channel0.Pattern: 'plasma' is not one of: *";
    QTest::newRow("frame rate too low") << patternChannel(0, "ball", "FrameRate = 0\n") + ch1
                                        << "10: Channel0.FrameRate: 0 is out of range (0.1..240)";
    QTest::newRow("frame rate too high") << patternChannel(0, "ball", "FrameRate = 1000\n")
            + ch1 << "10: Channel0.FrameRate: 1000 is out of range (0.1..240)";
    QTest::newRow("key of another kind") << patternChannel(0, "ball", "Device = /dev/video0\n")
            + ch1 << "10: Channel0.Device: only used with Kind = v4l2";
    QTest::newRow("unknown key") << patternChannel(0, "ball", "Colour = red\n") + ch1
                                 << "10: Channel0.Colour: unknown key";
    QTest::newRow("device: a text file") << "[Channel0]\nKind = v4l2\nDevice = /etc/passwd\n" + ch1
                                         << "9: Channel0.Device: '/etc/passwd' is not a video "
                                            "device (expected /dev/video<N> or a link in "
                                            "/dev/v4l/by-id or /dev/v4l/by-path)";
    QTest::newRow("device: a disk") << "[Channel0]\nKind = v4l2\nDevice = /dev/sda\n" + ch1
                                    << "9: Channel0.Device: '/dev/sda' is not a video device*";
    QTest::newRow("device: climbing out of /dev/v4l")
        << "[Channel0]\nKind = v4l2\nDevice = /dev/v4l/by-id/../../sda\n" + ch1
        << "9: Channel0.Device: '/dev/v4l/by-id/../../sda' is not a video device*";
    QTest::newRow("device: relative") << "[Channel0]\nKind = v4l2\nDevice = video0\n" + ch1
                                      << "9: Channel0.Device: 'video0' is not a video device*";
    QTest::newRow("device: missing")
        << "[Channel0]\nKind = v4l2\n" + ch1 << " Channel0.Device: missing required key";
    if (!QFile::exists(QStringLiteral("/dev/video63")))
        QTest::newRow("device: absent")
            << "[Channel0]\nKind = v4l2\nDevice = /dev/video63\n" + ch1
            << "9: Channel0.Device: '/dev/video63' does not exist (camera not connected?)";
    QTest::newRow("file: absent") << "[Channel0]\nKind = file\nFile = /no/such/clip.avi\n" + ch1
                                  << "9: Channel0.File: '/no/such/clip.avi' not found";
    QTest::newRow("file: a folder") << "[Channel0]\nKind = file\nFile = /tmp\n" + ch1
                                    << "9: Channel0.File: '/tmp' is a folder, not a video file";
    QTest::newRow("file: a device") << "[Channel0]\nKind = file\nFile = /dev/zero\n" + ch1
                                    << "9: Channel0.File: '/dev/zero' is not a regular file";
    QTest::newRow("file: empty") << "[Channel0]\nKind = file\nFile =\n" + ch1
                                 << "9: Channel0.File: no file named";
    QTest::newRow("loop neither 0 nor 1") << "[Channel0]\nKind = file\nFile = clip.avi\nLoop = 2\n"
            + ch1 << "10: Channel0.Loop: 2 is out of range (0..1)";
    QTest::newRow("grab timeout too short")
        << patternChannel(0, "ball") + ch1 + "[Live]\nGrabTimeoutMs = 5\n"
        << "14: Live.GrabTimeoutMs: 5 is out of range (10..10000)";
    QTest::newRow("channel beyond the board")
        << patternChannel(0, "ball") + ch1 + patternChannel(2, "snow")
        << "14: Channel2.Kind: the board has 2 channels, Channel0 to Channel1";
    const QByteArray net = "[Channel0]\nKind = network\n";
    QTest::newRow("network: no Url") << net + ch1 << " Channel0.Url: missing required key";
    QTest::newRow("network: Url empty") << net + "Url =\n" + ch1 << "9: Channel0.Url: no URL given";
    QTest::newRow("network: any handler's scheme")
        << net + "Url = fd://3\n" + ch1
        << "9: Channel0.Url: 'fd://3': the scheme 'fd' is not one of: rtsp, rtsps, srt, udp, "
           "http, https";
    QTest::newRow("network: a local file") << net + "Url = file:///etc/passwd\n" + ch1
                                           << "9: Channel0.Url: 'file:///etc/passwd': the scheme "
                                              "'file' is not one of: *";
    QTest::newRow("network: no scheme")
        << net + "Url = 127.0.0.1:554/live\n" + ch1
        << "9: Channel0.Url: '127.0.0.1:554/live' is not a URL (expected <scheme>://<host>...)";
    QTest::newRow("network: credentials in the URL")
        << net + "Url = rtsp://admin:hunter22@cam.local/live\n" + ch1
        << "9: Channel0.Url: holds a user name or password; give them as the channel's User and "
           "Password keys";
    QTest::newRow("network: a user in the URL")
        << net + "Url = http://admin@cam.local/video.mjpg\n" + ch1
        << "9: Channel0.Url: holds a user name or password; give them as the channel's User and "
           "Password keys";
    QTest::newRow("network: no host")
        << net + "Url = rtsp:///live\n" + ch1 << "9: Channel0.Url: 'rtsp:///live' names no host";
    QTest::newRow("network: udp without a port") << net + "Url = udp://127.0.0.1\n"
            + ch1 << "9: Channel0.Url: 'udp://127.0.0.1' names no port (udp://<host>:<port>)";
    QTest::newRow("network: port 0") << net + "Url = rtsp://cam:0/live\n" + ch1
                                     << "9: Channel0.Url: 'rtsp://cam:0/live' names no port*";
    QTest::newRow("network: srt settings in a query")
        << net + "Url = srt://cam:7001?passphrase=0123456789ab\n" + ch1
        << "9: Channel0.Url: a srt URL is <host>:<port> alone, without a path or query; the "
           "channel's keys set the rest";
    QTest::newRow("network: udp with a path") << net + "Url = udp://127.0.0.1:5000/x\n"
            + ch1 << "9: Channel0.Url: a udp URL is <host>:<port> alone*";
    QTest::newRow("network: a fragment") << net + "Url = http://cam/v.mjpg#x\n" + ch1
                                         << "9: Channel0.Url: 'http://cam/v.mjpg#x': a fragment*";
    QTest::newRow("network: User without Password") << net + "Url = rtsp://cam/live\nUser = admin\n"
            + ch1 << "10: Channel0.User: given without Password";
    QTest::newRow("network: Password without User")
        << net + "Url = rtsp://cam/live\nPassword = hunter22\n" + ch1
        << "10: Channel0.Password: given without User";
    QTest::newRow("network: empty Password")
        << net + "Url = rtsp://cam/live\nUser = admin\nPassword =\n" + ch1
        << "11: Channel0.Password: is empty; leave it out for a stream without a login";
    QTest::newRow("network: a login on udp")
        << net + "Url = udp://:5000\nUser = admin\nPassword = hunter22\n" + ch1
        << "10: Channel0.User: not used with udp URLs: the stream has no login";
    QTest::newRow("network: a user on srt")
        << net + "Url = srt://cam:7001\nUser = admin\n" + ch1
        << "10: Channel0.User: not used with srt URLs, which take a passphrase (Password) alone";
    QTest::newRow("network: srt passphrase too short")
        << net + "Url = srt://cam:7001\nPassword = short\n" + ch1
        << "10: Channel0.Password: an SRT passphrase has 10 to 79 characters, this one 5";
    QTest::newRow("network: Transport of http")
        << net + "Url = http://cam/v.mjpg\nTransport = tcp\n" + ch1
        << "10: Channel0.Transport: only used with rtsp, rtsps URLs";
    QTest::newRow("network: Transport not in the list")
        << net + "Url = rtsp://cam/live\nTransport = sctp\n" + ch1
        << "10: Channel0.Transport: 'sctp' is not one of: auto, tcp, udp";
    QTest::newRow("network: Latency out of range")
        << net + "Url = rtsp://cam/live\nLatency = 6000\n" + ch1
        << "10: Channel0.Latency: 6000 is out of range (0..5000)";
    QTest::newRow("network: Latency of udp") << net + "Url = udp://:5000\nLatency = 100\n" + ch1
                                             << "10: Channel0.Latency: only used with rtsp, "
                                                "rtsps, srt URLs";
    QTest::newRow("network: Url on another kind")
        << patternChannel(0, "ball", "Url = rtsp://cam/live\n") + ch1
        << "10: Channel0.Url: only used with Kind = network";
    // A value quoted by a refusal is redacted when it is a password of the file.
    QTest::newRow("network: password typed into another key") << net
            + "Url = rtsp://cam/live\nUser = admin\nPassword = Hunter-22\nTransport = Hunter-22\n"
            + ch1 << "12: Channel0.Transport: '***' is not one of: auto, tcp, udp";
    QTest::newRow("network: another channel's password quoted")
        << patternChannel(0, "Hunter-22") + QByteArray(net).replace("Channel0", "Channel1")
            + "Url = rtsp://cam/live\nUser = admin\nPassword = Hunter-22\n"
        << "9: Channel0.Pattern: '***' is not one of: *";
    QTest::newRow("channel number with a leading zero")
        << patternChannel(0, "ball") + patternChannel(1, "ball").replace("Channel1", "Channel01")
        << "11: Channel01.Kind: write the section as [Channel1]";
}

void TestGst::badConfigurationIsRefused()
{
    QFETCH(QByteArray, sections);
    QFETCH(QString, expected);
    OpenedBoard live({.sections = sections});
    QVERIFY(!live.open(dir_));
    const QString& error = live.error;
    const QString prefix = dir_.filePath(QStringLiteral("live.ini")) + QLatin1Char(':');
    QVERIFY2(error.startsWith(prefix), qPrintable(error));
    const QString rest = error.mid(prefix.size());
    if (expected.endsWith(QLatin1Char('*')))
        QVERIFY2(rest.startsWith(expected.chopped(1)), qPrintable(error));
    else
        QCOMPARE(rest, expected);
    QVERIFY(!error.contains(QLatin1Char('\n')));
    QCOMPARE(live.grab(pairFrom(0)), BoardError::NotOpen);
}

// Text in pipeline syntax is put in each place that takes a value, and once in place of a key.
// Values must be taken as plain data and never be parsed into elements.
void TestGst::pipelineTextRunsNothing_data()
{
    QTest::addColumn<QByteArray>("sections");
    QTest::addColumn<QString>("key");

    // @OUT@ becomes a path in the test's folder, which must not appear.
    const QByteArray pipe = "videotestsrc num-buffers=1 ! filesink location=@OUT@";
    const QByteArray ch1 = patternChannel(1, "smpte");
    QTest::newRow("as Kind") << "[Channel0]\nKind = " + pipe + "\n" + ch1 << "Channel0.Kind";
    QTest::newRow("as Pattern") << patternChannel(0, pipe) + ch1 << "Channel0.Pattern";
    QTest::newRow("as FrameRate") << patternChannel(0, "ball", "FrameRate = " + pipe + "\n") + ch1
                                  << "Channel0.FrameRate";
    QTest::newRow("as Device") << "[Channel0]\nKind = v4l2\nDevice = " + pipe + "\n" + ch1
                               << "Channel0.Device";
    QTest::newRow("as File") << "[Channel0]\nKind = file\nFile = " + pipe + "\n" + ch1
                             << "Channel0.File";
    QTest::newRow("as Loop") << "[Channel0]\nKind = file\nFile = clip.avi\nLoop = " + pipe + "\n"
            + ch1 << "Channel0.Loop";
    QTest::newRow("as GrabTimeoutMs")
        << patternChannel(0, "ball") + ch1 + "[Live]\nGrabTimeoutMs = " + pipe + "\n"
        << "Live.GrabTimeoutMs";
    // A key ends at the first equals sign. The line starts with videotestsrc num-buffers=1, so the
    // key is what stands before that sign, and this is the name the refusal must show.
    QTest::newRow("as a key") << patternChannel(0, "ball", pipe + " = 1\n") + ch1
                              << "Channel0.videotestsrc num-buffers";
}

void TestGst::pipelineTextRunsNothing()
{
    QFETCH(QByteArray, sections);
    QFETCH(QString, key);
    const QString out = dir_.filePath(QStringLiteral("written-by-pipeline"));
    OpenedBoard live({.sections = sections.replace("@OUT@", QFile::encodeName(out))});
    QVERIFY(!live.open(dir_));
    QVERIFY2(live.error.contains(QLatin1String(": ") + key), qPrintable(live.error));
    QVERIFY(!live.error.contains(QLatin1Char('\n')));
    QVERIFY(!QFile::exists(out));
}

void TestGst::networkChannelIsRead_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("transport");
    QTest::addColumn<int>("latency");

    using S = LiveChannelConfig::Scheme;
    using T = LiveChannelConfig::Transport;
    QTest::newRow("rtsp, defaults")
        << QByteArray("Url = rtsp://cam.local/live\n") << int(S::Rtsp) << "rtsp://cam.local/live"
        << "cam.local" << 0 << int(T::Auto) << 200;
    QTest::newRow("scheme in capitals, a login, tcp")
        << QByteArray("Url = RTSP://10.0.0.5:8554/a?channel=2\nUser = op\nPassword = pw\n"
                      "Transport = TCP\nLatency = 0\n")
        << int(S::Rtsp) << "rtsp://10.0.0.5:8554/a?channel=2"
        << "10.0.0.5" << 8554 << int(T::Tcp) << 0;
    QTest::newRow("rtsps over udp")
        << QByteArray("Url = rtsps://cam/s\nTransport = udp\n") << int(S::Rtsps) << "rtsps://cam/s"
        << "cam" << 0 << int(T::Udp) << 200;
    QTest::newRow("srt caller with a passphrase")
        << QByteArray("Url = srt://[::1]:7001\nPassword = 0123456789\nLatency = 5000\n")
        << int(S::Srt) << "srt://[::1]:7001"
        << "::1" << 7001 << int(T::Auto) << 5000;
    QTest::newRow("srt listener") << QByteArray("Url = srt://:7001\n") << int(S::Srt)
                                  << "srt://:7001"
                                  << "" << 7001 << int(T::Auto) << 200;
    QTest::newRow("udp multicast")
        << QByteArray("Url = udp://239.1.1.1:5004\n") << int(S::Udp) << "udp://239.1.1.1:5004"
        << "239.1.1.1" << 5004 << int(T::Auto) << 200;
    QTest::newRow("https with a query")
        << QByteArray("Url = https://cam/video.cgi?res=640x480\nUser = u\nPassword = p\n")
        << int(S::Https) << "https://cam/video.cgi?res=640x480"
        << "cam" << 0 << int(T::Auto) << 200;
}

// What an accepted network section gives the channel: the scheme's receiver, and the URL as
// GStreamer is given it.
void TestGst::networkChannelIsRead()
{
    QFETCH(QByteArray, keys);
    QFETCH(int, scheme);
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, transport);
    QFETCH(int, latency);
    IniFile ini;
    QVERIFY(ini.parse("[Channel0]\nKind = network\n" + keys, QStringLiteral("net.ini")));
    LiveChannelConfig config;
    QString error;
    QVERIFY2(config.read(ini, 0, error), qPrintable(error));
    QString unknown;
    QVERIFY2(ini.checkNoUnknownKeys(unknown), qPrintable(unknown));
    QCOMPARE(int(config.kind), int(LiveChannelConfig::Kind::Network));
    QCOMPARE(int(config.scheme), scheme);
    QCOMPARE(config.url, url);
    QCOMPARE(config.host, host);
    QCOMPARE(config.port, port);
    QCOMPARE(int(config.transport), transport);
    QCOMPARE(config.latencyMs, latency);
    QCOMPARE(config.sourceKey(), QStringLiteral("Url"));
    QVERIFY(GstChannel::heldSource(config).isEmpty());
}

void TestGst::redactorRemovesCredentials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QString>("expected");

    const QStringList none;
    QTest::newRow("user and password of a URL") << "cannot open rtsp://admin:pw@cam:554/live"
                                                << none << "cannot open rtsp://***@cam:554/live";
    QTest::newRow("user alone") << "http://admin@cam/v.mjpg" << none << "http://***@cam/v.mjpg";
    QTest::newRow("an '@' inside the password")
        << "rtsp://u:p@ss@cam/live" << none << "rtsp://***@cam/live";
    QTest::newRow("scheme in capitals") << "RTSP://U:P@CAM/x" << none << "RTSP://***@CAM/x";
    QTest::newRow("several URLs") << "from srt://a:b@h1:1 to http://c@h2/ and back" << none
                                  << "from srt://***@h1:1 to http://***@h2/ and back";
    QTest::newRow("an '@' in the path is no user") << "rtsp://cam/a@b" << none << "rtsp://cam/a@b";
    QTest::newRow("an '@' after the URL is no user")
        << "rtsp://cam/live failed, mail ops@example" << none
        << "rtsp://cam/live failed, mail ops@example";
    QTest::newRow("the password anywhere")
        << "401 for user op with hunter22: hunter22" << QStringList {"hunter22"}
        << "401 for user op with ***: ***";
    QTest::newRow("the password percent-encoded in a query")
        << "URL: http://cam/v?token=p%40ss%20w%3A1" << QStringList {"p@ss w:1"}
        << "URL: http://cam/v?token=***";
    QTest::newRow("a password holding another goes whole")
        << "abcdef and abc" << QStringList {"abc", "abcdef"} << "*** and ***";
    QTest::newRow("the passwords of two channels")
        << "one: secret-A, two: secret-B" << QStringList {"secret-A", "secret-B"}
        << "one: ***, two: ***";
    QTest::newRow("an empty password takes nothing")
        << "nothing to hide" << QStringList {""} << "nothing to hide";
    QTest::newRow("a password that looks like a pattern")
        << "a.b* and axb" << QStringList {"a.b*"} << "*** and axb";
}

void TestGst::redactorRemovesCredentials()
{
    QFETCH(QString, text);
    QFETCH(QStringList, secrets);
    QFETCH(QString, expected);
    QCOMPARE(liveredact::redact(text, secrets), expected);
}

void TestGst::openGrabCloseCyclesReleaseEveryPipeline()
{
    OpenedBoard live(
        {.sections = patternChannel(0, "snow") + "[Channel1]\nKind = file\nFile = clip.avi\n"});
    for (int cycle = 0; cycle < 5; ++cycle) {
        QVERIFY2(live.open(dir_), qPrintable(live.error));
        QTRY_COMPARE_WITH_TIMEOUT(GstChannel::livePipelines(), 2, kPipelineGoneMs);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(live.grab(pairFrom(0)), BoardError::NoError);
        if (cycle % 2 == 0) {
            live.board.close();
            QTRY_COMPARE_WITH_TIMEOUT(GstChannel::livePipelines(), 0, kPipelineGoneMs);
            QCOMPARE(live.grab(pairFrom(0)), BoardError::NotOpen);
        }
        // Odd cycles reopen without closing: the old pipelines go first.
    }
    live.board.close();
    live.board.close();
    QTRY_COMPARE_WITH_TIMEOUT(GstChannel::livePipelines(), 0, kPipelineGoneMs);
}

void TestGst::everyPageSizeWorksOrIsRefused_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("refusedKey"); // empty: every grab works

    // The boundary rows of scripts/sweep-live-sizes.sh. The ball wrote past the test source's
    // line buffer on pages narrower than 12 pixels, at some positions of its path only (it takes
    // 200 frames): up to 3 pixels ASan saw it, up to 10 glibc's heap checks. The zone plate
    // divided by zero on a page 1 pixel wide.
    const struct
    {
        // Plain C strings, so the same value serves the printf-style row name and the column.
        const char* pattern;
        int width;
        int height;
        const char* refusedKey;
    } rows[] = {
        {"ball", 1, 1, ""},
        {"ball", 2, 480, ""},
        {"ball", 3, 17, ""},
        {"ball", 4, 17, ""},
        {"ball", 10, 17, ""},
        {"ball", 11, 17, ""},
        {"ball", 12, 17, ""},
        {"ball", 1, 4096, ""},
        {"zone-plate", 1, 1, ""},
        {"zone-plate", 1, 17, ""},
        {"zone-plate", 2, 1, ""},
        {"zone-plate", 1, 4096, ""},
        {"checkers-1", 1, 1, ""},
        {"smpte", 4096, 1, ""},
        {"ball", 4096, 3, ""},
        {"zone-plate", 4095, 17, ""},
        {"smpte", 4097, 3, "Board.PageWidth"},
        {"ball", 3, 4097, "Board.PageHeight"},
    };
    // The name shows pattern and size, as in ball 3x17, so a failing size can be run alone.
    for (const auto& row : rows)
        QTest::addRow("%s %dx%d", row.pattern, row.width, row.height)
            << QByteArray(row.pattern) << row.width << row.height
            << QString::fromLatin1(row.refusedKey);
}

// Goes through the board component, so the component's own range check is what refuses 4097 and
// the picture passes through a QelImage instead of a Page.
void TestGst::everyPageSizeWorksOrIsRefused()
{
    QFETCH(QByteArray, pattern);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, refusedKey);
    LiveBoard config;
    config.width = width;
    config.height = height;
    // 240 is the highest rate the configuration accepts, which keeps the many frames of the ball
    // short. Both channels draw the pattern, so both pipelines are put to the test.
    config.sections = patternChannel(0, pattern, "FrameRate = 240\n")
        + patternChannel(1, pattern, "FrameRate = 240\n");
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    QelImage image(QStringLiteral("QelImage1"));
    // The ball passes every position of its path within 200 frames, 0.83 s at 240 per second.
    const int grabs = pattern == "ball" ? 250 : 5;
    for (int round = 0; round < 2; ++round) {
        const Opening opened = openComponent(video, dir_, config.text());
        // A refused size never opens, so there is nothing to close and no second round.
        if (!refusedKey.isEmpty()) {
            QCOMPARE(opened.code, BoardError::ConfigurationError);
            QCOMPARE(opened.lines.size(), 1);
            // The leading colon and blank and the closing colon ensure that the key is matched as
            // a whole and in its place after the line number.
            QVERIFY2(opened.lines[0].contains(QLatin1String(": ") + refusedKey + u':'),
                     qPrintable(opened.lines[0]));
            return;
        }
        QVERIFY2(opened.code == BoardError::NoError, qPrintable(opened.lines.join(u' ')));
        video.SetSimultaneousCount(2);
        video.AllocImage(image);
        image.PageCount(2);
        // A damaged heap used to show at the next open or close, so there are two rounds.
        for (int i = 0; i < (round == 0 ? grabs : 1); ++i) {
            video.Grab(image);
            // Reset before each query, so a code left from the previous grab cannot pass for
            // success.
            qint32 code = -1;
            video.GetErrorCode(code);
            QVERIFY2(code == BoardError::NoError,
                     qPrintable(QStringLiteral("grab %1: code %2").arg(i + 1).arg(code)));
        }
        video.CloseVideo();
    }
}

// Tells the two timeouts apart. A long GrabTimeoutMs must not lengthen the start, and a short one
// must not cut it off. Without StartTimeoutMs the wait is 1000 ms.
void TestGst::startWaitFollowsStartTimeoutMs_data()
{
    QTest::addColumn<QByteArray>("liveKeys");
    QTest::addColumn<int>("waitMs");

    QTest::newRow("files and patterns: 1 s") << QByteArray() << 1000;
    QTest::newRow("not the grab timeout") << QByteArray("GrabTimeoutMs = 5000\n") << 1000;
    QTest::newRow("shortest") << QByteArray("StartTimeoutMs = 100\n") << 100;
    QTest::newRow("longer than the grab timeout")
        << QByteArray("StartTimeoutMs = 1500\nGrabTimeoutMs = 200\n") << 1500;
}

void TestGst::startWaitFollowsStartTimeoutMs()
{
    QFETCH(QByteArray, liveKeys);
    QFETCH(int, waitMs);
    // OpenVideo runs on the user-interface thread: a clip that never starts must not hold it.
    const QString damaged = dir_.filePath(QStringLiteral("damaged.avi"));
    QString why;
    // Made by the first row and used by the others, since the folder lasts for the whole run.
    if (!QFile::exists(damaged))
        QVERIFY2(makeDamagedClip(clip_, damaged, why), qPrintable(why));
    LiveBoard config;
    config.sections = "[Channel0]\nKind = file\nFile = damaged.avi\n" + patternChannel(1, "ball")
        + "[Live]\n" + liveKeys;
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    const Opening opened = openComponent(video, dir_, config.text());
    QCOMPARE(opened.code, BoardError::ConfigurationError);
    QCOMPARE(opened.lines.size(), 1);
    QVERIFY2(opened.lines[0].contains(QLatin1String(":9: Channel0.File: delivers no video: ")),
             qPrintable(opened.lines[0]));
    // Both limits matter: giving up early would refuse slow files, and a late return would hold
    // the caller. With StartTimeoutMs = 100, from 100 to 299 ms is accepted.
    QVERIFY2(opened.ms >= waitMs && opened.ms < waitMs + 200,
             qPrintable(QStringLiteral("%1 ms").arg(opened.ms)));
}

// No wait may be configured above 10000 ms, whether the board is simulated or live. Each limit is
// tested at 10000, at 10001 and at a minute, and the start timeout also just below its minimum of
// 100.
void TestGst::waitsStopAtTheSameLimitOnEveryBoard_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected"); // the end of the line; empty: the device opens

    // Has no Source line and no channel sections, unlike the live text. The rows append a key
    // directly, which lands in [Board] because that is the only section.
    QByteArray simulated = "[Board]\nType = 2\nCount = 1\nPageWidth = 64\nPageHeight = 48\n";
    LiveBoard live;
    live.sections = patternChannel(0, "smpte") + patternChannel(1, "ball");
    // live is captured by value and copied again on each call, so one row's keys do not end up in
    // the next row's text.
    auto liveWith = [live](const QByteArray& keys) {
        LiveBoard config = live;
        config.sections += "[Live]\n" + keys + "\n";
        return config.text();
    };
    LiveBoard liveTrigger = live;
    // The trigger timeout is a [Board] key, so it goes into boardKeys. Appended to sections it
    // would belong to the last channel.
    liveTrigger.boardKeys = "TriggerTimeoutMs = 10001\n";

    QTest::newRow("trigger timeout at the limit") << simulated + "TriggerTimeoutMs = 10000\n"
                                                  << QString();
    QTest::newRow("trigger timeout past the limit")
        << simulated + "TriggerTimeoutMs = 10001\n"
        << "Board.TriggerTimeoutMs: 10001 is out of range (0..10000)";
    QTest::newRow("trigger timeout of a minute")
        << simulated + "TriggerTimeoutMs = 60000\n"
        << "Board.TriggerTimeoutMs: 60000 is out of range (0..10000)";
    QTest::newRow("live board: trigger timeout past the limit")
        << liveTrigger.text() << "Board.TriggerTimeoutMs: 10001 is out of range (0..10000)";
    QTest::newRow("grab timeout at the limit") << liveWith("GrabTimeoutMs = 10000") << QString();
    QTest::newRow("grab timeout past the limit")
        << liveWith("GrabTimeoutMs = 10001")
        << "Live.GrabTimeoutMs: 10001 is out of range (10..10000)";
    QTest::newRow("grab timeout of a minute")
        << liveWith("GrabTimeoutMs = 60000")
        << "Live.GrabTimeoutMs: 60000 is out of range (10..10000)";
    QTest::newRow("start timeout at the limit") << liveWith("StartTimeoutMs = 10000") << QString();
    QTest::newRow("start timeout past the limit")
        << liveWith("StartTimeoutMs = 10001")
        << "Live.StartTimeoutMs: 10001 is out of range (100..10000)";
    QTest::newRow("start timeout too short")
        << liveWith("StartTimeoutMs = 99")
        << "Live.StartTimeoutMs: 99 is out of range (100..10000)";
}

void TestGst::waitsStopAtTheSameLimitOnEveryBoard()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    const Opening opened = openComponent(video, dir_, text);
    // An accepted limit only has to open; nothing here waits for it to run out, so these rows stay
    // short as well.
    if (expected.isEmpty()) {
        QVERIFY2(opened.code == BoardError::NoError, qPrintable(opened.lines.join(u' ')));
        video.CloseVideo();
        return;
    }
    QCOMPARE(opened.code, BoardError::ConfigurationError);
    QCOMPARE(opened.lines.size(), 1);
    // Only the end is compared, so the path and line number in front may differ between the
    // simulated and the live text.
    QVERIFY2(opened.lines[0].endsWith(QLatin1String(": ") + expected), qPrintable(opened.lines[0]));
    // A value out of range must be refused on reading, before any pipeline is started and waited
    // for.
    QVERIFY(opened.ms < 1000);
}

// Offsets from -128 to 127 are spread evenly over the control's range. For 0..255, offset 0 lies
// 128 steps up and gives 128. For -64..64 it lies at 128 * 128 / 255, about 64 above the minimum,
// which is 0.
void TestGst::offsetMapsOntoBrightnessRange_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("expected");

    QTest::newRow("lowest offset is the control's minimum") << -128 << 0 << 255 << 0;
    QTest::newRow("highest offset is the control's maximum") << 127 << 0 << 255 << 255;
    QTest::newRow("0 is the middle of 0..255") << 0 << 0 << 255 << 128;
    QTest::newRow("0 is the middle of -64..64") << 0 << -64 << 64 << 0;
    QTest::newRow("ends of -64..64") << 127 << -64 << 64 << 64;
    QTest::newRow("offset beyond 127 clamps") << 500 << -64 << 64 << 64;
    QTest::newRow("offset below -128 clamps") << -500 << -64 << 64 << -64;
    // The distance from INT_MIN to INT_MAX is 4294967295, which does not fit in a 32-bit int, so
    // this row and the next need wider arithmetic to come out right.
    QTest::newRow("whole int range, top") << 127 << INT_MIN << INT_MAX << INT_MAX;
    QTest::newRow("whole int range, bottom") << -128 << INT_MIN << INT_MAX << INT_MIN;
    QTest::newRow("empty range") << 50 << 7 << 7 << 7;
    // A driver may report a maximum below the minimum. The minimum is the answer then, as it is
    // for a range of one value.
    QTest::newRow("inverted range") << 50 << 9 << 3 << 9;
}

void TestGst::offsetMapsOntoBrightnessRange()
{
    QFETCH(int, offset);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, expected);
    QCOMPARE(v4l2controls::brightnessFor(offset, min, max), expected);
}

// One unit is 100 microseconds, so 5000 gives 50. Values are rounded to the nearest unit, 5049
// down to 50 and 5050 up to 51, and the result is never below 1.
void TestGst::exposureMapsOntoV4l2Units_data()
{
    QTest::addColumn<int>("exposureUs");
    QTest::addColumn<int>("expected");

    QTest::newRow("5 ms") << 5000 << 50;
    QTest::newRow("rounded to nearest") << 5049 << 50;
    QTest::newRow("rounded up at half") << 5050 << 51;
    QTest::newRow("shortest is one unit") << 20 << 1;
    QTest::newRow("zero is one unit") << 0 << 1;
    QTest::newRow("negative is one unit") << -1000 << 1;
    QTest::newRow("longest the board takes") << BoardConfig::kMaxExposureUs << 10000;
    // 2147483647 / 100 is 21474836.47. Adding half a unit in int before dividing would overflow
    // here.
    QTest::newRow("int max") << INT_MAX << 21474836;
}

void TestGst::exposureMapsOntoV4l2Units()
{
    QFETCH(int, exposureUs);
    QFETCH(int, expected);
    QCOMPARE(v4l2controls::exposureUnitsFor(exposureUs), expected);
}

// The rows fix an order of preference: raw video at the page size, MJPEG at the page size, raw
// video at another size, MJPEG at another size, and otherwise a refusal. A matching size thus
// counts more than avoiding the decoder.
void TestGst::cameraFormatPrefersThePageSizeThenRawVideo_data()
{
    QTest::addColumn<QByteArray>("offered"); // the camera's formats, as a caps string
    // Several formats are separated by semicolons. Their order is the camera's and must not
    // decide, which is why MJPEG comes first in some rows where raw video wins.
    QTest::addColumn<int>("branch"); // GstChannel::CameraFormat::Branch
    QTest::addColumn<bool>("atPageSize"); // whether the camera is asked for the page size
    QTest::addColumn<QString>("named"); // the media types named in a refusal

    using Branch = GstChannel::CameraFormat::Branch;
    // The page is 640 x 480.
    QTest::newRow("MJPEG first, raw at the page size: raw")
        << QByteArray("image/jpeg, width=640, height=480; "
                      "video/x-raw, format=YUY2, width=640, height=480")
        << int(Branch::Raw) << true << QString();
    QTest::newRow("raw smaller, MJPEG at the page size: MJPEG")
        << QByteArray("video/x-raw, format=YUY2, width=320, height=240; "
                      "image/jpeg, width=[160, 1920], height=[120, 1080]")
        << int(Branch::Jpeg) << true << QString();
    QTest::newRow("MJPEG only, at the page size")
        << QByteArray("image/jpeg, width=640, height=480, framerate=30/1") << int(Branch::Jpeg)
        << true << QString();
    QTest::newRow("both at other sizes: raw, scaled")
        << QByteArray("image/jpeg, width=1920, height=1080; "
                      "video/x-raw, format=YUY2, width=320, height=240")
        << int(Branch::Raw) << false << QString();
    QTest::newRow("MJPEG only, at another size: scaled")
        << QByteArray("image/jpeg, width=1920, height=1080") << int(Branch::Jpeg) << false
        << QString();
    // Both sides have to match. With 640 x 360 the width alone fits, so the picture still has to
    // be scaled.
    QTest::newRow("raw in the page's width only: scaled")
        << QByteArray("video/x-raw, format=GRAY8, width=640, height=360") << int(Branch::Raw)
        << false << QString();
    // video/x-h264 is offered in two sizes but named once, and the names keep the order in which
    // they were offered.
    QTest::newRow("compressed otherwise: refused")
        << QByteArray("video/x-h264, width=640, height=480; video/x-bayer, format=bggr, "
                      "width=640, height=480; video/x-h264, width=320, height=240")
        << int(Branch::None) << false << QStringLiteral("video/x-h264, video/x-bayer");
    // EMPTY is how GStreamer writes caps that hold no format at all.
    QTest::newRow("nothing: refused")
        << QByteArray("EMPTY") << int(Branch::None) << false << QStringLiteral("nothing");
}

void TestGst::cameraFormatPrefersThePageSizeThenRawVideo()
{
    QFETCH(QByteArray, offered);
    QFETCH(int, branch);
    QFETCH(bool, atPageSize);
    QFETCH(QString, named);

    const gsthandles::CapsPtr caps(gst_caps_from_string(offered.constData()));
    // Null would mean that the row's string does not parse as caps, a mistake in the table and not
    // in the choice.
    QVERIFY(caps);
    const GstChannel::CameraFormat format = GstChannel::chooseCameraFormat(caps.get(), 640, 480);
    // A pure choice from caps and page size: no camera and no pipeline are needed.
    QCOMPARE(int(format.branch), branch);
    if (format.branch == GstChannel::CameraFormat::Branch::None) {
        QCOMPARE(format.offered, named);
        return;
    }
    // What the camera is asked for is one of its own formats, at the page size when it has it.
    QVERIFY(format.caps);
    QVERIFY(gst_caps_can_intersect(caps.get(), format.caps.get()));
    // Belongs to format.caps and must not be freed or used after it.
    const GstStructure* asked = gst_caps_get_structure(format.caps.get(), 0);
    int width = 0;
    int height = 0;
    // gst_structure_get_int succeeds only for a field with one fixed integer. Asking for the page
    // size must therefore fix both sides, while a format to be scaled must leave at least one of
    // them open.
    QCOMPARE(gst_structure_get_int(asked, "width", &width)
                 && gst_structure_get_int(asked, "height", &height),
             atPageSize);
    if (atPageSize) {
        QCOMPARE(width, 640);
        QCOMPARE(height, 480);
    }
}

void TestGst::cameraPictureIsDecodedOrTakenRaw_data()
{
    QTest::addColumn<QByteArray>("encoder"); // empty: the stand-in offers raw video
    QTest::addColumn<QByteArray>("offered"); // empty: any size
    // In gray levels averaged over the page. Raw video of the right size allows 0.5, JPEG loss 4
    // and scaling 8, since scaling softens the edges between the bars.
    QTest::addColumn<double>("tolerance"); // mean difference from the pattern drawn on the page

    // The page is 160 x 120.
    QTest::newRow("raw at the page size") << QByteArray() << QByteArray() << 0.5;
    QTest::newRow("raw larger, scaled down")
        << QByteArray() << QByteArray("video/x-raw, width=640, height=480") << 8.0;
    QTest::newRow("MJPEG at the page size")
        << QByteArray("jpegenc") << QByteArray("image/jpeg, width=160, height=120") << 4.0;
    QTest::newRow("MJPEG larger, scaled down")
        << QByteArray("jpegenc") << QByteArray("image/jpeg, width=640, height=480") << 8.0;
}

// The camera's branch, fed by a test source through the same elements a camera's frames take:
// the picture comes out as the pattern drawn directly on the page, give or take what JPEG
// and scaling lose.
void TestGst::cameraPictureIsDecodedOrTakenRaw()
{
    QFETCH(QByteArray, encoder);
    QFETCH(QByteArray, offered);
    QFETCH(double, tolerance);
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    constexpr int kSmpte = 0;

    LiveChannelConfig pattern;
    pattern.kind = LiveChannelConfig::Kind::Pattern;
    pattern.pattern = kSmpte;
    GstChannel reference;
    Page expected(kWidth, kHeight);
    // A failure here concerns the plain pattern channel, so it is reported before the camera's
    // branch is tried.
    const QString referenceFailure = grabOnce(reference, pattern, expected, kWidth, kHeight);
    QVERIFY2(referenceFailure.isEmpty(), qPrintable(referenceFailure));
    // The picture has been copied into expected, so the first pipeline is no longer needed.
    reference.stop();

    LiveChannelConfig camera;
    camera.kind = LiveChannelConfig::Kind::V4l2;
    // Holds pointers into the bytes of encoder, not copies, so encoder has to live as long as the
    // camera maker may be called.
    std::vector<const char*> encoders;
    if (!encoder.isEmpty())
        encoders.push_back(encoder.constData());
    GstChannel channel;
    // Replaces the real device, so the configuration needs no device path. The lambda captures by
    // reference; what it refers to is declared before channel and therefore outlives it.
    channel.setCameraMaker([&] {
        return standInCamera(kSmpte, encoders, offered.isEmpty() ? nullptr : offered.constData());
    });
    Page page(kWidth, kHeight);
    const QString failure = grabOnce(channel, camera, page, kWidth, kHeight);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(page.guardIntact());
    // Rules out an empty or unwritten page before the difference is judged.
    QVERIFY(!page.uniform());
    const double difference = page.meanDifference(expected);
    QVERIFY2(difference <= tolerance, qPrintable(QString::number(difference)));
    channel.stop();
}

void TestGst::cameraWithoutRawVideoOrMjpegIsRefused()
{
    LiveChannelConfig camera;
    camera.kind = LiveChannelConfig::Kind::V4l2;
    GstChannel channel;
    // A camera that delivers only AVI: a compressed stream that is neither raw nor MJPEG.
    channel.setCameraMaker([] { return standInCamera(0, {"jpegenc", "avimux"}); });
    QString why;
    // The refusal must already come from start, which knows the formats, and not as a timeout
    // while waiting for a frame.
    QVERIFY(!channel.start(camera, 64, 48, why));
    QCOMPARE(why,
             QStringLiteral("the camera offers neither raw video nor MJPEG, only video/x-msvideo"));
    // Refused before anything streamed; the pipeline is gone, the channel can start again.
    QTRY_COMPARE_WITH_TIMEOUT(GstChannel::livePipelines(), 0, kPipelineGoneMs);
    // The same channel object is used again with a camera it can read, which shows that the failed
    // start left nothing behind that blocks the next one.
    channel.setCameraMaker([] { return standInCamera(0, {"jpegenc"}); });
    Page page(64, 48);
    const QString failure = grabOnce(channel, camera, page, 64, 48);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    channel.stop();
}

// A camera's controls are reached from its capture element once it is open, while the pipeline
// runs; the features handed out refuse every call once it stops. Other sources have none.
void TestGst::cameraControlsLastAsLongAsThePipeline()
{
    LiveChannelConfig camera;
    camera.kind = LiveChannelConfig::Kind::V4l2;
    camera.device = QStringLiteral("/dev/video0");
    const auto state = FakeV4l2Controls::webcam();
    GstChannel channel;
    channel.setLabel(QStringLiteral("Channel0 (/dev/video0)"));
    channel.setCameraMaker([] { return standInCamera(0, {}); });
    GstElement* asked = nullptr;
    GstState stateWhenAsked = GST_STATE_VOID_PENDING;
    channel.setControlTableMaker([&](GstElement* element, QString&) {
        asked = element;
        gst_element_get_state(element, &stateWhenAsked, nullptr, 0);
        return std::make_unique<FakeV4l2Controls>(state);
    });
    QVERIFY(!channel.features());
    Page page(64, 48);
    const QString failure = grabOnce(channel, camera, page, 64, 48);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(asked);
    QVERIFY(stateWhenAsked >= GST_STATE_READY);

    const std::shared_ptr<CameraFeatures> held = channel.features();
    QVERIFY(held && held->hasFeatures());
    QCOMPARE(held->summary(), QStringLiteral("Channel0 (/dev/video0)"));
    QVERIFY(held->read(QStringLiteral("brightness")));
    QString why;
    QVERIFY2(held->write(QStringLiteral("brightness"), QStringLiteral("10"), why), qPrintable(why));
    QCOMPARE(state->values[FakeV4l2Controls::kBrightness].number, 10);
    // The stream goes on after a write.
    QCOMPARE(channel.nextFrame(GstChannel::Clock::now() + std::chrono::milliseconds(kHangGuardMs),
                               page.data()),
             BoardError::NoError);

    channel.stop();
    QVERIFY(!channel.features());
    QVERIFY(!held->write(QStringLiteral("brightness"), QStringLiteral("12"), why));
    QCOMPARE(why, QStringLiteral("brightness: the session is closed"));
    QVERIFY(held->tree().empty());
    QCOMPARE(state->sets.size(), std::size_t(1));

    // The board's own maker finds no device node on a stand-in: the window says why.
    GstChannel plain;
    plain.setLabel(QStringLiteral("Channel1 (/dev/video2)"));
    plain.setCameraMaker([] { return standInCamera(0, {}); });
    const QString plainFailure = grabOnce(plain, camera, page, 64, 48);
    QVERIFY2(plainFailure.isEmpty(), qPrintable(plainFailure));
    QVERIFY(plain.features() && !plain.features()->hasFeatures());
    QCOMPARE(plain.features()->summary(),
             QStringLiteral("Channel1 (/dev/video2): the camera's controls cannot be reached: "
                            "the capture element gives no device node"));
    plain.stop();

    LiveChannelConfig pattern;
    GstChannel other;
    QVERIFY2(grabOnce(other, pattern, page, 64, 48).isEmpty(), "pattern");
    QVERIFY(!other.features());
    other.stop();

    // The board answers for its open channels only; the board component then says the source
    // has no settings of its own.
    OpenedBoard board(
        LiveBoard {.sections = patternChannel(0, "ball") + patternChannel(1, "snow")});
    QVERIFY(!board.board.features(0));
    QVERIFY2(board.open(dir_), qPrintable(board.error));
    QVERIFY(!board.board.features(0));
    QVERIFY(!board.board.features(2));
    QVERIFY(!board.board.features(-1));
    board.board.close();
}

void TestGst::samplesAreValid()
{
    const QDir samples(QStringLiteral(QEL_SAMPLES_DIR));
    GstBoard board;
    QString error;
    // Opened where it lies, not copied to the temporary folder, so the sample is tested as it is
    // delivered.
    QVERIFY2(openFile(board, samples.filePath(QStringLiteral("live-testpattern.ini")), error),
             qPrintable(error));
    // Must match the page size in live-testpattern.ini. The grab gets only pointers, so a larger
    // page in the sample would be written past these buffers.
    Page page0(640, 480);
    Page page1(640, 480);
    QCOMPARE(board.grab(pairFrom(0), page0.data(), page1.data()), BoardError::NoError);
    QVERIFY(!page0.sameAs(page1));
    board.close();

    // The other samples need a camera or a clip; without them only that key may be wrong.
    const struct
    {
        const char* file;
        const char* key;
    } needy[] = {{"live-v4l2.ini", ".Device: "}, {"live-file.ini", ".File: "}};
    for (const auto& sample : needy) {
        // openFile takes a text that is already there for a failed read, so the message of the
        // first sample would refuse the second.
        error.clear();
        // On a machine that has the camera or the clip, the sample opens, and that is as good a
        // result as the expected refusal.
        if (openFile(board, samples.filePath(QLatin1String(sample.file)), error)) {
            board.close();
            continue;
        }
        QVERIFY2(error.contains(QLatin1String(sample.key)), qPrintable(error));
    }
}

void TestGst::boardComponentGrabsFromLiveSource()
{
    if (!boardSourceNames().contains(QStringLiteral("live")))
        QSKIP("the board component offers no live source yet");
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    const qellog::Capture errors(lcSdkBoard());
    QelImage image(QStringLiteral("QelImage1"));
    video.ConfFile(QStringLiteral(QEL_SAMPLES_DIR "/live-testpattern.ini"));
    video.OpenVideo();
    qint32 code = -1;
    video.GetErrorCode(code);
    QVERIFY2(code == 0, qPrintable(errors.lines().join(QLatin1Char(' '))));
    QCOMPARE(video.features(0)->summary(),
             QStringLiteral("this source has no settings of its own"));
    video.SetSimultaneousCount(2);
    video.AllocImage(image);
    image.PageCount(2);
    video.Grab(image);
    video.GetErrorCode(code);
    QCOMPARE(code, 0);
    video.SetTriggerMode(2);
    video.GetErrorCode(code);
    if (code == 0) {
        video.Grab(image);
        video.GetErrorCode(code);
        QCOMPARE(code, LiveError::NoExternalTrigger);
    }
    video.CloseVideo();
}

#else

void TestGst::initTestCase()
{
    QSKIP("built without GStreamer");
}
void TestGst::cleanup() { }
void TestGst::cleanupTestCase() { }
void TestGst::patternsFillBothPagesWithDistinctPictures() { }
void TestGst::movingPatternsChangeFromGrabToGrab_data() { }
void TestGst::movingPatternsChangeFromGrabToGrab() { }
void TestGst::pagesFollowTheSelectedChannels_data() { }
void TestGst::pagesFollowTheSelectedChannels() { }
void TestGst::rowsOfAnOddWidthStayAligned() { }
void TestGst::grabShowsNoFrameQueuedBeforeIt() { }
void TestGst::videoFileLoops() { }
void TestGst::videoFileWithoutLoopEndsWithCode() { }
void TestGst::fileThatIsNotVideoIsRefusedAtOpen() { }
void TestGst::stalledSourceTimesOut_data() { }
void TestGst::stalledSourceTimesOut() { }
void TestGst::externalTriggerIsRefused() { }
void TestGst::badConfigurationIsRefused_data() { }
void TestGst::badConfigurationIsRefused() { }
void TestGst::pipelineTextRunsNothing_data() { }
void TestGst::pipelineTextRunsNothing() { }
void TestGst::networkChannelIsRead_data() { }
void TestGst::networkChannelIsRead() { }
void TestGst::redactorRemovesCredentials_data() { }
void TestGst::redactorRemovesCredentials() { }
void TestGst::openGrabCloseCyclesReleaseEveryPipeline() { }
void TestGst::everyPageSizeWorksOrIsRefused_data() { }
void TestGst::everyPageSizeWorksOrIsRefused() { }
void TestGst::startWaitFollowsStartTimeoutMs_data() { }
void TestGst::startWaitFollowsStartTimeoutMs() { }
void TestGst::waitsStopAtTheSameLimitOnEveryBoard_data() { }
void TestGst::waitsStopAtTheSameLimitOnEveryBoard() { }
void TestGst::offsetMapsOntoBrightnessRange_data() { }
void TestGst::offsetMapsOntoBrightnessRange() { }
void TestGst::exposureMapsOntoV4l2Units_data() { }
void TestGst::exposureMapsOntoV4l2Units() { }
void TestGst::cameraFormatPrefersThePageSizeThenRawVideo_data() { }
void TestGst::cameraFormatPrefersThePageSizeThenRawVideo() { }
void TestGst::cameraPictureIsDecodedOrTakenRaw_data() { }
void TestGst::cameraPictureIsDecodedOrTakenRaw() { }
void TestGst::cameraWithoutRawVideoOrMjpegIsRefused() { }
void TestGst::cameraControlsLastAsLongAsThePipeline() { }
void TestGst::samplesAreValid() { }
void TestGst::boardComponentGrabsFromLiveSource() { }

#endif

// Builds a main with a QCoreApplication, so no display is needed while timers and events still
// work for the waiting checks. The class is declared in a source file, so the output of moc has to
// be included after it.
QTEST_GUILESS_MAIN(TestGst)
#include "test_sdk_gst.moc"
