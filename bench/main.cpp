// The benchmark program: runs every group, then prints the machine, its caches and the ratios.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "Groups.h"
#include "RatioTable.h"
#include "platform/CacheSizes.h"

namespace {

// The console output as usual, and each benchmark's real time per iteration for the ratio table:
// the fastest of the repetitions when there are several.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Keeps every successful repetition as a sample, and the "min" aggregate where the library
    // reports one; other aggregates are not needed for the ratios.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A failed run has no meaningful time, and taking one in could make it the fastest.
            if (run.error_occurred)
                continue;
            // run_name leaves out the aggregate's suffix, so the repetitions and their "min" share
            // one key.
            const std::string name = run.run_name.str();
            // The multiplier is the number of units in a second: 250 ns becomes 250 / 1e9 = 2.5e-7
            // s, so benchmarks with different time units can be compared.
            const double seconds
                = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "min")
                    fastest_[name] = seconds;
            } else {
                samples_[name].push_back(seconds);
            }
        }
    }

    std::map<std::string, double> secondsPerIteration() const
    {
        // Reported minimums take precedence and samples fill in the remaining names. A sample list
        // is created only by push_back, so it is not empty and min_element can be dereferenced.
        std::map<std::string, double> result = fastest_;
        for (const auto& [name, values] : samples_)
            if (!result.count(name))
                result[name] = *std::min_element(values.begin(), values.end());
        return result;
    }

private:
    std::map<std::string, double> fastest_;
    std::map<std::string, std::vector<double>> samples_;
};

std::string cpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 tests only the start of the line. The first match is returned, so
        // on a machine with mixed processors the first one listed stands for all.
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return "unknown";
}

std::string sizeText(std::size_t bytes)
{
    if (bytes == 0)
        return "unknown";
    char text[32];
    // MiB is used only when it divides evenly: 33554432 bytes print as "32 MiB", while 1310720
    // print as "1280 KiB" instead of a rounded 1 MiB.
    if (bytes % (std::size_t(1) << 20) == 0)
        std::snprintf(text, sizeof text, "%zu MiB", bytes >> 20);
    else
        std::snprintf(text, sizeof text, "%zu KiB", bytes >> 10);
    return text;
}

// The caches the cold floors must leave behind, and the pool they read from.
void printCaches(std::ostream& out)
{
    const CacheSizes caches = cacheSizes();
    const bench::ColdPool& pool = bench::coldPool();
    out << "Caches: L1d " << sizeText(caches.l1d) << ", L2 " << sizeText(caches.l2) << ", L3 "
        << sizeText(caches.l3) << " (one instance each); last-level in all "
        << sizeText(caches.lastLevelTotal) << "\nCold buffers: taken in turn from a pool of "
        << sizeText(pool.bytes);
    if (!pool.cacheReported)
        out << " (no cache size reported: " << sizeText(pool.lastLevelCache) << " assumed)";
    if (pool.cappedByMemory)
        out << ", made smaller to leave the machine its memory: the cold floors may be partly in "
               "cache";
    out << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    // The views are real widgets; they draw without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plug-in is chosen in this constructor, so the variable has to be set before it;
    // a value from the environment is kept. Qt also takes its own options out of argv here, before
    // the benchmark library looks at the rest.
    QApplication app(argc, argv);

    // Initialize removes the options it knows, so whatever is left afterwards is reported as an
    // error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Registration must come before RunSpecifiedBenchmarks, which runs only what is registered by
    // then.
    bench::registerFloorBenchmarks();
    bench::registerPixelBenchmarks();
    bench::registerViewBenchmarks();
    bench::registerFileBenchmarks();
    bench::registerGrabBenchmarks();
    bench::registerStatisticsBenchmarks();
    bench::registerCameraFormatBenchmarks();
    bench::registerCaptureFactsBenchmarks();

    RatioReporter reporter;
    // A reporter passed in replaces the default console one, which is why RatioReporter forwards
    // to its base class.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << "\n## Ratios (real time, fastest repetition, same run)\n\nCPU: " << cpuModel()
              << " (" << benchmark::CPUInfo::Get().num_cpus << " logical CPUs)\n";
    printCaches(std::cout);
    const int missed = bench::ratioTable().print(std::cout, reporter.secondsPerIteration());
    std::cout << "\nTargets missed: " << missed << "\n";
    // Missed targets are only printed; the exit code stays 0, so a calling script has to read the
    // output.
    return 0;
}
