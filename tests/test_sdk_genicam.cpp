// The GenICam board. Nothing here looks for cameras on a network or a bus: the library's
// simulated cameras are made in the process (Camera = fake:<serial>), its GigE Vision and
// USB3 Vision interfaces are switched off before the first test, and what the simulated camera
// cannot show runs on a fake of the board's camera seam (FakeGenicamCamera.h).
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <numeric>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Logging.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardBackendFactory.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/IniFile.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/genicam/CameraList.h"

#ifdef QEL_HAVE_ARAVIS
#include <arv.h>

#include "FakeGenicamCamera.h"
#include "sdk/genicam/AravisCamera.h"
#include "sdk/genicam/GenicamBoard.h"
#include "sdk/genicam/GenicamCamera.h"
#include "sdk/genicam/GenicamPixels.h"
#endif

namespace {

// Truncate makes a second write to the same path replace the first text, which openBoard depends
// on as it reuses one file name. The result is true only when the number of bytes accepted equals
// the text's length, so a short write counts as a failure. An empty text gives 0 == 0 and still
// creates the file; the device nodes of the V4L2 test are made that way.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A GenICam board's configuration file: the [Board] keys, then the rows' sections.
struct GenicamFile
{
    // The page size goes into the [Board] section and must match the buffers handed to grab later.
    // 64 x 48 is also the default of Pages, so a test that changes one has to change the other.
    int width = 64;
    int height = 48;
    // Lines put here land between PageHeight and the first section header, so they belong to
    // [Board]. Each one must end with a newline, or the next header would run into it.
    QByteArray boardKeys;
    QByteArray sections;

    QByteArray text() const
    {
        return "[Board]\nSource = genicam\nType = 2\nCount = 1\nPageWidth = "
            + QByteArray::number(width) + "\nPageHeight = " + QByteArray::number(height) + "\n"
            + boardKeys + sections;
    }
};

// The text ends with a newline, so sections can be joined with +. Text appended after a call still
// belongs to that section: adding "Kind = v4l2\n" behind Channel1 makes it a key of Channel1. The
// lines in more must end with a newline of their own for the same reason.
QByteArray channel(int n, const QByteArray& camera, const QByteArray& more = {})
{
    return "[Channel" + QByteArray::number(n) + "]\nCamera = " + camera + "\n" + more;
}

// What the board component's OpenVideo makes of a configuration file.
struct Opening
{
    // Preset to a value no test expects, so that a code that was never fetched cannot be taken for
    // success, which is 0.
    qint32 code = -1;
    QStringList lines;
};

// Success and failure are read back through GetErrorCode, and the reason through the log lines.
// The capture has to exist before ConfFile runs and its lines have to be copied before it goes out
// of scope, as it is a local that ends with this function. Tests compare the lines exactly, often
// demanding a single one, so nothing else may be logged in between.
Opening openComponent(QelVideoBoard& video, const QString& path)
{
    Opening result;
    const qellog::Capture capture(lcSdkBoard());
    video.ConfFile(path);
    video.OpenVideo();
    video.GetErrorCode(result.code);
    result.lines = capture.lines();
    return result;
}

#ifdef QEL_HAVE_ARAVIS

// The pages of one grab through the component, as the application sets it up.
struct ComponentGrab
{
    qint32 code = -1;
    std::vector<std::uint8_t> page0;
    std::vector<std::uint8_t> page1;
};

// Runs the calls in the order a grab of two pages needs: the count of simultaneous pages, the
// image's allocation, its page count, the trigger mode, then the grab. The image is local, so both
// pages are copied out before returning. They are copied after a failed grab too, so callers have
// to look at code before they trust the pages.
ComponentGrab grabComponent(QelVideoBoard& video, qint32 triggerMode)
{
    ComponentGrab result;
    QelImage image(QStringLiteral("QelImage1"));
    video.SetSimultaneousCount(2);
    video.AllocImage(image);
    image.PageCount(2);
    video.SetTriggerMode(triggerMode);
    video.Grab(image);
    video.GetErrorCode(result.code);
    const ImageData& data = image.data();
    // One byte per pixel, widened to size_t before multiplying. For the sample files this is 640 *
    // 480 = 307200 bytes for each page.
    const std::size_t size = std::size_t(data.width()) * std::size_t(data.height());
    result.page0.assign(data.page(0), data.page(0) + size);
    result.page1.assign(data.page(1), data.page(1) + size);
    return result;
}

// An empty page counts as uniform: all_of calls the lambda for no element, so page[0] is not read.
// A page of one pixel is uniform as well, which is why the region test leaves 1 x 1 out of its
// check.
bool uniform(const std::vector<std::uint8_t>& page)
{
    return std::all_of(page.cbegin(), page.cend(), [&](std::uint8_t b) { return b == page[0]; });
}

// The start value 0.0 makes the sum run in double; a start value of the byte type would wrap at
// 256. The page must not be empty, as the division would then be 0 / 0 and give NaN.
double mean(const std::vector<std::uint8_t>& page)
{
    return std::accumulate(page.cbegin(), page.cend(), 0.0) / double(page.size());
}

// Opens board with ini as the board component does: [Board] and [Faults] are the component's,
// the backend checks its own, no key may be left unread, and only then the cameras are opened.
bool openBoard(GenicamBoard& board, const QTemporaryDir& dir, const QByteArray& text,
               QString& error)
{
    // The file has the same name at each call, so a test can open, close and open again with
    // changed text. The directory comes from the caller and has to outlive the call.
    const QString path = dir.filePath(QStringLiteral("genicam.ini"));
    if (!writeFile(path, text)) {
        error = QStringLiteral("cannot write ") + path;
        return false;
    }
    IniFile ini;
    if (!ini.load(path)) {
        error = ini.error();
        return false;
    }
    BoardConfig config;
    if (!config.read(ini, error))
        return false;
    // The order of these three is the point. The backend's check reads its keys first, and only
    // after that can a key still unread be called unknown. start, which opens the cameras, comes
    // last, so a misspelt key stops the open before any camera is touched. The && leaves error
    // with the message of the step that failed.
    return board.check(config, ini, error) && ini.checkNoUnknownKeys(error)
        && board.start(ini, error);
}

// The mode is given as a number, as in the data rows: 0 is Normal, 1 Internal, 2 External. The
// cast does no range check, so callers must keep to these three.
GrabSettings settings(int triggerMode, int exposureUs = 5000, int offset = 0)
{
    GrabSettings s;
    s.triggerMode = TriggerMode(triggerMode);
    s.exposureUs = exposureUs;
    s.offset = offset;
    return s;
}

// Both pages start filled with 0xa5 (165). A test can then tell a page that a grab left alone from
// one it wrote, even if the grab wrote black. The size must be the one in the opened file, because
// grab passes on bare pointers without a length.
struct Pages
{
    explicit Pages(int width = 64, int height = 48)
        : page0(std::size_t(width) * std::size_t(height), 0xa5),
          page1(std::size_t(width) * std::size_t(height), 0xa5)
    { }
    std::vector<std::uint8_t> page0;
    std::vector<std::uint8_t> page1;
};

qint32 grab(GenicamBoard& board, Pages& pages, const GrabSettings& s)
{
    return board.grab(s, pages.page0.data(), pages.page1.data());
}

// The library's simulated cameras only: no interface is searched for any other name.
GenicamOpener fakeOnlyOpener(bool testInterface = false)
{
    // The flag is captured by value because the lambda is returned and lives on after this call.
    // With testInterface true the library's test interface may be searched as well, which a listed
    // camera needs, since its line does not have to be a fake:<serial> name.
    return [testInterface](const QString& name, QString& why) {
        AravisInterfaces none;
        none.gigEVision = false;
        none.usb3Vision = false;
        none.fake = testInterface;
        return openAravisCamera(name, none, why);
    };
}

// Counts lines, not occurrences: a line that holds the part twice still adds one. The comparison
// is case-sensitive.
int count(const QStringList& lines, const QString& part)
{
    return int(std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString& l) { return l.contains(part); }));
}

// The backends of a board component whose GenICam cameras are the rig's; the notes of the board
// go to notes.
BackendRegistry rigBackends(FakeGenicamRig& rig, QStringList& notes)
{
    BackendRegistry registry;
    // The factory holds rig and notes by reference and runs later, when a file is opened. Both
    // must therefore outlive every board made from this registry; the tests declare them before
    // the QelVideoBoard, so they are destroyed after it.
    registry.add(QStringLiteral("genicam"), QStringLiteral("GenICam"), [&rig, &notes] {
        return std::make_unique<GenicamBoard>(rig.opener(),
                                              [&notes](const QString& line) { notes << line; });
    });
    return registry;
}

// Keeps the GLib warnings and criticals given without a log domain while it lives (the camera
// library's assertions are such), instead of writing them.
class GlibWarnings
{
public:
    // GLib is given this object's address as user data, so the object must stay where it is until
    // the destructor puts the earlier handler back. That is why copying is deleted below. The
    // handler is global to the process, so these objects should not overlap except strictly
    // nested.
    GlibWarnings() { previous_ = g_log_set_default_handler(&GlibWarnings::keep, this); }
    ~GlibWarnings() { g_log_set_default_handler(previous_, nullptr); }
    GlibWarnings(const GlibWarnings&) = delete;
    GlibWarnings& operator=(const GlibWarnings&) = delete;
    const QStringList& lines() const { return lines_; }

private:
    // Static, because GLib calls a plain function; the object comes back through the last
    // argument. The level is a set of bits, so it is tested with a mask. Messages of lower levels,
    // such as info and debug, are dropped here, neither kept nor printed.
    static void keep(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self)
    {
        if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR))
            static_cast<GlibWarnings*>(self)->lines_ << QString::fromUtf8(message);
    }

    GLogFunc previous_ = nullptr;
    QStringList lines_;
};

#endif

} // namespace

// Qt Test finds the private slots through the meta object: initTestCase runs first, and a slot
// ending in _data fills the table that the slot of the same name then runs through row by row. A
// new test has to be declared here to run at all. Slots inside the Aravis block need a definition
// inside the same condition. The last two are declared in both builds.
class TestGenicam : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // The tests that need the camera library exist only in a build with it.
#ifdef QEL_HAVE_ARAVIS
    void sampleGrabsInNormalAndInternal_data();
    void sampleGrabsInNormalAndInternal();
    void fakeCameraPixelFormats_data();
    void fakeCameraPixelFormats();
    void fakeCameraRegionChecks_data();
    void fakeCameraRegionChecks();
    void exposureScalesTheFakeCamerasPicture();
    void missingFeatureIsNotedOncePerOpen();
    void openCloseCyclesReleaseEveryCamera();
    void listedGenicamCameraOpensByItsLine();

    void softwareTriggerTakesBothPagesOfOnePair();
    void externalTriggerWithoutPulseFailsWithCode7_data();
    void externalTriggerWithoutPulseFailsWithCode7();
    void externalTriggerPulseTakesBothPages();
    void stalledCameraTimesOutWithCode20();
    void openWaitsAtMostStartTimeoutMs();
    void cameraRemovedMidStreamAndBack();
    void regionIsCentredOnTheSensorSteps();
    void settingsReachTheirFeatures_data();
    void settingsReachTheirFeatures();
    void badConfigurationIsRefused_data();
    void badConfigurationIsRefused();
    void refusedFileOpensNoCamera_data();
    void refusedFileOpensNoCamera();
    void refusalAtOpenIsOneLine_data();
    void refusalAtOpenIsOneLine();
    void fakeSerialLengths_data();
    void fakeSerialLengths();
    void heldGigEVisionCameraIsRefusedInTime();

    void deepFormatsShiftTo8Bits_data();
    void deepFormatsShiftTo8Bits();
    void offsetSpreadsOverBlackLevelRange_data();
    void offsetSpreadsOverBlackLevelRange();

    void fakeCameraColourFramesEndToEnd_data();
    void fakeCameraColourFramesEndToEnd();
    void pixelFormatChoice_data();
    void pixelFormatChoice();
    void handMadeFramesToExactPages_data();
    void handMadeFramesToExactPages();
    void everyFormatAgainstItsSamples_data();
    void everyFormatAgainstItsSamples();
    void framesThatDoNotFitLeaveThePage_data();
    void framesThatDoNotFitLeaveThePage();
    void listingSaysEachCamerasPixelFormat();
#endif

    void v4l2DevicesAreListedByStableName();
    void withoutAravisTheSourceIsNotAvailable();

#ifdef QEL_HAVE_ARAVIS
private:
    // Shared by the tests of one run. They overwrite each other's files in it, so a test must
    // write its configuration anew and not count on one left by an earlier test. The directory is
    // removed with the object.
    QTemporaryDir dir_;
#endif
};

void TestGenicam::initTestCase()
{
#ifdef QEL_HAVE_ARAVIS
    // If this fails, Qt Test runs none of the tests, so the others can use dir_ without checking
    // it again.
    QVERIFY(dir_.isValid());
    // Whatever a test asks for, the library cannot look for cameras off this machine.
    arv_disable_interface("GigEVision");
    arv_disable_interface("USB3Vision");
#endif
}

#ifdef QEL_HAVE_ARAVIS

void TestGenicam::sampleGrabsInNormalAndInternal_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<qint32>("triggerMode");
    for (const char* sample : {"live-genicam-fake.ini", "live-genicam-fake-colour.ini"}) {
        const QString name = QLatin1String(sample);
        QTest::addRow("%s, Normal", sample) << name << 0;
        QTest::addRow("%s, Internal", sample) << name << 1;
    }
}

void TestGenicam::sampleGrabsInNormalAndInternal()
{
    QFETCH(QString, sample);
    QFETCH(qint32, triggerMode);
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    // The macro expands to a string literal and joins the "/" next to it at compile time, so it
    // must stay a plain quoted path.
    const Opening opened = openComponent(video, QStringLiteral(QEL_SAMPLES_DIR "/") + sample);
    QVERIFY2(opened.code == 0, qPrintable(opened.lines.join(QLatin1Char('|'))));
    // Several grabs in a row on one open session, so that a first frame left over from the open is
    // not the only one looked at.
    for (int i = 0; i < 3; ++i) {
        const ComponentGrab grabbed = grabComponent(video, triggerMode);
        QCOMPARE(grabbed.code, BoardError::NoError);
        QCOMPARE(grabbed.page0.size(), std::size_t(640 * 480));
        // The ramp of the simulated camera, centred: neither page is flat.
        QVERIFY(!uniform(grabbed.page0));
        QVERIFY(!uniform(grabbed.page1));
    }
    video.CloseVideo();
}

void TestGenicam::fakeCameraPixelFormats_data()
{
    QTest::addColumn<QByteArray>("pixelFormat"); // empty: none named
    QTest::addColumn<QString>("refusal"); // the end of the line; empty: it grabs

    // The order counts: the refusal is compared letter by letter with a message that lists the
    // formats in this sequence. Mono12 is not among them, which is what makes the last row a
    // refusal.
    const QString offered = QStringLiteral("BayerBG8, BayerGB8, BayerGR8, BayerRG8, Mono8, RGB8, "
                                           "Mono16");
    QTest::newRow("none named: Mono8") << QByteArray() << QString();
    QTest::newRow("Mono8") << QByteArray("Mono8") << QString();
    QTest::newRow("Mono16, shifted by 8") << QByteArray("Mono16") << QString();
    QTest::newRow("colour") << QByteArray("RGB8") << QString();
    QTest::newRow("raw Bayer") << QByteArray("BayerRG8") << QString();
    QTest::newRow("mono the camera lacks")
        << QByteArray("Mono12")
        << QStringLiteral("Channel0.PixelFormat: the camera offers no Mono12; it offers ")
            + offered;
}

void TestGenicam::fakeCameraPixelFormats()
{
    QFETCH(QByteArray, pixelFormat);
    QFETCH(QString, refusal);
    GenicamFile file;
    const QByteArray more
        = pixelFormat.isEmpty() ? QByteArray() : "PixelFormat = " + pixelFormat + "\n";
    file.sections = channel(0, "fake:F0", more) + channel(1, "fake:F1", more);
    GenicamBoard board(fakeOnlyOpener(), [](const QString&) {});
    QString error;
    const bool opened = openBoard(board, dir_, file.text(), error);
    // Only the end of the message is compared, which leaves its front, where the component puts
    // path and line number, free to differ. A row with a refusal stops here, because there is no
    // open board to grab from.
    if (!refusal.isEmpty()) {
        QVERIFY(!opened);
        QVERIFY2(error.endsWith(refusal), qPrintable(error));
        return;
    }
    QVERIFY2(opened, qPrintable(error));
    Pages pages;
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NoError);
    QVERIFY(!uniform(pages.page0));
    QVERIFY(!uniform(pages.page1));
}

void TestGenicam::fakeCameraRegionChecks_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("refusal"); // empty: it grabs

    // The simulated camera takes any region, also beyond its sensor: the board checks.
    QTest::newRow("one pixel") << 1 << 1 << QString();
    // 33 and 17 are odd in both directions, so a region or copy that worked only for even sizes
    // would show up here.
    QTest::newRow("odd size") << 33 << 17 << QString();
    QTest::newRow("the sensor's width") << 2048 << 8 << QString();
    QTest::newRow("one column beyond the sensor")
        << 2049 << 8
        << QStringLiteral("Channel0.Camera: the page of 2049 x 8 is larger than the camera's "
                          "sensor of 2048 x 2048");
    QTest::newRow("taller than the sensor")
        << 8 << 4096
        << QStringLiteral("Channel0.Camera: the page of 8 x 4096 is larger than the camera's "
                          "sensor of 2048 x 2048");
}

void TestGenicam::fakeCameraRegionChecks()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, refusal);
    GenicamFile file;
    file.width = width;
    file.height = height;
    file.sections = channel(0, "fake:R0") + channel(1, "fake:R1");
    GenicamBoard board(fakeOnlyOpener(), [](const QString&) {});
    QString error;
    const bool opened = openBoard(board, dir_, file.text(), error);
    if (!refusal.isEmpty()) {
        QVERIFY(!opened);
        QVERIFY2(error.endsWith(refusal), qPrintable(error));
        return;
    }
    QVERIFY2(opened, qPrintable(error));
    Pages pages(width, height);
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NoError);
    // A page of one pixel is always uniform, so only larger pages can be asked for a picture.
    if (width * height > 1)
        QVERIFY(!uniform(pages.page0));
}

void TestGenicam::exposureScalesTheFakeCamerasPicture()
{
    // The simulated camera scales its ramp by 1 + log10(exposure / 10 ms): unity at 10 ms, 0.7
    // at 5 ms, black at 1 ms and below. The exposure time acts in the trigger modes only.
    GenicamFile file;
    file.sections = channel(0, "fake:E0") + channel(1, "fake:E1");
    GenicamBoard board(fakeOnlyOpener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    // Grabs twice and returns the mean over both pages of the second grab. A failed grab gives
    // -1.0, which no mean of bytes can be, so the comparisons on unity and black below fail on it
    // instead of passing by chance. The pages start at 165, so an unwritten page could not pass
    // for black either.
    auto meanAt = [&](int mode, int exposureUs) {
        Pages pages;
        // The frame in flight when the time changes may have the old one.
        for (int i = 0; i < 2; ++i) {
            if (grab(board, pages, settings(mode, exposureUs)) != BoardError::NoError)
                return -1.0;
        }
        return (mean(pages.page0) + mean(pages.page1)) / 2;
    };
    const double unity = meanAt(1, 10000);
    const double half = meanAt(1, 5000);
    const double black = meanAt(1, 1000);
    // A floor for the reference picture. Without it, a nearly black page at 10 ms would make the
    // ratio below meaningless.
    QVERIFY2(unity > 60, qPrintable(QString::number(unity)));
    // 1 + log10(5000 / 10000) = 1 - 0.301 = 0.699. The tolerance of 0.05 takes up the rounding of
    // the pixels to whole bytes.
    QVERIFY2(std::abs(half / unity - 0.699) < 0.05, qPrintable(QString::number(half / unity)));
    // 1 + log10(1000 / 10000) = 0, so each pixel is 0. QCOMPARE on doubles is relative, and
    // against 0.0 it accepts nothing but an exact zero.
    QCOMPARE(black, 0.0);
    // Back in Normal the camera keeps the time last set: a new one has no effect.
    QCOMPARE(meanAt(0, 10000), 0.0);
}

void TestGenicam::missingFeatureIsNotedOncePerOpen()
{
    GenicamFile file;
    file.sections = channel(0, "fake:N0") + channel(1, "fake:N1");
    QStringList notes;
    GenicamBoard board(fakeOnlyOpener(), [&](const QString& line) { notes << line; });
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    // The simulated camera has no BlackLevel, and no ExposureAuto to switch off: not a lack.
    QCOMPARE(notes,
             QStringList({QStringLiteral("Channel0 (fake:N0): no BlackLevel: the offset has no "
                                         "effect"),
                          QStringLiteral("Channel1 (fake:N1): no BlackLevel: the offset has no "
                                         "effect")}));
    Pages pages;
    // Both ends of the offset range, the neutral value and one in between. The offset has nowhere
    // to go on this camera, and the grab must still succeed.
    for (int offset : {-128, 0, 50, 127})
        QCOMPARE(grab(board, pages, settings(1, 5000, offset)), BoardError::NoError);
    // Four grabs later the count is still the two notes of the open: the lack is told per open,
    // not per grab.
    QCOMPARE(notes.size(), 2);
    board.close();
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    // Two notes from the first open and two from the second make 4, so closing the board also
    // resets what it has already told.
    QCOMPARE(count(notes, QStringLiteral("no BlackLevel")), 4);
}

void TestGenicam::openCloseCyclesReleaseEveryCamera()
{
    // Under the leak checker every camera, stream and buffer of 100 sessions must be released.
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    const QString path = dir_.filePath(QStringLiteral("cycles.ini"));
    GenicamFile file;
    file.sections = channel(0, "fake:C0") + channel(1, "fake:C1");
    QVERIFY(writeFile(path, file.text()));
    for (int i = 0; i < 100; ++i) {
        const Opening opened = openComponent(video, path);
        QVERIFY2(opened.code == 0, qPrintable(opened.lines.join(QLatin1Char('|'))));
        // Grabs in ten of the hundred sessions: at i = 0, 20, 40, 60 and 80 in mode 0, at 10, 30,
        // 50, 70 and 90 in mode 1. The other ninety are opened and closed without a grab, so that
        // path of the release is covered too.
        if (i % 10 == 0)
            QCOMPARE(grabComponent(video, i % 20 == 0 ? 0 : 1).code, BoardError::NoError);
        video.CloseVideo();
    }
}

void TestGenicam::listedGenicamCameraOpensByItsLine()
{
    // The library's test interface lists one simulated camera, found without any traffic.
    CameraSearch search;
    // All four flags are set, so the result does not hang on the defaults of CameraSearch or on
    // the devices of the machine. What is left is the test interface alone, hence the exact count
    // of one camera below.
    search.gigEVision = false;
    search.usb3Vision = false;
    search.fakeInterface = true;
    search.v4l2 = false;
    const CameraListing listing = listCameras(search);
    QCOMPARE(listing.cameras.size(), std::size_t(1));
    const FoundCamera& found = listing.cameras.front();
    QCOMPARE(found.kind, FoundCamera::Kind::Genicam);
    QVERIFY2(found.configLine.startsWith(QLatin1String("Camera = ")), qPrintable(found.configLine));
    QVERIFY2(found.description.contains(QLatin1String("Aravis")), qPrintable(found.description));

    // The line pasted as it is opens the camera.
    GenicamFile file;
    // The section is written by hand because channel() would put its own "Camera = " in front of a
    // line that already has it. configLine has no newline at its end, so one is added before the
    // next section starts.
    file.sections = "[Channel0]\n" + found.configLine.toUtf8() + "\n" + channel(1, "fake:L1");
    GenicamBoard board(fakeOnlyOpener(true), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    Pages pages;
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NoError);
}

void TestGenicam::softwareTriggerTakesBothPagesOfOnePair()
{
    FakeGenicamRig rig;
    rig.add(QStringLiteral("A"));
    rig.add(QStringLiteral("B"));
    GenicamFile file;
    file.sections = channel(0, "A") + channel(1, "B");
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    Pages pages;
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NoError);
    // The number of frames A has made by the end of the Normal grab. From here on a camera is
    // meant to make one frame per trigger, so the pages of grab n must hold freeRun + n: with 4
    // frames so far, the next three grabs give 5, 6 and 7. B is compared with the same number, so
    // both cameras must have made equally many.
    const int freeRun = rig.state(QStringLiteral("A")).framesMade;
    for (int n = 1; n <= 3; ++n) {
        // Cleared before each grab, so the lists below hold the events of this grab alone and a
        // second trigger or frame would show as an extra entry.
        rig.log().clear();
        QCOMPARE(grab(board, pages, settings(1)), BoardError::NoError);
        // Both triggers go out, one right after the other, and each camera delivers once: the
        // frames come on the drain threads, in either order.
        QCOMPARE(rig.log().filter(QStringLiteral("TriggerSoftware")),
                 QStringList(
                     {QStringLiteral("A:TriggerSoftware"), QStringLiteral("B:TriggerSoftware")}));
        // The waits are sorted because they are logged from two threads. The trigger list above is
        // compared unsorted on purpose: there the order A, then B is part of what is checked.
        QStringList waits = rig.log().filter(QStringLiteral(":wait"));
        waits.sort();
        QCOMPARE(waits, QStringList({QStringLiteral("A:wait"), QStringLiteral("B:wait")}));
        // Each page is the frame its camera made for this grab's trigger.
        QVERIFY(uniform(pages.page0));
        // Comparing one byte is enough, as the line above has shown the page to be uniform. A
        // frame left from an earlier trigger would give a smaller number here.
        QCOMPARE(int(pages.page0[0]), freeRun + n);
        QCOMPARE(int(pages.page1[0]), freeRun + n);
    }
    QCOMPARE(rig.state(QStringLiteral("A")).entries.at(QStringLiteral("TriggerMode")),
             QStringLiteral("On"));
    QCOMPARE(rig.state(QStringLiteral("B")).entries.at(QStringLiteral("TriggerSource")),
             QStringLiteral("Software"));
}

void TestGenicam::externalTriggerWithoutPulseFailsWithCode7_data()
{
    QTest::addColumn<int>("timeoutMs");
    // Two timeouts far enough apart that no fixed wait could pass both: with a tolerance of 100 ms
    // the first row accepts 0 to 200 ms and the second 500 to 700 ms.
    QTest::newRow("100 ms") << 100;
    QTest::newRow("600 ms") << 600;
}

void TestGenicam::externalTriggerWithoutPulseFailsWithCode7()
{
    QFETCH(int, timeoutMs);
    FakeGenicamRig rig;
    rig.add(QStringLiteral("A"));
    rig.add(QStringLiteral("B"));
    GenicamFile file;
    file.sections = "[GenICam]\nGrabTimeoutMs = " + QByteArray::number(timeoutMs) + "\n"
        + channel(0, "A") + channel(1, "B");
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    Pages pages;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(grab(board, pages, settings(2)), BoardError::TriggerTimeout);
    const qint64 ms = timer.elapsed();
    QVERIFY2(std::abs(ms - timeoutMs) <= 100, qPrintable(QString::number(ms)));
    // The file names no TriggerSource, so Line0 is the line the board settled on itself. Both
    // cameras stay without a pulse, and the message names the first channel.
    QCOMPARE(board.lastProblem(),
             QStringLiteral("Channel0: no trigger on Line0 within the grab timeout (%1 ms)")
                 .arg(timeoutMs));
    // The failed grab wrote neither page.
    QVERIFY(uniform(pages.page0) && pages.page0[0] == 0xa5);
    QVERIFY(uniform(pages.page1) && pages.page1[0] == 0xa5);
}

void TestGenicam::externalTriggerPulseTakesBothPages()
{
    FakeGenicamRig rig;
    FakeGenicamRig::Model model;
    // Line1 stands before Line0 in the camera's list, so a board that simply took the first input
    // line would choose the wrong one. The key in A's section asks for Line0, and the check after
    // the grab shows it was set.
    model.triggerSources
        = {QStringLiteral("Software"), QStringLiteral("Line1"), QStringLiteral("Line0")};
    rig.add(QStringLiteral("A"), model);
    rig.add(QStringLiteral("B"));
    GenicamFile file;
    file.sections = channel(0, "A", "TriggerSource = Line0\n") + channel(1, "B");
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    Pages pages;
    // The pulse is scheduled before the grab, because the grab blocks this thread until it has its
    // frames or times out.
    rig.pulseAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(150));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(grab(board, pages, settings(2)), BoardError::NoError);
    // The timer starts slightly after the pulse time was fixed, so the measured wait can fall a
    // little short of 150 ms. The 10 ms of slack allow for that; a grab that returned a frame from
    // before the pulse would be far quicker.
    QVERIFY(timer.elapsed() >= 140);
    QCOMPARE(rig.state(QStringLiteral("A")).entries.at(QStringLiteral("TriggerSource")),
             QStringLiteral("Line0"));
    // The pulse that was used up makes no second frame.
    QCOMPARE(grab(board, pages, settings(2)), BoardError::TriggerTimeout);
}

void TestGenicam::stalledCameraTimesOutWithCode20()
{
    FakeGenicamRig rig;
    rig.add(QStringLiteral("A"));
    rig.add(QStringLiteral("B"));
    GenicamFile file;
    file.sections = "[GenICam]\nGrabTimeoutMs = 200\n" + channel(0, "A") + channel(1, "B");
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    // The camera is stalled only after the open, since an open also waits for a first frame and
    // would be refused otherwise, as openWaitsAtMostStartTimeoutMs shows.
    rig.state(QStringLiteral("B")).model.stalled = true;
    Pages pages;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(grab(board, pages, settings(0)), GenicamError::FrameTimeout);
    QVERIFY(std::abs(timer.elapsed() - 200) <= 100);
    QCOMPARE(board.lastProblem(),
             QStringLiteral("Channel1: no frame came within the grab timeout (200 ms)"));
    // A did deliver, but its page must stay as it was: a grab writes both pages or neither.
    QVERIFY(pages.page0[0] == 0xa5 && uniform(pages.page0));
    // A timeout is not a loss. Once the camera delivers again, the next grab succeeds without
    // another open, unlike after a camera was unplugged.
    rig.state(QStringLiteral("B")).model.stalled = false;
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NoError);
}

void TestGenicam::openWaitsAtMostStartTimeoutMs()
{
    FakeGenicamRig rig;
    rig.add(QStringLiteral("A"));
    FakeGenicamRig::Model stalled;
    stalled.stalled = true;
    rig.add(QStringLiteral("B"), stalled);
    GenicamFile file;
    file.sections = "[GenICam]\nStartTimeoutMs = 300\n" + channel(0, "A") + channel(1, "B");
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!openBoard(board, dir_, file.text(), error));
    // Accepts 200 to 400 ms, so the open neither gives up early nor waits for the start timeout
    // several times over.
    QVERIFY2(std::abs(timer.elapsed() - 300) <= 100, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(error.endsWith(QLatin1String("Channel1.Camera: delivers no frame: no frame came "
                                          "within StartTimeoutMs (300 ms)")),
             qPrintable(error));
    // A was opened and is in order, yet it must be released as well when B makes the open fail.
    QCOMPARE(rig.openCameras(), 0);
}

void TestGenicam::cameraRemovedMidStreamAndBack()
{
    FakeGenicamRig rig;
    rig.add(QStringLiteral("A"));
    rig.add(QStringLiteral("B"));
    GenicamFile file;
    file.sections = channel(0, "A") + channel(1, "B");
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    Pages pages;
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NoError);

    // Pulled while frames are running, so the loss is found by a grab and not by an open.
    rig.unplug(QStringLiteral("B"));
    QCOMPARE(grab(board, pages, settings(0)), BoardError::SourceError);
    QCOMPARE(board.lastProblem(), QStringLiteral("Channel1: the camera is gone"));
    // It stays lost, also when it answers again, until the next open.
    rig.plugIn(QStringLiteral("B"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(grab(board, pages, settings(1)), BoardError::SourceError);
    // Far below any grab timeout: a camera known to be lost is reported at once, without waiting
    // for a frame.
    QVERIFY(timer.elapsed() < 50);
    rig.unplug(QStringLiteral("B"));

    // Opened while it is away, the board is refused and holds no camera.
    QVERIFY(!openBoard(board, dir_, file.text(), error));
    QVERIFY2(error.endsWith(QLatin1String("Channel1.Camera: cannot be opened: no camera 'B' "
                                          "found")),
             qPrintable(error));
    QCOMPARE(rig.openCameras(), 0);
    // The refused open leaves the board closed altogether. The session from before is gone too, so
    // the grab reports NotOpen and no longer the lost camera.
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NotOpen);

    rig.plugIn(QStringLiteral("B"));
    // The text still holds the refusal from the open before. It is emptied so that a failure
    // printed below can only be a new one.
    error.clear();
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NoError);
    board.close();
    QCOMPARE(rig.openCameras(), 0);
}

void TestGenicam::regionIsCentredOnTheSensorSteps()
{
    // Widths in steps of 16: a page of 100 takes a region of 112, of which the centre 100.
    FakeGenicamRig rig;
    FakeGenicamRig::Model model;
    // A sensor that divides evenly by the steps, with width steps of 16 and height steps of 4. 100
    // is no multiple of 16 and 30 none of 4, so both sides of the region have to be rounded up, to
    // 112 and 32.
    model.sensorWidth = 256;
    model.sensorHeight = 64;
    model.widthStep = 16;
    model.heightStep = 4;
    model.columnPattern = true;
    rig.add(QStringLiteral("A"), model);
    rig.add(QStringLiteral("B"), model);
    GenicamFile file;
    file.width = 100;
    file.height = 30;
    file.sections = channel(0, "A") + channel(1, "B");
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    // A reference into the rig's state, not a copy, so it shows the values the open has written.
    const auto& numbers = rig.state(QStringLiteral("A")).numbers;
    QCOMPARE(numbers.at(QStringLiteral("Width")), 112.0);
    QCOMPARE(numbers.at(QStringLiteral("Height")), 32.0);
    QCOMPARE(numbers.at(QStringLiteral("OffsetX")), 72.0); // (256 - 112) / 2
    QCOMPARE(numbers.at(QStringLiteral("OffsetY")), 16.0); // (64 - 32) / 2
    Pages pages(100, 30);
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NoError);
    // Column x of the page is column 78 + x of the sensor: the page is centred.
    for (int y : {0, 29}) {
        // The page is cut from the middle of the region: (112 - 100) / 2 = 6 columns in, which
        // with OffsetX 72 gives sensor column 78. The last one is 78 + 99 = 177 and still fits a
        // byte, so columns cannot be confused by wrapping. The first and last line and column
        // would show a shift by one.
        for (int x : {0, 1, 50, 99})
            QCOMPARE(int(pages.page0[std::size_t(y * 100 + x)]), 78 + x);
    }
}

void TestGenicam::settingsReachTheirFeatures_data()
{
    QTest::addColumn<QString>("exposureFeature");
    QTest::addColumn<int>("triggerMode");
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("exposure"); // the feature's value after the grab
    QTest::addColumn<double>("blackLevel");

    // The fake starts at 10000 us and BlackLevel 17, its range 0..255.
    QTest::newRow("Normal keeps the camera's exposure")
        << "ExposureTime" << 0 << 0 << 10000.0 << 17.0;
    QTest::newRow("Internal sets ExposureTime") << "ExposureTime" << 1 << 0 << 2500.0 << 17.0;
    QTest::newRow("External sets it too") << "ExposureTime" << 2 << 0 << 2500.0 << 17.0;
    // A camera may have only this name for the exposure time; the value written is the same 2500.
    QTest::newRow("older name ExposureTimeAbs") << "ExposureTimeAbs" << 1 << 0 << 2500.0 << 17.0;
    QTest::newRow("lowest offset") << "ExposureTime" << 0 << -128 << 10000.0 << 0.0;
    QTest::newRow("highest offset") << "ExposureTime" << 0 << 127 << 10000.0 << 255.0;
    // (1 + 128) / 255 * 255 = 129 on the range 0..255. The rows with offset 0 expect 17 and not
    // the 128 this formula would give: an offset of 0 right after the open leaves the camera's own
    // black level alone.
    QTest::newRow("offset 1") << "ExposureTime" << 0 << 1 << 10000.0 << 129.0;
}

void TestGenicam::settingsReachTheirFeatures()
{
    QFETCH(QString, exposureFeature);
    QFETCH(int, triggerMode);
    QFETCH(int, offset);
    QFETCH(double, exposure);
    QFETCH(double, blackLevel);
    FakeGenicamRig rig;
    FakeGenicamRig::Model model;
    model.exposureFeature = exposureFeature;
    rig.add(QStringLiteral("A"), model);
    rig.add(QStringLiteral("B"), model);
    GenicamFile file;
    file.sections = channel(0, "A") + channel(1, "B");
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    // Only the External row needs the pulse; without it that grab would time out. It is scheduled
    // for all rows, which keeps the test free of a case of its own.
    rig.pulseAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
    Pages pages;
    QCOMPARE(grab(board, pages, settings(triggerMode, 2500, offset)), BoardError::NoError);
    // Both cameras are looked at, as a setting that reached Channel0 alone would otherwise go
    // unnoticed.
    for (const QString& camera : {QStringLiteral("A"), QStringLiteral("B")}) {
        const FakeGenicamRig::State& s = rig.state(camera);
        QCOMPARE(s.numbers.at(exposureFeature), exposure);
        QCOMPARE(s.numbers.at(QStringLiteral("BlackLevel")), blackLevel);
        // Automatic exposure is off from the open on.
        QCOMPARE(s.entries.at(QStringLiteral("ExposureAuto")), QStringLiteral("Off"));
    }
}

void TestGenicam::badConfigurationIsRefused_data()
{
    QTest::addColumn<QByteArray>("sections");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected"); // the end of the one line

    // Two good sections that rows extend in front or behind. What is put behind without a header
    // of its own falls into Channel1.
    const QByteArray ab = channel(0, "A") + channel(1, "B");
    QTest::newRow("unknown camera")
        << channel(0, "A") + channel(1, "Nobody-Cam-1") << 64
        << "Channel1.Camera: cannot be opened: no camera 'Nobody-Cam-1' found";
    QTest::newRow("the same camera twice") << channel(0, "A") + channel(1, "A") << 64
                                           << "Channel1.Camera: A is already the camera "
                                              "of Channel0";
    // The two spellings differ only in case, so the second is recognised from the name itself.
    QTest::newRow("the same simulated camera twice, spelt apart")
        << channel(0, "fake:S1") + channel(1, "FAKE:S1") << 64
        << "Channel1.Camera: FAKE:S1 is already the camera of Channel0";
    // Here the names have nothing in common; only the opened camera's identity shows that both
    // lead to A. The message is therefore a different one from the row with the same name twice.
    QTest::newRow("one camera by two names")
        << channel(0, "A") + channel(1, "192.168.0.7") << 64
        << "Channel1.Camera: 192.168.0.7 is the camera A of Channel0 already";
    QTest::newRow("no mono format, its own not usable")
        << channel(0, "A") + channel(1, "Colour") << 64
        << "Channel1.Camera: the camera offers none of Mono8, Mono10, Mono12, Mono14, Mono16, and "
           "its own pixel format RGB10p cannot be brought to 8-bit gray; it offers RGB10p, "
           "BayerRG8, Mono10Packed";
    // 641 is one column more than the 640 of the rig's sensor. Both cameras are too small, and the
    // first channel is the one reported.
    QTest::newRow("page larger than the sensor")
        << ab << 641
        << "Channel0.Camera: the page of 641 x 48 is larger than the camera's sensor "
           "of 640 x 480";
    QTest::newRow("trigger source the camera lacks")
        << channel(0, "A", "TriggerSource = Line3\n") + channel(1, "B") << 64
        << "Channel0.TriggerSource: the camera has no trigger source Line3; it offers Line0, "
           "Software";
    // The lower-case spelling must be recognised as the software trigger, not passed on as an
    // unknown source.
    QTest::newRow("Software as input line")
        << channel(0, "A", "TriggerSource = software\n") + channel(1, "B") << 64
        << "Channel0.TriggerSource: Software is the trigger of mode Internal; name the input line "
           "of mode External";
    QTest::newRow("entry name with a blank")
        << channel(0, "A", "PixelFormat = Mono 8\n") + channel(1, "B") << 64
        << "Channel0.PixelFormat: 'Mono 8' is not a GenICam entry name (a letter, then letters, "
           "digits or '_', at most 64)";
    QTest::newRow("no camera named")
        << channel(0, "") + channel(1, "B") << 64 << "Channel0.Camera: no camera named";
    QTest::newRow("simulated camera without serial")
        << channel(0, "fake:") + channel(1, "B") << 64
        << "Channel0.Camera: 'fake:' is not a simulated camera: write fake:<serial>, the serial "
           "of 1 to 15 letters, digits, '.', '_' or '-'";
    QTest::newRow("missing section")
        << channel(0, "A") << 64
        << "Channel1: missing section; each of the board's 2 channels needs a [Channel<N>] "
           "section with its Camera";
    QTest::newRow("section of a channel the board lacks")
        << ab + channel(2, "C") << 64
        << "Channel2.Camera: the board has 2 channels, Channel0 to "
           "Channel1";
    // Kind is a valid key for another source, but this backend does not read it, so it is left
    // over and counts as unknown.
    QTest::newRow("key of another board") << ab + "Kind = v4l2\n"
                                          << 64 << "Channel1.Kind: unknown key";
    // One above the upper limit, so the row pins the limit itself and not just some large value.
    // The last row does the same with 99 at the lower limit of the start timeout.
    QTest::newRow("grab timeout beyond 10 s") << "[GenICam]\nGrabTimeoutMs = 10001\n"
            + ab << 64 << "GenICam.GrabTimeoutMs: 10001 is out of range (10..10000)";
    QTest::newRow("start timeout beyond 10 s") << "[GenICam]\nStartTimeoutMs = 60000\n"
            + ab << 64 << "GenICam.StartTimeoutMs: 60000 is out of range (100..10000)";
    QTest::newRow("start timeout too short") << "[GenICam]\nStartTimeoutMs = 99\n"
            + ab << 64 << "GenICam.StartTimeoutMs: 99 is out of range (100..10000)";
}

void TestGenicam::badConfigurationIsRefused()
{
    QFETCH(QByteArray, sections);
    QFETCH(int, width);
    QFETCH(QString, expected);
    FakeGenicamRig rig;
    FakeGenicamRig::Model aliased;
    aliased.aliases = {QStringLiteral("192.168.0.7")};
    rig.add(QStringLiteral("A"), aliased);
    rig.add(QStringLiteral("B"));
    FakeGenicamRig::Model colour;
    // In force a format grabs cannot convert, and no mono one of the preferred list offered.
    colour.pixelFormats
        = {QStringLiteral("RGB10p"), QStringLiteral("BayerRG8"), QStringLiteral("Mono10Packed")};
    rig.add(QStringLiteral("Colour"), colour);
    GenicamFile file;
    file.width = width;
    file.sections = sections;
    // Sends each name to the kind of camera it means: those that begin with fake: to the library,
    // the others to the rig. The case is ignored, as one row spells the prefix FAKE:. This lets
    // one table cover both kinds. The lambda refers to rig, which outlives the board because it is
    // declared before it.
    GenicamBoard board([&](const QString& name, QString& why) -> std::unique_ptr<GenicamCamera> {
        if (name.startsWith(QLatin1String("fake:"), Qt::CaseInsensitive))
            return fakeOnlyOpener()(name, why);
        return rig.opener()(name, why);
    });
    QString error;
    QVERIFY(!openBoard(board, dir_, file.text(), error));
    QVERIFY2(error.endsWith(expected), qPrintable(error));
    // The message goes to the log as one line, so an embedded newline would break it in two.
    QVERIFY2(!error.contains(QLatin1Char('\n')), qPrintable(error));
    // Nothing is left open.
    QCOMPARE(rig.openCameras(), 0);
    Pages pages;
    // A board that was refused must answer a grab with an error and not with pages.
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NotOpen);
}

void TestGenicam::refusedFileOpensNoCamera_data()
{
    QTest::addColumn<QByteArray>("boardKeys");
    QTest::addColumn<QByteArray>("sections");
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("expected"); // the end of the one line

    const QByteArray ab = channel(0, "A") + channel(1, "B");
    QTest::newRow("unknown [Board] key")
        << QByteArray("Colour = 1\n") << ab << BoardError::ConfigurationError
        << QStringLiteral("Board.Colour: unknown key");
    // A misspelt key has to stop the open; if it were ignored, a fault meant to be simulated would
    // silently not happen.
    QTest::newRow("unknown [Faults] key")
        << QByteArray() << ab + "[Faults]\nOpenEror = 5\n"
        << BoardError::ConfigurationError << QStringLiteral("Faults.OpenEror: unknown key");
    QTest::newRow("key of another board in a channel")
        << QByteArray() << channel(0, "A") + channel(1, "B", "Device = /dev/video0\n")
        << BoardError::ConfigurationError << QStringLiteral("Channel1.Device: unknown key");
    QTest::newRow("section no board reads")
        << QByteArray() << ab + "[Live]\nGrabTimeoutMs = 500\n"
        << BoardError::ConfigurationError << QStringLiteral("Live.GrabTimeoutMs: unknown key");
    // The code the file asks for comes back unchanged as the error code, and this too happens
    // before a camera is opened.
    QTest::newRow("simulated open failure")
        << QByteArray() << ab + "[Faults]\nOpenError = 9\n"
        << 9 << QStringLiteral("Faults.OpenError: simulated open failure, code 9");
    // The serial has 16 characters, one too many. The name alone decides, so the good camera A in
    // the other section must not be opened either.
    QTest::newRow("serial too long for a simulated camera")
        << QByteArray() << channel(0, "A") + channel(1, "fake:0123456789abcdef")
        << BoardError::ConfigurationError
        << QStringLiteral("Channel1.Camera: 'fake:0123456789abcdef' is not a simulated camera: "
                          "write fake:<serial>, the serial of 1 to 15 letters, digits, '.', '_' "
                          "or '-'");
}

void TestGenicam::refusedFileOpensNoCamera()
{
    QFETCH(QByteArray, boardKeys);
    QFETCH(QByteArray, sections);
    QFETCH(qint32, code);
    QFETCH(QString, expected);
    // Cameras that lack a feature, so that a camera opened would also leave a note.
    FakeGenicamRig rig;
    FakeGenicamRig::Model model;
    model.blackLevel = false;
    rig.add(QStringLiteral("A"), model);
    rig.add(QStringLiteral("B"), model);
    QStringList notes;
    const BackendRegistry backends = rigBackends(rig, notes);
    QelVideoBoard video(QStringLiteral("QelVideo1"), backends);
    GenicamFile file;
    file.boardKeys = boardKeys;
    file.sections = sections;
    const QString path = dir_.filePath(QStringLiteral("refused.ini"));
    QVERIFY(writeFile(path, file.text()));

    const Opening opened = openComponent(video, path);
    QCOMPARE(opened.code, code);
    // Exactly one line: the reason is told once, with no second message from an outer layer.
    QCOMPARE(opened.lines.size(), 1);
    QVERIFY2(opened.lines.front().endsWith(expected), qPrintable(opened.lines.front()));
    // The file was refused before any camera was looked for: none opened, none changed.
    QCOMPARE(rig.opensSoFar(), 0);
    // Counts what was ever written, not what is open now, so a camera that was opened, changed and
    // closed again would be found out as well.
    QCOMPARE(rig.writesSoFar(), 0);
    QCOMPARE(notes, QStringList());
}

void TestGenicam::refusalAtOpenIsOneLine_data()
{
    QTest::addColumn<QString>("camera"); // the camera that fails
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("nothingWritten"); // refused before any feature is written
    QTest::addColumn<QString>("expected");

    // The fault is tried on the second and on the first camera. In the first case A is already
    // open when B refuses, and must still have nothing written to it.
    QTest::newRow("held elsewhere, second")
        << QStringLiteral("B") << QStringLiteral("held") << true
        << QStringLiteral("Channel1.Camera: cannot be opened: B is in use by another program, "
                          "which has control of it");
    QTest::newRow("held elsewhere, first")
        << QStringLiteral("A") << QStringLiteral("held") << true
        << QStringLiteral("Channel0.Camera: cannot be opened: A is in use by another program, "
                          "which has control of it");
    QTest::newRow("sensor smaller than the page")
        << QStringLiteral("B") << QStringLiteral("small") << false
        << QStringLiteral("Channel1.Camera: the page of 64 x 48 is larger than the camera's "
                          "sensor of 32 x 480");
    QTest::newRow("no first frame")
        << QStringLiteral("B") << QStringLiteral("stalled") << false
        << QStringLiteral("Channel1.Camera: delivers no frame: no frame came within "
                          "StartTimeoutMs (100 ms)");
}

void TestGenicam::refusalAtOpenIsOneLine()
{
    QFETCH(QString, camera);
    QFETCH(QString, fault);
    QFETCH(bool, nothingWritten);
    QFETCH(QString, expected);
    FakeGenicamRig rig;
    FakeGenicamRig::Model lacking;
    lacking.blackLevel = false;
    // Starts as a copy of the camera without BlackLevel and adds a single fault, so a note about
    // the missing feature would be due for both cameras if the open went through.
    FakeGenicamRig::Model failing = lacking;
    failing.heldElsewhere = fault == QLatin1String("held");
    failing.stalled = fault == QLatin1String("stalled");
    // 32 columns are fewer than the page's 64, while the height keeps the rig's 480, as the
    // expected message shows.
    if (fault == QLatin1String("small"))
        failing.sensorWidth = 32;
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")})
        rig.add(name, name == camera ? failing : lacking);
    QStringList notes;
    const BackendRegistry backends = rigBackends(rig, notes);
    QelVideoBoard video(QStringLiteral("QelVideo1"), backends);
    GenicamFile file;
    file.sections = "[GenICam]\nStartTimeoutMs = 100\n" + channel(0, "A") + channel(1, "B");
    const QString path = dir_.filePath(QStringLiteral("one-line.ini"));
    QVERIFY(writeFile(path, file.text()));

    const Opening refused = openComponent(video, path);
    QCOMPARE(refused.code, BoardError::ConfigurationError);
    QCOMPARE(refused.lines.size(), 1);
    QVERIFY2(refused.lines.front().endsWith(expected), qPrintable(refused.lines.front()));
    // What the other camera lacks is not told for an open that failed.
    QCOMPARE(notes, QStringList());
    QCOMPARE(rig.openCameras(), 0);
    // Only the rows with a held camera ask for this. The other faults show up once the region is
    // set or the stream is started, when features have been written already.
    if (nothingWritten)
        QCOMPARE(rig.writesSoFar(), 0);

    // Once the camera is well, the open holds, and then each lack is told.
    rig.add(camera, lacking);
    // The same component opens again without a CloseVideo in between, so a refused open must leave
    // it ready for the next try.
    const Opening opened = openComponent(video, path);
    QCOMPARE(opened.code, BoardError::NoError);
    QCOMPARE(opened.lines, QStringList());
    // One note per camera in channel order. The refused open left none behind, so each appears
    // exactly once.
    QCOMPARE(notes,
             QStringList({QStringLiteral("Channel0 (A): no BlackLevel: the offset has no effect"),
                          QStringLiteral("Channel1 (B): no BlackLevel: the offset has no "
                                         "effect")}));
    video.CloseVideo();
}

void TestGenicam::fakeSerialLengths_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<bool>("opens");

    QTest::newRow("one character") << QByteArray("7") << true;
    // Fifteen characters, the longest allowed, with a dot, an underscore and a hyphen among them.
    // The next row is the same text with one digit more, so only the length separates the two.
    QTest::newRow("15 characters, every sign allowed") << QByteArray("Ab9.x_y-Z012345") << true;
    QTest::newRow("16 characters") << QByteArray("Ab9.x_y-Z0123456") << false;
    QTest::newRow("32 characters") << QByteArray(32, 'S') << false;
    QTest::newRow("33 characters") << QByteArray(33, 'S') << false;
}

void TestGenicam::fakeSerialLengths()
{
    QFETCH(QByteArray, serial);
    QFETCH(bool, opens);
    GenicamFile file;
    file.sections = channel(0, "fake:" + serial) + channel(1, "fake:Other");
    const QString path = dir_.filePath(QStringLiteral("serial.ini"));
    QVERIFY(writeFile(path, file.text()));
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    // Installed before the open, so that a complaint from the library while it makes the camera is
    // kept. The list must be empty in all rows: a serial that is too long has to be refused by the
    // board before the library sees it.
    const GlibWarnings glib;
    const Opening opened = openComponent(video, path);
    QCOMPARE(glib.lines(), QStringList());
    if (opens) {
        QVERIFY2(opened.code == 0, qPrintable(opened.lines.join(QLatin1Char('|'))));
        QCOMPARE(grabComponent(video, 0).code, BoardError::NoError);
        video.CloseVideo();
        return;
    }
    QCOMPARE(opened.code, BoardError::ConfigurationError);
    QCOMPARE(opened.lines,
             QStringList {path
                          + QStringLiteral(":8: Channel0.Camera: 'fake:%1' is not a simulated "
                                           "camera: write fake:<serial>, the serial of 1 to 15 "
                                           "letters, digits, '.', '_' or '-'")
                                .arg(QString::fromLatin1(serial))});
}

void TestGenicam::heldGigEVisionCameraIsRefusedInTime()
{
    // Two GigE Vision fake cameras on the loopback of a network namespace made for this test,
    // the second held by another control session; nothing reaches a network of the machine.
    const QString fakeCamera
        = QStandardPaths::findExecutable(QStringLiteral("arv-fake-gv-camera-0.8"));
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    // These directories are often missing from the search path of an ordinary user, although the
    // tool is installed there.
    if (ip.isEmpty())
        ip = QStandardPaths::findExecutable(QStringLiteral("ip"),
                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (fakeCamera.isEmpty() || unshare.isEmpty() || ip.isEmpty())
        QSKIP("needs arv-fake-gv-camera-0.8 (aravis-tools), unshare and ip");

    GenicamFile file;
    file.sections = channel(0, "127.0.0.1") + channel(1, "127.0.0.2");
    const QString path = dir_.filePath(QStringLiteral("held.ini"));
    QVERIFY(writeFile(path, file.text()));
    // A namespace of its own for the network and the processes: when the shell ends, the fake
    // cameras end with it.
    const QString script = QStringLiteral("set -e\n"
                                          "\"$1\" link set lo up\n"
                                          "\"$1\" addr add 127.0.0.2/8 dev lo\n"
                                          "\"$2\" -i 127.0.0.1 -s FREE >/dev/null 2>&1 &\n"
                                          "\"$2\" -i 127.0.0.2 -s HELD >/dev/null 2>&1 &\n"
                                          "\"$3\" \"$4\" 127.0.0.1 127.0.0.2\n");
    QStringList args;
    // An ordinary user may not create a network namespace directly. With a user namespace in which
    // it is mapped to root, it may, and can also set up the loopback inside.
    if (::geteuid() != 0)
        args << QStringLiteral("--map-root-user");
    // Everything after -c's script becomes the shell's arguments: the second "sh" is $0, then $1
    // is the ip tool, $2 the fake camera, $3 the helper program and $4 the configuration file.
    // Changing the order here means changing the numbers in the script.
    args << QStringLiteral("--net") << QStringLiteral("--pid") << QStringLiteral("--fork")
         << QStringLiteral("--kill-child") << QStringLiteral("sh") << QStringLiteral("-c") << script
         << QStringLiteral("sh") << ip << fakeCamera << QStringLiteral(QEL_GENICAM_HELD_OPEN)
         << path;
    QProcess child;
    child.start(unshare, args);
    QVERIFY(child.waitForStarted());
    // A generous limit for the whole child, so a hang ends the test. The time of the open itself
    // is measured by the helper and checked further down.
    QVERIFY2(child.waitForFinished(60000), "the open in the namespace did not end");
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    // A failure with no output at all means the helper never got as far as reporting, for example
    // because namespaces are forbidden here; that is skipped. As soon as it has printed something,
    // a non-zero exit counts as a real failure in the next check.
    if (child.exitCode() != 0 && out.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no network namespace with the fake cameras here: ")
                         + err.simplified()));
    QCOMPARE(child.exitCode(), 0);

    QStringList lines;
    // Stays -1 if the helper printed no time, which the check ms >= 0 then catches.
    qint64 ms = -1;
    QString code;
    QString widths;
    QStringList listed;
    QString freeAfterList;
    // The helper prints one key=value per line, and mid() cuts off as many characters as the key
    // with its equals sign has: 5 for "list=", 14 for "freeAfterList=". No key is the beginning of
    // another, so the order of the tests does not matter. Unknown lines are skipped.
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("list=")))
            listed << line.mid(5);
        else if (line.startsWith(QLatin1String("freeAfterList=")))
            freeAfterList = line.mid(14);
        else if (line.startsWith(QLatin1String("code=")))
            code = line.mid(5);
        else if (line.startsWith(QLatin1String("ms=")))
            ms = line.mid(3).toLongLong();
        else if (line.startsWith(QLatin1String("line=")))
            lines << line.mid(5);
        else if (line.startsWith(QLatin1String("width=")))
            widths = line.mid(6);
    }
    QCOMPARE(code, QString::number(BoardError::ConfigurationError));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().endsWith(QLatin1String("Channel1.Camera: cannot be opened: 127.0.0.2 "
                                                  "is in use by another program, which has "
                                                  "control of it")),
             qPrintable(lines.front()));
    // The refusal must come within the longest wait a board may take, not after the library's own
    // retries have added up.
    QVERIFY2(ms >= 0 && ms < BoardConfig::kMaxWaitMs, qPrintable(QString::number(ms)));
    // The free camera was opened, but none of its settings was written.
    const QStringList w = widths.split(QLatin1Char(','));
    QCOMPARE(w.size(), 2);
    // toLongLong gives 0 for text that is not a number, so this also rules out two equal but
    // unreadable values passing the comparison below.
    QVERIFY2(w[0].toLongLong() > 0, qPrintable(widths));
    QCOMPARE(w[1], w[0]);

    // The camera list reads both cameras' pixel format; the held one says so, and the free one
    // is left without a controller.
    QCOMPARE(listed.size(), 2);
    // value(0) gives an empty string if no line matches. The check on it then fails with a
    // message, where an index would read past the end.
    const QString freeLine = listed.filter(QStringLiteral("127.0.0.1")).value(0);
    const QString heldLine = listed.filter(QStringLiteral("127.0.0.2")).value(0);
    QVERIFY2(freeLine.endsWith(QLatin1String("; pixel format Mono8 (supported); Source = "
                                             "genicam")),
             qPrintable(freeLine));
    QVERIFY2(heldLine.endsWith(QLatin1String("; in use; Source = genicam")), qPrintable(heldLine));
    QCOMPARE(freeAfterList, QStringLiteral("1"));
}

void TestGenicam::deepFormatsShiftTo8Bits_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("gray");

    QTest::newRow("Mono8 as it is") << "Mono8" << 200 << 200;
    QTest::newRow("Mono10 >> 2") << "Mono10" << 1023 << 255;
    // 514 / 4 = 128.5: the low bits are cut off, not rounded.
    QTest::newRow("Mono10 low bits dropped") << "Mono10" << 514 << 128;
    QTest::newRow("Mono12 >> 4") << "Mono12" << 0x0abc << 0xab;
    QTest::newRow("Mono14 >> 6") << "Mono14" << 0x3fc0 << 0xff;
    QTest::newRow("Mono16 >> 8") << "Mono16" << 0x8001 << 0x80;
    // 0xffff >> 4 is 4095, which does not fit a byte. It must become 255; plain truncation would
    // also give 255 here, but for other values it would wrap to a dark pixel.
    QTest::newRow("Mono12 with stray high bits saturates") << "Mono12" << 0xffff << 255;
}

void TestGenicam::deepFormatsShiftTo8Bits()
{
    QFETCH(QString, format);
    QFETCH(int, raw);
    QFETCH(int, gray);
    const GenicamPixelFormat* f = genicampixels::find(format);
    QVERIFY(f);
    // A 5 x 3 frame with a row padding of 3 bytes, the page its centre 3 x 1.
    const int bpp = f->bitsPerPixel / 8;
    // 8 bytes for Mono8 and 13 for the two-byte formats. The padding of 3 keeps the second case
    // odd, so a stride computed in whole pixels would miss the line.
    const int stride = 5 * bpp + 3;
    std::vector<std::uint8_t> bytes(std::size_t(3 * stride), 0);
    // The centre 3 x 1 of a 5 x 3 frame starts at column (5 - 3) / 2 = 1 of line (3 - 1) / 2 = 1.
    // Only these three pixels are set; the rest stays 0, so reading from a wrong place gives a
    // wrong gray. The low byte comes first.
    for (int x = 1; x <= 3; ++x) {
        std::uint8_t* p = bytes.data() + stride + x * bpp;
        p[0] = std::uint8_t(raw & 0xff);
        if (bpp == 2)
            p[1] = std::uint8_t(raw >> 8);
    }
    GenicamFrame frame;
    frame.data = bytes.data();
    frame.size = bytes.size();
    frame.width = 5;
    frame.height = 3;
    frame.linePadding = 3;
    frame.pixelFormat = f->code;
    std::vector<std::uint8_t> page(3, 0);
    QString why;
    QVERIFY2(genicampixels::toGray(frame, *f, 3, 1, page.data(), why), qPrintable(why));
    QCOMPARE(page, std::vector<std::uint8_t>(3, std::uint8_t(gray)));

    // A frame of another format, or too small for the page, leaves the page as it was.
    frame.pixelFormat ^= 1;
    QVERIFY(!genicampixels::toGray(frame, *f, 3, 1, page.data(), why));
    // Flipping the same bit again restores the right code, so that the next refusal can only come
    // from the size.
    frame.pixelFormat ^= 1;
    // One byte less than the frame needs, where the padding after the last line is not counted:
    // for Mono8 the need is 2 * 8 + 5 = 21 bytes and the frame claims 20.
    frame.size = std::size_t(2 * stride + 5 * bpp - 1);
    page.assign(3, 7);
    // A page of 5 x 3 is asked for while the vector holds 3 bytes, so the size of the frame must
    // be checked before the first pixel is written.
    QVERIFY(!genicampixels::toGray(frame, *f, 5, 3, page.data(), why));
    QCOMPARE(page, std::vector<std::uint8_t>(3, 7));
}

void TestGenicam::offsetSpreadsOverBlackLevelRange_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("expected");

    QTest::newRow("lowest is the minimum") << -128 << 0.0 << 255.0 << 0.0 << 0.0;
    QTest::newRow("highest is the maximum") << 127 << 0.0 << 255.0 << 0.0 << 255.0;
    // The offset's 256 values are spread over the range by min + (offset + 128) / 255 * (max -
    // min). For 0 that is 128, while the middle of the range is 127.5.
    QTest::newRow("0 just above the middle") << 0 << 0.0 << 255.0 << 0.0 << 128.0;
    QTest::newRow("float range") << 0 << -10.0 << 10.0 << 0.0 << 128.0 / 255 * 20 - 10;
    // 128 / 255 * 4095 = 2055.53; the nearest multiple of 4 counted from the minimum is 514 * 4 =
    // 2056. A step of 0, as in the rows before, means no rounding.
    QTest::newRow("on steps of 4") << 0 << 0.0 << 4095.0 << 4.0 << 2056.0;
    QTest::newRow("beyond 127 clamps") << 500 << 0.0 << 100.0 << 0.0 << 100.0;
    QTest::newRow("below -128 clamps") << -500 << 0.0 << 100.0 << 0.0 << 0.0;
    QTest::newRow("empty range") << 50 << 7.0 << 7.0 << 1.0 << 7.0;
    // A range whose maximum lies below its minimum gives the minimum, even for the highest offset,
    // rather than a value computed backwards.
    QTest::newRow("inverted range") << 127 << 9.0 << 3.0 << 0.0 << 9.0;
}

void TestGenicam::offsetSpreadsOverBlackLevelRange()
{
    QFETCH(int, offset);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    QFETCH(double, expected);
    QCOMPARE(GenicamBoard::blackLevelFor(offset, GenicamRange {min, max, step}), expected);
}

namespace {

// A camera of the library that keeps a copy of the latest frames it delivered by their numbers,
// so that a test can convert the very frame of a page itself.
class RecordingCamera : public GenicamCamera
{
public:
    struct Record
    {
        std::mutex mutex; // frames come on the board's drain thread
        // Ordered by frame number, so begin() is the oldest one kept, which waitFrame relies on
        // when it drops one.
        std::map<quint64, std::pair<std::vector<std::uint8_t>, GenicamFrame>> frames;

        // The returned frame points into the copy held here, so its data is valid only while that
        // entry stays in the map and the Record lives. A number that is not kept gives a default
        // frame.
        GenicamFrame of(quint64 frameId)
        {
            const std::lock_guard lock(mutex);
            const auto found = frames.find(frameId);
            if (found == frames.end())
                return {};
            // The description is copied first and its pointer then set to the kept bytes, as the
            // stored pointer still names the library's buffer, which may have been reused by now.
            GenicamFrame frame = found->second.second;
            frame.data = found->second.first.data();
            return frame;
        }
    };

    // Takes over the inner camera but only refers to the record, which therefore has to outlive
    // the board that owns this camera. All calls below go straight through; waitFrame is the one
    // that does something more.
    RecordingCamera(std::unique_ptr<GenicamCamera> inner, Record& record)
        : inner_(std::move(inner)), record_(record)
    { }

    QString id() const override { return inner_->id(); }
    bool isController() override { return inner_->isController(); }
    bool isAvailable(const QString& f) override { return inner_->isAvailable(f); }
    QStringList entries(const QString& f) override { return inner_->entries(f); }
    QString currentEntry(const QString& f) override { return inner_->currentEntry(f); }
    bool setEntry(const QString& f, const QString& e, QString& why) override
    {
        return inner_->setEntry(f, e, why);
    }
    std::optional<double> number(const QString& f) override { return inner_->number(f); }
    std::optional<GenicamRange> range(const QString& f) override { return inner_->range(f); }
    bool setNumber(const QString& f, double v, QString& why) override
    {
        return inner_->setNumber(f, v, why);
    }
    bool execute(const QString& c, QString& why) override { return inner_->execute(c, why); }
    bool startAcquisition(QString& why) override { return inner_->startAcquisition(why); }
    void stopAcquisition() override { inner_->stopAcquisition(); }
    bool isLost(QString& why) override { return inner_->isLost(why); }
    Wait waitFrame(std::chrono::steady_clock::time_point deadline, GenicamFrame& frame,
                   QString& why) override
    {
        // Waiting is left to the inner camera, and its result is returned unchanged, so the board
        // sees no difference. Timeouts and losses bring no frame and are not recorded.
        const Wait wait = inner_->waitFrame(deadline, frame, why);
        if (wait == Wait::Frame) {
            const std::lock_guard lock(record_.mutex);
            auto& kept = record_.frames[frame.frameId];
            // The bytes are copied now, while the frame still holds its buffer; afterwards the
            // library may fill it again.
            kept.first.assign(frame.data, frame.data + frame.size);
            kept.second = frame;
            // Lets go of the copy's hold on the library's buffer. Otherwise up to 16 buffers would
            // be kept from the stream, which needs them back for new frames.
            kept.second.keep.reset();
            // Bounds the memory of a camera that runs freely. Entries go in order of frame number,
            // so the frame of a page just grabbed is still there when the test asks for it soon
            // after.
            if (record_.frames.size() > 16)
                record_.frames.erase(record_.frames.begin());
        }
        return wait;
    }

private:
    std::unique_ptr<GenicamCamera> inner_;
    Record& record_;
};

// The weight of a colour in the luminance (77 R + 150 G + 29 B + 128) >> 8, a Bayer cell's
// greens half of G's each.
unsigned bayerWeight(QChar colour)
{
    // A cell adds up to 77 + 75 + 75 + 29 = 256, so a flat cell of value v gives (256 v + 128) >>
    // 8 = v and keeps its brightness.
    return colour == u'R' ? 77 : colour == u'B' ? 29 : 75;
}

// The colours of a Bayer cell, row by row, from the format's name: BayerRG8 is "RGGB".
QString bayerCell(const QString& name)
{
    // The second row is the first one's complement: R G over G B, G R over B G.
    static const std::map<QString, QString> cells {{QStringLiteral("RG"), QStringLiteral("RGGB")},
                                                   {QStringLiteral("GR"), QStringLiteral("GRBG")},
                                                   {QStringLiteral("GB"), QStringLiteral("GBRG")},
                                                   {QStringLiteral("BG"), QStringLiteral("BGGR")}};
    // The two letters after the five of "Bayer" give the first row, whatever depth follows:
    // BayerRG12p gives RG. at() throws for any other name, so a new order has to be added to the
    // table.
    return cells.at(name.mid(5, 2));
}

// 8-bit samples (w x h) in, the Bayer page of the centre pw x ph out: each pixel the
// luminance of the colour filter's 2 x 2 cell it lies in, a last odd line or column taking the
// cell before it.
std::vector<std::uint8_t> bayerReference(const std::vector<unsigned>& samples, int w, int h,
                                         const QString& cell, int pw, int ph)
{
    std::vector<std::uint8_t> page;
    // The page is centred with the division rounding down, so for an odd difference the spare
    // column lies on the right.
    const int left = (w - pw) / 2;
    const int top = (h - ph) / 2;
    for (int y = 0; y < ph; ++y) {
        for (int x = 0; x < pw; ++x) {
            // Cells are counted from the frame's corner, not the page's, so a page starting at an
            // odd column begins in the middle of a cell. With w = 63 there are 31 whole cells, 0
            // to 30; column 62 would be in cell 31 and is taken back to 30. The frame must hold at
            // least one cell each way.
            const int cx = std::min((left + x) / 2, w / 2 - 1);
            const int cy = std::min((top + y) / 2, h / 2 - 1);
            // Half of 256, so that the shift below rounds to the nearest value. Samples 200, 100
            // over 50, 10 in RG order: 15400 + 7500 + 3750 + 290 + 128 = 27068, and >> 8 gives
            // 105, the 0x69 of the hand-made rows.
            unsigned sum = 128;
            // k runs through the cell row by row: k / 2 is the line and k % 2 the column, in the
            // same order as the letters of cell.
            for (int k = 0; k < 4; ++k)
                sum += bayerWeight(cell[k])
                    * samples[std::size_t((2 * cy + k / 2) * w + 2 * cx + k % 2)];
            page.push_back(std::uint8_t(sum >> 8));
        }
    }
    return page;
}

std::vector<std::uint8_t> bytesOf(const char* hex)
{
    const QByteArray b = QByteArray::fromHex(hex);
    return std::vector<std::uint8_t>(b.cbegin(), b.cend());
}

// How a format's name says its samples lie: Mono12p a bit stream, Mono12Packed pairs in three
// bytes, Mono12 two bytes; read from the name, not from the board's table.
struct NamedLayout
{
    int depth = 8;
    enum { Bytes, Stream, Pairs } packing = Bytes;
    // Pairs take 12 bits a pixel at any depth, since two pixels share three bytes; Mono10Packed
    // thus has 12 and Mono10p only 10. Unpacked samples deeper than 8 bits fill two bytes.
    int bitsPerPixel() const
    {
        return packing == Pairs ? 12 : packing == Stream ? depth : depth > 8 ? 16 : 8;
    }
};

// The number is looked for at the end of the name, with an optional p or Packed behind it; without
// either the samples stay whole bytes. Mono12p gives depth 12 and Stream. A name that does not end
// like this leaves a depth of 0, so only mono and Bayer names may be passed.
NamedLayout layoutOfName(const QString& name)
{
    NamedLayout l;
    static const QRegularExpression digits(QStringLiteral("(8|10|12|14|16)(p|Packed)?$"));
    const QRegularExpressionMatch m = digits.match(name);
    l.depth = m.captured(1).toInt();
    if (m.captured(2) == QLatin1String("p"))
        l.packing = NamedLayout::Stream;
    else if (m.captured(2) == QLatin1String("Packed"))
        l.packing = NamedLayout::Pairs;
    return l;
}

// Samples of depth bits (w x h) as a frame's bytes; a bit stream with lines that run on
// (runOn) or that each start on a byte.
std::vector<std::uint8_t> encode(const std::vector<unsigned>& s, int w, int h, const NamedLayout& l,
                                 bool runOn)
{
    std::vector<std::uint8_t> out;
    if (l.packing == NamedLayout::Stream) {
        const std::size_t lineBits = std::size_t(w) * std::size_t(l.depth);
        // Without runOn a line is filled up to whole bytes. One pixel of 10 bits then takes 16
        // bits a line, and with runOn it takes 10.
        const std::size_t strideBits = runOn ? lineBits : (lineBits + 7) / 8 * 8;
        // The last line is not filled up, only the whole is rounded to bytes. Four lines of one
        // 10-bit pixel need 40 bits, 5 bytes, when they run on, and 3 * 16 + 10 = 58 bits, 8
        // bytes, when they do not. All bits start at 0 because the loop only sets ones.
        out.assign((std::size_t(h - 1) * strideBits + lineBits + 7) / 8, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t at = std::size_t(y) * strideBits + std::size_t(x * l.depth);
                // The least significant bit goes first, into the lowest free bit of the byte, so a
                // sample's high bits spill over into the next byte.
                for (int b = 0; b < l.depth; ++b) {
                    if (s[std::size_t(y * w + x)] >> b & 1)
                        out[(at + b) / 8] |= std::uint8_t(1 << ((at + b) % 8));
                }
            }
        }
        return out;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned v = s[std::size_t(y * w + x)];
            if (l.packing == NamedLayout::Bytes) {
                // Low byte first, as in the two-byte frames of deepFormatsShiftTo8Bits.
                out.push_back(std::uint8_t(v & 0xff));
                if (l.depth > 8)
                    out.push_back(std::uint8_t(v >> 8));
                continue;
            }
            // Pairs: high 8 bits of the first, the low bits of both, high 8 bits of the second.
            const int low = l.depth - 8;
            const std::uint8_t high = std::uint8_t(v >> low);
            const unsigned lowBits = v & ((1u << low) - 1);
            // Counted within the line, so each line starts a new pair and an odd line ends with
            // two bytes. 0xabc and 0x123 give ab, then 0c, which becomes 3c when the second
            // sample's low bits join it, then 12; a last 0xfed alone gives fe 0d.
            if (x % 2 == 0) {
                out.push_back(high);
                out.push_back(std::uint8_t(lowBits));
            } else {
                out.back() |= std::uint8_t(lowBits << 4);
                out.push_back(high);
            }
        }
    }
    return out;
}

} // namespace

void TestGenicam::fakeCameraColourFramesEndToEnd_data()
{
    QTest::addColumn<QString>("format");
    // Every colour format of the library's simulated camera.
    for (const char* f : {"BayerRG8", "BayerGR8", "BayerGB8", "BayerBG8", "RGB8"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestGenicam::fakeCameraColourFramesEndToEnd()
{
    QFETCH(QString, format);
    // An odd page: the last column and line of the Bayer frames take the cell before them.
    const int width = 63;
    const int height = 47;
    // Declared before the board, whose cameras write into them from its threads until it is
    // destroyed.
    RecordingCamera::Record records[2];
    int opened = 0;
    GenicamOpener opener
        = [&](const QString& name, QString& why) -> std::unique_ptr<GenicamCamera> {
        auto camera = fakeOnlyOpener()(name, why);
        if (!camera)
            return nullptr;
        // Pairs cameras with records by the order of opening: the first goes to records[0], the
        // second to records[1]. This holds as long as the board opens Channel0 before Channel1.
        return std::make_unique<RecordingCamera>(std::move(camera), records[opened++ % 2]);
    };
    GenicamFile file;
    file.width = width;
    file.height = height;
    const QByteArray key = "PixelFormat = " + format.toLatin1() + "\n";
    file.sections = channel(0, "fake:K0", key) + channel(1, "fake:K1", key);
    GenicamBoard board(opener, [](const QString&) {});
    QString error;
    QVERIFY2(openBoard(board, dir_, file.text(), error), qPrintable(error));
    Pages pages(width, height);
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NoError);

    const std::vector<std::uint8_t>* page[2] = {&pages.page0, &pages.page1};
    for (int c = 0; c < 2; ++c) {
        // The capture information says which frame each page was made from. Looking that frame up
        // is what makes an exact comparison possible, as the camera runs on and the latest frame
        // may already be another.
        const GenicamFrame frame = records[c].of(*board.lastCapture().pages[c].frameNumber);
        QCOMPARE(frame.width, width);
        QCOMPARE(frame.height, height);
        std::vector<std::uint8_t> expected;
        if (format == QLatin1String("RGB8")) {
            // Three bytes a pixel with no padding: 3 * 63 * 47 = 8883. This justifies stepping
            // through the data by pixel below without a stride.
            QCOMPARE(frame.size, std::size_t(3 * width * height));
            for (int i = 0; i < width * height; ++i) {
                const std::uint8_t* p = frame.data + 3 * i;
                expected.push_back(std::uint8_t((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8));
            }
        } else {
            QCOMPARE(frame.size, std::size_t(width * height));
            const std::vector<unsigned> samples(frame.data, frame.data + frame.size);
            // The page is as large as the frame, so nothing is cut off. 63 and 47 are odd, which
            // brings the last column and line into play.
            expected = bayerReference(samples, width, height, bayerCell(format), width, height);
        }
        QCOMPARE(*page[c], expected);
        // The ramp of the simulated camera: the page is not flat.
        QVERIFY(!uniform(*page[c]));
    }
}

void TestGenicam::pixelFormatChoice_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("own"); // the camera's format before the open
    QTest::addColumn<QByteArray>("key"); // PixelFormat; empty: none
    QTest::addColumn<QString>("chosen"); // empty: refused
    QTest::addColumn<QString>("refusal");

    const QStringList colourFirst {QStringLiteral("BayerRG8"), QStringLiteral("Mono12"),
                                   QStringLiteral("Mono8")};
    // Mono8 wins although the camera lists it last, behind Mono12, and stands at BayerRG8: the
    // board's own order of preference decides.
    QTest::newRow("a preferred mono format before the camera's own order")
        << colourFirst << QStringLiteral("BayerRG8") << QByteArray() << QStringLiteral("Mono8")
        << QString();
    // The key is written in lower case and the camera must still be set to BayerRG8, in its own
    // spelling.
    QTest::newRow("the key over the preferred list")
        << colourFirst << QStringLiteral("Mono8") << QByteArray("bayerrg8")
        << QStringLiteral("BayerRG8") << QString();
    const QStringList colourOnly {QStringLiteral("RGB8"), QStringLiteral("BayerGB12p"),
                                  QStringLiteral("RGB10p")};
    QTest::newRow("no mono format: the camera's own")
        << colourOnly << QStringLiteral("BayerGB12p") << QByteArray()
        << QStringLiteral("BayerGB12p") << QString();
    QTest::newRow("no mono format, and its own is not usable")
        << colourOnly << QStringLiteral("RGB10p") << QByteArray() << QString()
        << QStringLiteral("Channel0.Camera: the camera offers none of Mono8, Mono10, Mono12, "
                          "Mono14, Mono16, and its own pixel format RGB10p cannot be brought to "
                          "8-bit gray; it offers RGB8, BayerGB12p, RGB10p");
    // The hint lists only those of the offered formats that can be converted, so RGB10p itself is
    // missing from it.
    QTest::newRow("a named format grabs cannot convert")
        << colourOnly << QStringLiteral("RGB8") << QByteArray("RGB10p") << QString()
        << QStringLiteral("Channel0.PixelFormat: RGB10p cannot be brought to 8-bit gray; of the "
                          "camera's formats these can: RGB8, BayerGB12p");
}

void TestGenicam::pixelFormatChoice()
{
    QFETCH(QStringList, offered);
    QFETCH(QString, own);
    QFETCH(QByteArray, key);
    QFETCH(QString, chosen);
    QFETCH(QString, refusal);
    FakeGenicamRig rig;
    FakeGenicamRig::Model model;
    model.pixelFormats = offered;
    rig.add(QStringLiteral("A"), model);
    rig.add(QStringLiteral("B"));
    // Set after the camera was added and before the board opens it, so the open finds this format
    // as the camera's current one.
    rig.state(QStringLiteral("A")).entries[QStringLiteral("PixelFormat")] = own;
    GenicamFile file;
    file.sections = channel(0, "A", key.isEmpty() ? QByteArray() : "PixelFormat = " + key + "\n")
        + channel(1, "B");
    GenicamBoard board(rig.opener(), [](const QString&) {});
    QString error;
    const bool opened = openBoard(board, dir_, file.text(), error);
    if (chosen.isEmpty()) {
        QVERIFY(!opened);
        QVERIFY2(error.endsWith(refusal), qPrintable(error));
        return;
    }
    QVERIFY2(opened, qPrintable(error));
    QCOMPARE(rig.state(QStringLiteral("A")).entries.at(QStringLiteral("PixelFormat")), chosen);
    Pages pages;
    QCOMPARE(grab(board, pages, settings(0)), BoardError::NoError);
}

void TestGenicam::handMadeFramesToExactPages_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("padding");
    QTest::addColumn<QByteArray>("bytes"); // hex
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("page"); // hex

    // Mono10p: 0x3ff, 0x200, 0x0fc least significant bit first, 30 bits in 4 bytes.
    QTest::newRow("Mono10p, a line of 30 bits")
        << "Mono10p" << 3 << 1 << 0 << QByteArray("ff03c80f") << 3 << 1 << QByteArray("ff803f");
    // 0x3ff, 0, 0x155, 0x2aa one a line: 10-bit lines run on in 5 bytes, or each takes 2.
    QTest::newRow("Mono10p, lines that run on")
        << "Mono10p" << 1 << 4 << 0 << QByteArray("ff035095aa") << 1 << 4 << QByteArray("ff0055aa");
    // Each line of one pixel fills two bytes here, so the same four samples need 8 bytes. The
    // frame carries no flag for this; its size tells it from the row before.
    QTest::newRow("Mono10p, each line on a byte")
        << "Mono10p" << 1 << 4 << 0 << QByteArray("ff0300005501aa02") << 1 << 4
        << QByteArray("ff0055aa");
    // Three pixels need 30 bits, 4 bytes, and two padding bytes make the stride 6. The last line
    // has no padding after it, so 6 + 4 = 10 bytes are enough.
    QTest::newRow("Mono10p, lines padded by the camera")
        << "Mono10p" << 3 << 2 << 2 << QByteArray("ff03c80f0000ff03c80f") << 3 << 2
        << QByteArray("ff803fff803f");
    // Mono12p: 0xfff, 0x800, 0x0ab, 36 bits in 5 bytes.
    QTest::newRow("Mono12p, a line of 36 bits")
        << "Mono12p" << 3 << 1 << 0 << QByteArray("ff0f80ab00") << 3 << 1 << QByteArray("ff800a");
    // The centre is pixel 1, which begins at bit 12, in the middle of a byte. Its sample 0x800 >>
    // 4 gives 0x80.
    QTest::newRow("Mono12p, the centre from an odd pixel")
        << "Mono12p" << 3 << 1 << 0 << QByteArray("ff0f80ab00") << 1 << 1 << QByteArray("80");
    // Mono12Packed: 0xabc, 0x123 in 3 bytes, then 0xfed alone in 2.
    QTest::newRow("Mono12Packed, odd width")
        << "Mono12Packed" << 3 << 1 << 0 << QByteArray("ab3c12fe0d") << 3 << 1
        << QByteArray("ab12fe");
    // The second of a pair has its high 8 bits in the third byte, so the result is 0x12 and not
    // the shared middle byte 0x3c.
    QTest::newRow("Mono12Packed, the centre is a pair's second")
        << "Mono12Packed" << 3 << 1 << 0 << QByteArray("ab3c12fe0d") << 1 << 1 << QByteArray("12");
    // Mono10Packed: 0x3fc, 0x201 (low bits 0 and 1 in bits 0-1 and 4-5), then 0x0ff.
    QTest::newRow("Mono10Packed, odd width")
        << "Mono10Packed" << 3 << 1 << 0 << QByteArray("ff10803f03") << 3 << 1
        << QByteArray("ff803f");
    // One Bayer cell of samples 200, 100 over 50, 10 in each order.
    QTest::newRow("BayerRG8: R 200, G 100 and 50, B 10")
        << "BayerRG8" << 2 << 2 << 0 << QByteArray("c864320a") << 2 << 2 << QByteArray("69696969");
    // 75 * 200 + 77 * 100 + 29 * 50 + 75 * 10 + 128 = 25028, and >> 8 gives 97, which is 0x61. The
    // four rows use the same bytes and differ only in the order of colours, so a mixed-up order
    // changes the result.
    QTest::newRow("BayerGR8: G 200 and 10, R 100, B 50")
        << "BayerGR8" << 2 << 2 << 0 << QByteArray("c864320a") << 2 << 2 << QByteArray("61616161");
    QTest::newRow("BayerGB8: G 200 and 10, B 100, R 50")
        << "BayerGB8" << 2 << 2 << 0 << QByteArray("c864320a") << 2 << 2 << QByteArray("58585858");
    QTest::newRow("BayerBG8: B 200, G 100 and 50, R 10")
        << "BayerBG8" << 2 << 2 << 0 << QByteArray("c864320a") << 2 << 2 << QByteArray("46464646");
    // The third column and line are all 0xff. Since each result is 0x69, none of these bytes may
    // have entered a cell.
    QTest::newRow("BayerRG8 3 x 3: the last line and column take the cell before")
        << "BayerRG8" << 3 << 3 << 0 << QByteArray("c864ff320affffffff") << 3 << 3
        << QByteArray("696969696969696969");
    // The page starts at frame column 1, the second half of the first cell, and its next column
    // lies in the second cell, which is black. Cells counted from the page's corner would mix the
    // two.
    QTest::newRow("BayerRG8, the centre across two cells")
        << "BayerRG8" << 4 << 2 << 0 << QByteArray("c8640000320a0000") << 2 << 2
        << QByteArray("69006900");
    // The samples are 200, 100, 50 and 10 shifted left by 4, that is 0xc80, 0x640, 0x320 and
    // 0x0a0, so the result must equal that of the 8-bit row.
    QTest::newRow("BayerRG12p, one cell")
        << "BayerRG12p" << 2 << 2 << 0 << QByteArray("800c6420030a") << 2 << 2
        << QByteArray("69696969");
    // 77 * 10 + 150 * 20 + 29 * 30 + 128 = 4768, >> 8 = 18 = 0x12. In the BGR8 row the same bytes
    // give 30 as red: 2310 + 3000 + 290 + 128 = 5728, >> 8 = 22 = 0x16.
    QTest::newRow("RGB8: white, then 10 20 30")
        << "RGB8" << 2 << 1 << 0 << QByteArray("ffffff0a141e") << 2 << 1 << QByteArray("ff12");
    QTest::newRow("BGR8: white, then 10 20 30")
        << "BGR8" << 2 << 1 << 0 << QByteArray("ffffff0a141e") << 2 << 1 << QByteArray("ff16");
    // The gray is the luminance byte alone: bytes 0 and 2 here, bytes 1 and 3 in the next row for
    // the same data.
    QTest::newRow("YUV422_8: Y U Y V")
        << "YUV422_8" << 2 << 1 << 0 << QByteArray("10802090") << 2 << 1 << QByteArray("1020");
    QTest::newRow("YUV422_8_UYVY: U Y V Y")
        << "YUV422_8_UYVY" << 2 << 1 << 0 << QByteArray("10802090") << 2 << 1 << QByteArray("8090");
    // The centre takes pixels 1 and 2, which belong to different pairs. Their luminance bytes are
    // 0x22 and 0x33, while the colour bytes are all 0x80 and would stand out.
    QTest::newRow("YUV422_8_UYVY, the centre from a pair's second")
        << "YUV422_8_UYVY" << 4 << 1 << 0 << QByteArray("8011802280338044") << 2 << 1
        << QByteArray("2233");
}

void TestGenicam::handMadeFramesToExactPages()
{
    QFETCH(QString, format);
    QFETCH(int, frameWidth);
    QFETCH(int, frameHeight);
    QFETCH(int, padding);
    QFETCH(QByteArray, bytes);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, page);
    const GenicamPixelFormat* f = genicampixels::find(format);
    QVERIFY(f);
    const std::vector<std::uint8_t> data = bytesOf(bytes.constData());
    GenicamFrame frame;
    frame.data = data.data();
    frame.size = data.size();
    frame.width = frameWidth;
    frame.height = frameHeight;
    frame.linePadding = padding;
    frame.pixelFormat = f->code;
    // Filled with a value that no expected page in the table contains, so a pixel left unwritten
    // fails the comparison.
    std::vector<std::uint8_t> out(std::size_t(width * height), 0xa5);
    QString why;
    QVERIFY2(genicampixels::toGray(frame, *f, width, height, out.data(), why), qPrintable(why));
    QCOMPARE(out, bytesOf(page.constData()));
}

void TestGenicam::everyFormatAgainstItsSamples_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("runOn"); // bit-stream lines that do not start on a byte
    QTest::addColumn<int>("width"); // of the frame
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("pageWidth"); // of its centre, 3 lines from line 1

    // 7 x 5 to 5 x 3 from pixel (1, 1); 101 x 6 to 95 x 3 from (3, 1) and to 97 x 3 from (2, 1),
    // long enough for the vector loops: odd and even starts in the cells and pairs, lines of 70
    // to 1212 bits.
    const struct
    {
        int w, h, pw;
    } sizes[] = {{7, 5, 5}, {101, 6, 95}, {101, 6, 97}};
    // The rows come from the board's own list, so a format added there is tested without a change
    // here. Its name must then follow the patterns that everyFormatAgainstItsSamples reads.
    for (const QString& name : genicampixels::formatNames()) {
        for (const auto& z : sizes) {
            const QString row
                = QStringLiteral("%1, %2 x %3 to %4").arg(name).arg(z.w).arg(z.h).arg(z.pw);
            QTest::newRow(qPrintable(row)) << name << false << z.w << z.h << z.pw;
            // A final p marks a bit stream; names ending in Packed do not match. Only for streams
            // can lines run on, so only they get a second row.
            if (name.endsWith(u'p'))
                QTest::newRow(qPrintable(row + QStringLiteral(", lines run on")))
                    << name << true << z.w << z.h << z.pw;
        }
    }
}

void TestGenicam::everyFormatAgainstItsSamples()
{
    QFETCH(QString, format);
    QFETCH(bool, runOn);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, pageWidth);
    const GenicamPixelFormat* f = genicampixels::find(format);
    QVERIFY(f);
    const int w = width;
    const int h = height;
    const int pw = pageWidth;
    const int ph = 3;
    const int left = (w - pw) / 2;
    const int top = (h - ph) / 2;
    // A fixed seed makes each run use the same samples, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition. next drops the low 8 bits, which in a generator of this kind
    // repeat after few steps.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> expected;
    const bool mono = format.startsWith(QLatin1String("Mono"));
    if (mono || format.startsWith(QLatin1String("Bayer"))) {
        const NamedLayout l = layoutOfName(format);
        // Compares the board's table with what the name says, so a wrong entry shows up here and
        // not only as a wrong picture.
        QCOMPARE(f->bitsPerPixel, l.bitsPerPixel());
        // Two-byte samples may carry stray bits above their depth; packed ones cannot.
        const unsigned limit
            = l.packing == NamedLayout::Bytes && l.depth > 8 ? 0x10000u : 1u << l.depth;
        std::vector<unsigned> samples;
        std::vector<unsigned> eight;
        for (int i = 0; i < w * h; ++i) {
            samples.push_back(next() % limit);
            // The reference for one sample: shifted to 8 bits and held at 255. A two-byte sample
            // of depth 12 can reach 65535 >> 4 = 4095, which is where the limit acts.
            eight.push_back(std::min(255u, samples.back() >> (l.depth - 8)));
        }
        bytes = encode(samples, w, h, l, runOn);
        if (mono) {
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x)
                    expected.push_back(std::uint8_t(eight[std::size_t((y + top) * w + x + left)]));
        } else {
            // The samples are brought to 8 bits first and weighted afterwards. The other way round
            // the rounding would differ and some pixels would be off by one.
            expected = bayerReference(eight, w, h, bayerCell(format), pw, ph);
        }
    } else {
        const bool rgb = format.startsWith(QLatin1String("RGB"));
        const bool bgr = format.startsWith(QLatin1String("BGR"));
        const int pixelBytes = rgb || bgr ? 3 : 2;
        for (int i = 0; i < w * h * pixelBytes; ++i)
            bytes.push_back(std::uint8_t(next()));
        // Names in which the colour byte comes first, so that luminance is the odd byte of each
        // pixel. In all other two-byte formats it is the even one. A new name of this kind has to
        // be added to the condition.
        const bool uFirst = format.contains(QLatin1String("UYVY"))
            || format == QLatin1String("YUV422Packed") || format.contains(QLatin1String("CbYCrY"));
        for (int y = 0; y < ph; ++y) {
            for (int x = 0; x < pw; ++x) {
                const std::uint8_t* p = bytes.data() + ((y + top) * w + x + left) * pixelBytes;
                if (rgb || bgr) {
                    const unsigned r = p[bgr ? 2 : 0];
                    const unsigned b = p[bgr ? 0 : 2];
                    expected.push_back(std::uint8_t((77 * r + 150 * p[1] + 29 * b + 128) >> 8));
                } else {
                    expected.push_back(p[uFirst ? 1 : 0]);
                }
            }
        }
    }
    GenicamFrame frame;
    frame.data = bytes.data();
    // For a bit stream the size is the one field that tells whether lines run on. 101 x 6 at 10
    // bits has 6060 bits, 758 bytes, when they do; with lines of 127 bytes it is 5 * 127 + 127 =
    // 762.
    frame.size = bytes.size();
    frame.width = w;
    frame.height = h;
    frame.pixelFormat = f->code;
    std::vector<std::uint8_t> page(std::size_t(pw * ph), 0xa5);
    QString why;
    QVERIFY2(genicampixels::toGray(frame, *f, pw, ph, page.data(), why), qPrintable(why));
    QCOMPARE(page, expected);
}

void TestGenicam::framesThatDoNotFitLeaveThePage_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("codeChange");
    QTest::addColumn<QString>("why");

    // 4 bytes are enough for 1 x 4 pixels, so the refusal cannot come from the size; a width of 1
    // simply holds no cell.
    QTest::newRow("a Bayer frame one pixel wide")
        << "BayerRG8" << 1 << 4 << 4 << 0
        << QStringLiteral("a frame of 1 x 4 pixels in BayerRG8 has no whole 2 x 2 cell of its "
                          "colour filter");
    // 3 x 2 in Mono10p: 8 bytes either way; one short is neither.
    QTest::newRow("a bit stream one byte short")
        << "Mono10p" << 3 << 2 << 7 << 0
        << QStringLiteral("a frame of 3 x 2 pixels in Mono10p needs 8 bytes, it has 7");
    // 1 x 4 in Mono10p runs on in 5 bytes; in pairs of 3 bytes the same lines need 8.
    QTest::newRow("pairs do not run on from line to line")
        << "Mono12Packed" << 1 << 4 << 6 << 0
        << QStringLiteral("a frame of 1 x 4 pixels in Mono12Packed needs 8 bytes, it has 6");
    // Four pixels of three bytes need 12; the message must give both numbers.
    QTest::newRow("RGB8 one byte short")
        << "RGB8" << 2 << 2 << 11 << 0
        << QStringLiteral("a frame of 2 x 2 pixels in RGB8 needs 12 bytes, it has 11");
    // The size is right for 2 x 2 pixels, so only the code can be the reason. The code in the
    // message is the frame's, one below that of BGR8.
    QTest::newRow("another format's frame")
        << "BGR8" << 2 << 2 << 12 << 1
        << QStringLiteral("a frame came in pixel format 0x02180014 instead of BGR8");
}

void TestGenicam::framesThatDoNotFitLeaveThePage()
{
    QFETCH(QString, format);
    QFETCH(int, frameWidth);
    QFETCH(int, frameHeight);
    QFETCH(int, bytes);
    QFETCH(int, codeChange);
    QFETCH(QString, why);
    const GenicamPixelFormat* f = genicampixels::find(format);
    QVERIFY(f);
    const std::vector<std::uint8_t> data(std::size_t(bytes), 0x11);
    GenicamFrame frame;
    frame.data = data.data();
    frame.size = data.size();
    frame.width = frameWidth;
    frame.height = frameHeight;
    frame.pixelFormat = f->code - quint32(codeChange);
    // Large enough for the whole frame, so even a conversion that wrongly went ahead would stay
    // inside it and be seen by the comparison with 7. The data is 0x11, a different value.
    std::vector<std::uint8_t> page(std::size_t(frameWidth * frameHeight), 7);
    QString reason;
    QVERIFY(!genicampixels::toGray(frame, *f, frameWidth, frameHeight, page.data(), reason));
    QCOMPARE(reason, why);
    QCOMPARE(page, std::vector<std::uint8_t>(page.size(), 7));
}

void TestGenicam::listingSaysEachCamerasPixelFormat()
{
    // The library's test interface: its one simulated camera is read in the process.
    CameraSearch search;
    search.gigEVision = false;
    search.usb3Vision = false;
    search.fakeInterface = true;
    search.v4l2 = false;
    const CameraListing listing = listCameras(search);
    QCOMPARE(listing.cameras.size(), std::size_t(1));
    QCOMPARE(listing.cameras[0].pixelFormat, QStringLiteral("Mono8"));
    QCOMPARE(listing.cameras[0].format, FoundCamera::Format::Supported);
    QVERIFY2(cameraListText(listing)[0].endsWith(
                 QLatin1String("; pixel format Mono8 (supported); Source = genicam")),
             qPrintable(cameraListText(listing)[0]));

    // Each state as a line says it.
    const struct
    {
        FoundCamera::Format format;
        const char* pixelFormat;
        bool inUse;
        const char* says;
    } cases[] = {
        {FoundCamera::Format::Supported, "BayerRG12p", false,
         "; pixel format BayerRG12p (supported)"},
        {FoundCamera::Format::NotSupported, "RGB10p", false,
         "; pixel format RGB10p (not supported)"},
        // Held by another program: read where it answers, as GigE Vision reads need no control.
        {FoundCamera::Format::Supported, "Mono8", true, "; pixel format Mono8 (supported); in use"},
        {FoundCamera::Format::NotRead, "", true, "; in use"},
        {FoundCamera::Format::NotRead, "", false, "; pixel format not read"},
    };
    // Each case is a listing of one camera made by hand, with no search behind it, so states can
    // be shown that a simulated camera never has. Name and description stay the same and only the
    // part in the middle changes. A camera in use whose format was not read gets "in use" alone,
    // without "not read".
    for (const auto& c : cases) {
        CameraListing one;
        FoundCamera camera;
        camera.kind = FoundCamera::Kind::Genicam;
        camera.configLine = QStringLiteral("Camera = Maker-Model-1");
        camera.description = QStringLiteral("Maker Model serial 1 (GigEVision 192.168.3.20)");
        camera.format = c.format;
        camera.pixelFormat = QLatin1String(c.pixelFormat);
        camera.inUse = c.inUse;
        one.cameras.push_back(camera);
        QCOMPARE(cameraListText(one),
                 QStringList {QStringLiteral("Camera = Maker-Model-1    ; Maker Model serial 1 "
                                             "(GigEVision 192.168.3.20)%1; Source = genicam")
                                  .arg(QLatin1String(c.says))});
    }
}

#endif

void TestGenicam::v4l2DevicesAreListedByStableName()
{
    // A tree of the test's own: a camera with a by-id link and a metadata node, and one without
    // a link.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir r(root.path());
    QVERIFY(r.mkpath(QStringLiteral("dev/v4l/by-id")));
    for (const char* node : {"video0", "video1", "video2", "videoX"})
        QVERIFY(writeFile(r.filePath(QStringLiteral("dev/") + QLatin1String(node)), {}));
    // The target is relative to the link's own directory: two levels up from dev/v4l/by-id is dev.
    // It thus resolves inside the test's tree, wherever that lies, and never to a device of the
    // machine.
    QVERIFY(QFile::link(QStringLiteral("../../video0"),
                        r.filePath(QStringLiteral("dev/v4l/by-id/usb-Maker_Cam_12-video-index0"))));
    QVERIFY(QFile::link(QStringLiteral("../../video1"),
                        r.filePath(QStringLiteral("dev/v4l/by-id/usb-Maker_Cam_12-video-index1"))));
    // What the system tells about a node is a name and an index, each with a newline at the end
    // that must not appear in the listing. video1 has index 1 and is left out although it has a
    // by-id link. videoX gets no entry at all and must not be listed either.
    const struct
    {
        const char* node;
        const char* name;
        const char* index;
    } sysfs[] = {{"video0", "Maker Cam\n", "0\n"},
                 {"video1", "Maker Cam\n", "1\n"},
                 {"video2", "Other Cam\n", "0\n"}};
    for (const auto& s : sysfs) {
        const QString dir = QStringLiteral("sys/class/video4linux/") + QLatin1String(s.node);
        QVERIFY(r.mkpath(dir));
        QVERIFY(writeFile(r.filePath(dir + QStringLiteral("/name")), s.name));
        QVERIFY(writeFile(r.filePath(dir + QStringLiteral("/index")), s.index));
    }

    CameraSearch search;
    search.gigEVision = false;
    search.usb3Vision = false;
    // Moves the whole search under the temporary directory. The lines found must still name paths
    // from /dev on, without this prefix, since they are meant for a configuration file.
    search.root = root.path();
    const CameraListing listing = listCameras(search);
    QCOMPARE(listing.cameras.size(), std::size_t(2));
    QCOMPARE(listing.cameras[0].kind, FoundCamera::Kind::V4l2);
    QCOMPARE(listing.cameras[0].configLine,
             QStringLiteral("Device = /dev/v4l/by-id/usb-Maker_Cam_12-video-index0"));
    QCOMPARE(listing.cameras[0].description, QStringLiteral("Maker Cam (/dev/video0)"));
    // Without a by-id link the node's own path is used, although it can change when devices are
    // plugged in another order.
    QCOMPARE(listing.cameras[1].configLine, QStringLiteral("Device = /dev/video2"));
    QCOMPARE(cameraListText(listing).value(1),
             QStringLiteral("Device = /dev/video2    ; Other Cam (/dev/video2); Source = live, "
                            "Kind = v4l2"));

    // A tree without the expected directories is not an error: the search comes back empty, and
    // the text then says so in one line instead of being empty.
    search.root = r.filePath(QStringLiteral("nothing-here"));
    QCOMPARE(cameraListText(listCameras(search)),
             QStringList {QStringLiteral("; no camera found")});
}

void TestGenicam::withoutAravisTheSourceIsNotAvailable()
{
#ifdef QEL_HAVE_ARAVIS
    // The body below is for builds without the library; in this one the test reports itself as
    // skipped instead of passing without having checked anything.
    QSKIP("built with Aravis");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    GenicamFile file;
    file.sections = channel(0, "fake:A") + channel(1, "fake:B");
    const QString path = dir.filePath(QStringLiteral("genicam.ini"));
    QVERIFY(writeFile(path, file.text()));
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    const Opening opened = openComponent(video, path);
    QCOMPARE(opened.code, BoardError::ConfigurationError);
    QCOMPARE(opened.lines,
             QStringList {path
                          + QStringLiteral(":2: Board.Source: source 'genicam' is not "
                                           "available: this build has no GenICam support")});
    CameraSearch search;
    search.v4l2 = false;
    QCOMPARE(listCameras(search).notes,
             QStringList {QStringLiteral("GenICam cameras are not searched: this build has no "
                                         "GenICam support")});
#endif
}

QTEST_GUILESS_MAIN(TestGenicam)
#include "test_sdk_genicam.moc"
