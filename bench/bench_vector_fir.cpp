// FIR block filtering, in place, 4096 samples a call, float and double:
// clDSPOp_IPP::FIRFilter (platform::VectorFIR) beside the portable
// clDSPOp::FIRFilter for 15 to 16383 taps, and the two forms of
// platform::VectorFIR forced, at every processor level this machine has, for
// the tap count where the transform overtakes the direct form. After the
// usual report two tables give the time ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/clBenchObject.h"
#include "bench/clFIRBenchData.h"
#include "bench/clTimeReporter.h"
#include "platform/ProcessorLevel.h"
#include "platform/vector/VectorFIR.h"

namespace
{

// Times FIR filtering with Google Benchmark and turns the times into ratios. BM_Object runs a
// whole DSP object and BM_Form a platform::VectorFIR with its form and processor level fixed; both
// build taps and signal before the timed loop. The argument functions register the combinations,
// the reporter collects times by benchmark name during the run, and PrintTables then rebuilds
// those names to look the times up. Names, argument order and tap lists therefore have to stay in
// step.
constexpr int32_t lBlock = 4096;



// Range 0: taps; range 1: 1 for clDSPOp_IPP, 0 for the portable clDSPOp.
template <class T>
void BM_Object(benchmark::State &State)
{
    const int32_t lTaps = int32_t(State.range(0));
    std::unique_ptr<clDSPOp> spOp = MakeBenchObject(State.range(1) != 0);
    const std::vector<T> vecTaps = FIRBenchTaps<T>(lTaps);
    spOp->FIRAllocate(vecTaps.data(), lTaps);
    std::vector<T> vecBuf = FIRBenchSignal<T>(lBlock);
    for (auto _ : State)
    {
        // The filter works in place, so a pass takes the previous pass's output as its input.
        // Restoring the signal here would add a copy to the measured time.
        spOp->FIRFilter(vecBuf.data(), lBlock);
        benchmark::DoNotOptimize(vecBuf.data());
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * lBlock);
}

// Range 0: taps; range 1: level; range 2: 1 for the transform, 0 direct.
template <class T>
void BM_Form(benchmark::State &State)
{
    const int32_t lTaps = int32_t(State.range(0));
    const clDSPLevel eLevel = static_cast<clDSPLevel>(State.range(1));
    // FormArgs registers levels without asking whether the machine has them, so the check belongs
    // here. Both early returns come before DSPForceLevel, so a skipped run leaves no level forced.
    if (!DSPLevelSupported(eLevel))
    {
        State.SkipWithError("processor lacks this level");
        return;
    }
    using Form = typename platform::VectorFIR<T>::Form;
    platform::VectorFIR<T> Filter;
    const std::vector<T> vecTaps = FIRBenchTaps<T>(lTaps);
    if (Filter.Init(vecTaps.data(), lTaps, State.range(2) != 0 ? Form::Transform : Form::Direct) !=
        platform::VectorStatus::Ok)
    {
        State.SkipWithError("set-up failed");
        return;
    }
    // The history is one sample shorter than the filter, 15 for 16 taps. It starts as zeros and is
    // kept across the iterations.
    std::vector<T> vecDelay(size_t(lTaps - 1));
    std::vector<T> vecBuf = FIRBenchSignal<T>(lBlock);
    DSPForceLevel(eLevel);
    State.SetLabel(DSPLevelName(eLevel));
    for (auto _ : State)
    {
        Filter.Filter(vecBuf.data(), vecBuf.data(), lBlock, vecDelay.data());
        benchmark::DoNotOptimize(vecBuf.data());
        benchmark::ClobberMemory();
    }
    // The forced level is not tied to a local object, so it has to be released by hand before the
    // next benchmark runs.
    DSPReleaseLevel();
    State.SetItemsProcessed(State.iterations() * lBlock);
}

const int64_t llObjectTaps[] = {15, 63, 255, 1023, 4095, 16383};
const int64_t llFormTaps[] = {16, 24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 256};

void ObjectArgs(benchmark::internal::Benchmark *b)
{
    // Six tap counts and two objects give 12 runs for each sample type. The argument order must
    // match the State.range() indices in BM_Object, and the names set below become part of the
    // benchmark name, as in BM_Object<float>/taps:15/vector:0.
    for (int64_t llTaps : llObjectTaps)
        for (int64_t llVector : {0, 1})
            b->Args({llTaps, llVector});
    b->ArgNames({"taps", "vector"});
}

void FormArgs(benchmark::internal::Benchmark *b)
{
    for (clDSPLevel eLevel : DSPLevelAll)
        for (int64_t llTaps : llFormTaps)
            for (int64_t llTransform : {0, 1})
                b->Args({llTaps, int64_t(eLevel), llTransform});
    b->ArgNames({"taps", "level", "transform"});
}

BENCHMARK_TEMPLATE(BM_Object, float)->Apply(ObjectArgs);
BENCHMARK_TEMPLATE(BM_Object, double)->Apply(ObjectArgs);
BENCHMARK_TEMPLATE(BM_Form, float)->Apply(FormArgs);
BENCHMARK_TEMPLATE(BM_Form, double)->Apply(FormArgs);

double Find(const clTimeReporter &Reporter, const std::string &strName)
{
    const auto it = Reporter.Times.find(strName);
    // -1 marks a benchmark without a recorded time, such as one filtered out on the command line;
    // PrintTables tests for above zero before it divides.
    return it == Reporter.Times.end() ? -1.0 : it->second;
}

void PrintTables(const clTimeReporter &Reporter)
{
    std::printf("\nclDSPOp_IPP::FIRFilter speed over clDSPOp::FIRFilter (above 1: clDSPOp_IPP is faster)\n");
    std::printf("%-7s %7s %8s\n", "type", "taps", "ratio");
    for (const char *cpType : {"float", "double"})
        for (int64_t llTaps : llObjectTaps)
        {
            const std::string strBase = std::string("BM_Object<") + cpType + ">/taps:" + std::to_string(llTaps);
            const double dPortable = Find(Reporter, strBase + "/vector:0");
            const double dVector = Find(Reporter, strBase + "/vector:1");
            // A row needs both times. With 3.0 for the portable object and 1.5 for the vector one
            // it prints 2.000.
            if (dPortable > 0.0 && dVector > 0.0)
                std::printf("%-7s %7lld %8.3f\n", cpType, (long long)llTaps, dPortable / dVector);
        }

    std::printf("\nplatform::VectorFIR transform time / direct time (below 1: the transform wins)\n");
    std::printf("%-7s %-9s", "type", "level");
    for (int64_t llTaps : llFormTaps)
        std::printf(" %6lld", (long long)llTaps);
    std::printf("\n");
    for (const char *cpType : {"float", "double"})
        for (clDSPLevel eLevel : DSPLevelAll)
        {
            if (!DSPLevelSupported(eLevel))
                continue;
            std::printf("%-7s %-9s", cpType, DSPLevelName(eLevel));
            for (int64_t llTaps : llFormTaps)
            {
                const std::string strBase = std::string("BM_Form<") + cpType + ">/taps:" + std::to_string(llTaps) +
                                            "/level:" + std::to_string(int(eLevel));
                const double dDirect = Find(Reporter, strBase + "/transform:0");
                const double dTransform = Find(Reporter, strBase + "/transform:1");
                // This ratio has the candidate on top, unlike the first table: 2.0 direct and 1.0
                // transform print 0.50. A missing time prints a dash, so the later tap counts keep
                // their columns.
                if (dDirect > 0.0 && dTransform > 0.0)
                    std::printf(" %6.2f", dTransform / dDirect);
                else
                    std::printf(" %6s", "-");
            }
            std::printf("\n");
        }
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    PrintTables(Reporter);
    benchmark::Shutdown();
    return 0;
}
