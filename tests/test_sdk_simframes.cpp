// The simulated board's frames kept between grabs: only the moving parts are rewritten, and the
// pages come out as if every pixel had been written anew; scratch pages only where a grab needs
// them.

#include <cstdint>
#include <vector>

#include <QTemporaryDir>
#include <QtTest>

#include "BoardTestSupport.h"
#include "sdk/ImageData.h"
#include "sdk/QelImage.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/imaging/Binarize.h"
#include "sdk/imaging/Levels.h"
#include "sdk/sim/FrameSynthesis.h"

Q_DECLARE_METATYPE(levels::LevelMap)

namespace {

using Page = std::vector<std::uint8_t>;

Page rendered(int width, int height, int channel, quint64 grab, const levels::LevelMap& map)
{
    Page page(std::size_t(width) * std::size_t(height), 0x5a);
    frameSynthesis::render(page.data(), width, height, channel, grab, map);
    return page;
}

levels::LevelMap gainOffset(int gainQ8, int offset)
{
    levels::LevelMap map = levels::identity();
    levels::applyGainOffset(map.data(), map.size(), gainQ8, offset);
    return map;
}

// What the device stores for grab n of a channel: the frame at the grab's gain and offset,
// converted by the image type's rule.
Page expectedPage(const TestBoard& board, QelImageType type, int threshold, int gainQ8, int offset,
                  int channel, quint64 grab)
{
    const Page gray
        = rendered(board.width, board.height, channel, grab, gainOffset(gainQ8, offset));
    Page out(imageTypeInfo(type).rowBytes(board.width) * std::size_t(board.height));
    binarize::convertPage(type, gray.data(), board.width, board.height, threshold, out.data());
    return out;
}

struct Device
{
    QelVideoBoard video {QStringLiteral("QelVideo1")};
    QelImage image {QStringLiteral("QelImage1")};

    qint32 code()
    {
        qint32 c = -12345;
        video.GetErrorCode(c);
        return c;
    }

    Page page(int p) const
    {
        const ImageData& d = image.data();
        return {d.page(p), d.page(p) + d.pageBytes()};
    }
};

} // namespace

class TestSimFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void updateGivesRendersPage_data();
    void updateGivesRendersPage();
    void deviceGrabsMatchFreshFrames_data();
    void deviceGrabsMatchFreshFrames();
    void scratchPagesOnlyWhereNeeded_data();
    void scratchPagesOnlyWhereNeeded();
};

void TestSimFrames::updateGivesRendersPage_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<levels::LevelMap>("map");

    const struct
    {
        const char* name;
        levels::LevelMap map;
    } maps[] = {
        {"as synthesised", levels::identity()},
        {"gain and black level", gainOffset(300, -20)},
        {"0/255 at 128", *binarize::levelMap(QelImageType::Bin8, 128)},
        {"threshold-keep at 77", *binarize::levelMap(QelImageType::Bin8Threshold, 77)},
        {"all black", levels::LevelMap {}},
    };
    // One pixel; smaller than the label; label scale 1 and 2; tall and wide strips; the page of
    // the samples.
    const QSize sizes[]
        = {{1, 1}, {5, 3}, {64, 48}, {81, 80}, {160, 161}, {3, 200}, {300, 7}, {640, 480}};
    for (const QSize size : sizes)
        for (const auto& m : maps)
            QTest::addRow("%dx%d, %s", size.width(), size.height(), m.name)
                << size.width() << size.height() << m.map;
}

void TestSimFrames::updateGivesRendersPage()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(levels::LevelMap, map);

    // Grab after grab far enough for the square to leave the page and come back; then jumps
    // that widen and narrow the label, and the same grab twice.
    std::vector<quint64> grabs;
    for (quint64 n = 1; n <= 60; ++n)
        grabs.push_back(n);
    for (quint64 n : {99ull, 100ull, 9ull, 10ull, 123456789ull, 7ull, 7ull, 1ull})
        grabs.push_back(n);

    // Channel 11's label is as wide as grab numbers up to 999: the grab line changes length
    // within a box that stays.
    for (const int channel : {0, 1, 2, 3, 11}) {
        Page page = rendered(width, height, channel, grabs.front(), map);
        for (std::size_t i = 1; i < grabs.size(); ++i) {
            frameSynthesis::update(page.data(), width, height, channel, grabs[i - 1], grabs[i],
                                   map);
            if (page != rendered(width, height, channel, grabs[i], map))
                QFAIL(qPrintable(QStringLiteral("channel %1: grab %2 after grab %3 differs")
                                     .arg(channel)
                                     .arg(grabs[i])
                                     .arg(grabs[i - 1])));
        }
    }
}

void TestSimFrames::deviceGrabsMatchFreshFrames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("pages"); // simultaneous count
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("triggerMode");
    QTest::addColumn<int>("offset");

    for (int type = 0; type < kImageTypeCount; ++type) {
        const char* name = imageTypeInfo(QelImageType(type)).listText.data();
        QTest::addRow("%s, two channels", name) << type << 2 << 64 << 48 << 0 << 0;
        QTest::addRow("%s, one channel", name) << type << 1 << 64 << 48 << 0 << 0;
        QTest::addRow("%s, 161 x 120, exposure and black level", name)
            << type << 2 << 161 << 120 << 1 << -30;
    }
}

void TestSimFrames::deviceGrabsMatchFreshFrames()
{
    QFETCH(int, type);
    QFETCH(int, pages);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, triggerMode);
    QFETCH(int, offset);

    TestBoard board;
    board.count = 2; // channels 0 to 3
    board.width = width;
    board.height = height;
    board.boardKeys = "Threshold = 128\nExposureUs = 7000\n";
    QTemporaryDir dir;
    Device d;
    d.video.ConfFile(writeFile(dir, QStringLiteral("board.ini"), board.text()));
    d.video.OpenVideo();
    QCOMPARE(d.code(), 0);
    d.video.SetSimultaneousCount(pages);
    d.video.SetTriggerMode(triggerMode);
    d.video.SetOffset(offset);
    d.video.SetImageType(type);
    d.video.SetChannel(2);
    d.video.AllocImage(d.image);
    d.image.PageCount(2);
    QCOMPARE(d.code(), 0);

    const int gain = triggerMode == 0 ? 256 : levels::exposureGainQ8(7000);
    int threshold = 128;
    int channel = 2;
    for (quint64 grab = 1; grab <= 48; ++grab) {
        // Between grabs: a new threshold, another writer of the image, a new shape, a new black
        // level; each time the next grab must not take the pages for its own.
        if (grab == 10) {
            threshold = 90;
            d.video.SetBinLevel(threshold);
        } else if (grab == 18) {
            ImageData& data = d.image.data();
            std::fill_n(data.page(0), data.pageBytes() * 2, std::uint8_t(0x33));
            data.touch();
        } else if (grab == 25) {
            d.video.AllocImage(d.image);
        } else if (grab == 31) {
            offset += 11;
            d.video.SetOffset(offset);
        } else if (grab == 37) {
            channel = 0;
            d.video.SetChannel(channel);
        } else if (grab == 42) {
            // A one-channel grab's second page now comes from the board too.
            pages = 2;
            d.video.SetSimultaneousCount(pages);
        }
        const Page untouched = d.page(1);
        d.video.Grab(d.image);
        QCOMPARE(d.code(), 0);
        for (int p = 0; p < pages; ++p) {
            const Page expected = expectedPage(board, QelImageType(type), threshold, gain, offset,
                                               channel + p, grab);
            if (d.page(p) != expected)
                QFAIL(qPrintable(QStringLiteral("grab %1, page %2 differs").arg(grab).arg(p)));
        }
        if (pages == 1)
            QVERIFY(d.page(1) == untouched);
    }
}

void TestSimFrames::scratchPagesOnlyWhereNeeded_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("pages"); // simultaneous count
    QTest::addColumn<int>("scratchPages");

    // Frames go straight into 8-bit pages; a packed page takes them through scratch pages, and
    // a one-channel grab's second frame has no page of the image to go to.
    QTest::newRow("gray") << 0 << 2 << 0;
    QTest::newRow("0/255") << 2 << 2 << 0;
    QTest::newRow("threshold-keep") << 3 << 2 << 0;
    QTest::newRow("1-bit") << 1 << 2 << 2;
    QTest::newRow("gray, one channel") << 0 << 1 << 1;
    QTest::newRow("1-bit, one channel") << 1 << 1 << 2;
}

void TestSimFrames::scratchPagesOnlyWhereNeeded()
{
    QFETCH(int, type);
    QFETCH(int, pages);
    QFETCH(int, scratchPages);

    TestBoard board;
    QTemporaryDir dir;
    Device d;
    d.video.ConfFile(writeFile(dir, QStringLiteral("board.ini"), board.text()));
    d.video.OpenVideo();
    QCOMPARE(d.code(), 0);
    // Nothing before a grab asks for it.
    QCOMPARE(d.video.scratchBytes(), std::size_t(0));
    d.video.SetSimultaneousCount(pages);
    d.video.SetImageType(type);
    d.video.AllocImage(d.image);
    d.image.PageCount(2);
    QCOMPARE(d.video.scratchBytes(), std::size_t(0));

    const std::size_t page = std::size_t(board.width) * std::size_t(board.height);
    d.video.Grab(d.image);
    QCOMPARE(d.code(), 0);
    QCOMPARE(d.video.scratchBytes(), std::size_t(scratchPages) * page);

    // Back to two channels of gray: the scratch pages go with the next grab.
    d.video.SetSimultaneousCount(2);
    d.video.SetImageType(0);
    d.video.AllocImage(d.image);
    d.video.Grab(d.image);
    QCOMPARE(d.code(), 0);
    QCOMPARE(d.video.scratchBytes(), std::size_t(0));

    d.video.SetSimultaneousCount(pages);
    d.video.SetImageType(type);
    d.video.AllocImage(d.image);
    d.video.Grab(d.image);
    QCOMPARE(d.video.scratchBytes(), std::size_t(scratchPages) * page);
    d.video.CloseVideo();
    QCOMPARE(d.video.scratchBytes(), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestSimFrames)
#include "test_sdk_simframes.moc"
