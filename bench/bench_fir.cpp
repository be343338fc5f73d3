// FIR block filtering, in place, 4096 samples a call, for 15 to 16383 taps:
// clDSPOp in float and double at every processor level this machine has,
// beside liquid-dsp's firfilt_rrrf (float only) with the same taps. After the
// usual report a table gives the nanoseconds per output sample and the ratio
// to liquid-dsp (double rows are set against liquid-dsp's float filter).
#include <benchmark/benchmark.h>
#include <liquid/liquid.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/clBenchObject.h"
#include "bench/clFIRBenchData.h"
#include "platform/ProcessorLevel.h"
#include "dsp/primitives/clDSPOp.h"

namespace
{

constexpr int32_t lBlock = 4096;



template <class T>
void BM_Tarvanel(benchmark::State &State)
{
    const int32_t lTaps = int32_t(State.range(0));
    const clDSPLevel eLevel = static_cast<clDSPLevel>(State.range(1));
    if (!DSPLevelSupported(eLevel))
    {
        State.SkipWithError("processor lacks this level");
        return;
    }
    std::unique_ptr<clDSPOp> spOp = MakeBenchObject(false);
    const std::vector<T> vecTaps = FIRBenchTaps<T>(lTaps);
    spOp->FIRAllocate(vecTaps.data(), lTaps);
    std::vector<T> vecBuf = FIRBenchSignal<T>(lBlock);
    DSPForceLevel(eLevel);
    State.SetLabel(DSPLevelName(eLevel));
    for (auto _ : State)
    {
        spOp->FIRFilter(vecBuf.data(), lBlock);
        benchmark::DoNotOptimize(vecBuf.data());
        benchmark::ClobberMemory();
    }
    DSPReleaseLevel();
    State.SetItemsProcessed(State.iterations() * lBlock);
}

void BM_Liquid(benchmark::State &State)
{
    const int32_t lTaps = int32_t(State.range(0));
    std::vector<float> vecTapsF = FIRBenchTaps<float>(lTaps);
    firfilt_rrrf Filter = firfilt_rrrf_create(vecTapsF.data(), unsigned(lTaps));
    std::vector<float> vecBuf = FIRBenchSignal<float>(lBlock);
    for (auto _ : State)
    {
        firfilt_rrrf_execute_block(Filter, vecBuf.data(), unsigned(lBlock), vecBuf.data());
        benchmark::DoNotOptimize(vecBuf.data());
        benchmark::ClobberMemory();
    }
    firfilt_rrrf_destroy(Filter);
    State.SetItemsProcessed(State.iterations() * lBlock);
}

const int64_t llTapCounts[] = {15, 63, 255, 1023, 4095, 16383};

void OursArgs(benchmark::internal::Benchmark *b)
{
    for (int64_t llTaps : llTapCounts)
        for (clDSPLevel eLevel : DSPLevelAll)
            b->Args({llTaps, int64_t(eLevel)});
    b->ArgNames({"taps", "level"});
}

void LiquidArgs(benchmark::internal::Benchmark *b)
{
    for (int64_t llTaps : llTapCounts)
        b->Args({llTaps});
    b->ArgNames({"taps"});
}

BENCHMARK_TEMPLATE(BM_Tarvanel, float)->Apply(OursArgs);
BENCHMARK_TEMPLATE(BM_Tarvanel, double)->Apply(OursArgs);
BENCHMARK(BM_Liquid)->Apply(LiquidArgs);

// Console output as usual, and the times kept for the closing table.
class clRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &vecRuns) override
    {
        ConsoleReporter::ReportRuns(vecRuns);
        for (const Run &r : vecRuns)
        {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            // Names read "BM_Tarvanel<T>/taps:N/level:L" or "BM_Liquid/taps:N".
            const std::string strName = r.benchmark_name();
            long long llTaps = 0, llLevel = 0;
            std::sscanf(strName.c_str() + strName.find("/taps:"), "/taps:%lld/level:%lld", &llTaps, &llLevel);
            const double dNs = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit) /
                               double(lBlock);
            if (strName.rfind("BM_Liquid", 0) == 0)
                mapLiquid[llTaps] = dNs;
            else
                mapOurs[{strName.find("<float>") != std::string::npos ? "float" : "double", llTaps, llLevel}] =
                    dNs;
        }
    }

    void PrintTable() const
    {
        std::printf("\nns per output sample, in-place blocks of %d\n", lBlock);
        std::printf("%-7s %7s %-9s %12s %12s %8s\n", "type", "taps", "level", "Tarvanel", "liquid", "ratio");
        for (const auto &[Key, dOurs] : mapOurs)
        {
            const auto it = mapLiquid.find(std::get<1>(Key));
            if (it == mapLiquid.end())
                continue;
            std::printf("%-7s %7lld %-9s %12.2f %12.2f %8.2f\n", std::get<0>(Key).c_str(), std::get<1>(Key),
                        DSPLevelName(static_cast<clDSPLevel>(std::get<2>(Key))), dOurs, it->second,
                        dOurs / it->second);
        }
    }

private:
    using Key = std::tuple<std::string, long long, long long>;
    std::map<Key, double> mapOurs;
    std::map<long long, double> mapLiquid;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
