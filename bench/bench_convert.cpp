// Sample conversion throughput for one 1/75-second block of 10240 samples,
// at every processor level this machine has.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/clBenchObject.h"
#include "platform/ProcessorLevel.h"
#include "dsp/primitives/clDSPOp.h"

namespace
{

// Measures sample format conversions of clDSPOp, one benchmark per conversion and processor level.
// Levels registers every level as a numeric argument, and RunAtLevel turns it back into the enum,
// forces it, times the conversion passed as a lambda and releases the level. Each benchmark makes
// its object and buffers before that call, so allocation is not timed. At 75 blocks a second,
// 10240 samples amount to 768000 samples per second.
constexpr int32_t lBlock = 10240;

std::unique_ptr<clDSPOp> MakeOp()
{
    return MakeBenchObject(false);
}

template <class Fn>
void RunAtLevel(benchmark::State &State, Fn fnConvert)
{
    const clDSPLevel eLevel = static_cast<clDSPLevel>(State.range(0));
    // Levels registers unsupported levels too, so they are turned away here, before the level is
    // forced; returning early then leaves nothing to release.
    if (!DSPLevelSupported(eLevel))
    {
        State.SkipWithError("processor lacks this level");
        return;
    }
    DSPForceLevel(eLevel);
    // The benchmark's name shows the level only as a number; the label adds its name.
    State.SetLabel(DSPLevelName(eLevel));
    for (auto _ : State)
        fnConvert();
    // Counts samples, not calls: a conversion in two steps still counts each sample once.
    State.SetItemsProcessed(State.iterations() * lBlock);
    DSPReleaseLevel();
}

void FloatToInt16(benchmark::State &State)
{
    auto spDSP = MakeOp();
    std::vector<float> vSrc(lBlock, 0.25f);
    std::vector<int16_t> vDst(lBlock);
    RunAtLevel(State, [&] {
        spDSP->Convert(vDst.data(), vSrc.data(), lBlock, false);
        benchmark::DoNotOptimize(vDst.data());
    });
}

void Int16ToFloat(benchmark::State &State)
{
    auto spDSP = MakeOp();
    std::vector<int16_t> vSrc(lBlock, 1234);
    std::vector<float> vDst(lBlock);
    RunAtLevel(State, [&] {
        spDSP->Convert(vDst.data(), vSrc.data(), lBlock, false);
        benchmark::DoNotOptimize(vDst.data());
    });
}

// Goes through 32-bit integers: the doubles become int32 first, then each is packed into 3 bytes,
// so the time covers both steps. The destination takes 30720 bytes.
void DoubleToPacked24(benchmark::State &State)
{
    auto spDSP = MakeOp();
    std::vector<int32_t> vInt(lBlock);
    std::vector<double> vSrc(lBlock, 0.25);
    std::vector<uint8_t> vDst(lBlock * 3);
    RunAtLevel(State, [&] {
        spDSP->ConvertBitsMSB(vInt.data(), vSrc.data(), lBlock, 32);
        spDSP->ConvertBitsMSB(vDst.data(), vInt.data(), lBlock, 24);
        benchmark::DoNotOptimize(vDst.data());
    });
}

void Packed24ToDouble(benchmark::State &State)
{
    auto spDSP = MakeOp();
    // With all bytes equal, each packed sample is 0x212121 in either byte order.
    std::vector<uint8_t> vSrc(lBlock * 3, 0x21);
    std::vector<int32_t> vInt(lBlock);
    std::vector<double> vDst(lBlock);
    RunAtLevel(State, [&] {
        // The way back also takes two steps, and here both calls are given 24 bits, where
        // DoubleToPacked24 passes 32 and then 24.
        spDSP->ConvertBits(vInt.data(), vSrc.data(), lBlock, 24);
        spDSP->ConvertBits(vDst.data(), vInt.data(), lBlock, 24);
        benchmark::DoNotOptimize(vDst.data());
    });
}

void DoubleToInt32(benchmark::State &State)
{
    auto spDSP = MakeOp();
    std::vector<double> vSrc(lBlock, 0.25);
    std::vector<int32_t> vDst(lBlock);
    RunAtLevel(State, [&] {
        spDSP->ConvertBits(vDst.data(), vSrc.data(), lBlock, 32);
        benchmark::DoNotOptimize(vDst.data());
    });
}

void Int32ToDouble(benchmark::State &State)
{
    auto spDSP = MakeOp();
    std::vector<int32_t> vSrc(lBlock, 123456789);
    std::vector<double> vDst(lBlock);
    RunAtLevel(State, [&] {
        spDSP->ConvertBits(vDst.data(), vSrc.data(), lBlock, 32);
        benchmark::DoNotOptimize(vDst.data());
    });
}

void FloatToDouble(benchmark::State &State)
{
    auto spDSP = MakeOp();
    std::vector<float> vSrc(lBlock, 0.25f);
    std::vector<double> vDst(lBlock);
    RunAtLevel(State, [&] {
        spDSP->Convert(vDst.data(), vSrc.data(), lBlock);
        benchmark::DoNotOptimize(vDst.data());
    });
}

// The cast must match the one in RunAtLevel, which reads the argument back as a clDSPLevel.
void Levels(benchmark::internal::Benchmark *spBench)
{
    for (clDSPLevel eLevel : DSPLevelAll)
        spBench->Arg(static_cast<int>(eLevel));
}

BENCHMARK(FloatToInt16)->Apply(Levels);
BENCHMARK(Int16ToFloat)->Apply(Levels);
BENCHMARK(DoubleToInt32)->Apply(Levels);
BENCHMARK(Int32ToDouble)->Apply(Levels);
BENCHMARK(DoubleToPacked24)->Apply(Levels);
BENCHMARK(Packed24ToDouble)->Apply(Levels);
BENCHMARK(FloatToDouble)->Apply(Levels);

}  // namespace

BENCHMARK_MAIN();
