// The random generators and the quantiser. Generators in nanoseconds per
// value against std::mt19937 and a xoshiro256+ written here, on the same
// work (32-bit values, or doubles in [-1, 1] with the same scaling); the
// fills at every processor level this machine has. The quantiser per dither
// type in samples per second (double to left-justified 24-bit in 32, blocks
// of 4096), beside a TPDF quantiser written here on std::mt19937 and
// std::uniform_real_distribution. Ratio tables follow the usual report:
// our speed over the reference's (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/clTimeReporter.h"
#include "platform/ProcessorLevel.h"
#include "dsp/sdm/clDither.h"
#include "dsp/sdm/clFastPRNG.h"

namespace
{

// Times random number generators and dithering quantisers on blocks of one common size, so that
// times per iteration can be divided directly into speed ratios. The generator benchmarks either
// draw value by value through a shared loop or fill a block in one call at a forced processor
// level. The quantisers all convert the same synthetic signal. After the run, main looks up the
// recorded times by name and prints the ratios, which ties its strings to the registered names and
// arguments.
constexpr int32_t lBlock = 4096;

// xoshiro256+ (Blackman and Vigna), seeded by splitmix64.
class clXoshiro256Plus
{
public:
    // Expands one seed into four state words. The mixing steps are reversible and the counter
    // differs each time, so the four words differ and can't all be zero, a state xoshiro would
    // never leave. Seed 0 therefore works too.
    explicit clXoshiro256Plus(uint64_t uiSeed)
    {
        for (uint64_t &s : uiS)
        {
            uint64_t z = (uiSeed += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            s = z ^ (z >> 31);
        }
    }
    uint64_t Next()
    {
        // The sum is taken before the state moves on. Its lowest bits are the weakest of this
        // generator, which is why the callers below shift them out.
        const uint64_t uiResult = uiS[0] + uiS[3];
        // Saved now because uiS[1] is changed before the shifted value is needed.
        const uint64_t uiT = uiS[1] << 17;
        uiS[2] ^= uiS[0];
        uiS[3] ^= uiS[1];
        uiS[1] ^= uiS[2];
        uiS[0] ^= uiS[3];
        uiS[2] ^= uiT;
        uiS[3] = (uiS[3] << 45) | (uiS[3] >> 19);
        return uiResult;
    }

private:
    uint64_t uiS[4];
};

// Reports time per value: the rate counter divides the value count by the elapsed time and kInvert
// turns that over. With 1000 iterations in 8.192 ms, 4096000 values give 2 ns each. Call it after
// the timing loop, when the iteration count is complete.
void PerValue(benchmark::State &State)
{
    State.counters["per_value"] = benchmark::Counter(double(State.iterations()) * lBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Forces the level given by the benchmark's argument. On false nothing has been forced and the
// caller must return at once; on true the caller has to release the level when done.
bool AtLevel(benchmark::State &State)
{
    const clDSPLevel eLevel = static_cast<clDSPLevel>(State.range(0));
    if (!DSPLevelSupported(eLevel))
    {
        State.SkipWithError("processor lacks this level");
        return false;
    }
    DSPForceLevel(eLevel);
    State.SetLabel(DSPLevelName(eLevel));
    return true;
}

// Fills a block of T with fnNext() per element, per iteration.
template <class T, class Fn>
void Values(benchmark::State &State, Fn fnNext)
{
    std::vector<T> v(lBlock);
    for (auto _ : State)
    {
        for (T &t : v)
            t = fnNext();
        // Exposes the buffer's address, so that together with the next call the compiler can't
        // drop the stores as unused.
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    PerValue(State);
}

void KissNextU32(benchmark::State &State)
{
    clFastPRNG Gen;
    Gen.Seed(1);
    // Captured by reference, so the generator's state advances from call to call and block to
    // block.
    Values<uint32_t>(State, [&] { return Gen.NextU32(); });
}

template <class T>
void KissFill(benchmark::State &State)
{
    if (!AtLevel(State))
        return;
    clFastPRNG Gen;
    Gen.Seed(1);
    std::vector<T> v(lBlock);
    for (auto _ : State)
    {
        Gen.FillUniform(v.data(), lBlock);
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    PerValue(State);
    DSPReleaseLevel();
}

void XorshiftNextRandom(benchmark::State &State)
{
    clFastPRNG2 Gen;
    Gen.Seed(1);
    Values<double>(State, [&] { return Gen.NextRandom(); });
}

void Mt19937U32(benchmark::State &State)
{
    std::mt19937 Gen(1);
    Values<uint32_t>(State, [&] { return uint32_t(Gen()); });
}

void Mt19937Double(benchmark::State &State)
{
    std::mt19937 Gen(1);
    Values<double>(State, [&] { return double(uint32_t(Gen())) * clFastPRNG::FullScale - 1.0; });
}

void XoshiroU32(benchmark::State &State)
{
    clXoshiro256Plus Gen(1);
    Values<uint32_t>(State, [&] { return uint32_t(Gen.Next() >> 32); });
}

void XoshiroDouble(benchmark::State &State)
{
    clXoshiro256Plus Gen(1);
    // The shift leaves 53 bits, as many as a double holds exactly. Scaling gives 0 up to just
    // under 2, and the subtraction moves that to -1 up to just under 1.
    Values<double>(State, [&] { return double(Gen.Next() >> 11) * 0x1p-52 - 1.0; });
}

// Two sines with a combined peak of at most 0.7, so the quantisers work on a signal that stays
// clear of clipping.
std::vector<double> Music()
{
    std::vector<double> v(lBlock);
    for (int32_t i = 0; i < lBlock; i++)
        v[i] = 0.5 * std::sin(0.0123 * i) + 0.2 * std::sin(0.731 * i);
    return v;
}

// clDither of type range(0) at this machine's level.
void Dither(benchmark::State &State)
{
    clDither Quantiser;
    // The benchmark's argument is the dither type, and the same number indexes cpTypeNames in the
    // final table.
    Quantiser.Initialize(int32_t(State.range(0)), 24, 1);
    const std::vector<double> vSrc = Music();
    std::vector<int32_t> vDst(lBlock);
    for (auto _ : State)
    {
        Quantiser.ConvertMSB(vDst.data(), vSrc.data(), lBlock);
        benchmark::DoNotOptimize(vDst.data());
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * lBlock);
}

// The straightforward TPDF quantiser: two standard-library uniform draws a
// sample, llround, clipping, the same left-justified store.
void Mt19937TPDF(benchmark::State &State)
{
    std::mt19937 Gen(1);
    std::uniform_real_distribution<double> Uniform(-1.0, 1.0);
    const std::vector<double> vSrc = Music();
    std::vector<int32_t> vDst(lBlock);
    // One step below full scale leaves room for the noise: an input of 1.0 gives 8388606, and
    // noise of up to one step reaches at most 8388607.
    const double dScale = 8388607.0 - 1.0;
    for (auto _ : State)
    {
        for (int32_t i = 0; i < lBlock; i++)
        {
            // Half the sum of two uniform draws has a triangular distribution from -1 to 1, in
            // steps of the 24-bit output.
            const double dNoise = (Uniform(Gen) + Uniform(Gen)) * 0.5;
            const double dX = std::clamp(vSrc[i], -1.0, 1.0);
            const long long llY = std::clamp(std::llround(dX * dScale + dNoise), -8388608ll, 8388607ll);
            // Shifted as unsigned to move the 24 bits to the top of the word: 1 is stored as 256
            // and -1 as 0xFFFFFF00.
            vDst[i] = int32_t(uint32_t(llY) << 8);
        }
        benchmark::DoNotOptimize(vDst.data());
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * lBlock);
}

// Registers all four levels whatever the processor; AtLevel turns down the unsupported ones at run
// time.
void Levels(benchmark::internal::Benchmark *spBench)
{
    for (int iLevel = 0; iLevel < 4; iLevel++)
        spBench->Arg(iLevel);
}

// Indexed by dither type, so the order and the ten entries must match the range registered for
// Dither and the loop in main.
const char *cpTypeNames[10] = {"none", "NS1", "NS4", "NS9", "RPDF", "TPDF", "shaped", "NS5", "Gauss1", "LNS15"};

}  // namespace

BENCHMARK(KissNextU32);
BENCHMARK(Mt19937U32);
BENCHMARK(XoshiroU32);
// The explicit name replaces the template spelling, and the level's number is appended to it, as
// in KissFillDouble/2, the form main looks up.
BENCHMARK(KissFill<double>)->Name("KissFillDouble")->Apply(Levels);
BENCHMARK(KissFill<float>)->Name("KissFillFloat")->Apply(Levels);
BENCHMARK(XorshiftNextRandom);
BENCHMARK(Mt19937Double);
BENCHMARK(XoshiroDouble);
BENCHMARK(Dither)->DenseRange(0, 9);
BENCHMARK(Mt19937TPDF);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    auto Ratio = [&](const std::string &strOurs, const std::string &strTheirs, const char *cpLabel) {
        const auto Ours = Reporter.Times.find(strOurs);
        const auto Theirs = Reporter.Times.find(strTheirs);
        // Prints nothing when either benchmark was filtered out and so has no recorded time.
        if (Ours != Reporter.Times.end() && Theirs != Reporter.Times.end())
            std::printf("  %-44s %6.2f\n", cpLabel, Theirs->second / Ours->second);
    };
    // The fills are compared at the highest level detected, whose number is the argument in the
    // benchmark's name.
    const std::string strLevel = std::to_string(int(DSPLevelDetected()));
    std::printf("\nSpeed over the reference's (above 1: we are faster), fills at %s:\n",
                DSPLevelName(DSPLevelDetected()));
    Ratio("KissNextU32", "Mt19937U32", "KISS NextU32 / mt19937");
    Ratio("KissNextU32", "XoshiroU32", "KISS NextU32 / xoshiro256+ (top 32 bits)");
    Ratio("KissFillDouble/" + strLevel, "Mt19937Double", "KISS FillUniform double / mt19937");
    Ratio("KissFillDouble/" + strLevel, "XoshiroDouble", "KISS FillUniform double / xoshiro256+");
    Ratio("KissFillFloat/" + strLevel, "Mt19937Double", "KISS FillUniform float / mt19937 double");
    Ratio("XorshiftNextRandom", "Mt19937Double", "xorshift128+ NextRandom / mt19937");
    Ratio("XorshiftNextRandom", "XoshiroDouble", "xorshift128+ NextRandom / xoshiro256+");
    for (int iType = 0; iType < 10; iType++)
    {
        const std::string strLabel = std::string("quantiser ") + cpTypeNames[iType] + " / mt19937 TPDF";
        Ratio("Dither/" + std::to_string(iType), "Mt19937TPDF", strLabel.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
