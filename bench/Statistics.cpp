// The statistics window's pass: one page's minimum, maximum, mean, deviation and histogram.

#include "BenchSupport.h"
#include "Groups.h"
#include "RatioTable.h"
#include "sdk/imaging/PageStatistics.h"

namespace bench {
namespace {

// Both pages of a grab, as the window measures them after a grab: from main memory or in cache.
void statistics(benchmark::State& state, PageSize size, QelImageType type, bool cold)
{
    // The size of one page, not of the pair; rows follow each other without a gap, since the
    // stride below is the same rowBytes value.
    const std::size_t bytes = imageTypeInfo(type).rowBytes(size.width) * std::size_t(size.height);
    ColdBuffers coldPages(bytes);
    const PageBuffer warm0 = noisePage(bytes);
    const PageBuffer warm1 = noisePage(bytes);
    const int stride = int(imageTypeInfo(type).rowBytes(size.width));
    std::int64_t sum = 0;
    for (auto _ : state) {
        // Two passes for the two pages of a grab. In the cold case the warm pointer only counts
        // the passes, and each pass takes the next cold buffer instead.
        for (const PageBuffer* warm : {&warm0, &warm1}) {
            const PageSource page {cold ? coldPages.next() : warm->data(), size.width, size.height,
                                   stride, type};
            // One histogram bin is added up and handed to DoNotOptimize, so the compiler cannot
            // drop the measurement as unused.
            sum += pageStatistics(page).histogram[128];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(2 * bytes));
}

} // namespace

void registerStatisticsBenchmarks()
{
    for (const PageSize size : kPageSizes) {
        const std::string sz = sizeName(size);
        for (const QelImageType type : {QelImageType::Gray, QelImageType::Bin1}) {
            const std::string name = "statistics/" + typeName(type) + "/";
            add(name + "cold/" + sz + "x2", [=](auto& s) { statistics(s, size, type, true); });
            add(name + "warm/" + sz + "x2", [=](auto& s) { statistics(s, size, type, false); });
            // These names must equal the ones given to add above, or print finds no time for the
            // row. The limit of 0 makes it information without a target.
            ratioTable().add({"Statistics window", name + "cold/" + sz + "x2",
                              "memcpy/cold/" + sz + "x2", 0, "both pages from main memory"});
            // The reference copies a single page here, so the ratio sets two pages measured
            // against one page copied.
            ratioTable().add({"Statistics window", name + "warm/" + sz + "x2", "memcpy/warm/" + sz,
                              0, "both pages in cache, against copying one page in cache"});
        }
    }
}

} // namespace bench
