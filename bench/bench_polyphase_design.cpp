// Design time of the long polyphase prototypes at 48 -> 44.1 kHz (L = 147,
// M = 160): the extended type 9 decimator, the heaviest the engine asks for
// at this pair (207 * 160 + 1 taps per phase, 4 868 787 coefficients,
// Kaiser window), designed on a fresh object (window computed) and again on
// the same object (window reused); beside it types 5 (3 739 827
// coefficients) and 16 (655 473) and the Gauss kind 1 decimator (5 997 453).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dsp/resample/clPolyphaseExt.h"
#include "dsp/resample/clPolyphaseVariants.h"

namespace
{

constexpr int32_t lIn = 48000;
constexpr int32_t lOut = 44100;
constexpr int32_t lEngineLength = 1048576;

void ExtFresh(benchmark::State &State)
{
    const auto uiType = uint32_t(State.range(0));
    int32_t lLength = 0;
    for (auto _ : State)
    {
        clPolyphaseExt Design;
        Design.Initialize(lIn, lOut, uiType, lEngineLength);
        lLength = Design.GetLength();
        benchmark::DoNotOptimize(Design.GetCoefficients()[lLength / 2]);
    }
    State.counters["taps"] = double(lLength);
    State.counters["taps_per_s"] = benchmark::Counter(double(lLength), benchmark::Counter::kIsIterationInvariantRate);
}

void ExtReinitialised(benchmark::State &State)
{
    const auto uiType = uint32_t(State.range(0));
    clPolyphaseExt Design;
    Design.Initialize(lIn, lOut, uiType, lEngineLength);
    for (auto _ : State)
    {
        Design.Initialize(lIn, lOut, uiType, lEngineLength);
        benchmark::DoNotOptimize(Design.GetCoefficients()[Design.GetLength() / 2]);
    }
    State.counters["taps"] = double(Design.GetLength());
}

void GaussFresh(benchmark::State &State)
{
    int32_t lLength = 0;
    for (auto _ : State)
    {
        clPolyphaseGauss Design;
        Design.Initialize(lIn, lOut, 1u);
        lLength = Design.GetLength();
        benchmark::DoNotOptimize(Design.GetCoefficients()[lLength / 2]);
    }
    State.counters["taps"] = double(lLength);
}

}  // namespace

BENCHMARK(ExtFresh)->ArgName("type")->Arg(9)->Arg(5)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExtReinitialised)->ArgName("type")->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GaussFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
