#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The processor's data caches as the system reports them, in bytes; 0 where it does not tell.
struct CacheSizes
{
    std::size_t l1d = 0; // one core's
    std::size_t l2 = 0; // one instance's
    std::size_t l3 = 0; // one instance's
    // The last-level cache over all its instances, or the larger figure the C library gives for
    // it: as much as data can stay in while the thread that touched it moves between cores.
    std::size_t lastLevelTotal = 0;
};

// Read once per call from the system (sysfs and the C library on Linux); all 0 elsewhere.
CacheSizes cacheSizes();

// A size as sysfs writes one: "48K", "1024K", "32M", "512" (bytes). Nothing for anything else,
// a size of 0 or one that does not fit.
std::optional<std::size_t> parseCacheSize(std::string_view text);

// The machine's physical memory in bytes; 0 where the system does not tell.
std::size_t physicalMemoryBytes();
