#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

// One line of the summary: a benchmark's time over a reference's, both from the same run.
struct RatioRow
{
    std::string section;
    std::string measured;
    std::string reference;
    double limit = 0; // the target: ratio at or below it; 0 for none
    std::string note;
};

// A reference the ratios stand on, printed with its absolute time and the bytes it moves.
struct FloorRow
{
    std::string name;
    double bytes = 0; // per iteration
    std::string note;
};

class RatioTable
{
public:
    void add(RatioRow row) { rows_.push_back(std::move(row)); }
    void addFloor(FloorRow row) { floors_.push_back(std::move(row)); }

    // Markdown tables: the floors that ran, then one per section of the rows whose two
    // benchmarks both ran, each with both absolute times; returns the number of targets missed.
    int print(std::ostream& out, const std::map<std::string, double>& secondsPerIteration) const;

private:
    std::vector<RatioRow> rows_;
    std::vector<FloorRow> floors_;
};

// The table that the benchmark groups add their rows to as they register.
RatioTable& ratioTable();

} // namespace bench
