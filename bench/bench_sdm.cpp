// The delta-sigma modulator per kind at DSD64, DSD256 and DSD512 (modulator
// rate; kind 8 runs at half the bit rate as the converter drives it): a
// 1 kHz sine at -6 dBFS in blocks of 65536 samples, single thread (sample by
// sample, no pipeline). Reported: the real-time factor (seconds of audio per
// second of one core) and the multiply-adds per output bit of the kind's
// loops and error filter. The reference, run in the same process on the same
// input, is a textbook modulator of the kind's order written here: a scalar
// double loop of integrators with the kind's bank-0 gains and resonators and
// a sign quantiser, one bit a byte packed MSB first, no dither, no limiter,
// no stability check (the error-correcting kinds run two such loops and an
// error filter). The table at the end gives both real-time factors per
// channel and our speed over the reference's (above 1: we are faster); with
// --benchmark_repetitions the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/clMedian.h"
#include "bench/clTextbookModulator.h"
#include "dsp/sdm/clDeltaSigmaModulator.h"

namespace
{

constexpr int32_t lBlock = 65536;
constexpr int32_t lRates[3] = {2822400, 11289600, 22579200};
std::map<std::pair<int32_t, int32_t>, std::vector<double>> mapRTF, mapReferenceRTF;
std::map<int32_t, double> mapMAdds;

int32_t ModulatorRate(uint32_t uiKind, int32_t lRateIndex)
{
    return uiKind == 8 ? lRates[lRateIndex] / 2 : lRates[lRateIndex];
}

std::vector<double> Sine(int32_t lRate)
{
    std::vector<double> vIn(lBlock);
    for (int32_t i = 0; i < lBlock; i++)
        vIn[size_t(i)] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * i / lRate);
    return vIn;
}

// Products and sums of one loop step: N - 1 gain products, the dither, the
// resonators and the input scale.
double LoopMAdds(uint32_t uiKind)
{
    return Order(uiKind) == 7 ? 6 + 1 + 3 + 1 : 4 + 1 + 2 + 1;
}

void Modulate(benchmark::State &State)
{
    const uint32_t uiKind = uint32_t(State.range(0));
    const int32_t lRateIndex = int32_t(State.range(1));
    const int32_t lRate = ModulatorRate(uiKind, lRateIndex);
    clDeltaSigmaModulator Mod;
    Mod.SetPipelines(false);
    Mod.SetBlockFilter(false);
    Mod.Initialize(lRate, uiKind, 1);
    Mod.Reset();
    const std::vector<double> vIn = Sine(lRate);
    std::vector<uint8_t> vOut(lBlock / 4);
    for (auto _ : State)
    {
        int32_t lBytes = int32_t(vOut.size());
        benchmark::DoNotOptimize(Mod.Process(vOut.data(), &lBytes, vIn.data(), lBlock, false));
    }
    const double dSeconds = double(State.iterations()) * lBlock / lRate;
    State.counters["rtf"] = benchmark::Counter(dSeconds, benchmark::Counter::kIsRate);
    const double dTaps = Mod.GetErrorFilterDelay() > 0 ? double(2 * Mod.GetErrorFilterDelay() - 1) : 0.0;
    const double dMAdds = (uiKind >= 9 ? 2.0 * LoopMAdds(uiKind) + dTaps : LoopMAdds(uiKind)) /
                          Mod.GetBitsPerCode();
    State.counters["madd/bit"] = dMAdds;
    mapMAdds[int32_t(uiKind)] = dMAdds;
    State.SetItemsProcessed(State.iterations() * lBlock);
}

void Reference(benchmark::State &State)
{
    const uint32_t uiKind = uint32_t(State.range(0));
    const int32_t lRate = ModulatorRate(uiKind, int32_t(State.range(1)));
    clTextbookModulator Mod(clDeltaSigmaModulator::LoopParams(uiKind, 0, lRate), Order(uiKind));
    const std::vector<double> vIn = Sine(lRate);
    std::vector<uint8_t> vOut(lBlock / 8);
    for (auto _ : State)
    {
        Mod.Process(vOut.data(), vIn.data(), lBlock);
        benchmark::DoNotOptimize(vOut.data());
        benchmark::ClobberMemory();
    }
    if (!Mod.Bounded())
        State.SkipWithError("the textbook loop diverged");
    State.counters["rtf"] = benchmark::Counter(double(State.iterations()) * lBlock / lRate, benchmark::Counter::kIsRate);
    State.SetItemsProcessed(State.iterations() * lBlock);
}

void Args(benchmark::internal::Benchmark *spBench)
{
    for (int64_t k = 0; k <= 18; k++)
        for (int64_t r = 0; r < 3; r++)
            spBench->Args({k, r});
    spBench->ArgNames({"kind", "rate"})->Unit(benchmark::kMillisecond)->MinTime(0.3);
}

BENCHMARK(Modulate)->Apply(Args);
BENCHMARK(Reference)->Apply(Args);

class clRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &vRuns) override
    {
        ConsoleReporter::ReportRuns(vRuns);
        for (const Run &R : vRuns)
        {
            const auto It = R.counters.find("rtf");
            if (It == R.counters.end())
                continue;
            if (R.run_type != Run::RT_Iteration || R.error_occurred)
                continue;
            int32_t lKind = 0, lRate = 0;
            const std::string strName = R.benchmark_name();
            const bool bReference = strName.rfind("Reference", 0) == 0;
            std::sscanf(strName.c_str() + strName.find('/'), "/kind:%d/rate:%d", &lKind, &lRate);
            (bReference ? mapReferenceRTF : mapRTF)[{lKind, lRate}].push_back(It->second.value);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nreal-time factor per channel (seconds of audio per second of one core), ours and the\n"
                    "textbook loop of the same order; speed = ours / textbook (above 1: we are faster)\n");
        std::printf("%4s %5s %8s", "kind", "order", "madd/bit");
        for (const char *cpRate : {"DSD64", "DSD256", "DSD512"})
            std::printf("   %6s ours  textbook  speed", cpRate);
        std::printf("\n");
        for (int32_t k = 0; k <= 18; k++)
        {
            std::printf("%4d %5d %8.0f", k, Order(uint32_t(k)), mapMAdds[k]);
            for (int32_t r = 0; r < 3; r++)
            {
                const double dOurs = Median(mapRTF[{k, r}]), dTheirs = Median(mapReferenceRTF[{k, r}]);
                std::printf("   %11.2f %9.2f %6.2f", dOurs, dTheirs, dOurs / dTheirs);
            }
            std::printf("\n");
        }
    }

};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
