// Complex and real transforms of 2^8 .. 2^22 reals in single and double
// precision, on the calling thread and with four workers, beside FFTW
// (FFTW_MEASURE, one and four threads; r2c for the real rows) in the same
// run; also the default path of dspop_new() objects (FFTRaw, FFTComplexRaw)
// at 2^10 .. 2^20 on the calling thread beside FFTW_MEASURE plans of the
// same transforms (out of place, on the same arrays), each planned from
// nothing (FFTW's wisdom forgotten), ours first. After the usual report
// tables give each size's times and our speed over FFTW's; with
// --benchmark_repetitions the default path's rows are medians.
//
// "bench_fft --plan_times" prints instead how long the first set-up of each
// size and kind takes in a fresh process (the forward and inverse plans of
// platform::VectorFFT, each searched as platform::PlanSeconds bounds it).
#include "dsp/fft/clTransformS.h"
#include "dsp/primitives/clDSPOp.h"
#include "platform/vector/VectorFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{

constexpr int32_t lMinLog = 8, lMaxLog = 22;

template <class T>
std::vector<T> Noise(int32_t n)
{
    std::mt19937 Gen(1);
    std::uniform_real_distribution<double> Dist(-1.0, 1.0);
    std::vector<T> v(n);
    for (T &x : v)
        x = static_cast<T>(Dist(Gen));
    return v;
}

template <class T>
void BM_Tarvanel(benchmark::State &State)
{
    const int32_t n = static_cast<int32_t>(State.range(0));
    const bool bPool = State.range(1) > 1;
    clTransformS Transform(bPool);
    std::vector<int32_t> Index(2 + 4096, 0);
    std::vector<T> Twiddle(n / 4 + 4);
    clTransformS::MakeTwiddleTable(n / 4, Index.data(), Twiddle.data());
    std::vector<T> a = Noise<T>(n);
    for (auto _ : State)
    {
        Transform.ComplexForwardPass(n, a.data(), Index.data(), n / 4, Twiddle.data());
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * n / 2);
}

template <class T>
void BM_TarvanelReal(benchmark::State &State)
{
    const int32_t n = static_cast<int32_t>(State.range(0));
    clTransformS Transform(State.range(1) > 1);
    std::vector<int32_t> Index(2 + 4096, 0);
    std::vector<T> Twiddle(n / 2 + 4);
    std::vector<T> a = Noise<T>(n);
    Transform.RealTransform(n, 1, a.data(), Index.data(), Twiddle.data());
    for (auto _ : State)
    {
        Transform.RealTransform(n, 1, a.data(), Index.data(), Twiddle.data());
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * n);
}

// FFTW_MEASURE plans, one thread, of the transforms of the default path:
// forward, out of place, on fftw_malloc arrays; complex rows transform n/2
// points, as the FFTW rows do. Like the default path's plans they are made
// on arrays of their own and run on others (pIn, pOut), so neither runs on
// the arrays its search measured.
// FFTW's calls of one precision.
template <class T>
struct clFFTWCalls;

template <>
struct clFFTWCalls<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static constexpr auto Alloc = fftwf_alloc_real;
    static constexpr auto Free = fftwf_free;
    static constexpr auto PlanR2C = fftwf_plan_dft_r2c_1d;
    static constexpr auto PlanDFT = fftwf_plan_dft_1d;
    static constexpr auto ExecuteR2C = fftwf_execute_dft_r2c;
    static constexpr auto ExecuteDFT = fftwf_execute_dft;
    static constexpr auto Destroy = fftwf_destroy_plan;
    static constexpr auto Threads = fftwf_plan_with_nthreads;
};

template <>
struct clFFTWCalls<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static constexpr auto Alloc = fftw_alloc_real;
    static constexpr auto Free = fftw_free;
    static constexpr auto PlanR2C = fftw_plan_dft_r2c_1d;
    static constexpr auto PlanDFT = fftw_plan_dft_1d;
    static constexpr auto ExecuteR2C = fftw_execute_dft_r2c;
    static constexpr auto ExecuteDFT = fftw_execute_dft;
    static constexpr auto Destroy = fftw_destroy_plan;
    static constexpr auto Threads = fftw_plan_with_nthreads;
};

template <class T>
struct clSameFFTW
{
    using F = clFFTWCalls<T>;
    typename F::Plan Plan;
    bool bReal;
    T *pIn, *pOut;
    clSameFFTW(int32_t n, bool bRealSet) : bReal(bRealSet)
    {
        F::Threads(1);
        T *pPlanIn = F::Alloc(size_t(n));
        T *pPlanOut = F::Alloc(size_t(n) + 2);
        Plan = bReal ? F::PlanR2C(n, pPlanIn, reinterpret_cast<typename F::Complex *>(pPlanOut), FFTW_MEASURE)
                     : F::PlanDFT(n / 2, reinterpret_cast<typename F::Complex *>(pPlanIn),
                                  reinterpret_cast<typename F::Complex *>(pPlanOut), FFTW_FORWARD, FFTW_MEASURE);
        F::Free(pPlanIn);
        F::Free(pPlanOut);
        pIn = F::Alloc(size_t(n));
        pOut = F::Alloc(size_t(n) + 2);
        const std::vector<T> x = Noise<T>(n);
        std::copy(x.begin(), x.end(), pIn);
    }
    ~clSameFFTW()
    {
        F::Destroy(Plan);
        F::Free(pIn);
        F::Free(pOut);
    }
    void Run()
    {
        if (bReal)
            F::ExecuteR2C(Plan, pIn, reinterpret_cast<typename F::Complex *>(pOut));
        else
            F::ExecuteDFT(Plan, reinterpret_cast<typename F::Complex *>(pIn), reinterpret_cast<typename F::Complex *>(pOut));
    }
};

// FFTW starts from nothing: no wisdom, one thread.
void ForgetWisdom()
{
    fftw_forget_wisdom();
    fftwf_forget_wisdom();
    fftw_plan_with_nthreads(1);
    fftwf_plan_with_nthreads(1);
}

// The reference plan of a precision, size and kind, made once per process.
template <class T>
clSameFFTW<T> &SamePlan(int32_t n, bool bReal)
{
    static std::map<std::pair<int32_t, bool>, std::unique_ptr<clSameFFTW<T>>> mapPlans;
    auto &spPlan = mapPlans[{n, bReal}];
    if (!spPlan)
        spPlan = std::make_unique<clSameFFTW<T>>(n, bReal);
    return *spPlan;
}

// The default path: a dspop_new() object's unscaled forward transforms, out
// of place, beside FFTW's plan of the same transform. Ours is set up first,
// with FFTW's wisdom forgotten (its set-up plans both precisions), then
// FFTW's plan with the wisdom forgotten again: each searches from nothing,
// as in a process of its own. A loaded machine moves times by more than the
// difference sought, so each iteration times a block of our transforms and
// a block of FFTW's, in turn first; the row's time is our block's, its
// counters the time of one transform in the fastest block of each.
template <class T, bool bReal>
void BM_Default(benchmark::State &State)
{
    using Cplx = std::conditional_t<std::is_same_v<T, float>, CplxF, CplxD>;
    using Clock = std::chrono::steady_clock;
    const int32_t n = static_cast<int32_t>(State.range(0));
    std::unique_ptr<clDSPOp> spOp(dspop_new());
    ForgetWisdom();
    spOp->FFTInitialize(bReal ? n : n / 2, bReal);
    ForgetWisdom();
    clSameFFTW<T> &FFTW = SamePlan<T>(n, bReal);
    // Both on the same arrays, which neither plan was measured on: the
    // placement of arrays alone moves a size's time by up to a tenth.
    T *tpIn = FFTW.pIn;
    Cplx *spIn = reinterpret_cast<Cplx *>(FFTW.pIn);
    Cplx *spOut = reinterpret_cast<Cplx *>(FFTW.pOut);
    const int iBlock = std::max(1, (1 << 18) / n);
    auto Ours = [&] {
        const auto Start = Clock::now();
        for (int i = 0; i < iBlock; ++i)
        {
            if constexpr (bReal)
                spOp->FFTRaw(spOut, tpIn);
            else
                spOp->FFTComplexRaw(spOut, spIn);
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(Clock::now() - Start).count() / iBlock;
    };
    auto Theirs = [&] {
        const auto Start = Clock::now();
        for (int i = 0; i < iBlock; ++i)
        {
            FFTW.Run();
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(Clock::now() - Start).count() / iBlock;
    };
    double dOurs = 1e30, dTheirs = 1e30;
    bool bOursFirst = true;
    for (auto _ : State)
    {
        double dOne = 0.0;
        if (bOursFirst)
        {
            dOne = Ours();
            dTheirs = std::min(dTheirs, Theirs());
        }
        else
        {
            dTheirs = std::min(dTheirs, Theirs());
            dOne = Ours();
        }
        dOurs = std::min(dOurs, dOne);
        bOursFirst = !bOursFirst;
        State.SetIterationTime(dOne * iBlock);
    }
    State.counters["ours_ns"] = dOurs * 1e9;
    State.counters["fftw_ns"] = dTheirs * 1e9;
    State.SetItemsProcessed(State.iterations() * iBlock * (bReal ? n : n / 2));
}

void DefaultSizes(benchmark::internal::Benchmark *b)
{
    for (int32_t lLog = 10; lLog <= 20; ++lLog)
        b->Args({int64_t(1) << lLog, 1});
    b->ArgNames({"reals", "threads"});
}

template <class T>
struct clFFTW;

template <>
struct clFFTW<float>
{
    fftwf_plan Plan;
    fftwf_complex *pData;
    clFFTW(int32_t n, int iThreads)
    {
        fftwf_plan_with_nthreads(iThreads);
        pData = fftwf_alloc_complex(n / 2);
        Plan = fftwf_plan_dft_1d(n / 2, pData, pData, FFTW_BACKWARD, FFTW_MEASURE);
        const std::vector<float> x = Noise<float>(n);
        std::copy(x.begin(), x.end(), &pData[0][0]);
    }
    ~clFFTW()
    {
        fftwf_destroy_plan(Plan);
        fftwf_free(pData);
    }
    void Run() { fftwf_execute(Plan); }
};

template <>
struct clFFTW<double>
{
    fftw_plan Plan;
    fftw_complex *pData;
    clFFTW(int32_t n, int iThreads)
    {
        fftw_plan_with_nthreads(iThreads);
        pData = fftw_alloc_complex(n / 2);
        Plan = fftw_plan_dft_1d(n / 2, pData, pData, FFTW_BACKWARD, FFTW_MEASURE);
        const std::vector<double> x = Noise<double>(n);
        std::copy(x.begin(), x.end(), &pData[0][0]);
    }
    ~clFFTW()
    {
        fftw_destroy_plan(Plan);
        fftw_free(pData);
    }
    void Run() { fftw_execute(Plan); }
};

template <class T>
struct clFFTWReal;

template <>
struct clFFTWReal<float>
{
    fftwf_plan Plan;
    float *pIn;
    fftwf_complex *pOut;
    clFFTWReal(int32_t n, int iThreads)
    {
        fftwf_plan_with_nthreads(iThreads);
        pIn = fftwf_alloc_real(n);
        pOut = fftwf_alloc_complex(n / 2 + 1);
        Plan = fftwf_plan_dft_r2c_1d(n, pIn, pOut, FFTW_MEASURE);
        const std::vector<float> x = Noise<float>(n);
        std::copy(x.begin(), x.end(), pIn);
    }
    ~clFFTWReal()
    {
        fftwf_destroy_plan(Plan);
        fftwf_free(pIn);
        fftwf_free(pOut);
    }
    void Run() { fftwf_execute(Plan); }
};

template <>
struct clFFTWReal<double>
{
    fftw_plan Plan;
    double *pIn;
    fftw_complex *pOut;
    clFFTWReal(int32_t n, int iThreads)
    {
        fftw_plan_with_nthreads(iThreads);
        pIn = fftw_alloc_real(n);
        pOut = fftw_alloc_complex(n / 2 + 1);
        Plan = fftw_plan_dft_r2c_1d(n, pIn, pOut, FFTW_MEASURE);
        const std::vector<double> x = Noise<double>(n);
        std::copy(x.begin(), x.end(), pIn);
    }
    ~clFFTWReal()
    {
        fftw_destroy_plan(Plan);
        fftw_free(pIn);
        fftw_free(pOut);
    }
    void Run() { fftw_execute(Plan); }
};

template <class T>
void BM_FFTWReal(benchmark::State &State)
{
    const int32_t n = static_cast<int32_t>(State.range(0));
    clFFTWReal<T> FFT(n, static_cast<int>(State.range(1)));
    for (auto _ : State)
    {
        FFT.Run();
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * n);
}

template <class T>
void BM_FFTW(benchmark::State &State)
{
    const int32_t n = static_cast<int32_t>(State.range(0));
    clFFTW<T> FFT(n, static_cast<int>(State.range(1)));
    for (auto _ : State)
    {
        FFT.Run();
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * n / 2);
}

void Sizes(benchmark::internal::Benchmark *b)
{
    for (int iThreads : {1, 4})
        for (int32_t lLog = lMinLog; lLog <= lMaxLog; ++lLog)
            b->Args({int64_t(1) << lLog, iThreads});
    b->ArgNames({"reals", "threads"});
}

BENCHMARK_TEMPLATE(BM_Tarvanel, float)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_FFTW, float)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Tarvanel, double)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_FFTW, double)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_TarvanelReal, float)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_FFTWReal, float)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_TarvanelReal, double)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_FFTWReal, double)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Default, float, false)->Apply(DefaultSizes)->UseManualTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_Default, double, false)->Apply(DefaultSizes)->UseManualTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_Default, float, true)->Apply(DefaultSizes)->UseManualTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_Default, double, true)->Apply(DefaultSizes)->UseManualTime()->MinTime(2.0);

// Console output as usual, and the times kept for the closing tables.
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
            // Names read "BM_<impl>[Real]<T>/reals:N/threads:M", or
            // "BM_Default<T, real>/reals:N/threads:1/manual_time" with the
            // fastest blocks of both in its counters.
            const std::string strName = r.benchmark_name();
            const bool bReal = strName.find("Real<") != std::string::npos || strName.find(", true>") != std::string::npos;
            const std::string strType = std::string(bReal ? "real " : "cplx ") +
                                        (strName.find("<float") != std::string::npos ? "float" : "double");
            long long llReals = 0, llThreads = 0;
            std::sscanf(strName.c_str() + strName.find("/reals:"), "/reals:%lld/threads:%lld", &llReals,
                        &llThreads);
            const double dNs = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const Key k{strType, llThreads, llReals};
            if (strName.rfind("BM_Tarvanel", 0) == 0)
                mapOurs[k] = dNs;
            else if (strName.rfind("BM_Default", 0) == 0)
            {
                mapDefault[k].push_back(r.counters.at("ours_ns"));
                mapSame[k].push_back(r.counters.at("fftw_ns"));
            }
            else
                mapFFTW[k] = dNs;
        }
    }

    void PrintTable() const
    {
        std::printf("\nspeed = FFTW time / ours (FFTW_MEASURE, same threads; above 1: we are faster)\n");
        std::printf("\nclTransformS, the transform itself (complex rows: FFTW in place, backward)\n");
        std::printf("%-12s %8s %10s %14s %14s %12s\n", "type", "threads", "reals", "FFTW ns", "clTransformS",
                    "speed");
        for (const auto &[k, dFFTW] : mapFFTW)
        {
            const auto it = mapOurs.find(k);
            if (it != mapOurs.end())
                std::printf("%-12s %8lld %10lld %14.0f %14.0f %12.2f\n", std::get<0>(k).c_str(), std::get<1>(k),
                            std::get<2>(k), dFFTW, it->second, dFFTW / it->second);
        }
        std::printf("\nthe dspop_new() path, unscaled forward transforms (FFTW the same transform, out of place;\n"
                    "each planned from nothing, ours first; the fastest of blocks timed in turn)\n");
        std::printf("%-12s %10s %14s %14s %12s\n", "type", "reals", "FFTW ns", "default ns", "speed");
        for (const auto &[k, vecFFTW] : mapSame)
        {
            const auto it = mapDefault.find(k);
            if (it == mapDefault.end())
                continue;
            const double dFFTW = Median(vecFFTW), dOurs = Median(it->second);
            std::printf("%-12s %10lld %14.0f %14.0f %12.2f\n", std::get<0>(k).c_str(), std::get<2>(k), dFFTW,
                        dOurs, dFFTW / dOurs);
        }
    }

private:
    using Key = std::tuple<std::string, long long, long long>;
    static double Median(std::vector<double> vecValues)
    {
        std::sort(vecValues.begin(), vecValues.end());
        const size_t uiN = vecValues.size();
        return uiN % 2 ? vecValues[uiN / 2] : 0.5 * (vecValues[uiN / 2 - 1] + vecValues[uiN / 2]);
    }

    std::map<Key, double> mapOurs, mapFFTW;
    std::map<Key, std::vector<double>> mapDefault, mapSame;
};

// Seconds of one set-up's planning: the first Init of its size and kind.
template <class T>
double PlanTime(int iOrder, bool bReal)
{
    platform::VectorFFT<T> FFT;
    const auto Start = std::chrono::steady_clock::now();
    const platform::VectorStatus eStatus = FFT.Init(iOrder, bReal);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    return eStatus == platform::VectorStatus::Ok ? dSeconds : -1.0;
}

// The planning time of every size and kind in the order a process meets
// them, smaller sizes first (a plan search reuses what FFTW learnt before).
void PrintPlanTimes()
{
    std::printf("first set-up of a size and kind (forward and inverse plans), seconds; -1: failed\n");
    std::printf("%6s %12s %12s %12s %12s\n", "size", "real float", "real double", "cplx float", "cplx double");
    std::vector<int> vecOrders;
    for (int iOrder = 10; iOrder <= 20; ++iOrder)
        vecOrders.push_back(iOrder);
    vecOrders.push_back(26);
    for (const int iOrder : vecOrders)
    {
        const double dRealFloat = PlanTime<float>(iOrder, true);
        const double dRealDouble = PlanTime<double>(iOrder, true);
        const double dCplxFloat = PlanTime<float>(iOrder, false);
        const double dCplxDouble = PlanTime<double>(iOrder, false);
        std::printf("  2^%-3d %12.2f %12.2f %12.2f %12.2f\n", iOrder, dRealFloat, dRealDouble, dCplxFloat,
                    dCplxDouble);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--plan_times") == 0)
    {
        PrintPlanTimes();
        return 0;
    }
    fftw_init_threads();
    fftwf_init_threads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
