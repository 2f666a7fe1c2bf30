// What every benchmark group uses: the sizes of its cases, cache-cold and aligned buffers, a board.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include <benchmark/benchmark.h>

#include "sdk/ImageData.h"

class QelImage;
class QelVideoBoard;

namespace bench {

// Page sizes of the frame path: the default board and a large one.
struct PageSize
{
    int width;
    int height;
    std::size_t bytes() const { return std::size_t(width) * std::size_t(height); }
};

inline constexpr PageSize kPageSizes[] = {{640, 480}, {2048, 2048}};
// The views as the main window first lays them out, and a full-screen one.
inline constexpr PageSize kViewSizes[] = {{273, 257}, {1920, 1080}};
inline constexpr double kMagnifications[] = {0.5, 1, 2.5, 10.5};
inline constexpr QelImageType kImageTypes[]
    = {QelImageType::Gray, QelImageType::Bin1, QelImageType::Bin8, QelImageType::Bin8Threshold};
// The threshold of every binarization here: about half of the noise is at or above it.
constexpr int kThreshold = 128;

// "640x480"
std::string sizeName(int width, int height);
inline std::string sizeName(PageSize s)
{
    return sizeName(s.width, s.height);
}
std::string typeName(QelImageType type);
// "0.5", "1", "2.5", "10.5"
std::string magName(double mag);

// Buffers taken in turn from one pool of noise several times larger than all the last-level
// cache the machine reports, so that each buffer handed out comes from main memory, as a freshly
// captured frame does, on any machine. Every ColdBuffers goes on from where the one before left
// the pool, so that a byte is read again only after the whole pool has been.
class ColdBuffers
{
public:
    // Buffers of at least `bytes` each.
    explicit ColdBuffers(std::size_t bytes);

    const std::uint8_t* next();

private:
    std::size_t slot_;
};

// The size of the cold pool, and the cache sizes it was chosen from.
struct ColdPool
{
    std::size_t bytes = 0;
    std::size_t lastLevelCache = 0; // as reported, or the fallback where nothing was
    bool cacheReported = false;
    bool cappedByMemory = false; // smaller than asked for, to leave the machine its memory
};
const ColdPool& coldPool();

// Bytes that start on a page boundary. Two buffers a few bytes apart within a page make this
// CPU's string copy many times slower; aligned buffers keep that chance out of the figures.
class PageBuffer
{
public:
    explicit PageBuffer(std::size_t bytes);

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    struct Free
    {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_;
};

// A gray page of noise, for the passes that read a page already in cache.
PageBuffer noisePage(std::size_t bytes);

// A folder that lives as long as the program: configuration files and saved images.
const QString& scratchFolder();

// Writes a simulated-board configuration for a page of `size` whose frames are ready at once,
// and returns its path. Board type 3 offers every image type.
QString writeBoardConfig(PageSize size, int offset = 0);

// The SDK's capture device opened on writeBoardConfig(size, offset), two simultaneous channels,
// set to `type`, and a two-page image shaped for it. Ends the program when any step fails.
struct OpenBoard
{
    OpenBoard(PageSize size, QelImageType type, int offset = 0);
    ~OpenBoard();
    std::unique_ptr<QelVideoBoard> video;
    std::unique_ptr<QelImage> image;
};

// Ends the program with `what` on the error output when `code` is not 0.
void check(int code, const char* what);

// The best of a benchmark's repetitions: what other work on the machine adds to a run says
// nothing about the code.
double fastest(const std::vector<double>& v);

// Registers a benchmark reported in microseconds, with the "min" of its repetitions.
template<class F> benchmark::internal::Benchmark* add(const std::string& name, F&& f)
{
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<F>(f))
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", fastest);
}

} // namespace bench
