/*
 * Finds the sizes of the data caches and of physical memory. On Linux, cacheSizes walks the cache
 * folders of each CPU in sysfs, turns their size texts into bytes with parseCacheSize, and then
 * lets sysconf fill the levels still at 0. The last-level total is built alongside, counting each
 * shared cache once. Nothing is kept between calls, and a value that cannot be read ends up as 0
 * instead of an error.
 */
#include "CacheSizes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <string>

#if defined(__linux__)
#include <filesystem>
#include <unistd.h>
#endif

std::optional<std::size_t> parseCacheSize(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // For "48K" the suffix sets unit to 1024 and is removed, leaving 48 and a result of 49152.
    std::size_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'M' || text.back() == 'G')) {
        unit = text.back() == 'K' ? std::size_t(1) << 10
            : text.back() == 'M'  ? std::size_t(1) << 20
                                  : std::size_t(1) << 30;
        text.remove_suffix(1);
    }
    // Rejects a bare suffix such as "K". The limit of 12 digits keeps n below 10^12, so the loop
    // cannot overflow a 64-bit size_t.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    std::size_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + std::size_t(c - '0');
    }
    // Dividing the maximum by unit tests for overflow before the multiplication can wrap.
    if (n == 0 || n > std::numeric_limits<std::size_t>::max() / unit)
        return std::nullopt;
    return n * unit;
}

#if defined(__linux__)

namespace {

// Gives an empty string when the file cannot be opened; the caller then skips the entry, since the
// type matches nothing, the size does not parse or the level reads as 0.
std::string firstLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

CacheSizes cacheSizes()
{
    namespace fs = std::filesystem;
    CacheSizes sizes;
    // Each instance of a cache once, known by the CPUs that share it.
    std::set<std::string> lastLevelSeen;
    int lastLevel = 0;
    std::size_t lastLevelSum = 0;
    // With an error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    std::error_code error;
    for (const fs::directory_entry& cpu :
         fs::directory_iterator("/sys/devices/system/cpu", error)) {
        const std::string name = cpu.path().filename().string();
        // Takes "cpu0" or "cpu12" but not "cpufreq" or "cpuidle", which lie in the same folder.
        if (name.size() < 4 || name.compare(0, 3, "cpu") != 0
            || !std::all_of(name.begin() + 3, name.end(),
                            [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::error_code inner;
        for (const fs::directory_entry& index :
             fs::directory_iterator(cpu.path() / "cache", inner)) {
            if (index.path().filename().string().rfind("index", 0) != 0)
                continue;
            const std::string type = firstLine(index.path() / "type");
            if (type != "Data" && type != "Unified")
                continue;
            const std::optional<std::size_t> size
                = parseCacheSize(firstLine(index.path() / "size"));
            const int level = std::atoi(firstLine(index.path() / "level").c_str());
            if (!size || level < 1)
                continue;
            // Levels above 3 also bind to l3 here, but the check below keeps them from being
            // written. The largest size wins where CPUs differ.
            std::size_t& slot = level == 1 ? sizes.l1d : level == 2 ? sizes.l2 : sizes.l3;
            if (level <= 3)
                slot = std::max(slot, *size);
            // Directory order is unspecified, so a deeper level may turn up after shallower ones
            // were summed; their sum is then dropped.
            if (level > lastLevel) {
                lastLevel = level;
                lastLevelSeen.clear();
                lastLevelSum = 0;
            }
            // insert succeeds only for a new CPU list: eight CPUs listing "0-7" for one 32 MiB
            // cache add 32 MiB once, and a second group "8-15" makes it 64 MiB.
            if (level == lastLevel
                && lastLevelSeen.insert(firstLine(index.path() / "shared_cpu_list")).second)
                lastLevelSum += *size;
        }
    }
    // The C library asks the processor itself; in a virtual machine that can be the host's whole
    // cache, where sysfs shows the one instance the guest is told of.
    std::size_t library = 0;
#if defined(_SC_LEVEL3_CACHE_SIZE) && defined(_SC_LEVEL2_CACHE_SIZE)
    const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
    const long l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
    // sysconf may return -1; the 0L keeps that from turning into a huge unsigned size.
    library = std::size_t(std::max({0L, l3, l2}));
    if (sizes.l3 == 0 && l3 > 0)
        sizes.l3 = std::size_t(l3);
    if (sizes.l2 == 0 && l2 > 0)
        sizes.l2 = std::size_t(l2);
#endif
#if defined(_SC_LEVEL1_DCACHE_SIZE)
    const long l1 = sysconf(_SC_LEVEL1_DCACHE_SIZE);
    if (sizes.l1d == 0 && l1 > 0)
        sizes.l1d = std::size_t(l1);
#endif
    sizes.lastLevelTotal = std::max({lastLevelSum, library, sizes.l3});
    return sizes;
}

std::size_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Both values are checked because two failures of -1 would multiply to 1. The casts come first
    // so that the product is formed in size_t.
    return pages > 0 && pageSize > 0 ? std::size_t(pages) * std::size_t(pageSize) : 0;
}

#else

CacheSizes cacheSizes()
{
    return {};
}

std::size_t physicalMemoryBytes()
{
    return 0;
}

#endif
