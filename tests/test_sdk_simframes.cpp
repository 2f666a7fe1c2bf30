// The capture device's pages over many grabs of the simulated board: each grab gives the frame
// synthesised afresh for its number, converted by the image type's rule, whatever happened to the
// image or the settings between grabs; scratch pages only where a grab needs them.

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
    void deviceGrabsMatchFreshFrames_data();
    void deviceGrabsMatchFreshFrames();
    void scratchPagesOnlyWhereNeeded_data();
    void scratchPagesOnlyWhereNeeded();
};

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
        // level, another channel, a second page; the next grab's pages are its own frames.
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
