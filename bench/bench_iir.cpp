// IIR filtering cost: nanoseconds per sample and section of the biquad
// cascades in float, double and extended (and with the wider history), and
// per sample of the direct forms, for a 4096-sample block in place at every
// processor level this machine has.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "dsp/primitives/clDSPLevel.h"
#include "dsp/primitives/clDSPOp.h"

namespace
{

constexpr int32_t lBlock = 4096;

template <class T>
std::vector<T> Noise()
{
    std::vector<T> v(lBlock);
    uint32_t uiState = 12345;
    for (auto &x : v)
    {
        uiState = uiState * 1664525u + 1013904223u;
        x = static_cast<T>(static_cast<int32_t>(uiState) * (0.25 / 2147483648.0));
    }
    return v;
}

// Low-pass sections at spread corners, b0 b1 b2 a0 a1 a2 each.
template <class T>
std::vector<T> Sections(clDSPOp &Op, int32_t lSections)
{
    std::vector<T> vAll;
    for (int32_t s = 0; s < lSections; s++)
    {
        double dC[6];
        Op.IIRLowpass(0.1 + 0.15 * s, 0.7 + 0.1 * s, dC);
        vAll.insert(vAll.end(), dC, dC + 6);
    }
    return vAll;
}

template <class Fn>
void RunAtLevel(benchmark::State &State, int32_t lUnits, Fn fnFilter)
{
    const clDSPLevel eLevel = static_cast<clDSPLevel>(State.range(0));
    if (!DSPLevelSupported(eLevel))
    {
        State.SkipWithError("processor lacks this level");
        return;
    }
    DSPForceLevel(eLevel);
    State.SetLabel(DSPLevelName(eLevel));
    for (auto _ : State)
        fnFilter();
    State.counters["per_sample_section"] = benchmark::Counter(
        static_cast<double>(State.iterations()) * lBlock * lUnits,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    DSPReleaseLevel();
}

// Cascade of range(1) sections; bExt: the wider-history form.
template <class T, bool bExt>
void Cascade(benchmark::State &State)
{
    std::unique_ptr<clDSPOp> spOp(dspop_new());
    const int32_t lSections = static_cast<int32_t>(State.range(1));
    const std::vector<T> vC = Sections<T>(*spOp, lSections);
    spOp->IIRInitializeCascade(vC.data(), 6, lSections);
    std::vector<T> v = Noise<T>();
    RunAtLevel(State, lSections, [&] {
        if constexpr (bExt)
            spOp->IIRFilterBiquadExt(v.data(), lBlock);
        else
            spOp->IIRFilterBiquad(v.data(), lBlock);
        benchmark::DoNotOptimize(v.data());
    });
}

// Direct form of order range(1): a moving average into a one-pole
// recursion (the cost depends only on the order).
template <class TState, class TData, bool bExt>
void Direct(benchmark::State &State)
{
    std::unique_ptr<clDSPOp> spOp(dspop_new());
    const int32_t lOrder = static_cast<int32_t>(State.range(1));
    std::vector<TState> vC(2 * (lOrder + 1), TState(0));
    for (int32_t k = 0; k <= lOrder; k++)
        vC[k] = TState(1) / TState(lOrder + 1);
    vC[lOrder + 1] = TState(1);
    vC[lOrder + 2] = TState(-0.5);
    spOp->IIRInitializeDirect(vC.data(), lOrder);
    std::vector<TData> v = Noise<TData>();
    RunAtLevel(State, 1, [&] {
        if constexpr (bExt)
            spOp->IIRFilterExt(v.data(), lBlock);
        else
            spOp->IIRFilter(v.data(), lBlock);
        benchmark::DoNotOptimize(v.data());
    });
}

void CascadeArgs(benchmark::internal::Benchmark *spBench)
{
    for (int iLevel = 0; iLevel < 4; iLevel++)
        for (int iSections : {1, 4})
            spBench->Args({iLevel, iSections});
}

void DirectArgs(benchmark::internal::Benchmark *spBench)
{
    for (int iLevel = 0; iLevel < 4; iLevel++)
        for (int iOrder : {2, 8})
            spBench->Args({iLevel, iOrder});
}

}  // namespace

BENCHMARK(Cascade<float, false>)->Name("BiquadFloat")->Apply(CascadeArgs);
BENCHMARK(Cascade<double, false>)->Name("BiquadDouble")->Apply(CascadeArgs);
BENCHMARK(Cascade<long double, false>)->Name("BiquadExtended")->Apply(CascadeArgs);
BENCHMARK(Cascade<float, true>)->Name("BiquadExtFloat")->Apply(CascadeArgs);
BENCHMARK(Cascade<double, true>)->Name("BiquadExtDouble")->Apply(CascadeArgs);
BENCHMARK(Direct<float, float, false>)->Name("DirectFloat")->Apply(DirectArgs);
BENCHMARK(Direct<double, double, false>)->Name("DirectDouble")->Apply(DirectArgs);
BENCHMARK(Direct<long double, double, true>)->Name("DirectExtDouble")->Apply(DirectArgs);
BENCHMARK(Direct<double, float, true>)->Name("DirectExtFloat")->Apply(DirectArgs);

BENCHMARK_MAIN();
