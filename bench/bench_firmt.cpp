// Pooled FIR filtering: clDSPOp::FIRFilterMT with 2 to 8 pool workers beside
// FIRFilter on the calling thread (workers:1), in place, 4096 samples a call,
// for 4096 to 65536 taps, float and double. After the usual report a table
// gives the milliseconds per block and the speed-up over FIRFilter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/clBenchObject.h"
#include "bench/clFIRBenchData.h"
#include "dsp/primitives/clDSPOp.h"

namespace
{

constexpr int32_t lBlock = 4096;


template <class T>
void BM_FIRFilterMT(benchmark::State &State)
{
    const int32_t lTaps = int32_t(State.range(0));
    const int32_t lWorkers = int32_t(State.range(1));
    // The pool size is read when the object is made.
    setenv("DSP_USE_THREADPOOLS", std::to_string(lWorkers).c_str(), 1);
    std::unique_ptr<clDSPOp> spOp = MakeBenchObject(false);
    const std::vector<T> vecTaps = FIRBenchTaps<T>(lTaps);
    spOp->FIRAllocate(vecTaps.data(), lTaps);
    std::vector<T> vecBuf = FIRBenchSignal<T>(lBlock);
    if (lWorkers > 1)
        spOp->FIRFilterMT(vecBuf.data(), lBlock);  // starts the pool
    for (auto _ : State)
    {
        if (lWorkers > 1)
            spOp->FIRFilterMT(vecBuf.data(), lBlock);
        else
            spOp->FIRFilter(vecBuf.data(), lBlock);
        benchmark::DoNotOptimize(vecBuf.data());
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * lBlock);
}

void Args(benchmark::internal::Benchmark *b)
{
    for (int64_t llTaps : {4096, 16384, 65536})
        for (int64_t llWorkers = 1; llWorkers <= 8; llWorkers++)
            b->Args({llTaps, llWorkers});
    b->ArgNames({"taps", "workers"});
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_FIRFilterMT, float)->Apply(Args);
BENCHMARK_TEMPLATE(BM_FIRFilterMT, double)->Apply(Args);

// Console output as usual, and the times kept for the closing table.
class clSpeedUpReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &vecRuns) override
    {
        ConsoleReporter::ReportRuns(vecRuns);
        for (const Run &r : vecRuns)
        {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            // Names read "BM_FIRFilterMT<T>/taps:N/workers:W/real_time".
            const std::string strName = r.benchmark_name();
            long long llTaps = 0, llWorkers = 0;
            std::sscanf(strName.c_str() + strName.find("/taps:"), "/taps:%lld/workers:%lld", &llTaps,
                        &llWorkers);
            const double dMs = r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            mapTimes[{strName.find("<float>") != std::string::npos ? "float" : "double", llTaps, llWorkers}] =
                dMs;
        }
    }

    void PrintTable() const
    {
        std::printf("\nms per in-place block of %d; speed-up over FIRFilter (workers 1)\n", lBlock);
        std::printf("%-7s %7s %8s %10s %9s\n", "type", "taps", "workers", "ms", "speed-up");
        for (const auto &[Key, dMs] : mapTimes)
        {
            const auto it = mapTimes.find({std::get<0>(Key), std::get<1>(Key), 1});
            if (it == mapTimes.end())
                continue;
            std::printf("%-7s %7lld %8lld %10.3f %9.2f\n", std::get<0>(Key).c_str(), std::get<1>(Key),
                        std::get<2>(Key), dMs, it->second / dMs);
        }
    }

private:
    std::map<std::tuple<std::string, long long, long long>, double> mapTimes;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // DSP_PARALLEL_THREADS above 2 would replace the pool size.
    unsetenv("DSP_PARALLEL_THREADS");
    clSpeedUpReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
