// The engine's per-channel jobs through its worker pool, 2 and 8 channels
// of 44.1 kHz noise in 512-sample blocks: the convolution job (kind 2) with
// a 65536-tap clFilter per channel against zita-convolver (float, one
// processor for all channels, quantum and shortest partition 512, longest
// 8192, FFTW_MEASURE, its partition threads at SCHED_OTHER), then the whole
// chain of the convolution and the PCM inner loop (kind 0: 44.1 kHz to
// 352.8 kHz through poly-sinc-ext2, the volume ramp, meters and TPDF
// dither to 24 bits). Every benchmark measures the CPU time of the whole
// process, all threads together.
//
// The closing table gives per row the real-time factor per core: seconds
// of audio (channels x frames / 44100) per CPU second; for the convolution
// our speed over zita's (above 1: we are faster); and each convolver's
// largest error against a double-precision FFTW convolution of the same
// signal (zita computes in float). The chain's figure for 1/75 s blocks
// (588 frames, our block loop's size; zita needs a power of two) is
// printed apart. On a shared machine take --benchmark_repetitions=3: the
// table keeps each benchmark's least CPU time.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <zita-convolver.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/clCpuTimeReporter.h"
#include "dsp/resample/clFilter.h"
#include "dsp/resample/clPolyphaseExt.h"
#include "engine/clTarvanelEngine.h"

namespace
{
constexpr int32_t lTaps = 65536;
constexpr int32_t lRate = 44100;
constexpr int32_t lFactor = 8;  // 352.8 kHz out
constexpr int32_t lBlock = 512;
constexpr int32_t lBlock75 = lRate / 75;

std::vector<double> Noise(size_t sizeCount, uint32_t uiSeed, double dScale)
{
    std::mt19937 Gen(uiSeed);
    std::uniform_real_distribution<double> Dist(-dScale, dScale);
    std::vector<double> vec(sizeCount);
    for (double &d : vec)
        d = Dist(Gen);
    return vec;
}

// A room-like response: decaying noise, scaled to keep the level near the
// input's.
std::vector<double> Response(uint32_t uiSeed)
{
    std::vector<double> vecH = Noise(size_t(lTaps), uiSeed, 1.0);
    for (int32_t i = 0; i < lTaps; i++)
        vecH[size_t(i)] *= std::exp(-6.0 * double(i) / double(lTaps)) / std::sqrt(double(lTaps) / 12.0);
    return vecH;
}

// The engine with the jobs' members reachable, its channels set up as the
// chain set-up does for this benchmark.
class clBenchEngine : public clTarvanelEngine
{
public:
    explicit clBenchEngine(int32_t lChannels, bool bChain) : clTarvanelEngine(nullptr), lChannels(lChannels)
    {
        ThreadPoolCreate(lChannels);
        iPcmFilter = 24;
        iDirection = 1;
        iIntRatio = lFactor;
        dRatio = double(lFactor);
        bConvolution = true;
        bVolumeControl = true;
        iMeterMode = 1;
        const clPolyphaseDesign *pDesign =
            bChain ? clPolyphaseExt::GetShared(lRate, lRate * lFactor, 1, 1048576) : nullptr;
        for (int32_t i = 0; i < lChannels; i++)
        {
            ChannelBuffer[i].SetSizeClear(int64_t(lBlock75) * 8);
            ChannelOutBuffer[i].SetSizeClear(int64_t(lBlock75) * lFactor * 8 + 64);
            ChannelIntBuffer[i].SetSizeClear(int64_t(lBlock75) * lFactor * 4 + 32);
            const std::vector<double> vecH = Response(uint32_t(i + 1));
            ConvolutionFilter[i] = clFilter::Create();
            if (!ConvolutionFilter[i]->Initialize(vecH.data(), lTaps, OverlapAdd))
                throw std::runtime_error("clFilter set-up failed");
            bChannelConvolution[i] = true;
            VolumeRamp[i].SetSize(256);
            VolumeRamp[i].ResetTo(0.5);
            Dither[i].Initialize(5, 24, uint32_t(i + 1));
            if (pDesign != nullptr)
            {
                Polyphase[i] = clPolyphase::Create();
                Polyphase[i]->Initialize(*pDesign);
            }
        }
    }
    ~clBenchEngine() override { ThreadPoolDestroy(); }
    // No back-end here: PCM output.
    bool GetSDM() override { return false; }

    double *In(int32_t i) { return static_cast<double *>(ChannelBuffer[i].GetPtr()); }

    // One block: the channels' input, then each kind through the pool.
    void Run(const double *dpInput, int32_t lCount, std::initializer_list<int32_t> Kinds)
    {
        for (int32_t i = 0; i < lChannels; i++)
            std::copy(dpInput, dpInput + lCount, In(i));
        for (const int32_t iKind : Kinds)
        {
            for (int32_t i = 0; i < lChannels; i++)
                Jobs[i] = ChannelJob{iKind, lCount, 0, 0};
            ThreadPoolSubmit(lChannels, JobList);
        }
    }

private:
    int32_t lChannels;
};

class clZita
{
public:
    explicit clZita(int32_t lChannels) : lChannels(lChannels)
    {
        Proc.set_options(Convproc::OPT_FFTW_MEASURE);
        if (Proc.configure(uint32_t(lChannels), uint32_t(lChannels), lTaps, lBlock, lBlock, Convproc::MAXPART,
                           1.0f / float(lChannels)) != 0)
            throw std::runtime_error("zita-convolver: configure failed");
        for (int32_t i = 0; i < lChannels; i++)
        {
            const std::vector<double> vecH = Response(uint32_t(i + 1));
            std::vector<float> vecF(vecH.begin(), vecH.end());
            if (Proc.impdata_create(uint32_t(i), uint32_t(i), 1, vecF.data(), 0, lTaps) != 0)
                throw std::runtime_error("zita-convolver: impdata_create failed");
        }
        if (Proc.start_process(0, SCHED_OTHER) != 0)
            throw std::runtime_error("zita-convolver: start_process failed");
    }
    ~clZita()
    {
        Proc.stop_process();
        Proc.cleanup();
    }
    // One quantum of every channel; the output of channel i to dpOut[i].
    void Run(const double *dpInput, double *const *dpOut)
    {
        for (int32_t i = 0; i < lChannels; i++)
            std::copy(dpInput, dpInput + lBlock, Proc.inpdata(uint32_t(i)));
        Proc.process(true);
        if (dpOut != nullptr)
            for (int32_t i = 0; i < lChannels; i++)
                std::copy(Proc.outdata(uint32_t(i)), Proc.outdata(uint32_t(i)) + lBlock, dpOut[i]);
    }

private:
    int32_t lChannels;
    Convproc Proc;
};

const std::vector<double> &BenchInput()
{
    static const std::vector<double> vecX = Noise(size_t(lBlock75), 99, 0.5);
    return vecX;
}

void BM_OursConvolution(benchmark::State &State)
{
    const auto lChannels = int32_t(State.range(0));
    clBenchEngine Engine(lChannels, false);
    for (int i = 0; i < 2 * lTaps / lBlock; i++)
        Engine.Run(BenchInput().data(), lBlock, {2});
    for (auto _ : State)
        Engine.Run(BenchInput().data(), lBlock, {2});
    State.SetItemsProcessed(int64_t(State.iterations()) * lBlock * lChannels);
}

void BM_ZitaConvolution(benchmark::State &State)
{
    const auto lChannels = int32_t(State.range(0));
    clZita Zita(lChannels);
    for (int i = 0; i < 2 * lTaps / lBlock; i++)
        Zita.Run(BenchInput().data(), nullptr);
    for (auto _ : State)
        Zita.Run(BenchInput().data(), nullptr);
    State.SetItemsProcessed(int64_t(State.iterations()) * lBlock * lChannels);
}

void BM_OursChain(benchmark::State &State)
{
    const auto lChannels = int32_t(State.range(0));
    const auto lCount = int32_t(State.range(1));
    clBenchEngine Engine(lChannels, true);
    for (int i = 0; i < 2 * lTaps / lCount; i++)
        Engine.Run(BenchInput().data(), lCount, {2, 0});
    for (auto _ : State)
        Engine.Run(BenchInput().data(), lCount, {2, 0});
    State.SetItemsProcessed(int64_t(State.iterations()) * lCount * lChannels);
}

BENCHMARK(BM_OursConvolution)->Arg(2)->Arg(8)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZitaConvolution)->Arg(2)->Arg(8)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursChain)
    ->Args({2, lBlock})
    ->Args({8, lBlock})
    ->Args({2, lBlock75})
    ->Args({8, lBlock75})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// The linear convolution of x with h in double precision through FFTW.
std::vector<double> ReferenceConvolution(const std::vector<double> &vecX, const std::vector<double> &vecH)
{
    size_t sizeN = 1;
    while (sizeN < vecX.size() + vecH.size())
        sizeN *= 2;
    std::vector<double> vecA(sizeN, 0.0), vecB(sizeN, 0.0);
    std::copy(vecX.begin(), vecX.end(), vecA.begin());
    std::copy(vecH.begin(), vecH.end(), vecB.begin());
    std::vector<std::complex<double>> vecFa(sizeN / 2 + 1), vecFb(sizeN / 2 + 1);
    const auto Forward = [sizeN](std::vector<double> &vecIn, std::vector<std::complex<double>> &vecOut) {
        fftw_plan Plan = fftw_plan_dft_r2c_1d(int(sizeN), vecIn.data(), reinterpret_cast<fftw_complex *>(vecOut.data()),
                                              FFTW_ESTIMATE);
        fftw_execute(Plan);
        fftw_destroy_plan(Plan);
    };
    Forward(vecA, vecFa);
    Forward(vecB, vecFb);
    for (size_t k = 0; k < vecFa.size(); k++)
        vecFa[k] *= vecFb[k] / double(sizeN);
    fftw_plan Plan = fftw_plan_dft_c2r_1d(int(sizeN), reinterpret_cast<fftw_complex *>(vecFa.data()), vecA.data(),
                                          FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    vecA.resize(vecX.size());
    return vecA;
}

// The largest difference of vecY, late by one of the candidate lags (the
// best), from the reference.
double LargestError(const std::vector<double> &vecY, const std::vector<double> &vecRef,
                    std::initializer_list<int32_t> Lags)
{
    double dBest = 1e300;
    for (const int32_t lLag : Lags)
    {
        double dMax = 0.0;
        for (size_t n = 0; n + size_t(lLag) < vecY.size(); n++)
            dMax = std::max(dMax, std::fabs(vecY[n + size_t(lLag)] - vecRef[n]));
        dBest = std::min(dBest, dMax);
    }
    return dBest;
}

// Channel 0's error of each convolver over 4 x the response's length.
void MeasureErrors(double &dOurs, double &dZita)
{
    const int32_t lLength = 4 * lTaps;
    const std::vector<double> vecX = Noise(size_t(lLength), 7, 0.5);
    const std::vector<double> vecRef = ReferenceConvolution(vecX, Response(1));
    std::vector<double> vecOurs;
    std::vector<double> vecZita(static_cast<size_t>(lLength));
    {
        clBenchEngine Engine(1, false);
        for (int32_t n = 0; n < lLength; n += lBlock)
        {
            Engine.Run(vecX.data() + n, lBlock, {2});
            vecOurs.insert(vecOurs.end(), Engine.In(0), Engine.In(0) + lBlock);
        }
    }
    {
        // Its partition threads may miss their first periods while they
        // start: the measured signal follows a stretch of silence.
        clZita Zita(1);
        const std::vector<double> vecZeros(lBlock, 0.0);
        for (int32_t n = 0; n < 2 * lTaps; n += lBlock)
            Zita.Run(vecZeros.data(), nullptr);
        for (int32_t n = 0; n < lLength; n += lBlock)
        {
            double *dpOut = vecZita.data() + n;
            Zita.Run(vecX.data() + n, &dpOut);
        }
    }
    // Our overlap-add filter hands out a block once one is complete.
    dOurs = LargestError(vecOurs, vecRef, {0, lTaps - lBlock, lTaps});
    dZita = LargestError(vecZita, vecRef, {0});
}

void PrintTable(const clCpuTimeReporter &Reporter)
{
    const auto Factor = [](double dSeconds, int32_t lChannels, int32_t lCount) {
        return dSeconds > 0.0 ? double(lChannels) * lCount / lRate / dSeconds : 0.0;
    };
    double dOursError = 0.0, dZitaError = 0.0;
    MeasureErrors(dOursError, dZitaError);
    std::printf("\nReal-time factor per core: audio seconds (channels x frames / %d Hz) per CPU second of all threads\n",
                lRate);
    std::printf("%-44s %8s %12s %10s %14s\n", "job", "channels", "RT/core", "ours/zita", "max error");
    for (const int32_t lChannels : {2, 8})
    {
        std::string strArg = "/";
        strArg += std::to_string(lChannels);
        const double dOurs = Reporter.Get("BM_OursConvolution" + strArg);
        const double dZita = Reporter.Get("BM_ZitaConvolution" + strArg);
        std::printf("%-44s %8d %12.1f %10.2f %14.3g\n", "convolution 64k taps, ours (kind 2)", lChannels,
                    Factor(dOurs, lChannels, lBlock), dOurs > 0.0 ? dZita / dOurs : 0.0, dOursError);
        std::printf("%-44s %8d %12.1f %10s %14.3g\n", "convolution 64k taps, zita-convolver", lChannels,
                    Factor(dZita, lChannels, lBlock), "", dZitaError);
        const double dChain = Reporter.Get("BM_OursChain" + strArg + "/" + std::to_string(lBlock));
        std::printf("%-44s %8d %12.1f\n", "kind 2 + kind 0 (-> 352.8k, ext2, TPDF)", lChannels,
                    Factor(dChain, lChannels, lBlock));
    }
    std::printf("\nOur block loop's 1/75 s blocks (%d frames):\n", lBlock75);
    for (const int32_t lChannels : {2, 8})
    {
        const double dChain =
            Reporter.Get("BM_OursChain/" + std::to_string(lChannels) + "/" + std::to_string(lBlock75));
        std::printf("%-44s %8d %12.1f\n", "kind 2 + kind 0 (-> 352.8k, ext2, TPDF)", lChannels,
                    Factor(dChain, lChannels, lBlock75));
    }
    std::unique_ptr<clFilter> upFilter(clFilter::Create());
    const std::vector<double> vecH = Response(1);
    upFilter->Initialize(vecH.data(), lTaps, OverlapAdd);
    std::printf("ours/zita: zita's CPU time over ours for the same blocks (above 1: we are faster); max error:\n"
                "largest difference from a double FFTW convolution, channel 0, at the best alignment. Latency:\n"
                "ours one overlap-add block of %d samples, zita one quantum of %d.\n",
                upFilter->GetBlockSize(), lBlock);
}
}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clCpuTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    PrintTable(Reporter);
    benchmark::Shutdown();
    return 0;
}
