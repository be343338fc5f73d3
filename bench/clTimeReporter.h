// Console output as usual, plus each finished run's real time per iteration
// (in the run's own time unit) and counters by benchmark name, with
// repetitions their medians, for the ratio tables the benchmark programs
// print after their runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class clTimeReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Times;
    std::map<std::string, std::map<std::string, double>> Counters;

    void ReportRuns(const std::vector<Run> &Runs) override
    {
        // With repetitions the median, reported after them, is kept (the only
        // run reported with --benchmark_report_aggregates_only).
        for (const Run &r : Runs)
        {
            const bool bMedian = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if ((r.run_type == Run::RT_Iteration || bMedian) && !r.error_occurred)
            {
                Times[r.run_name.str()] = r.GetAdjustedRealTime();
                for (const auto &[strName, Counter] : r.counters)
                    Counters[r.run_name.str()][strName] = Counter.value;
            }
        }
        ConsoleReporter::ReportRuns(Runs);
    }

    // A row of a ratio table: the time of cpNumerator over that of
    // cpDenominator, printed as cpLabel.
    struct RatioRow
    {
        const char *cpLabel;
        const char *cpNumerator;
        const char *cpDenominator;
    };

    // Prints cpHeading and one line per row whose two runs both finished;
    // nothing when none did.
    template <class Rows>
    void PrintRatios(const char *cpHeading, const Rows &RowList) const
    {
        bool bHeader = false;
        for (const RatioRow &Row : RowList)
        {
            const auto Numerator = Times.find(Row.cpNumerator);
            const auto Denominator = Times.find(Row.cpDenominator);
            if (Numerator == Times.end() || Denominator == Times.end())
                continue;
            if (!bHeader)
            {
                std::printf("\n%s\n", cpHeading);
                bHeader = true;
            }
            std::printf("  %-24s %.2f\n", Row.cpLabel, Numerator->second / Denominator->second);
        }
    }
};
