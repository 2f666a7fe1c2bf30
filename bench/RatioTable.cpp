/*
 * Keeps the one table shared by all benchmark groups and turns measured times into Markdown.
 * Groups first add rows that hold only benchmark names; print() later looks those names up in the
 * map of seconds per iteration. A name without a time drops its row silently, so a filtered run
 * prints a shorter table and a misspelt name looks the same as a benchmark that did not run.
 */
#include "RatioTable.h"

#include <algorithm>
#include <cstdio>

namespace bench {

// Built at the first call, so it exists whichever group registers first.
RatioTable& ratioTable()
{
    static RatioTable table;
    return table;
}

int RatioTable::print(std::ostream& out,
                      const std::map<std::string, double>& secondsPerIteration) const
{
    auto format = [](const char* pattern, double v) {
        char text[32];
        std::snprintf(text, sizeof text, pattern, v);
        return std::string(text);
    };
    bool floorsHeaded = false;
    for (const FloorRow& floor : floors_) {
        const auto t = secondsPerIteration.find(floor.name);
        // A time of zero is skipped too, as the rate below divides by it.
        if (t == secondsPerIteration.end() || t->second <= 0)
            continue;
        if (!floorsHeaded) {
            floorsHeaded = true;
            out << "\n### Floors\n\n"
                << "| floor | time (us) | GB/s | |\n"
                << "| --- | ---: | ---: | --- |\n";
        }
        // Bytes per second times 1e-9 gives GB/s: 8,000,000 bytes in 0.001 s print as 1000.0 us
        // and 8.0 GB/s.
        out << "| " << floor.name << " | " << format("%.1f", t->second * 1e6) << " | "
            << format("%.1f", floor.bytes / t->second * 1e-9) << " | " << floor.note << " |\n";
    }
    int missed = 0;
    // Sections in the order they first appear, each with all of its rows.
    std::vector<std::string> sections;
    for (const RatioRow& row : rows_)
        if (std::find(sections.begin(), sections.end(), row.section) == sections.end())
            sections.push_back(row.section);
    for (const std::string& section : sections) {
        bool headed = false;
        for (const RatioRow& row : rows_) {
            if (row.section != section)
                continue;
            const auto m = secondsPerIteration.find(row.measured);
            const auto r = secondsPerIteration.find(row.reference);
            if (m == secondsPerIteration.end() || r == secondsPerIteration.end() || r->second <= 0)
                continue;
            // The heading waits for the first row that can be printed, so a section with none
            // leaves no empty table.
            if (!headed) {
                headed = true;
                out << "\n### " << section << "\n\n"
                    << "| measured | reference | time (us) | reference (us) | ratio | target | |\n"
                    << "| --- | --- | ---: | ---: | ---: | ---: | --- |\n";
            }
            const double ratio = m->second / r->second;
            std::string verdict;
            if (row.limit > 0) {
                // The unrounded ratio decides: 1.114 against a limit of 1.111 is missed, though
                // both print as 1.11.
                const bool met = ratio <= row.limit;
                missed += met ? 0 : 1;
                verdict = met ? "met" : "MISSED";
            }
            if (!row.note.empty())
                verdict += verdict.empty() ? row.note : "; " + row.note;
            out << "| " << row.measured << " | " << row.reference << " | "
                << format("%.1f", m->second * 1e6) << " | " << format("%.1f", r->second * 1e6)
                << " | " << format("%.2f", ratio) << " | "
                << (row.limit > 0 ? "<= " + format("%.2f", row.limit) : std::string()) << " | "
                << verdict << " |\n";
        }
    }
    // Counts only rows that were printed, so 0 may also mean that no row with a target ran.
    return missed;
}

} // namespace bench
