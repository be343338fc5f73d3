// IIR filtering cost: nanoseconds per sample and section of the portable
// biquad cascades in float, double and extended (and with the wider
// history), and per sample of the portable direct forms, for a 4096-sample
// block in place at every processor level this machine has. Then
// clDSPOp_IPP's filters (1, 2 and 4 sections, direct forms of order 2 and 8)
// beside the portable ones at this machine's level, with a table of the time
// ratios after the usual report.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/clBenchObject.h"
#include "bench/clTimeReporter.h"
#include "platform/ProcessorLevel.h"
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
    std::unique_ptr<clDSPOp> spOp = MakeBenchObject(false);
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
template <class T>
std::vector<T> DirectCoeffs(int32_t lOrder)
{
    std::vector<T> vC(2 * (lOrder + 1), T(0));
    for (int32_t k = 0; k <= lOrder; k++)
        vC[k] = T(1) / T(lOrder + 1);
    vC[lOrder + 1] = T(1);
    vC[lOrder + 2] = T(-0.5);
    return vC;
}

template <class TState, class TData, bool bExt>
void Direct(benchmark::State &State)
{
    std::unique_ptr<clDSPOp> spOp = MakeBenchObject(false);
    const int32_t lOrder = static_cast<int32_t>(State.range(1));
    const std::vector<TState> vC = DirectCoeffs<TState>(lOrder);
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

// clDSPOp_IPP (bVariant) or clDSPOp at the level this machine picks:
// range(0) sections of a cascade, or a direct form of order range(0).
template <class T, bool bVariant, bool bCascade>
void Compare(benchmark::State &State)
{
    std::unique_ptr<clDSPOp> spOp = MakeBenchObject(bVariant);
    const int32_t lUnits = static_cast<int32_t>(State.range(0));
    if constexpr (bCascade)
    {
        const std::vector<T> vC = Sections<T>(*spOp, lUnits);
        spOp->IIRInitializeCascade(vC.data(), 6, lUnits);
    }
    else
    {
        const std::vector<T> vC = DirectCoeffs<T>(lUnits);
        spOp->IIRInitializeDirect(vC.data(), lUnits);
    }
    std::vector<T> v = Noise<T>();
    for (auto _ : State)
    {
        if constexpr (bCascade)
            spOp->IIRFilterBiquad(v.data(), lBlock);
        else
            spOp->IIRFilter(v.data(), lBlock);
        benchmark::DoNotOptimize(v.data());
    }
    State.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(State.iterations()) * lBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Comparison rows: the variant's speed over the portable one's, per filter.
const clTimeReporter::RatioRow CompareRows[] = {
    {"VariantBiquadDouble/1", "PortableBiquadDouble/1", "VariantBiquadDouble/1"},
    {"VariantBiquadDouble/2", "PortableBiquadDouble/2", "VariantBiquadDouble/2"},
    {"VariantBiquadDouble/4", "PortableBiquadDouble/4", "VariantBiquadDouble/4"},
    {"VariantBiquadFloat/1", "PortableBiquadFloat/1", "VariantBiquadFloat/1"},
    {"VariantBiquadFloat/2", "PortableBiquadFloat/2", "VariantBiquadFloat/2"},
    {"VariantBiquadFloat/4", "PortableBiquadFloat/4", "VariantBiquadFloat/4"},
    {"VariantDirectDouble/2", "PortableDirectDouble/2", "VariantDirectDouble/2"},
    {"VariantDirectDouble/8", "PortableDirectDouble/8", "VariantDirectDouble/8"},
    {"VariantDirectFloat/2", "PortableDirectFloat/2", "VariantDirectFloat/2"},
    {"VariantDirectFloat/8", "PortableDirectFloat/8", "VariantDirectFloat/8"},
};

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

BENCHMARK(Compare<double, true, true>)->Name("VariantBiquadDouble")->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(Compare<double, false, true>)->Name("PortableBiquadDouble")->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(Compare<float, true, true>)->Name("VariantBiquadFloat")->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(Compare<float, false, true>)->Name("PortableBiquadFloat")->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(Compare<double, true, false>)->Name("VariantDirectDouble")->Arg(2)->Arg(8);
BENCHMARK(Compare<double, false, false>)->Name("PortableDirectDouble")->Arg(2)->Arg(8);
BENCHMARK(Compare<float, true, false>)->Name("VariantDirectFloat")->Arg(2)->Arg(8);
BENCHMARK(Compare<float, false, false>)->Name("PortableDirectFloat")->Arg(2)->Arg(8);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatios("clDSPOp_IPP's speed over clDSPOp's (above 1: clDSPOp_IPP is faster):", CompareRows);
    benchmark::Shutdown();
    return 0;
}
