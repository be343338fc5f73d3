// Complex and real transforms of 2^8 .. 2^22 reals in single and double
// precision, on the calling thread and with four workers, beside FFTW
// (FFTW_MEASURE, one and four threads; r2c for the real rows) in the same
// run. After the usual report a table gives each size's times and the ratio
// to FFTW.
#include "dsp/fft/clTransformS.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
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

// Console output as usual, and the times kept for the closing table.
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
            // Names read "BM_<impl>[Real]<T>/reals:N/threads:M".
            const std::string strName = r.benchmark_name();
            const bool bOurs = strName.rfind("BM_Tarvanel", 0) == 0;
            const std::string strType = std::string(strName.find("Real<") != std::string::npos ? "real " : "cplx ") +
                                        (strName.find("<float>") != std::string::npos ? "float" : "double");
            long long llReals = 0, llThreads = 0;
            std::sscanf(strName.c_str() + strName.find("/reals:"), "/reals:%lld/threads:%lld", &llReals,
                        &llThreads);
            const double dNs = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            (bOurs ? mapOurs : mapFFTW)[{strType, llThreads, llReals}] = dNs;
        }
    }

    void PrintTable() const
    {
        std::printf("\n%-12s %8s %10s %14s %14s %8s\n", "type", "threads", "reals", "Tarvanel ns", "FFTW ns",
                    "ratio");
        for (const auto &[Key, dOurs] : mapOurs)
        {
            const auto it = mapFFTW.find(Key);
            if (it == mapFFTW.end())
                continue;
            std::printf("%-12s %8lld %10lld %14.0f %14.0f %8.2f\n", std::get<0>(Key).c_str(), std::get<1>(Key),
                        std::get<2>(Key), dOurs, it->second, dOurs / it->second);
        }
    }

private:
    using Key = std::tuple<std::string, long long, long long>;
    std::map<Key, double> mapOurs, mapFFTW;
};

}  // namespace

int main(int argc, char **argv)
{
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
