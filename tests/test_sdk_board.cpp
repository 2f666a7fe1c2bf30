// The capture device on the simulated board: error codes, refused calls, faults, grabs, pixels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "BoardTestSupport.h"
#include "platform/Logging.h"
#include "sdk/ImageData.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/sim/FrameSynthesis.h"
#include "sdk/sim/SimLogging.h"

namespace {

// A value that no test sets or expects. It is put into out arguments before a call, so finding it
// afterwards tells that the call wrote nothing.
constexpr qint32 kUntouched = 12345;

// A device with its image, the OpenVideo reports kept.
struct Device
{
    QelVideoBoard video {QStringLiteral("QelVideo1")};
    QelImage image {QStringLiteral("QelImage1")};
    // The two log categories are kept in separate lists, so the order of a device line relative to
    // a simulator line is not recorded.
    qellog::Capture errors {lcSdkBoard()};
    qellog::Capture simErrors {lcSdkSim()};

    // What the device and its simulated board reported, the device's lines first.
    QStringList reports() const { return errors.lines() + simErrors.lines(); }

    // Starts from kUntouched, so a GetErrorCode that writes nothing shows up as 12345 instead of
    // passing for 0. It throws QelRefused on a device whose file refuses GetErrorCode.
    qint32 code()
    {
        qint32 c = kUntouched;
        video.GetErrorCode(c);
        return c;
    }

    // ConfFile only takes the path; a missing or bad file shows in the code of OpenVideo, which is
    // the one read here.
    qint32 open(const QString& path)
    {
        video.ConfFile(path);
        video.OpenVideo();
        return code();
    }

    // The application's set-up up to its test grab; the first non-zero code, or 0.
    qint32 setUp(const QString& path)
    {
        if (const qint32 c = open(path))
            return c;
        // The count is set only if the file did not already make it 2. The code read afterwards
        // belongs to whichever of the two calls came last, so a fault on either one ends the
        // set-up before the image is shaped.
        qint32 n = 0;
        video.GetSimultaneousCount(n);
        if (n != 2)
            video.SetSimultaneousCount(2);
        if (const qint32 c = code())
            return c;
        // The image is shaped and given two pages before the grab, which fills one page per
        // channel. This grab is number 1 since the open, so the first grab a test makes after
        // setUp() is number 2, and the expected pages are synthesised with that number.
        video.AllocImage(image);
        image.PageCount(2);
        return grab();
    }

    qint32 grab()
    {
        video.Grab(image);
        return code();
    }

    // Copies the bytes from the start of the page to pageBytes() behind it. Tests hold such copies
    // across later calls to see whether the image changed, which a pointer into the image could
    // not tell them.
    std::vector<std::uint8_t> page(int p) const
    {
        const ImageData& d = image.data();
        return {d.page(p), d.page(p) + d.pageBytes()};
    }
};

// Calls one member with an ordinary argument; out receives the member's out argument.
void callMember(QelVideo& v, QelImage& image, const QString& member, qint32& out)
{
    // The names must be those of BoardConfig::memberNames(), which supplies the test rows; a name
    // without a branch ends in QFAIL. The setter arguments lie within the accepted ranges, so an
    // error code after the call comes from the state of the device and not from the value.
    if (member == QLatin1String("ConfFile"))
        v.ConfFile(QStringLiteral("other.ini"));
    else if (member == QLatin1String("OpenVideo"))
        v.OpenVideo();
    else if (member == QLatin1String("CloseVideo"))
        v.CloseVideo();
    else if (member == QLatin1String("AllocImage"))
        v.AllocImage(image);
    else if (member == QLatin1String("GetErrorCode"))
        v.GetErrorCode(out);
    else if (member == QLatin1String("GetBoardCount"))
        v.GetBoardCount(out);
    else if (member == QLatin1String("GetBoardType"))
        v.GetBoardType(out);
    else if (member == QLatin1String("SetChannel"))
        v.SetChannel(0);
    else if (member == QLatin1String("GetOffset"))
        v.GetOffset(out);
    else if (member == QLatin1String("SetOffset"))
        v.SetOffset(1);
    else if (member == QLatin1String("GetExposureTime"))
        v.GetExposureTime(out);
    else if (member == QLatin1String("SetExposureTime"))
        v.SetExposureTime(5000);
    else if (member == QLatin1String("SetImageType"))
        v.SetImageType(0);
    else if (member == QLatin1String("GetBinLevel"))
        v.GetBinLevel(out);
    else if (member == QLatin1String("SetBinLevel"))
        v.SetBinLevel(10);
    else if (member == QLatin1String("SetSimultaneousCount"))
        v.SetSimultaneousCount(2);
    else if (member == QLatin1String("GetSimultaneousCount"))
        v.GetSimultaneousCount(out);
    else if (member == QLatin1String("SetTriggerMode"))
        v.SetTriggerMode(0);
    else if (member == QLatin1String("Grab"))
        v.Grab(image);
    else
        QFAIL(qPrintable(QLatin1String("no such member ") + member));
}

// The page the simulated board should deliver before offset, exposure or threshold act on it.
// Channels count from 0 and grabs from 1 after each open, so the second grab of channel 3 is
// synthesised(width, height, 3, 2).
std::vector<std::uint8_t> synthesised(int width, int height, int channel, quint64 grab)
{
    std::vector<std::uint8_t> page(std::size_t(width) * std::size_t(height));
    frameSynthesis::render(page.data(), width, height, channel, grab);
    return page;
}

// Reads a label line back from the pixels, cell by cell, against the glyph table.
QString readLabel(const std::vector<std::uint8_t>& page, int width, int height, int line)
{
    const frameSynthesis::LabelLayout l = frameSynthesis::labelLayout(width, height);
    const QByteArray candidates = "0123456789CH#";
    QString text;
    // The loop has no cell limit of its own: it ends when the next cell would cross the right
    // edge, or at the first cell that matches no candidate, such as the background behind the
    // label. Only the width is checked, so the page must be tall enough for the line asked for.
    for (int cell = 0;; ++cell) {
        const int left = l.left + cell * l.cellWidth();
        const int top = l.top + line * l.lineHeight();
        if (left + l.cellWidth() > width)
            return text;
        char found = 0;
        for (const char c : candidates) {
            const frameSynthesis::Glyph& g = *frameSynthesis::glyph(c);
            bool same = true;
            for (int gy = 0; gy < frameSynthesis::kGlyphHeight && same; ++gy) {
                for (int gx = 0; gx < frameSynthesis::kGlyphWidth && same; ++gx) {
                    // Samples the middle of each scaled glyph dot. With a scale of 4, column 2 is
                    // read at left + 2 * 4 + 2 = left + 10, well away from the neighbouring dots.
                    const int x = left + gx * l.scale + l.scale / 2;
                    const int y = top + gy * l.scale + l.scale / 2;
                    // A dot counts as lit only at exactly 255, so labels are read from pages with
                    // unchanged levels; an offset of -1 would already turn 255 into 254 and no
                    // glyph would be recognised.
                    const bool lit
                        = page[std::size_t(y) * std::size_t(width) + std::size_t(x)] == 255;
                    // Bit 4 of a glyph row is its leftmost column: gx = 0 tests 0x10, gx = 1 tests
                    // 0x08, and gx = 4 tests 0x01. Dots that should be dark must be dark too, so a
                    // glyph contained in another one does not match by accident.
                    same = lit == bool(g[std::size_t(gy)] & (0x10 >> gx));
                }
            }
            if (same) {
                found = c;
                break;
            }
        }
        if (!found)
            return text;
        text += QLatin1Char(found);
    }
}

// The expected level, worked out apart from the board's code: gain, then rounding, then offset,
// then clipping. Mode 0 ignores the exposure; in the others 5000 us is gain 1. For p = 101 at 2500
// us with offset 10, 50.5 rounds to 51 and gives 61. Clipping must come before the narrowing to 8
// bits: 200 at 10000 us is 400, which would otherwise wrap to 144.
std::uint8_t levelReference(std::uint8_t p, int triggerMode, int exposureUs, int offset)
{
    const double gain = triggerMode == 0 ? 1.0 : exposureUs / 5000.0;
    return std::uint8_t(std::clamp(int(std::lround(p * gain)) + offset, 0, 255));
}

// Takes the page by value and changes that copy, so a temporary from synthesised() can be passed
// straight in.
std::vector<std::uint8_t> withLevels(std::vector<std::uint8_t> page, int triggerMode,
                                     int exposureUs, int offset)
{
    for (std::uint8_t& p : page)
        p = levelReference(p, triggerMode, exposureUs, offset);
    return page;
}

} // namespace

// The tests write board files with config(), open a Device of their own on them and compare its
// codes, log lines and pixels with the helpers above. The samples test is the exception: it opens
// the files from the samples folder. No Device is shared, so a test does not depend on what an
// earlier one left open.
class TestBoardDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void closedDeviceReportsNotOpen_data();
    void closedDeviceReportsNotOpen();
    void everyOperationSetsTheCodeAnew();
    void settersCheckTheirRange_data();
    void settersCheckTheirRange();
    void openStartsAfresh();
    void reopensAfterFailedOpenOrFailedSetUp();
    void simultaneousCountFaultOnGetAndSet();
    void grabFaultsCountFromOpen_data();
    void grabFaultsCountFromOpen();
    void refusedMembersThrowAndChangeNothing_data();
    void refusedMembersThrowAndChangeNothing();
    void grabChecksImageAndChannels_data();
    void grabChecksImageAndChannels();
    void allocImageShapesForTheImageType_data();
    void allocImageShapesForTheImageType();
    void pagesShowTheirChannelAndGrab();
    void settingsActOnPixels_data();
    void settingsActOnPixels();
    void binarizedGrabs_data();
    void binarizedGrabs();
    void externalTrigger_data();
    void externalTrigger();
    void grabsWaitForTheFrameClock();
    void captureRecordFollowsTheGrabs();
    void samplesFailWhereTheySay_data();
    void samplesFailWhereTheySay();

private:
    QString config(const TestBoard& board);
    std::unique_ptr<QTemporaryDir> dir_;
};

// QTest runs this before every test function and again for every data row. Assigning the new
// folder deletes the previous one with its files, so a path from config() is good for the current
// row only.
void TestBoardDevice::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

QString TestBoardDevice::config(const TestBoard& board)
{
    // The counter gives every call its own file name, so a test that writes two boards, such as a
    // good and a faulty one, does not overwrite the first with the second.
    static int n = 0;
    return writeFile(*dir_, QStringLiteral("board%1.ini").arg(++n), board.text());
}

void TestBoardDevice::closedDeviceReportsNotOpen_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("afterClose");
    for (const QString& m : BoardConfig::memberNames()) {
        // These three are left out because they do not answer NotOpen: ConfFile and OpenVideo are
        // what a closed device is for, and GetErrorCode reports the code without setting it.
        if (m == QLatin1String("ConfFile") || m == QLatin1String("OpenVideo")
            || m == QLatin1String("GetErrorCode"))
            continue;
        QTest::newRow(qPrintable(m + QLatin1String(" before any open"))) << m << false;
        QTest::newRow(qPrintable(m + QLatin1String(" after CloseVideo"))) << m << true;
    }
}

void TestBoardDevice::closedDeviceReportsNotOpen()
{
    QFETCH(QString, member);
    QFETCH(bool, afterClose);

    Device d;
    // The row opens, grabs and closes first, so the image holds a real picture. That lets the
    // comparison at the end notice a closed device that still writes to it.
    if (afterClose) {
        QCOMPARE(d.setUp(config({})), 0);
        d.video.CloseVideo();
        QCOMPARE(d.code(), 0);
    }
    const std::vector<std::uint8_t> before = d.page(0);
    qint32 out = kUntouched;
    callMember(d.video, d.image, member, out);
    // CloseVideo is among the members tested, so closing a device that is already closed is an
    // error as well, while the close above gave 0.
    QCOMPARE(d.code(), BoardError::NotOpen);
    // Reads that reach a closed device answer 0; the image is left alone.
    if (out != kUntouched)
        QCOMPARE(out, 0);
    QVERIFY(d.page(0) == before);
}

void TestBoardDevice::everyOperationSetsTheCodeAnew()
{
    Device d;
    QCOMPARE(d.setUp(config({})), 0);
    // 200 is above the highest offset, 127. The read further down gives 0, which shows that the
    // rejected value was not stored, and its success replaces the error code.
    d.video.SetOffset(200);
    QCOMPARE(d.code(), BoardError::InvalidValue);
    // GetErrorCode itself leaves the code as it is.
    QCOMPARE(d.code(), BoardError::InvalidValue);
    qint32 offset = kUntouched;
    d.video.GetOffset(offset);
    QCOMPARE(d.code(), 0);
    QCOMPARE(offset, 0);

    // Two channels are grabbed at once, so a single page is too few. The SetChannel that follows
    // clears the code although it does nothing about the pages.
    d.image.PageCount(1);
    QCOMPARE(d.grab(), BoardError::TooFewPages);
    d.video.SetChannel(0);
    QCOMPARE(d.code(), 0);
    // The path is not looked at here: a file that does not exist is no error until OpenVideo tries
    // to read it.
    d.video.ConfFile(QStringLiteral("/nonexistent/x.ini"));
    QCOMPARE(d.code(), 0);
}

void TestBoardDevice::settersCheckTheirRange_data()
{
    QTest::addColumn<int>("boardType");
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("accepted");

    // Converts the arguments to the exact column types, since QTest checks the type of each value
    // streamed into a row; a plain const char* would not fit the QString column.
    auto row = [](const char* name, int type, const char* member, int value, bool ok) {
        QTest::newRow(name) << type << QString::fromLatin1(member) << value << ok;
    };
    row("offset lowest", 2, "SetOffset", -128, true);
    row("offset highest", 2, "SetOffset", 127, true);
    row("offset below", 2, "SetOffset", -129, false);
    row("offset above", 2, "SetOffset", 128, false);
    row("threshold 0", 2, "SetBinLevel", 0, true);
    row("threshold 255", 2, "SetBinLevel", 255, true);
    row("threshold negative", 2, "SetBinLevel", -1, false);
    row("threshold 256", 2, "SetBinLevel", 256, false);
    row("exposure 1 us", 2, "SetExposureTime", 1, true);
    row("exposure 250 ms", 2, "SetExposureTime", 250000, true);
    row("exposure 1 s", 2, "SetExposureTime", 1000000, true);
    row("exposure 0", 2, "SetExposureTime", 0, false);
    row("exposure above 1 s", 2, "SetExposureTime", 1000001, false);
    row("trigger external on type 2", 2, "SetTriggerMode", 2, true);
    // The same value is accepted or rejected depending on the board type: external trigger passes
    // on type 2 and fails on type 1.
    row("trigger external on type 1", 1, "SetTriggerMode", 2, false);
    row("trigger internal on type 1", 1, "SetTriggerMode", 1, true);
    row("trigger 3", 3, "SetTriggerMode", 3, false);
    row("trigger negative", 3, "SetTriggerMode", -1, false);
    row("image type 3 on type 2", 2, "SetImageType", 3, true);
    row("image type 4", 2, "SetImageType", 4, false);
    row("image type 1 on type 6", 6, "SetImageType", 1, true);
    row("image type 2 on type 6", 6, "SetImageType", 2, false);
    row("image type 1 on type 1", 1, "SetImageType", 1, false);
    row("image type 0 on type 1", 1, "SetImageType", 0, true);
    row("image types on a type without channels", 4, "SetImageType", 3, true);
    row("simultaneous count 2", 2, "SetSimultaneousCount", 2, true);
    row("simultaneous count 3", 2, "SetSimultaneousCount", 3, false);
    row("simultaneous count 0", 2, "SetSimultaneousCount", 0, false);
    // SetChannel cannot judge the upper end, because which channels are needed also depends on the
    // simultaneous count. The grab makes that check, as grabChecksImageAndChannels shows.
    row("channel beyond the board, checked by the grab", 2, "SetChannel", 6, true);
    row("channel negative", 2, "SetChannel", -2, false);
}

void TestBoardDevice::settersCheckTheirRange()
{
    QFETCH(int, boardType);
    QFETCH(QString, member);
    QFETCH(int, value);
    QFETCH(bool, accepted);

    TestBoard board;
    board.type = boardType;
    // These starting values occur in none of the rows, so reading one back after a rejected call
    // proves that the old setting was kept and not overwritten by the tested value.
    board.boardKeys = "Offset = 5\nThreshold = 77\nExposureUs = 4000\n";
    Device d;
    QCOMPARE(d.open(config(board)), 0);

    // Trigger mode, image type and channel have no branch here, so for them the result stays
    // kUntouched and the comparison of values at the end is skipped.
    auto readBack = [&]() -> qint32 {
        qint32 v = kUntouched;
        if (member == QLatin1String("SetOffset"))
            d.video.GetOffset(v);
        else if (member == QLatin1String("SetBinLevel"))
            d.video.GetBinLevel(v);
        else if (member == QLatin1String("SetExposureTime"))
            d.video.GetExposureTime(v);
        else if (member == QLatin1String("SetSimultaneousCount"))
            d.video.GetSimultaneousCount(v);
        return v;
    };
    const qint32 old = readBack();

    if (member == QLatin1String("SetOffset"))
        d.video.SetOffset(value);
    else if (member == QLatin1String("SetBinLevel"))
        d.video.SetBinLevel(value);
    else if (member == QLatin1String("SetExposureTime"))
        d.video.SetExposureTime(value);
    else if (member == QLatin1String("SetTriggerMode"))
        d.video.SetTriggerMode(value);
    else if (member == QLatin1String("SetImageType"))
        d.video.SetImageType(value);
    else if (member == QLatin1String("SetSimultaneousCount"))
        d.video.SetSimultaneousCount(value);
    else
        d.video.SetChannel(value);
    // The code must be read before readBack() is called again, because a getter sets the code anew
    // and would hide the setter's result. Offset 128, for example, gives InvalidValue here and
    // then still reads 5.
    QCOMPARE(d.code(), accepted ? BoardError::NoError : BoardError::InvalidValue);
    if (old != kUntouched)
        QCOMPARE(readBack(), accepted ? value : old);
}

void TestBoardDevice::openStartsAfresh()
{
    TestBoard board;
    // Board type 1 has four channels, which makes the pair starting at channel 2 valid below.
    board.type = 1;
    board.boardKeys = "Offset = 3\nSimultaneousCount = 1\n";
    const QString path = config(board);
    Device d;
    QCOMPARE(d.setUp(path), 0);
    d.video.SetOffset(40);
    d.video.SetChannel(2);
    d.video.SetTriggerMode(1);
    QCOMPARE(d.grab(), 0);

    // Opening an open device closes it first and restores the file's settings.
    QCOMPARE(d.open(path), 0);
    qint32 v = 0;
    d.video.GetOffset(v);
    QCOMPARE(v, 3);
    d.video.GetSimultaneousCount(v);
    QCOMPARE(v, 1);
    // The file's count of 1 is in force again, so it is raised to compare both pages. The image
    // keeps its shape and its two pages over the reopening and needs no new AllocImage.
    d.video.SetSimultaneousCount(2);
    QCOMPARE(d.grab(), 0);
    // One comparison covers several resets: channel 0 instead of 2, grab number 1 instead of 3,
    // offset 3 instead of 40. The trigger mode is back at 0, where the exposure of 5000 plays no
    // part.
    QCOMPARE(d.page(0), withLevels(synthesised(board.width, board.height, 0, 1), 0, 5000, 3));
    QCOMPARE(d.page(1), withLevels(synthesised(board.width, board.height, 1, 1), 0, 5000, 3));
}

void TestBoardDevice::reopensAfterFailedOpenOrFailedSetUp()
{
    TestBoard good;
    TestBoard faulty;
    faulty.sections = "[Faults]\nSimultaneousCountError = 7\n";
    Device d;

    QCOMPARE(d.open(dir_->filePath(QStringLiteral("missing.ini"))), BoardError::ConfigurationError);
    QCOMPARE(d.setUp(config(good)), 0);

    // A set-up that fails after OpenVideo leaves the device open; the next OpenVideo starts over.
    QCOMPARE(d.setUp(config(faulty)), 7);
    QCOMPARE(d.setUp(config(good)), 0);
    qint32 n = 0;
    d.video.GetSimultaneousCount(n);
    QCOMPARE(d.code(), 0);
    QCOMPARE(n, 2);

    // A failed open leaves the device closed, whatever was open before.
    QCOMPARE(d.open(QString()), BoardError::ConfigurationError);
    QCOMPARE(d.grab(), BoardError::NotOpen);
    // Each failure reported once: the two opens, the set-up's fault (on both its calls), the
    // grab of the closed device.
    const QStringList lines = d.errors.lines();
    // Entry 0 is the missing file, 1 the count fault, 2 the empty path and 3 the grab. The indexes
    // used below depend on this order.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[1].startsWith(QStringLiteral("simultaneous count failed: [Faults] "
                                                "SimultaneousCountError = 7")),
             qPrintable(lines[1]));
    QCOMPARE(lines[3], QStringLiteral("grab failed: the device is not open (code 1)"));
}

void TestBoardDevice::simultaneousCountFaultOnGetAndSet()
{
    TestBoard board;
    board.sections = "[Faults]\nSimultaneousCountError = -7\n";
    Device d;
    QCOMPARE(d.open(config(board)), 0);
    qint32 n = 0;
    d.video.GetSimultaneousCount(n);
    // The getter still delivers the real count of 1 along with the fault code, since n was 0
    // before the call. The failed setter must then leave that 1 in place.
    QCOMPARE(n, 1);
    QCOMPARE(d.code(), -7);
    d.video.SetSimultaneousCount(2);
    QCOMPARE(d.code(), -7);
    d.video.GetSimultaneousCount(n);
    QCOMPARE(n, 1);
    // Reading the board type succeeds, so the fault is tied to the two count calls and does not
    // stick to the device. The negative code -7 was passed on unchanged.
    d.video.GetBoardType(n);
    QCOMPARE(d.code(), 0);
}

void TestBoardDevice::grabFaultsCountFromOpen_data()
{
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<QList<int>>("codes"); // of grabs 1, 2, 3 ...

    QTest::newRow("no faults") << QByteArray() << QList<int> {0, 0, 0, 0};
    QTest::newRow("test grab fails")
        << QByteArray("GrabFailFrom = 1\nGrabFailFromCode = -3") << QList<int> {-3, -3, -3};
    QTest::newRow("user's first grab fails, and all after")
        << QByteArray("GrabFailFrom = 2\nGrabFailFromCode = 3") << QList<int> {0, 3, 3, 3};
    // Grabs 3 and 6 fail. No code is given in the file, so the default 9 is expected.
    QTest::newRow("every third grab, default code")
        << QByteArray("GrabFailEvery = 3") << QList<int> {0, 0, 9, 0, 0, 9, 0};
    // Grabs 2 and 4 fail with 4 as multiples of two. Grab 6 meets both conditions and gives 6, so
    // GrabFailFrom goes before GrabFailEvery.
    QTest::newRow("every second grab until all fail")
        << QByteArray("GrabFailEvery = 2\nGrabFailEveryCode = 4\nGrabFailFrom = 5\n"
                      "GrabFailFromCode = 6")
        << QList<int> {0, 4, 0, 4, 6, 6};
}

void TestBoardDevice::grabFaultsCountFromOpen()
{
    QFETCH(QByteArray, faults);
    QFETCH(QList<int>, codes);

    TestBoard board;
    board.sections = "[Faults]\n" + faults + "\n";
    const QString path = config(board);
    Device d;
    // The second round reopens the same device with the same file and must give the same codes,
    // which it would not if the grab count ran on.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(d.open(path), 0);
        // The steps are written out because setUp() would use up grab 1 with its test grab, and
        // the table lists the codes from grab 1 on.
        d.video.SetSimultaneousCount(2);
        d.video.AllocImage(d.image);
        d.image.PageCount(2);
        for (int i = 0; i < codes.size(); ++i) {
            // The serial changes when a grab writes to the image, so an equal serial afterwards
            // means that the failed grab did not touch it.
            const quint64 serial = d.image.data().serial();
            QCOMPARE(d.grab(), codes[i]);
            // A successful grab shows its number; a failed one leaves the image alone.
            if (codes[i] == 0)
                QCOMPARE(readLabel(d.page(1), board.width, board.height, 1),
                         QStringLiteral("#%1").arg(i + 1));
            else
                QCOMPARE(d.image.data().serial(), serial);
        }
        // Failed grabs count too, and the next OpenVideo counts from 1 again.
    }
}

void TestBoardDevice::refusedMembersThrowAndChangeNothing_data()
{
    QTest::addColumn<QString>("member");
    for (const QString& m : BoardConfig::memberNames())
        QTest::newRow(qPrintable(m)) << m;
}

void TestBoardDevice::refusedMembersThrowAndChangeNothing()
{
    QFETCH(QString, member);

    TestBoard board;
    board.sections = "[Faults]\nRefuse = " + member.toLatin1() + "\n";
    // Refusals come from the opened file. That is why ConfFile and OpenVideo are called below
    // without step() even in the rows that refuse them: nothing is refused until the open is done.
    Device d;
    // The set-up passes over the refused member, as the application does.
    auto step = [](auto&& f) {
        // QelRefused alone is swallowed, so another exception still fails the test.
        try {
            f();
        } catch (const QelRefused&) { }
    };
    d.video.ConfFile(config(board));
    d.video.OpenVideo();
    step([&] { d.video.SetSimultaneousCount(2); });
    step([&] { d.video.AllocImage(d.image); });
    d.image.PageCount(2);
    step([&] { d.video.Grab(d.image); });
    // An error code to see whether the refused call changes it.
    if (member == QLatin1String("SetOffset"))
        d.video.SetBinLevel(999);
    else
        d.video.SetOffset(999);
    // Taken after the set-up, whatever that managed to do: in the AllocImage, Grab and
    // SetSimultaneousCount rows the image may hold something other than a full two-channel
    // picture.
    const std::vector<std::uint8_t> before = d.page(0);

    qint32 out = kUntouched;
    // The refusal must come before any effect: no value in out, no change to the page, and the
    // InvalidValue caused by 999 still in place.
    QVERIFY_THROWS_EXCEPTION(QelRefused, callMember(d.video, d.image, member, out));
    QCOMPARE(out, kUntouched);
    QVERIFY(d.page(0) == before);
    // With GetErrorCode itself refused, code() would throw, so that row cannot check the code.
    if (member != QLatin1String("GetErrorCode"))
        QCOMPARE(d.code(), BoardError::InvalidValue);

    if (member == QLatin1String("CloseVideo")) {
        // The device is still open.
        d.video.GetOffset(out);
        QCOMPARE(d.code(), 0);
    } else {
        // Refusals belong to the open device.
        d.video.CloseVideo();
        // On the closed device the same call must return normally; a QelRefused thrown here would
        // leave the test function and fail it.
        callMember(d.video, d.image, member, out);
    }
}

void TestBoardDevice::grabChecksImageAndChannels_data()
{
    QTest::addColumn<int>("boardType");
    QTest::addColumn<int>("boardCount");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("alloc"); // none, before or after SetImageType(3)
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("reason"); // what the failure's line says after "grab 1 failed: "

    QTest::newRow("ready") << 2 << 1 << 0 << 2 << "after" << 0 << "";
    QTest::newRow("one page") << 2 << 1 << 0 << 1 << "after" << BoardError::TooFewPages
                              << "the image has 1 page(s), the grab fills 2";
    // A new image has a size of its own, 640 x 480 of type 0, so it differs from the device in
    // size as well as in type.
    QTest::newRow("image never shaped")
        << 2 << 1 << 0 << 2 << "none" << BoardError::ImageNotAllocated
        << "the image is 640 x 480 of type 0, the device gives 64 x 48 of type 3";
    QTest::newRow("image type changed without AllocImage")
        << 2 << 1 << 0 << 2 << "before" << BoardError::ImageNotAllocated
        << "the image is 64 x 48 of type 0, the device gives 64 x 48 of type 3";
    QTest::newRow("second pair of a four-channel board") << 1 << 1 << 2 << 2 << "after" << 0 << "";
    // Channels count from 0 and the reason names the second one of the pair: a pair from 4 gives
    // "no channel 5", one from 3 gives "no channel 4".
    QTest::newRow("third pair of a four-channel board")
        << 6 << 1 << 4 << 2 << "after" << BoardError::NoSuchChannel
        << "no channel 5 on the boards, which have 4 channel(s)";
    QTest::newRow("pair on the second board") << 2 << 2 << 2 << 2 << "after" << 0 << "";
    QTest::newRow("pair reaching past the last board")
        << 3 << 2 << 3 << 2 << "after" << BoardError::NoSuchChannel << "no channel 4 on the boards";
    QTest::newRow("three boards of type 3") << 3 << 3 << 4 << 2 << "after" << 0 << "";
    QTest::newRow("board type without channels")
        << 4 << 1 << 0 << 2 << "after" << BoardError::NoSuchChannel
        << "no channel 1 on the boards, which have 0 channel(s)";
    // The reason is checked as a beginning, so a row may stop before the part that tells how many
    // channels there are.
    QTest::newRow("board type 0") << 0 << 1 << 0 << 2 << "after" << BoardError::NoSuchChannel
                                  << "no channel 1 on the boards";
    QTest::newRow("no boards") << 2 << 0 << 0 << 2 << "after" << BoardError::NoSuchChannel
                               << "no channel 1 on the boards, which have 0 channel(s)";
}

void TestBoardDevice::grabChecksImageAndChannels()
{
    QFETCH(int, boardType);
    QFETCH(int, boardCount);
    QFETCH(int, channel);
    QFETCH(int, pages);
    QFETCH(QString, alloc);
    QFETCH(int, expected);
    QFETCH(QString, reason);

    TestBoard board;
    board.type = boardType;
    board.count = boardCount;
    Device d;
    // Opened without setUp(), because its test grab would make the tested grab number 2 and the
    // expected lines start with "grab 1 failed".
    QCOMPARE(d.open(config(board)), 0);
    d.video.SetSimultaneousCount(2);
    d.image.PageCount(pages);
    if (alloc == QLatin1String("before"))
        d.video.AllocImage(d.image);
    // Type 1 rejects image type 3, and type 0 is left out as well, so these boards stay at the
    // image type they were opened with. Where this call runs, AllocImage before it leaves an image
    // of the wrong type and AllocImage after it a matching one.
    if (boardType > 1)
        d.video.SetImageType(3);
    if (alloc == QLatin1String("after"))
        d.video.AllocImage(d.image);
    d.video.SetChannel(channel);
    // SetChannel accepts even the channels that the grab is going to reject, so the failure can be
    // pinned on the grab.
    QCOMPARE(d.code(), 0);

    const quint64 serial = d.image.data().serial();
    const std::vector<std::uint8_t> before = d.page(0);
    QCOMPARE(d.grab(), expected);
    // A failure is reported once, with the grab's number, its reason and its code.
    const QStringList lines = d.reports();
    QCOMPARE(lines.size(), expected != 0 ? 1 : 0);
    if (expected != 0) {
        QVERIFY2(lines[0].startsWith(QStringLiteral("grab 1 failed: ") + reason)
                     && lines[0].endsWith(QStringLiteral(" (code %1)").arg(expected)),
                 qPrintable(lines[0]));
        // Both are checked because they can fail separately: the serial would show a write that
        // happened to leave equal bytes, the bytes a write that skipped the serial.
        QCOMPARE(d.image.data().serial(), serial);
        QVERIFY(d.page(0) == before);
    } else {
        QVERIFY(d.image.data().serial() != serial);
    }
}

void TestBoardDevice::allocImageShapesForTheImageType_data()
{
    QTest::addColumn<int>("imageType");
    QTest::addColumn<int>("stride");
    QTest::newRow("gray") << 0 << 61;
    // 61 pixels at one bit each need (61 + 7) / 8 = 8 bytes, of which the last three bits are
    // padding.
    QTest::newRow("1 bit, rows padded to whole bytes") << 1 << 8;
    QTest::newRow("8 bit binarized") << 2 << 61;
    QTest::newRow("8 bit and threshold") << 3 << 61;
}

void TestBoardDevice::allocImageShapesForTheImageType()
{
    QFETCH(int, imageType);
    QFETCH(int, stride);

    TestBoard board;
    // A width that is not a multiple of eight tells a padded stride from a plain division, which
    // would give 7.
    board.width = 61;
    board.height = 33;
    Device d;
    QCOMPARE(d.setUp(config(board)), 0);
    d.video.SetImageType(imageType);
    // The image was shaped for the file's type during setUp(). Shaping it again must keep the two
    // pages that PageCount gave it then.
    d.video.AllocImage(d.image);
    QCOMPARE(d.code(), 0);
    const ImageData& data = d.image.data();
    QCOMPARE(data.width(), 61);
    QCOMPARE(data.height(), 33);
    QCOMPARE(int(data.type()), imageType);
    QCOMPARE(data.stride(), stride);
    QCOMPARE(data.pageCount(), 2);
    QCOMPARE(d.image.ImageWidth(), 61);

    // The next grab fills both pages.
    QCOMPARE(d.grab(), 0);
    for (int p = 0; p < 2; ++p) {
        const std::vector<std::uint8_t> bytes = d.page(p);
        // One non-zero byte is enough here, as this only shows that the page was filled;
        // binarizedGrabs compares every pixel.
        QVERIFY(std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }));
    }
}

void TestBoardDevice::pagesShowTheirChannelAndGrab()
{
    TestBoard board;
    board.type = 1;
    board.width = 160;
    board.height = 120;
    Device d;
    QCOMPARE(d.setUp(config(board)), 0);
    // Holds copies of channels 0 and 1 from the test grab. The grab of channels 2 and 3 writes to
    // the same two pages of the image and would overwrite them.
    std::vector<std::vector<std::uint8_t>> pages = {d.page(0), d.page(1)};
    d.video.SetChannel(2);
    QCOMPARE(d.grab(), 0);
    pages.push_back(d.page(0));
    pages.push_back(d.page(1));

    for (int ch = 0; ch < 4; ++ch) {
        const quint64 grab = ch < 2 ? 1 : 2;
        QCOMPARE(pages[std::size_t(ch)], synthesised(160, 120, ch, grab));
        QCOMPARE(readLabel(pages[std::size_t(ch)], 160, 120, 0), QStringLiteral("CH%1").arg(ch));
        QCOMPARE(readLabel(pages[std::size_t(ch)], 160, 120, 1), QStringLiteral("#%1").arg(grab));
        for (int other = 0; other < ch; ++other)
            QVERIFY(pages[std::size_t(ch)] != pages[std::size_t(other)]);
    }
}

void TestBoardDevice::settingsActOnPixels_data()
{
    QTest::addColumn<int>("triggerMode");
    QTest::addColumn<int>("exposureUs");
    QTest::addColumn<int>("offset");

    QTest::newRow("offset raises the black level, clipped at 255") << 0 << 5000 << 50;
    QTest::newRow("negative offset, clipped at 0") << 0 << 5000 << -128;
    QTest::newRow("exposure has no effect in Normal mode") << 0 << 20000 << 0;
    // The gain is 10000 / 5000 = 2, so scene values from 128 up end at 255.
    QTest::newRow("double exposure in Internal mode saturates") << 1 << 10000 << 0;
    QTest::newRow("half exposure in Internal mode") << 1 << 2500 << 0;
    // The gain is 1250 / 5000 = 0.25 and the offset is added afterwards: 200 becomes 50 + 10 = 60.
    QTest::newRow("exposure and offset in External mode") << 2 << 1250 << 10;
}

void TestBoardDevice::settingsActOnPixels()
{
    QFETCH(int, triggerMode);
    QFETCH(int, exposureUs);
    QFETCH(int, offset);

    TestBoard board;
    // Pulses every 5 ms let the row in External mode complete; without a trigger source its grab
    // would time out.
    board.sections = "[Simulation]\nTriggerPeriodMs = 5\n";
    Device d;
    QCOMPARE(d.setUp(config(board)), 0);
    d.video.SetTriggerMode(triggerMode);
    d.video.SetExposureTime(exposureUs);
    d.video.SetOffset(offset);
    QCOMPARE(d.code(), 0);
    QCOMPARE(d.grab(), 0);

    for (int p = 0; p < 2; ++p) {
        // Grab number 2, because setUp() made the first. With the channel left at 0, page p shows
        // channel p.
        const std::vector<std::uint8_t> scene = synthesised(board.width, board.height, p, 2);
        const std::vector<std::uint8_t> got = d.page(p);
        for (std::size_t i = 0; i < scene.size(); ++i) {
            if (got[i] != levelReference(scene[i], triggerMode, exposureUs, offset))
                QFAIL(qPrintable(QStringLiteral("pixel %1 of page %2: %3 from %4")
                                     .arg(i)
                                     .arg(p)
                                     .arg(got[i])
                                     .arg(scene[i])));
        }
    }
}

void TestBoardDevice::binarizedGrabs_data()
{
    QTest::addColumn<int>("imageType");
    QTest::addColumn<int>("threshold");
    QTest::newRow("1 bit") << 1 << 100;
    // A pixel is set when its value is at or above the threshold, so with 0 even black pixels are
    // set, but not the padding bits.
    QTest::newRow("1 bit, threshold 0 sets every pixel") << 1 << 0;
    QTest::newRow("8 bit") << 2 << 200;
    QTest::newRow("8 bit and threshold") << 3 << 128;
    QTest::newRow("8 bit and threshold 255") << 3 << 255;
}

void TestBoardDevice::binarizedGrabs()
{
    QFETCH(int, imageType);
    QFETCH(int, threshold);

    TestBoard board;
    board.width = 61;
    Device d;
    QCOMPARE(d.setUp(config(board)), 0);
    d.video.SetImageType(imageType);
    d.video.AllocImage(d.image);
    d.video.SetBinLevel(threshold);
    QCOMPARE(d.grab(), 0);

    const ImageData& data = d.image.data();
    for (int p = 0; p < 2; ++p) {
        const std::vector<std::uint8_t> gray = synthesised(board.width, board.height, p, 2);
        for (int y = 0; y < board.height; ++y) {
            // For one-bit pages the loop runs over the whole stride, 8 * 8 = 64 positions for 61
            // pixels, so the three padding bits are checked too. With 8 bits per pixel it ends at
            // 61.
            for (int x = 0; x < data.stride() * (imageType == 1 ? 8 : 1); ++x) {
                const std::uint8_t* row
                    = data.page(p) + std::size_t(y) * std::size_t(data.stride());
                // Padding gets -1, which lies below every threshold including 0, so it is expected
                // to be 0.
                const int g = x < board.width ? gray[std::size_t(y * board.width + x)] : -1;
                int want = 0;
                int got = 0;
                if (imageType == 1) {
                    want = g >= threshold ? 1 : 0;
                    // The leftmost pixel is the highest bit of its byte: x = 0 is bit 7 of byte 0,
                    // and x = 10 is byte 1 shifted right by 7 - 2 = 5.
                    got = (row[x / 8] >> (7 - x % 8)) & 1;
                } else {
                    // Below the threshold both kinds give 0. Otherwise type 2 gives 255 and type 3
                    // keeps the gray value: at threshold 128 a pixel of 200 is 255 in the one and
                    // 200 in the other.
                    want = g < threshold ? 0 : imageType == 2 ? 255 : g;
                    got = row[x];
                }
                if (got != want)
                    QFAIL(qPrintable(QStringLiteral("page %1 x %2 y %3").arg(p).arg(x).arg(y)));
            }
        }
    }
}

void TestBoardDevice::externalTrigger_data()
{
    QTest::addColumn<QByteArray>("simulation");
    QTest::addColumn<int>("expected");

    QTest::newRow("no trigger source") << QByteArray() << BoardError::TriggerTimeout;
    QTest::newRow("trigger period 0 is no source")
        << QByteArray("TriggerPeriodMs = 0") << BoardError::TriggerTimeout;
    // 50000 ms between pulses is far beyond the 100 ms timeout set below, so having a source is
    // not enough for success.
    QTest::newRow("pulses rarer than the timeout")
        << QByteArray("TriggerPeriodMs = 50000") << BoardError::TriggerTimeout;
    QTest::newRow("pulse within the timeout") << QByteArray("TriggerPeriodMs = 20") << 0;
}

void TestBoardDevice::externalTrigger()
{
    QFETCH(QByteArray, simulation);
    QFETCH(int, expected);

    TestBoard board;
    board.boardKeys = "TriggerTimeoutMs = 100\n";
    board.sections = "[Simulation]\n" + simulation + "\n";
    Device d;
    QCOMPARE(d.setUp(config(board)), 0);
    // Set after setUp(), so the test grab does not need a trigger and the timeout rows fail at the
    // grab under test.
    d.video.SetTriggerMode(2);
    const quint64 serial = d.image.data().serial();

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(d.grab(), expected);
    // A guard against a hang, not a measure of speed.
    QVERIFY(timer.elapsed() < 5000);
    // The serial must stay the same exactly when the grab is expected to fail, so one line covers
    // both outcomes.
    QCOMPARE(d.image.data().serial() == serial, expected != 0);

    // The device goes on working in the other modes.
    d.video.SetTriggerMode(0);
    QCOMPARE(d.grab(), 0);
}

void TestBoardDevice::grabsWaitForTheFrameClock()
{
    TestBoard board;
    board.framePeriodMs = "20";
    Device d;
    QCOMPARE(d.setUp(config(board)), 0);

    // Each grab returns at a later frame of the 20 ms grid. The first may return at once, at a
    // frame already due; from its return, three more take three periods. Half a period of slack
    // covers the time between that return and the timer's start on a loaded machine.
    QCOMPARE(d.grab(), 0);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(d.grab(), 0);
    // Three periods are 60 ms; less the 10 ms of slack that leaves 50 ms, written in nanoseconds.
    QVERIFY2(timer.nsecsElapsed() >= 50'000'000, qPrintable(QString::number(timer.nsecsElapsed())));

    // An internal trigger exposes for the exposure time.
    d.video.SetTriggerMode(1);
    d.video.SetExposureTime(30000);
    // Restarted after the settings, so only the grab is timed: 30000 us of exposure are the
    // 30'000'000 ns expected below.
    timer.restart();
    QCOMPARE(d.grab(), 0);
    QVERIFY(timer.nsecsElapsed() >= 30'000'000);
}

void TestBoardDevice::captureRecordFollowsTheGrabs()
{
    // The simulated board's two pages are one frame of its clock: both known, no skew, the
    // frame grid numbering them. A failed grab, a one-channel grab and a close clear what
    // does not hold.
    TestBoard board;
    board.framePeriodMs = "10";
    board.sections = "[Faults]\nGrabFailEvery = 3\n";
    Device d;
    QVERIFY(!d.video.lastCapture().pages[0].known);
    QCOMPARE(d.setUp(config(board)), 0);
    // A copy of the record of the test grab, number 1. The next grab replaces what lastCapture()
    // returns, so it has to be kept for the comparison of the two.
    const GrabCapture first = d.video.lastCapture();
    QCOMPARE(d.grab(), 0);
    const GrabCapture second = d.video.lastCapture();
    for (const GrabCapture* c : {&first, &second}) {
        QVERIFY(c->pages[0].known && c->pages[1].known);
        QCOMPARE(c->skewNs(), std::optional<qint64>(0));
        QCOMPARE(c->pages[0].frameNumber, c->pages[1].frameNumber);
        QCOMPARE(c->pages[0].skipped, 0ULL);
        // A page cannot reach the host before it was captured.
        QVERIFY(c->pages[0].hostNs >= c->pages[0].captureNs);
    }
    // The next tick of the 10 ms grid: a later frame number and source time, 10 ms apart per
    // frame.
    QVERIFY(*second.pages[0].frameNumber > *first.pages[0].frameNumber);
    // The difference in frame numbers is multiplied by the period, so the check also holds if a
    // slow machine missed frames: two frames further on must be 20'000'000 ns later.
    QCOMPARE(*second.pages[0].sourceNs - *first.pages[0].sourceNs,
             qint64(*second.pages[0].frameNumber - *first.pages[0].frameNumber) * 10'000'000);

    // setUp() and the grab above were numbers 1 and 2, so this is the one that GrabFailEvery = 3
    // hits, with the default code 9.
    QCOMPARE(d.grab(), 9); // the third grab fails
    QVERIFY(!d.video.lastCapture().pages[0].known);
    QVERIFY(!d.video.lastCapture().skewNs());

    d.video.SetSimultaneousCount(1);
    // With one channel only page 0 is filled. Page 1 must not keep its earlier record, and a skew
    // needs two known pages, so there is none.
    QCOMPARE(d.grab(), 0);
    QVERIFY(d.video.lastCapture().pages[0].known);
    QVERIFY(!d.video.lastCapture().pages[1].known);
    QVERIFY(!d.video.lastCapture().skewNs());

    d.video.CloseVideo();
    QVERIFY(!d.video.lastCapture().pages[0].known);
}

void TestBoardDevice::samplesFailWhereTheySay_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("openCode");
    QTest::addColumn<int>("setUpCode"); // of the simultaneous-count step or the test grab
    QTest::addColumn<QList<int>>("userGrabs"); // codes of the grabs that follow
    QTest::addColumn<int>("triggerMode");
    QTest::addColumn<QStringList>("reasons"); // what each reported line says, in order

    QTest::newRow("open fails") << "fail-open.ini" << 5 << 0 << QList<int> {} << 0
                                << QStringList {"simulated open failure, code 5"};
    // The fault stops setUp() before its test grab, so just the one line is reported.
    QTest::newRow("simultaneous count fails")
        << "fail-simultaneous.ini" << 0 << 7 << QList<int> {} << 0
        << QStringList {"simultaneous count failed: [Faults] SimultaneousCountError = 7"};
    QTest::newRow("test grab fails")
        << "fail-test-grab.ini" << 0 << -3 << QList<int> {-3} << 0
        << QStringList {"grab 1 failed: [Faults] GrabFailFrom = 1 (code -3)",
                        "grab 2 failed: [Faults] GrabFailFrom = 1 (code -3)"};
    QTest::newRow("user's first grab fails")
        << "fail-first-grab.ini" << 0 << 0 << QList<int> {3, 3} << 0
        << QStringList {"grab 2 failed: [Faults] GrabFailFrom = 2 (code 3)",
                        "grab 3 failed: [Faults] GrabFailFrom = 2 (code 3)"};
    // The list starts with grab 2, as the test grab was number 1. Its fourth entry is therefore
    // grab 5, the one that fails with 4.
    QTest::newRow("every fifth grab fails")
        << "fail-every-5th-grab.ini" << 0 << 0 << QList<int> {0, 0, 0, 4, 0} << 0
        << QStringList {"grab 5 failed: [Faults] GrabFailEvery = 5 (code 4)"};
    // The test grab passes in the file's own mode; the switch to external trigger comes after it,
    // so the timeout falls on grab 2.
    QTest::newRow("external trigger without source")
        << "fail-no-trigger.ini" << 0 << 0 << QList<int> {7} << 2
        << QStringList {"grab 2 failed: no external trigger within 500 ms (code 7)"};
    QTest::newRow("four channels, frames at once")
        << "board1-four-channels-fast.ini" << 0 << 0 << QList<int> {0, 0} << 0 << QStringList {};
}

void TestBoardDevice::samplesFailWhereTheySay()
{
    QFETCH(QString, file);
    QFETCH(int, openCode);
    QFETCH(int, setUpCode);
    QFETCH(QList<int>, userGrabs);
    QFETCH(int, triggerMode);
    QFETCH(QStringList, reasons);

    Device d;
    // Every failure is reported once, with its reason and, for a grab, its number.
    const auto reported = [&] {
        const QStringList lines = d.reports();
        // A wrong number of lines ends the lambda here, so the loop does not index past the end of
        // reasons.
        QCOMPARE(lines.size(), reasons.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].contains(reasons[i]), qPrintable(lines[i]));
    };
    const QString path = QStringLiteral(QEL_SAMPLES_DIR "/") + file;
    QCOMPARE(d.open(path), openCode);
    // A sample that fails to open is done at this point; running setUp() would open it again and
    // report the failure a second time.
    if (openCode != 0) {
        reported();
        return;
    }
    // setUp() opens the file once more and starts the grab count again, so the device's lines are
    // counted from here on.
    d.errors.clear();
    QCOMPARE(d.setUp(path), setUpCode);
    d.video.SetTriggerMode(triggerMode);
    for (const int code : userGrabs)
        QCOMPARE(d.grab(), code);
    reported();
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestBoardDevice)
#include "test_sdk_board.moc"
