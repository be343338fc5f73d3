// FIR block filtering, in place, 4096 samples a call, for 15 to 16383 taps:
// clDSPOp in float and double at every processor level this machine has,
// beside a strong reference in the same precision with the same taps: up to
// 255 taps a dot product per output over the history (VOLK's fastest float
// kernel; a plain AVX2 FMA loop for double, which VOLK lacks), from 1023
// taps FFTW overlap-save fast convolution (FFTW_MEASURE). liquid-dsp's
// firfilt_rrrf (float) is shown too. After the usual report a table gives
// the nanoseconds per output sample, our speed over the reference's and
// liquid-dsp's, and our multiply-adds per second beside the peak of the
// level used.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <liquid/liquid.h>

#include <complex>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/clBenchObject.h"
#include "bench/clFIRBenchData.h"
#include "bench/clPlainKernels.h"
#include "platform/ProcessorLevel.h"
#include "dsp/primitives/clDSPOp.h"

namespace
{

// The convolver classes below size their buffers from this, and each call of their Filter reads
// and overwrites exactly this many samples.
constexpr int32_t lBlock = 4096;



template <class T>
void BM_Tarvanel(benchmark::State &State)
{
    const int32_t lTaps = int32_t(State.range(0));
    const clDSPLevel eLevel = static_cast<clDSPLevel>(State.range(1));
    // This check comes before the level is forced, so the early return has nothing to release. The
    // reporter drops skipped runs, so such a level gets no table row.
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
        // The buffer is both input and output, so each iteration filters the result of the one
        // before.
        spOp->FIRFilter(vecBuf.data(), lBlock);
        benchmark::DoNotOptimize(vecBuf.data());
        benchmark::ClobberMemory();
    }
    // Pairs with DSPForceLevel above, so that the forced level does not carry over into the
    // benchmarks that run next.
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

// A dot product costs one multiply-add per tap and output, so long filters go to the transform
// instead: of the registered lengths, 15, 63 and 255 use clDirect, 1023 and up clFastConvolution.
constexpr int32_t lDirectMaxTaps = 255;

// FFTW in float or double.
template <class T>
struct clFFTWTraits;

// std::complex<float> has the layout of fftwf_complex, real part then imaginary, which is what the
// casts rely on. A plan is bound to the arrays it was made with, and Run transforms those same
// arrays.
template <>
struct clFFTWTraits<float>
{
    using Plan = fftwf_plan;
    static Plan Forward(int n, float *r, std::complex<float> *c)
    {
        return fftwf_plan_dft_r2c_1d(n, r, reinterpret_cast<fftwf_complex *>(c), FFTW_MEASURE);
    }
    // This complex-to-real transform destroys its input c, so the spectrum must be computed afresh
    // before each run.
    static Plan Inverse(int n, std::complex<float> *c, float *r)
    {
        return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex *>(c), r, FFTW_MEASURE);
    }
    static void Run(Plan p) { fftwf_execute(p); }
    static void Destroy(Plan p) { fftwf_destroy_plan(p); }
};

template <>
struct clFFTWTraits<double>
{
    using Plan = fftw_plan;
    static Plan Forward(int n, double *r, std::complex<double> *c)
    {
        return fftw_plan_dft_r2c_1d(n, r, reinterpret_cast<fftw_complex *>(c), FFTW_MEASURE);
    }
    static Plan Inverse(int n, std::complex<double> *c, double *r)
    {
        return fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex *>(c), r, FFTW_MEASURE);
    }
    static void Run(Plan p) { fftw_execute(p); }
    static void Destroy(Plan p) { fftw_destroy_plan(p); }
};

// Overlap-save: each block of lBlock inputs joins the last lTaps - 1 inputs
// in one transform of the next power of two.
template <class T>
class clFastConvolution
{
public:
    clFastConvolution(const std::vector<T> &vecTaps) : lTaps(int32_t(vecTaps.size()))
    {
        // Finds the smallest power of two that holds history and block: 1023 taps need 5118 and
        // 4095 need 8190, both giving 8192; 16383 need 20478 and give 32768.
        while (lSize < lTaps - 1 + lBlock)
            lSize *= 2;
        // The buffers get their final size before planning because the plans keep their addresses;
        // resizing vecTime or vecSpec later would leave the plans pointing at freed memory.
        vecTime.assign(size_t(lSize), T(0));
        vecSpec.assign(size_t(lSize / 2 + 1), {});
        vecFilter.assign(size_t(lSize / 2 + 1), {});
        Forward = clFFTWTraits<T>::Forward(lSize, vecTime.data(), vecSpec.data());
        Inverse = clFFTWTraits<T>::Inverse(lSize, vecSpec.data(), vecTime.data());
        // Planning with FFTW_MEASURE overwrites the arrays, so they are cleared only now, before
        // the taps go in.
        std::fill(vecTime.begin(), vecTime.end(), T(0));
        // FFTW does not normalise, so a forward and an inverse run together multiply by lSize.
        // Dividing the taps once here cancels that at no cost per block.
        for (int32_t i = 0; i < lTaps; i++)
            vecTime[size_t(i)] = vecTaps[size_t(i)] / T(lSize);
        clFFTWTraits<T>::Run(Forward);
        // vecSpec is the fixed output of Forward and the next block overwrites it, so the taps'
        // spectrum is kept in a copy.
        vecFilter = vecSpec;
        vecHistory.assign(size_t(lTaps - 1), T(0));
    }
    ~clFastConvolution()
    {
        clFFTWTraits<T>::Destroy(Forward);
        clFFTWTraits<T>::Destroy(Inverse);
    }
    // A copy would share the plans, which point into the first object's buffers, and both
    // destructors would destroy them.
    clFastConvolution(const clFastConvolution &) = delete;
    clFastConvolution &operator=(const clFastConvolution &) = delete;

    void Filter(T *tpData)
    {
        const size_t sizeHist = size_t(lTaps - 1);
        // vecTime is laid out as lTaps - 1 old inputs, the 4096 new ones, then zeros up to lSize.
        std::copy(vecHistory.begin(), vecHistory.end(), vecTime.begin());
        std::copy(tpData, tpData + lBlock, vecTime.begin() + long(sizeHist));
        std::fill(vecTime.begin() + long(sizeHist) + lBlock, vecTime.end(), T(0));
        // Saves the last lTaps - 1 inputs for the next call, and must do so before the inverse
        // transform overwrites vecTime. With 16383 taps the history is longer than a block: 12286
        // of its 16382 samples are old ones moved down by 4096.
        std::copy(vecTime.begin() + lBlock, vecTime.begin() + lBlock + long(sizeHist), vecHistory.begin());
        clFFTWTraits<T>::Run(Forward);
        for (size_t k = 0; k < vecSpec.size(); k++)
            vecSpec[k] *= vecFilter[k];
        clFFTWTraits<T>::Run(Inverse);
        // The product of spectra is a circular convolution, whose wrap-around reaches only the
        // first lTaps - 1 outputs. The block's own outputs start right after them.
        std::copy(vecTime.begin() + long(sizeHist), vecTime.begin() + long(sizeHist) + lBlock, tpData);
    }

private:
    int32_t lTaps;
    int32_t lSize = 2;
    std::vector<T> vecTime, vecHistory;
    std::vector<std::complex<T>> vecSpec, vecFilter;
    typename clFFTWTraits<T>::Plan Forward, Inverse;
};

// Direct form: the history and the block side by side, one dot product per
// output against the reversed taps.
template <class T>
class clDirect
{
public:
    clDirect(const std::vector<T> &vecTaps)
        : lTaps(int32_t(vecTaps.size())),
          tpRev(static_cast<T *>(volk_malloc(sizeof(T) * vecTaps.size(), volk_get_alignment()))),
          tpLine(static_cast<T *>(volk_malloc(sizeof(T) * size_t(lTaps - 1 + lBlock), volk_get_alignment())))
    {
        // With the taps reversed, a plain forward dot product is a convolution: the newest sample,
        // tpLine[i + lTaps - 1], meets vecTaps[0].
        for (int32_t i = 0; i < lTaps; i++)
            tpRev[i] = vecTaps[size_t(lTaps - 1 - i)];
        // Zeros stand for the inputs before the first call, which would otherwise read
        // uninitialised memory as history.
        std::fill(tpLine, tpLine + lTaps - 1 + lBlock, T(0));
    }
    ~clDirect()
    {
        // Memory from volk_malloc has to be returned through volk_free.
        volk_free(tpRev);
        volk_free(tpLine);
    }
    clDirect(const clDirect &) = delete;
    clDirect &operator=(const clDirect &) = delete;

    void Filter(T *tpData)
    {
        // The last lTaps - 1 samples of the line move to its front before the new block lands
        // behind them; the other order would lose the history. For 15 taps, samples 4096 to 4109
        // go to 0 to 13 and the block starts at 14.
        std::memmove(tpLine, tpLine + lBlock, sizeof(T) * size_t(lTaps - 1));
        std::copy(tpData, tpData + lBlock, tpLine + lTaps - 1);
        // The inputs are read from tpLine, so writing results over tpData does not disturb later
        // outputs.
        for (int32_t i = 0; i < lBlock; i++)
        {
            if constexpr (std::is_same_v<T, float>)
                volk_32f_x2_dot_prod_32f(tpData + i, tpLine + i, tpRev, unsigned(lTaps));
            else
                tpData[i] = PlainDot(tpLine + i, tpRev, lTaps);
        }
    }

private:
    // Must stay declared ahead of tpLine: members are initialised in declaration order, and the
    // size of tpLine is computed from lTaps.
    int32_t lTaps;
    T *tpRev;
    T *tpLine;
    
};

template <class T>
void BM_Reference(benchmark::State &State)
{
    const int32_t lTaps = int32_t(State.range(0));
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
    {
        State.SkipWithError("processor lacks AVX2 with FMA");
        return;
    }
    const std::vector<T> vecTaps = FIRBenchTaps<T>(lTaps);
    std::vector<T> vecBuf = FIRBenchSignal<T>(lBlock);
    // A generic lambda, so the timed loop is compiled for each convolver type and calls Filter
    // directly. Buffers and FFTW plans are made before it starts and stay out of the timing.
    auto Loop = [&](auto &Filter) {
        for (auto _ : State)
        {
            Filter.Filter(vecBuf.data());
            benchmark::DoNotOptimize(vecBuf.data());
            benchmark::ClobberMemory();
        }
    };
    if (lTaps <= lDirectMaxTaps)
    {
        clDirect<T> Filter(vecTaps);
        Loop(Filter);
        // The reporter stores this label and prints it in the "reference is" column.
        State.SetLabel(std::is_same_v<T, float> ? "VOLK " + VolkBestDot() : "FMA loop");
    }
    else
    {
        clFastConvolution<T> Filter(vecTaps);
        Loop(Filter);
        State.SetLabel("FFTW overlap-save");
    }
    State.SetItemsProcessed(State.iterations() * lBlock);
}

const int64_t llTapCounts[] = {15, 63, 255, 1023, 4095, 16383};

// Registers every level, even those this machine lacks; BM_Tarvanel skips them when run. The
// argument names become part of the benchmark name, "/taps:15/level:2", which the reporter parses,
// so both must change together.
void OursArgs(benchmark::internal::Benchmark *b)
{
    for (int64_t llTaps : llTapCounts)
        for (clDSPLevel eLevel : DSPLevelAll)
            b->Args({llTaps, int64_t(eLevel)});
    b->ArgNames({"taps", "level"});
}

// Serves BM_Reference too; neither has a level argument.
void LiquidArgs(benchmark::internal::Benchmark *b)
{
    for (int64_t llTaps : llTapCounts)
        b->Args({llTaps});
    b->ArgNames({"taps"});
}

BENCHMARK_TEMPLATE(BM_Tarvanel, float)->Apply(OursArgs);
BENCHMARK_TEMPLATE(BM_Tarvanel, double)->Apply(OursArgs);
BENCHMARK(BM_Liquid)->Apply(LiquidArgs);
BENCHMARK_TEMPLATE(BM_Reference, float)->Apply(LiquidArgs);
BENCHMARK_TEMPLATE(BM_Reference, double)->Apply(LiquidArgs);

// Peak multiply-adds per second of one core at a level: two FMA pipes at
// AVX2 and above (8 float or 4 double lanes at AVX2, 16 or 8 at AVX-512),
// one multiply and one add pipe below it, at the nominal clock.
double PeakMacs(clDSPLevel eLevel, bool bDouble)
{
    const double dHz = benchmark::CPUInfo::Get().cycles_per_second;
    const std::string strLevel = DSPLevelName(eLevel);
    // These defaults hold for levels below AVX. The names are compared whole, so "AVX" does not
    // also catch "AVX2". At 3 GHz, AVX2 gives 3e9 * 2 * 8 = 48e9 in float and half that in double.
    double dLanes = 4, dPipes = 1;
    if (strLevel == "AVX")
        dLanes = 8;
    else if (strLevel == "AVX2")
        dLanes = 8, dPipes = 2;
    else if (strLevel.find("512") != std::string::npos)
        dLanes = 16, dPipes = 2;
    return dHz * dPipes * (bDouble ? dLanes / 2 : dLanes);
}

// Console output as usual, and the times kept for the closing table.
class clRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &vecRuns) override
    {
        ConsoleReporter::ReportRuns(vecRuns);
        for (const Run &r : vecRuns)
        {
            // Leaves out aggregates such as mean and median as well as skipped runs. With
            // repetitions, each run overwrites the one before it in the maps, so the last one
            // counts.
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            // Names read "BM_Tarvanel<T>/taps:N/level:L", "BM_Reference<T>/taps:N"
            // or "BM_Liquid/taps:N".
            const std::string strName = r.benchmark_name();
            long long llTaps = 0, llLevel = 0;
            // Names without a level part end the scan after the taps, and llLevel keeps its 0.
            std::sscanf(strName.c_str() + strName.find("/taps:"), "/taps:%lld/level:%lld", &llTaps, &llLevel);
            // The multiplier is the number of time units in a second, so dividing by it gives
            // seconds per iteration. A call of 8192 ns comes out as 2 ns per sample.
            const double dNs = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit) /
                               double(lBlock);
            // "BM_Liquid" has no type in its name and so reads as "double" here, which does not
            // matter because mapLiquid is keyed by taps alone.
            const std::string strType = strName.find("<float>") != std::string::npos ? "float" : "double";
            if (strName.rfind("BM_Liquid", 0) == 0)
                mapLiquid[llTaps] = dNs;
            else if (strName.rfind("BM_Reference", 0) == 0)
                mapReference[{strType, llTaps}] = {dNs, r.report_label};
            else
                mapOurs[{strType, llTaps, llLevel}] = dNs;
        }
    }

    void PrintTable() const
    {
        std::printf("\nns per output sample, in-place blocks of %d; speed = their time / ours (above 1: we are\n"
                    "faster; liquid-dsp is float only); GMAC/s = our multiply-adds per second, peak = one core's\n"
                    "at the level (2 FMA pipes from AVX2, mul + add pipes below, %.2f GHz nominal)\n",
                    lBlock, benchmark::CPUInfo::Get().cycles_per_second * 1e-9);
        std::printf("%-7s %7s %-9s %10s %10s %-22s %8s %10s %8s %8s %8s\n", "type", "taps", "level", "Tarvanel",
                    "reference", "reference is", "speed", "liquid", "speed", "GMAC/s", "peak");
        // The map's order sets the rows: double before float, then by taps, then by level.
        // Reference cells stay empty when a filter left those runs out.
        for (const auto &[Key, dOurs] : mapOurs)
        {
            const auto &[strType, llTaps, llLevel] = Key;
            const clDSPLevel eLevel = static_cast<clDSPLevel>(llLevel);
            const auto itRef = mapReference.find({strType, llTaps});
            const auto itLiquid = mapLiquid.find(llTaps);
            char cRef[32] = "", cRefSpeed[32] = "", cLiquid[32] = "", cLiquidSpeed[32] = "";
            std::string strRef;
            if (itRef != mapReference.end())
            {
                std::snprintf(cRef, sizeof(cRef), "%.2f", itRef->second.first);
                std::snprintf(cRefSpeed, sizeof(cRefSpeed), "%.2f", itRef->second.first / dOurs);
                strRef = itRef->second.second;
            }
            if (itLiquid != mapLiquid.end() && strType == "float")
            {
                std::snprintf(cLiquid, sizeof(cLiquid), "%.2f", itLiquid->second);
                std::snprintf(cLiquidSpeed, sizeof(cLiquidSpeed), "%.2f", itLiquid->second / dOurs);
            }
            // Taps per output divided by nanoseconds per output is directly GMAC/s: 255 taps at 2
            // ns give 127.50. This counts one multiply-add per tap, whatever method did the
            // filtering.
            std::printf("%-7s %7lld %-9s %10.2f %10s %-22s %8s %10s %8s %8.2f %8.1f\n", strType.c_str(), llTaps,
                        DSPLevelName(eLevel), dOurs, cRef, strRef.c_str(), cRefSpeed, cLiquid, cLiquidSpeed,
                        double(llTaps) / dOurs, PeakMacs(eLevel, strType == "double") * 1e-9);
        }
    }

private:
    using Key = std::tuple<std::string, long long, long long>;
    std::map<Key, double> mapOurs;
    std::map<long long, double> mapLiquid;
    std::map<std::pair<std::string, long long>, std::pair<double, std::string>> mapReference;
};

}  // namespace

int main(int argc, char **argv)
{
    VolkBestDot();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the library's own flags from argv by now, so whatever remains is
    // unknown and ends the program before the long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    // Reads the maps that ReportRuns filled, so it has to follow the run.
    Reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
