/*
 * Supplies the benchmarks with page-aligned memory, short texts for their names and an opened
 * board to grab from. coldPool() picks a pool size from the machine's cache and memory,
 * poolBytes() allocates and fills that pool on first use, and every ColdBuffers cuts its buffers
 * from it through one shared cursor. OpenBoard writes its configuration into the scratch folder,
 * then opens the device on it. A failed check prints to the error output and aborts, so that no
 * figures come from a half-built setup.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QFile>
#include <QTemporaryDir>

#include "platform/CacheSizes.h"
#include "sdk/QelImage.h"
#include "sdk/board/QelVideoBoard.h"

namespace bench {
namespace {

// An xorshift generator: each 8-byte word is derived from the one before, so a seed gives the same
// noise in every run.
void fillNoise(std::uint8_t* p, std::size_t n, std::uint64_t seed)
{
    // A state of zero would stay zero under the shifts, so the lowest bit is forced on; seeds 2
    // and 3 therefore give the same bytes.
    std::uint64_t x = seed | 1;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(p + i, &x, 8);
    }
    for (; i < n; ++i)
        p[i] = std::uint8_t(i * 131);
}

// Several times the cache: a cache that keeps part of a stream it sees again (adaptive
// replacement) still misses on nearly all of it. A machine that reports no cache is taken to
// have 64 MiB, more than most; the pool never takes more than a quarter of the memory.
constexpr std::size_t kPoolPerCache = 4;
constexpr std::size_t kFallbackCache = std::size_t(64) << 20;
constexpr std::size_t kMinPool = std::size_t(256) << 20;

ColdPool choosePool()
{
    ColdPool pool;
    const CacheSizes caches = cacheSizes();
    pool.cacheReported = caches.lastLevelTotal > 0;
    pool.lastLevelCache = pool.cacheReported ? caches.lastLevelTotal : kFallbackCache;
    // A reported 16 MiB asks for 64 MiB and is lifted to the minimum of 256 MiB; 96 MiB gives 384
    // MiB.
    pool.bytes = std::max(kMinPool, kPoolPerCache * pool.lastLevelCache);
    const std::size_t memory = physicalMemoryBytes();
    // With 1 GiB of memory, 384 MiB is cut to 256 MiB. The cut stops at 64 MiB, and a memory size
    // of 0 applies no cap.
    if (memory > 0 && pool.bytes > memory / 4) {
        pool.bytes = std::max(memory / 4, std::size_t(64) << 20);
        pool.cappedByMemory = true;
    }
    pool.bytes = pool.bytes / 4096 * 4096;
    return pool;
}

// The pool's bytes, touched once so that no page fault lands in a measurement, and where the
// next cold buffer starts.
struct PoolBytes
{
    PageBuffer bytes;
    // Stays a multiple of 4096, because every slot is one; that keeps each cold buffer
    // page-aligned.
    std::size_t cursor = 0;
};

PoolBytes& poolBytes()
{
    static PoolBytes pool = [] {
        PageBuffer p(coldPool().bytes);
        fillNoise(p.data(), p.size(), 0x9e3779b97f4a7c15ull);
        return PoolBytes {std::move(p), 0};
    }();
    return pool;
}

} // namespace

double fastest(const std::vector<double>& v)
{
    // The minimum of an empty range is its end iterator, which must not be read.
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

std::string sizeName(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string typeName(QelImageType type)
{
    switch (type) {
    case QelImageType::Gray:
        return "Gray";
    case QelImageType::Bin1:
        return "Bin1";
    case QelImageType::Bin8:
        return "Bin8";
    case QelImageType::Bin8Threshold:
        return "Bin8Threshold";
    }
    return "?";
}

std::string magName(double mag)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", mag);
    return text;
}

const ColdPool& coldPool()
{
    static const ColdPool pool = choosePool();
    return pool;
}

// Rounded up to whole pages: 70161 bytes take a slot of 73728.
ColdBuffers::ColdBuffers(std::size_t bytes) : slot_((bytes + 4095) / 4096 * 4096)
{
    // At least eight slots fit the pool, so next() has room after it wraps. A slot of zero would
    // never move the cursor and is refused too.
    if (slot_ == 0 || slot_ > coldPool().bytes / 8) {
        std::fprintf(stderr, "a cold buffer of %zu bytes is too large for a pool of %zu MiB\n",
                     bytes, coldPool().bytes >> 20);
        std::abort();
    }
}

const std::uint8_t* ColdBuffers::next()
{
    // When the rest of the pool is shorter than a slot, it is skipped and reading starts over. The
    // pool keeps ownership of what is returned.
    PoolBytes& pool = poolBytes();
    if (pool.cursor + slot_ > pool.bytes.size())
        pool.cursor = 0;
    const std::uint8_t* p = pool.bytes.data() + pool.cursor;
    pool.cursor += slot_;
    return p;
}

// aligned_alloc is given a multiple of the alignment, hence the rounding; size() still reports the
// bytes asked for.
PageBuffer::PageBuffer(std::size_t bytes)
    : bytes_(static_cast<std::uint8_t*>(std::aligned_alloc(4096, (bytes + 4095) / 4096 * 4096))),
      size_(bytes)
{
    if (!bytes_) {
        std::fprintf(stderr, "out of memory for %zu bytes\n", bytes);
        std::abort();
    }
    // Touched now, so that no page fault lands in a measurement.
    std::memset(bytes_.get(), 0, bytes);
}

PageBuffer noisePage(std::size_t bytes)
{
    PageBuffer page(bytes);
    fillNoise(page.data(), bytes, 0x2545f4914f6cdd1dull);
    return page;
}

const QString& scratchFolder()
{
    // Declared before the path that is read from it; its destructor removes the folder and its
    // contents.
    static QTemporaryDir dir;
    static const QString path = [] {
        if (!dir.isValid()) {
            std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(dir.errorString()));
            std::abort();
        }
        return dir.path();
    }();
    return path;
}

QString writeBoardConfig(PageSize size, int offset)
{
    // The name carries every value that varies in the text, so boards with different settings
    // never share a file.
    const QString path = scratchFolder()
        + QStringLiteral("/board-%1x%2-offset%3.ini").arg(size.width).arg(size.height).arg(offset);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    // The threshold is written out here and must be kept equal to kThreshold by hand.
    const QString text = QStringLiteral("[Board]\nSource = simulated\nType = 3\nCount = 1\n"
                                        "PageWidth = %1\nPageHeight = %2\nFramePeriodMs = 0\n"
                                        "Threshold = 128\nOffset = %3\nSimultaneousCount = 2\n")
                             .arg(size.width)
                             .arg(size.height)
                             .arg(offset);
    file.write(text.toUtf8());
    file.close();
    return path;
}

void check(int code, const char* what)
{
    if (code == 0)
        return;
    std::fprintf(stderr, "%s failed with code %d\n", what, code);
    std::abort();
}

OpenBoard::OpenBoard(PageSize size, QelImageType type, int offset)
    : video(std::make_unique<QelVideoBoard>(QStringLiteral("QelVideo1"))),
      image(std::make_unique<QelImage>(QStringLiteral("QelImage1")))
{
    // Overwritten by GetErrorCode() after a step, so each check has to follow its own step
    // directly.
    qint32 code = 0;
    video->ConfFile(writeBoardConfig(size, offset));
    video->OpenVideo();
    video->GetErrorCode(code);
    check(code, "OpenVideo");
    video->SetSimultaneousCount(2);
    video->GetErrorCode(code);
    check(code, "SetSimultaneousCount");
    video->SetImageType(int(type));
    video->GetErrorCode(code);
    check(code, "SetImageType");
    video->AllocImage(*image);
    image->PageCount(2);
    video->Grab(*image);
    video->GetErrorCode(code);
    check(code, "Grab");
}

OpenBoard::~OpenBoard()
{
    // Runs before the members are destroyed, so the device is closed while the image still exists.
    video->CloseVideo();
}

} // namespace bench
