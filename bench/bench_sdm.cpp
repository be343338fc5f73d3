// The delta-sigma modulator per kind at DSD64, DSD256 and DSD512 (modulator
// rate; kind 8 runs at half the bit rate as the converter drives it): a
// 1 kHz sine at -6 dBFS in blocks of 65536 samples, single thread (sample by
// sample, no pipeline). Reported: the real-time factor (seconds of audio per
// second of one core) and the multiply-adds per output bit of the kind's
// loops and error filter. The table at the end sets each real-time factor
// against the figures quoted for the best open-source 8th-order modulator on
// this machine kind (17x at DSD64, 4.5x at DSD256 per channel); that program
// is not run here, so the ratio is against those figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "dsp/sdm/clDeltaSigmaModulator.h"

namespace
{

constexpr int32_t lBlock = 65536;
constexpr int32_t lRates[3] = {2822400, 11289600, 22579200};
std::map<std::pair<int32_t, int32_t>, double> mapRTF;
std::map<int32_t, double> mapMAdds;

// Products and sums of one loop step: N - 1 gain products, the dither, the
// resonators and the input scale.
double LoopMAdds(uint32_t uiKind)
{
    const bool bSeventh = uiKind == 2 || uiKind == 4 || uiKind == 6 || uiKind == 7 ||
                          uiKind == 8 || uiKind == 11 || uiKind == 12 || uiKind == 14 ||
                          uiKind == 16 || uiKind == 18;
    return bSeventh ? 6 + 1 + 3 + 1 : 4 + 1 + 2 + 1;
}

void Modulate(benchmark::State &State)
{
    const uint32_t uiKind = uint32_t(State.range(0));
    const int32_t lRateIndex = int32_t(State.range(1));
    const int32_t lRate = uiKind == 8 ? lRates[lRateIndex] / 2 : lRates[lRateIndex];
    clDeltaSigmaModulator Mod;
    Mod.SetPipelines(false);
    Mod.SetBlockFilter(false);
    Mod.Initialize(lRate, uiKind, 1);
    Mod.Reset();
    std::vector<double> vIn(lBlock);
    for (int32_t i = 0; i < lBlock; i++)
        vIn[size_t(i)] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * i / lRate);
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

void Args(benchmark::internal::Benchmark *spBench)
{
    for (int64_t k = 0; k <= 18; k++)
        for (int64_t r = 0; r < 3; r++)
            spBench->Args({k, r});
    spBench->ArgNames({"kind", "rate"})->Unit(benchmark::kMillisecond)->MinTime(0.3);
}

BENCHMARK(Modulate)->Apply(Args);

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
            int32_t lKind = 0, lRate = 0;
            std::sscanf(R.benchmark_name().c_str(), "Modulate/kind:%d/rate:%d", &lKind, &lRate);
            mapRTF[{lKind, lRate}] = It->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nkind  madd/bit   RTF DSD64  DSD256  DSD512   vs 17x@DSD64  vs 4.5x@DSD256\n");
        for (int32_t k = 0; k <= 18; k++)
        {
            const double d64 = mapRTF[{k, 0}], d256 = mapRTF[{k, 1}], d512 = mapRTF[{k, 2}];
            std::printf("%4d  %8.0f  %9.2f %7.2f %7.2f   %11.2f  %14.2f\n", k, mapMAdds[k], d64, d256,
                        d512, d64 / 17.0, d256 / 4.5);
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
