// Console output as usual, plus each benchmark's least CPU time per
// iteration over its repetitions (in seconds) by name without the time-type
// suffix ("BM_OursChain/8/512"), for the tables of the benchmarks that
// measure the CPU time of the whole process.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class clCpuTimeReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Best;

    void ReportRuns(const std::vector<Run> &vecRuns) override
    {
        for (const Run &R : vecRuns)
        {
            if (R.run_type != Run::RT_Iteration || R.error_occurred || R.iterations == 0)
                continue;
            const double dSeconds = R.cpu_accumulated_time / double(R.iterations);
            const std::string strName = R.run_name.function_name + "/" + R.run_name.args;
            const auto it = Best.find(strName);
            if (it == Best.end() || dSeconds < it->second)
                Best[strName] = dSeconds;
        }
        ConsoleReporter::ReportRuns(vecRuns);
    }
    double Get(const std::string &strName) const
    {
        const auto it = Best.find(strName);
        return it == Best.end() ? 0.0 : it->second;
    }
};
