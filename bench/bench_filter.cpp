// Convolution of one channel of noise with random responses of 1k, 8k, 16k,
// 256k and 1M taps: clFilter (overlap-add and overlap-save, float and
// double) against zita-convolver (float only) at our block size where its
// partition limit allows, else at its largest partition (8192), in one
// uniform level so that all of its work runs on the calling thread, with
// FFTW_MEASURE plans. Each iteration filters one of our blocks. After the
// usual report a table gives, per response, each convolver's latency (the
// samples it must hold before the first output of a block), input samples
// per second per channel, the largest difference from clFilter's float
// output, and our speed over zita's (above 1: we are faster) where the two
// run at equal latency (overlap-add with our block as zita's partition: up
// to 8k taps). Overlap-save adds half a transform block of delay, and
// clFilter holds the whole response in one block, so above 8k taps its
// latency is the response's length rounded up against zita's 8192: there
// the table gives both rates and latencies and no ratio. On a shared machine
// run it with --benchmark_repetitions=5: the table takes each convolver's
// best run.
#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/clTimeReporter.h"
#include "dsp/resample/clFilter.h"

namespace
{

const int32_t Taps[] = {1 << 10, 1 << 13, 1 << 14, 1 << 18, 1 << 20};
constexpr int iResponses = int(std::size(Taps));
const char *const Names[] = {"clFilter OLA float", "clFilter OLS float", "clFilter OLA double",
                             "clFilter OLS double", "zita-convolver"};
constexpr int kZita = 4;

std::vector<float> Noise(size_t sizeCount, uint32_t uiSeed, float fScale)
{
    std::mt19937 Gen(uiSeed);
    std::uniform_real_distribution<float> Dist(-fScale, fScale);
    std::vector<float> vec(sizeCount);
    for (float &f : vec)
        f = Dist(Gen);
    return vec;
}

// The block our overlap-add filter uses for lTaps: the taps rounded up to a
// power of two.
int32_t OurBlock(int32_t lTaps)
{
    return std::max(clDSPOp::ToPowerOfTwo(lTaps), 32);
}

// zita's partition for lTaps: our block where its limit allows.
int32_t ZitaPartition(int32_t lTaps)
{
    return std::min<int32_t>(OurBlock(lTaps), Convproc::MAXPART);
}

// One streaming convolver: Push filters lCount input samples (a multiple of
// Quantum()) and appends as many outputs.
class clConvolver
{
public:
    virtual ~clConvolver() = default;
    virtual void Push(const float *fpIn, int32_t lCount, float *fpOut) = 0;
    virtual int32_t Latency() const = 0;
};

template <class T>
class clOurs : public clConvolver
{
public:
    clOurs(const std::vector<float> &vecH, int32_t iType) : vecIn(size_t(OurBlock(int32_t(vecH.size()))))
    {
        const std::vector<T> vecTaps(vecH.begin(), vecH.end());
        bool bOk;
        if constexpr (std::is_same_v<T, float>)
            bOk = Filter.InitializeFloat(vecTaps.data(), int32_t(vecTaps.size()), iType);
        else
            bOk = Filter.Initialize(vecTaps.data(), int32_t(vecTaps.size()), iType);
        if (!bOk)
            throw std::runtime_error("clFilter set-up failed");
        lDelay = iType == OverlapAdd ? 0 : (Filter.GetBlockSize() * 3) / 2;
    }
    void Push(const float *fpIn, int32_t lCount, float *fpOut) override
    {
        std::copy(fpIn, fpIn + lCount, vecIn.begin());
        Filter.Put(vecIn.data(), lCount);
        if (!Filter.Get(vecIn.data(), lCount))
            throw std::runtime_error("clFilter produced no block");
        std::copy(vecIn.begin(), vecIn.begin() + lCount, fpOut);
    }
    // A block in, then its output (overlap-save adds V/2 of delay).
    int32_t Latency() const override { return int32_t(vecIn.size()) + lDelay; }

private:
    clFilter Filter;
    std::vector<T> vecIn;
    int32_t lDelay = 0;
};

class clZita : public clConvolver
{
public:
    explicit clZita(std::vector<float> vecH)
    {
        lQuantum = ZitaPartition(int32_t(vecH.size()));
        Proc.set_options(Convproc::OPT_FFTW_MEASURE);
        if (Proc.configure(1, 1, uint32_t(vecH.size()), uint32_t(lQuantum), uint32_t(lQuantum), uint32_t(lQuantum),
                           0.0f) != 0
            || Proc.impdata_create(0, 0, 1, vecH.data(), 0, int32_t(vecH.size())) != 0
            || Proc.start_process(0, 0) != 0)
            throw std::runtime_error("zita-convolver set-up failed");
    }
    ~clZita() override
    {
        Proc.stop_process();
        Proc.cleanup();
    }
    void Push(const float *fpIn, int32_t lCount, float *fpOut) override
    {
        for (int32_t i = 0; i < lCount; i += lQuantum)
        {
            std::copy(fpIn + i, fpIn + i + lQuantum, Proc.inpdata(0));
            Proc.process(true);
            std::copy(Proc.outdata(0), Proc.outdata(0) + lQuantum, fpOut + i);
        }
    }
    int32_t Latency() const override { return lQuantum; }

private:
    Convproc Proc;
    int32_t lQuantum = 0;
};

std::unique_ptr<clConvolver> Make(int iKind, const std::vector<float> &vecH)
{
    switch (iKind)
    {
        case 0: return std::make_unique<clOurs<float>>(vecH, OverlapAdd);
        case 1: return std::make_unique<clOurs<float>>(vecH, OverlapSave);
        case 2: return std::make_unique<clOurs<double>>(vecH, OverlapAdd);
        case 3: return std::make_unique<clOurs<double>>(vecH, OverlapSave);
        default: return std::make_unique<clZita>(vecH);
    }
}

std::vector<float> Response(int32_t lTaps)
{
    // Decaying noise, like a room response; scaled so that the output stays
    // near unit level.
    std::vector<float> vecH = Noise(size_t(lTaps), uint32_t(lTaps), 1.0f);
    for (int32_t i = 0; i < lTaps; i++)
        vecH[size_t(i)] *= std::exp(-4.0f * float(i) / float(lTaps)) / std::sqrt(float(lTaps) / 8.0f);
    return vecH;
}

struct Figures
{
    int32_t lLatency = 0;
    double dRate = 0.0;
    double dMaxDiff = 0.0;
};

std::map<std::pair<int, int>, Figures> mapFigures;

// Filters the same signal with every convolver at once and keeps the largest
// difference from our float overlap-add output, each aligned by its latency.
void MeasureDifferences(int iTaps)
{
    const std::vector<float> vecH = Response(Taps[iTaps]);
    const int32_t lBlock = OurBlock(Taps[iTaps]);
    const int32_t lLength = 6 * lBlock;
    const std::vector<float> vecX = Noise(size_t(lLength), 17, 1.0f);
    std::vector<std::vector<float>> vecOut(5, std::vector<float>(size_t(lLength)));
    std::vector<int32_t> vecShift(5);
    for (int iKind = 0; iKind < 5; iKind++)
    {
        std::unique_ptr<clConvolver> Conv = Make(iKind, vecH);
        for (int32_t i = 0; i < lLength; i += lBlock)
            Conv->Push(vecX.data() + i, lBlock, vecOut[size_t(iKind)].data() + i);
        // Overlap-save is late by V/2; zita's output may lag by a period.
        vecShift[size_t(iKind)] = (iKind == 1 || iKind == 3) ? Conv->Latency() - lBlock : 0;
    }
    const auto MaxDiff = [&](int iKind, int32_t lShift)
    {
        double dMax = 0.0;
        for (int32_t n = 0; n + lShift < lLength; n++)
            dMax = std::max(dMax, std::fabs(double(vecOut[size_t(iKind)][size_t(n + lShift)]) - double(vecOut[0][size_t(n)])));
        return dMax;
    };
    for (int iKind = 1; iKind < 4; iKind++)
        mapFigures[{iTaps, iKind}].dMaxDiff = MaxDiff(iKind, vecShift[size_t(iKind)]);
    const int32_t lPeriod = ZitaPartition(Taps[iTaps]);
    const double dAligned = MaxDiff(kZita, 0), dLate = MaxDiff(kZita, lPeriod);
    Figures &Z = mapFigures[{iTaps, kZita}];
    Z.dMaxDiff = std::min(dAligned, dLate);
    Z.lLatency = lPeriod + (dLate < dAligned ? lPeriod : 0);
}

void BM_Convolve(benchmark::State &State)
{
    const int iKind = int(State.range(0));
    const int iTaps = int(State.range(1));
    const std::vector<float> vecH = Response(Taps[iTaps]);
    const int32_t lBlock = OurBlock(Taps[iTaps]);
    const std::vector<float> vecX = Noise(size_t(lBlock), 5, 1.0f);
    std::vector<float> vecY(static_cast<size_t>(lBlock));
    std::unique_ptr<clConvolver> Conv = Make(iKind, vecH);
    for (auto _ : State)
    {
        Conv->Push(vecX.data(), lBlock, vecY.data());
        benchmark::DoNotOptimize(vecY.data());
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * lBlock);
    mapFigures[{iTaps, iKind}].lLatency = Conv->Latency();
    State.SetLabel(Names[iKind]);
}

BENCHMARK(BM_Convolve)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's best real time over the repetitions
// (--benchmark_repetitions), the figure least disturbed by other load.
class clBestTimeReporter : public clTimeReporter
{
public:
    std::map<std::string, double> Best;

    void ReportRuns(const std::vector<Run> &vecRuns) override
    {
        clTimeReporter::ReportRuns(vecRuns);
        for (const auto &e : Times)
        {
            const auto it = Best.find(e.first);
            if (it == Best.end() || e.second < it->second)
                Best[e.first] = e.second;
        }
    }
};

// The closing table, from the best real times per iteration (milliseconds).
void PrintTable(const clBestTimeReporter &Reporter)
{
    for (const auto &e : Reporter.Best)
    {
        int iKind = 0, iTaps = 0;
        if (std::sscanf(e.first.c_str(), "BM_Convolve/%d/%d", &iKind, &iTaps) == 2 && e.second > 0.0)
            mapFigures[{iTaps, iKind}].dRate = double(OurBlock(Taps[iTaps])) / (e.second * 1e-3);
    }
    std::printf("\n%8s %-20s %9s %16s %12s %10s\n", "taps", "convolver", "latency", "samples/s/chan", "max diff",
                "ours/zita");
    for (int iTaps = 0; iTaps < iResponses; iTaps++)
    {
        MeasureDifferences(iTaps);
        const Figures &Zita = mapFigures[{iTaps, kZita}];
        const double dZita = Zita.dRate;
        for (int iKind = 0; iKind < 5; iKind++)
        {
            const Figures &F = mapFigures[{iTaps, iKind}];
            if (F.dRate <= 0.0)
                continue;
            char cRatio[32] = "";
            // Like with like only at equal latency.
            if (iKind != kZita && dZita > 0.0 && F.lLatency == Zita.lLatency)
                std::snprintf(cRatio, sizeof(cRatio), "%.2f", F.dRate / dZita);
            else if (iKind != kZita)
                std::snprintf(cRatio, sizeof(cRatio), "-");
            std::printf("%8d %-20s %9d %16.4g %12.3g %10s\n", Taps[iTaps], Names[iKind], F.lLatency, F.dRate,
                        F.dMaxDiff, cRatio);
        }
    }
    std::printf("ours/zita: input rate over zita's where the latencies are equal (overlap-add with our block as\n"
                "zita's partition); -: unequal latency (overlap-save's added delay, or clFilter's single block\n"
                "longer than zita's largest partition, %d), no like-with-like ratio\n",
                int(Convproc::MAXPART));
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clBestTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    PrintTable(Reporter);
    benchmark::Shutdown();
    return 0;
}
