#include <benchmark/benchmark.h>

// The one main of the benchmark program; every other file only registers benchmarks.
BENCHMARK_MAIN();
