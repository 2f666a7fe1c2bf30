// Kernels against plain loops, frame synthesis and a grab, registered outside the ratio table.

#include <cstdint>
#include <random>
#include <vector>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "sdk/QelImage.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/imaging/Binarize.h"
#include "sdk/sim/FrameSynthesis.h"

namespace {

// The width is a multiple of 8, so kWidth / 8 = 80 bytes hold one packed row exactly and match the
// rounded-up stride in referenceBin1.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The fixed seed yields the same page on each call, so a reference loop and its kernel work on
// identical pixels, within a run and between runs.
std::vector<std::uint8_t> noisePage()
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> page(std::size_t(kWidth) * kHeight);
    for (std::uint8_t& p : page)
        p = std::uint8_t(random());
    return page;
}

// The plain per-pixel loop the kernels are measured against.
void referenceBin1(const std::uint8_t* src, int width, int height, int threshold, std::uint8_t* dst)
{
    // Rows start on a byte boundary, so a partial last byte is rounded up: width 10 takes (10 + 7)
    // / 8 = 2 bytes.
    const int stride = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t& byte = dst[y * stride + x / 8];
            // Clearing a byte at its first pixel lets dst arrive with old contents, as it does
            // from the second iteration on, and leaves the padding bits of a partial last byte 0.
            if (x % 8 == 0)
                byte = 0;
            // The leftmost pixel takes the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of
            // the row. A pixel equal to the threshold counts as set.
            if (src[y * width + x] >= threshold)
                byte |= std::uint8_t(0x80 >> (x % 8));
        }
    }
}

// Pixels at or above the threshold keep their value and the others become 0: with 128, 127 gives 0
// and 128 stays 128.
void referenceBin8Threshold(const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
                            int threshold)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[i] >= threshold ? src[i] : 0;
}

void BM_Bin1Reference(benchmark::State& state)
{
    const std::vector<std::uint8_t> src = noisePage();
    std::vector<std::uint8_t> dst(std::size_t(kWidth / 8) * kHeight);
    for (auto _ : state) {
        referenceBin1(src.data(), kWidth, kHeight, 128, dst.data());
        // Marks the output as used; without it the compiler could drop the conversion as dead
        // work.
        benchmark::DoNotOptimize(dst.data());
    }
    // Throughput counts source bytes, 640 * 480 = 307200 per iteration, not the smaller packed
    // output, so the 1-bit and 8-bit results compare directly.
    state.SetBytesProcessed(state.iterations() * std::int64_t(src.size()));
}

void BM_Bin1Kernel(benchmark::State& state)
{
    const std::vector<std::uint8_t> src = noisePage();
    std::vector<std::uint8_t> dst(std::size_t(kWidth / 8) * kHeight);
    for (auto _ : state) {
        binarize::toBin1(src.data(), kWidth, kHeight, 128, dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(src.size()));
}

void BM_Bin8ThresholdReference(benchmark::State& state)
{
    const std::vector<std::uint8_t> src = noisePage();
    std::vector<std::uint8_t> dst(src.size());
    for (auto _ : state) {
        referenceBin8Threshold(src.data(), dst.data(), src.size(), 128);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(src.size()));
}

void BM_Bin8ThresholdKernel(benchmark::State& state)
{
    const std::vector<std::uint8_t> src = noisePage();
    std::vector<std::uint8_t> dst(src.size());
    for (auto _ : state) {
        binarize::toBin8Threshold(src.data(), dst.data(), src.size(), 128);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(src.size()));
}

void BM_FrameSynthesis(benchmark::State& state)
{
    std::vector<std::uint8_t> page(std::size_t(kWidth) * kHeight);
    // Incremented before each call, so frames are numbered from 1 and no iteration asks for the
    // same one twice.
    quint64 grab = 0;
    for (auto _ : state) {
        frameSynthesis::render(page.data(), kWidth, kHeight, 1, ++grab);
        benchmark::DoNotOptimize(page.data());
    }
}

// A whole grab of two channels on a board whose frames are ready at once.
void BM_SimulatedGrab(benchmark::State& state)
{
    // Declared first and so destroyed last: the folder, with the settings file in it, outlasts the
    // board that is given its path.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("fast.ini")));
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no temporary file");
        return;
    }
    file.write("[Board]\nType = 1\nCount = 1\nPageWidth = 640\nPageHeight = 480\n"
               "FramePeriodMs = 0\n");
    // Closing flushes the buffered text, so the file is complete before the board gets its name.
    file.close();
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    QelImage image(QStringLiteral("QelImage1"));
    video.ConfFile(file.fileName());
    video.OpenVideo();
    video.SetSimultaneousCount(2);
    video.AllocImage(image);
    image.PageCount(2);
    qint32 code = 0;
    video.GetErrorCode(code);
    if (code != 0) {
        state.SkipWithError("the board did not open");
        return;
    }
    // The board and image are set up once, outside the timed loop, so only Grab is measured.
    for (auto _ : state) {
        video.Grab(image);
        benchmark::DoNotOptimize(image.data().page(1));
    }
}

} // namespace

// These macros register through static objects before main starts, so no function here has to be
// called.
BENCHMARK(BM_Bin1Reference);
BENCHMARK(BM_Bin1Kernel);
BENCHMARK(BM_Bin8ThresholdReference);
BENCHMARK(BM_Bin8ThresholdKernel);
BENCHMARK(BM_FrameSynthesis);
BENCHMARK(BM_SimulatedGrab);
