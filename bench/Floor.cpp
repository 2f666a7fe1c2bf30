// The floor of every pass: moving the same bytes with memcpy and memset.
//
// The cold copies read buffers taken in turn from a pool several times all the last-level cache
// the machine reports (ColdBuffers), so that each source comes from main memory wherever the
// program runs. An explicit eviction between iterations would cost more than the copy it comes
// with and leave the timer to stop and start around every one; rotating through the pool costs
// nothing inside the loop. The warm copy reads one page that stays in cache: the hot floor of the
// passes measured on a page in cache.
#include <cstring>

#include "BenchSupport.h"
#include "Groups.h"
#include "RatioTable.h"

namespace bench {
namespace {

// Pages copied from main memory into pages that stay in cache, as a grab receives its frames.
void memcpyCold(benchmark::State& state, PageSize size, int pages)
{
    ColdBuffers cold(size.bytes());
    PageBuffer dst(size.bytes() * std::size_t(pages));
    for (auto _ : state) {
        for (int p = 0; p < pages; ++p)
            std::memcpy(dst.data() + std::size_t(p) * size.bytes(), cold.next(), size.bytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(dst.size()));
}

void memcpyWarm(benchmark::State& state, PageSize size)
{
    const PageBuffer src = noisePage(size.bytes());
    PageBuffer dst(size.bytes());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), size.bytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(dst.size()));
}

// Filling the backing images of two views of `view` pixels once, 4 bytes a pixel.
void memsetViews(benchmark::State& state, PageSize view)
{
    PageBuffer a(4 * view.bytes());
    PageBuffer b(4 * view.bytes());
    int value = 0;
    for (auto _ : state) {
        std::memset(a.data(), value, a.size());
        std::memset(b.data(), value, b.size());
        benchmark::ClobberMemory();
        value = (value + 1) & 0xff;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(8 * view.bytes()));
}

} // namespace

void registerFloorBenchmarks()
{
    for (const PageSize size : kPageSizes) {
        add("memcpy/cold/" + sizeName(size), [=](auto& s) { memcpyCold(s, size, 1); });
        add("memcpy/cold/" + sizeName(size) + "x2", [=](auto& s) { memcpyCold(s, size, 2); });
        add("memcpy/warm/" + sizeName(size), [=](auto& s) { memcpyWarm(s, size); });
        const double page = double(size.bytes());
        ratioTable().addFloor({"memcpy/cold/" + sizeName(size), page, "a page from main memory"});
        ratioTable().addFloor(
            {"memcpy/cold/" + sizeName(size) + "x2", 2 * page, "both pages from main memory"});
        ratioTable().addFloor({"memcpy/warm/" + sizeName(size), page, "a page in cache"});
        ratioTable().add({"Floor", "memcpy/warm/" + sizeName(size), "memcpy/cold/" + sizeName(size),
                          0, "a page in cache against one from main memory"});
    }
    for (const PageSize view : kViewSizes) {
        add("memset/2views/" + sizeName(view), [=](auto& s) { memsetViews(s, view); });
        ratioTable().addFloor({"memset/2views/" + sizeName(view), 8 * double(view.bytes()),
                               "both views' pixels stored"});
    }
}

} // namespace bench
