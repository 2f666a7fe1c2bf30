// The pixel passes of a grab: the conversions against a scalar loop, gain and offset, synthesis.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <QtTest>

#include "sdk/imaging/Binarize.h"
#include "sdk/imaging/Levels.h"
#include "sdk/sim/FrameSynthesis.h"

namespace {

// Checks the pixel routines on raw byte buffers, with no board or window needed. Conversion and
// gain results are compared pixel by pixel with slow, obvious formulas computed here, while
// synthesis is checked by comparing whole rendered pages with each other. Where a routine fills a
// caller's buffer, the buffer is allocated longer than the page and the tail is filled with
// kGuard, so a write past the end shows up as a changed byte.
constexpr std::uint8_t kGuard = 0xA5;

// Gray values with every edge around the threshold, then noise.
std::vector<std::uint8_t> grayPage(int width, int height, int threshold)
{
    // The seed depends only on width and threshold, so a failing row gets the same page on every
    // run.
    std::mt19937 random(std::uint32_t(width * 1000 + threshold));
    std::vector<std::uint8_t> page(std::size_t(width) * std::size_t(height));
    const int edges[] = {0, 255, threshold - 1, threshold, threshold + 1};
    // Clamping matters at the ends: threshold 0 turns -1 into 0, and threshold 255 turns 256 into
    // 255. A page of width 1 and height 5 holds just these five edge values.
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = i < 5 ? std::uint8_t(std::clamp(edges[i], 0, 255)) : std::uint8_t(random());
    return page;
}

int reference(QelImageType type, int gray, int threshold)
{
    // A pixel equal to the threshold counts as on, so threshold 0 turns every pixel on.
    const bool on = gray >= threshold;
    switch (type) {
    case QelImageType::Gray:
        return gray;
    case QelImageType::Bin1:
        return on ? 1 : 0;
    case QelImageType::Bin8:
        return on ? 255 : 0;
    case QelImageType::Bin8Threshold:
        return on ? gray : 0;
    }
    // No pixel can equal -1, so a type outside the four cases fails the comparison.
    return -1;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows.
class TestImaging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertsLikeTheScalarReference_data();
    void convertsLikeTheScalarReference();
    void gainAndOffset_data();
    void gainAndOffset();
    void exposureGain();
    void synthesisIsDeterministicAndDiffers();
    void synthesisStaysInsideTinyPages();
};

void TestImaging::convertsLikeTheScalarReference_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("threshold");
    // The order must follow the numeric values of QelImageType, because the row's int is cast back
    // to that type.
    const char* names[] = {"gray", "1 bit", "8 bit", "8 bit and threshold"};
    for (int type = 0; type < 4; ++type)
        for (const int width : {1, 7, 8, 9, 15, 16, 17, 64, 643})
            for (const int threshold : {0, 1, 128, 255})
                QTest::addRow("%s, width %d, threshold %d", names[type], width, threshold)
                    << type << width << threshold;
}

void TestImaging::convertsLikeTheScalarReference()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(int, threshold);

    const int height = 5;
    const auto t = QelImageType(type);
    const std::vector<std::uint8_t> gray = grayPage(width, height, threshold);
    // Bin1 rows are rounded up to whole bytes: width 9 takes 2 bytes, width 643 takes 81.
    const int stride = t == QelImageType::Bin1 ? (width + 7) / 8 : width;
    const std::size_t bytes = std::size_t(stride) * height;
    std::vector<std::uint8_t> out(bytes + 16, kGuard);
    binarize::convertPage(t, gray.data(), width, height, threshold, out.data());

    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = out.data() + std::size_t(y) * std::size_t(stride);
        // Bin1 rows end in padding bits that must read 0.
        const int columns = t == QelImageType::Bin1 ? stride * 8 : width;
        for (int x = 0; x < columns; ++x) {
            const int want
                = x < width ? reference(t, gray[std::size_t(y * width + x)], threshold) : 0;
            // The leftmost pixel is the highest bit: x = 9 is bit 6 of byte 1.
            const int got = t == QelImageType::Bin1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
            if (got != want)
                QFAIL(qPrintable(
                    QStringLiteral("x %1 y %2: %3, want %4").arg(x).arg(y).arg(got).arg(want)));
        }
    }
    for (std::size_t i = bytes; i < out.size(); ++i)
        QCOMPARE(out[i], kGuard);
}

void TestImaging::gainAndOffset_data()
{
    // Gain is in 1/256 steps: 256 is 1.0, 128 is 0.5 and 51200 is 200.
    QTest::addColumn<int>("gainQ8");
    QTest::addColumn<int>("offset");
    QTest::newRow("unity, no offset") << 256 << 0;
    QTest::newRow("unity, black level up") << 256 << 127;
    QTest::newRow("unity, black level down") << 256 << -128;
    QTest::newRow("half, rounding") << 128 << 0;
    QTest::newRow("uneven gain") << 154 << 3;
    QTest::newRow("saturating gain") << 51200 << -128;
    QTest::newRow("no light") << 0 << 20;
}

void TestImaging::gainAndOffset()
{
    QFETCH(int, gainQ8);
    QFETCH(int, offset);

    std::vector<std::uint8_t> pixels(256 * 3);
    // The cast wraps, so each gray value from 0 to 255 occurs three times.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i);
    // The gain is applied in place, so the input must be copied first.
    const std::vector<std::uint8_t> in = pixels;
    levels::applyGainOffset(pixels.data(), pixels.size(), gainQ8, offset);
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The product is rounded half up, then offset, and clamped only at the end. With gain 128,
        // pixel 3 gives 1.5 and becomes 2. With gain 51200 and offset -128, pixel 2 gives 400 -
        // 128 = 272 and so 255; clamping before the offset would give 127.
        const double exact = std::floor(in[i] * gainQ8 / 256.0 + 0.5) + offset;
        QCOMPARE(int(pixels[i]), int(std::clamp(exact, 0.0, 255.0)));
    }
}

void TestImaging::exposureGain()
{
    QCOMPARE(levels::exposureGainQ8(levels::kUnityExposureUs), 256);
    QCOMPARE(levels::exposureGainQ8(2500), 128);
    QCOMPARE(levels::exposureGainQ8(0), 0);
    QCOMPARE(levels::exposureGainQ8(-5), 0);
    // The expected values fit a linear gain of 256 per 5000 µs: 1000000 / 5000 * 256 = 51200, not
    // capped at this length.
    QCOMPARE(levels::exposureGainQ8(1000000), 51200);
}

void TestImaging::synthesisIsDeterministicAndDiffers()
{
    const int w = 320;
    const int h = 240;
    auto render = [&](int channel, quint64 grab) {
        std::vector<std::uint8_t> page(std::size_t(w) * h);
        frameSynthesis::render(page.data(), w, h, channel, grab);
        return page;
    };
    QCOMPARE(render(3, 17), render(3, 17));
    QVERIFY(render(0, 5) != render(1, 5));
    QVERIFY(render(0, 5) != render(2, 5));

    // Below the label something moves from one grab to the next.
    const frameSynthesis::LabelLayout l = frameSynthesis::labelLayout(w, h);
    // Skipping the rows down to three line heights below the label's top keeps a change in the
    // label text alone from passing the check.
    const std::size_t below = std::size_t(l.top + 3 * l.lineHeight()) * w;
    const std::vector<std::uint8_t> a = render(0, 5);
    const std::vector<std::uint8_t> b = render(0, 6);
    QVERIFY(
        !std::equal(a.begin() + std::ptrdiff_t(below), a.end(), b.begin() + std::ptrdiff_t(below)));

    // The ramp spans black to white on every row it is not covered on.
    QCOMPARE(int(a[std::size_t(h - 1) * w]), 0);
    // This is the last pixel of the bottom row, index 76799; the line above reads that row's
    // first, 76480.
    QCOMPARE(int(a[std::size_t(h) * w - 1]), 255);
}

void TestImaging::synthesisStaysInsideTinyPages()
{
    // These pages are too small or too narrow for a normal layout, so drawing has to be clipped to
    // both width and height.
    for (const auto& [w, h] : {std::pair {1, 1}, {2, 1}, {1, 9}, {7, 3}, {13, 200}}) {
        std::vector<std::uint8_t> page(std::size_t(w) * h + 32, kGuard);
        frameSynthesis::render(page.data(), w, h, 7, 123456789);
        for (std::size_t i = std::size_t(w) * h; i < page.size(); ++i)
            QCOMPARE(page[i], kGuard);
    }
}

QTEST_GUILESS_MAIN(TestImaging)
#include "test_sdk_imaging.moc"
