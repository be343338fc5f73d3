// Set-up time of the engine's channel convolution until its filters are
// ready: 2 and 8 channels, each with its own 65536-tap response at 48 kHz
// loaded onto a 44.1 kHz base rate (reading, one shared resampler design,
// resampling, the filter's transforms and priming). The reference does the
// least any loader must do for the same channels in the same run: the
// response resampled by libsoxr at very-high quality (one shot) and one FFTW
// r2c and c2r pass of the filter's transform size (measured plans, made
// beforehand), the channels spread over the OpenMP team alike. Both warm up
// first (our first set-up in a process plans its transforms). The table
// gives the reference's time over ours (above 1: we are faster).
//
// Then the matrix pipelines' running cost: 2 and 8 pipelines, each a
// convolution plug-in with its own 65536-tap response at 48 kHz, fed blocks
// of 1/75 s (640 samples), beside zita-convolver on the same responses and
// blocks (period 128, partitions 128 to 8192, its own threads, synchronous
// process). Both count the process's CPU time, so the real-time factor is per
// core; the table gives ours over zita's. Last the crossfeed over a stereo
// block beside libbs2b's double routine on the same samples (interleaved, as
// libbs2b takes them).
#include <benchmark/benchmark.h>
#include <bs2b/bs2b.h>
#include <fftw3.h>
#include <soxr.h>
#include <zita-convolver.h>

#include <ctime>
#include <map>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/clTimeReporter.h"
#include "dsp/primitives/clDSPOp.h"
#include "engine/Crossfeed.h"
#include "engine/clTarvanelEngine.h"
#include "engine/matrix/clMatrixPluginConvolution.h"
#include "system/clXmlElement.h"

namespace
{
constexpr int32_t lTaps = 65536;
constexpr uint32_t uFileRate = 48000;
constexpr uint32_t uBaseRate = 44100;

class BenchEngine : public clTarvanelEngine
{
public:
    explicit BenchEngine(clXmlElement *pElement) : clTarvanelEngine(pElement) {}
    using clTarvanelEngine::InitConvolution;
    void SetBaseRate(uint32_t uRate) { this->uBaseRate = uRate; }
};

// Decaying noise responses, one per channel, written once as 32-bit float
// WAVE files by sox.
class Responses
{
public:
    Responses()
    {
        char cTemplate[] = "/tmp/bench_convolution_XXXXXX";
        strDir = ::mkdtemp(cTemplate);
        for (int i = 0; i < 8; i++)
        {
            std::mt19937 Gen(uint32_t(i + 1));
            std::normal_distribution<double> Dist(0.0, 0.05);
            std::vector<double> vecH(lTaps);
            for (int32_t j = 0; j < lTaps; j++)
                vecH[j] = Dist(Gen) * std::exp(-8.0 * j / lTaps);
            vecH[100] = 1.0;
            vecResponses.push_back(vecH);
            const std::string strRaw = strDir + "/h" + std::to_string(i) + ".f64";
            std::ofstream(strRaw, std::ios::binary)
                .write(reinterpret_cast<const char *>(vecH.data()), std::streamsize(vecH.size() * 8));
            vecFiles.push_back(strDir + "/h" + std::to_string(i) + ".wav");
            std::string strCommand = "sox -D -V1 -t f64 -r " + std::to_string(uFileRate);
            strCommand += " -c 1 " + strRaw + " -e floating-point -b 32 " + vecFiles.back();
            if (std::system(strCommand.c_str()) != 0)
                throw std::runtime_error("sox failed: " + strCommand);
        }
    }
    ~Responses() { std::filesystem::remove_all(strDir); }

    std::string strDir;
    std::vector<std::string> vecFiles;
    std::vector<std::vector<double>> vecResponses;
};

Responses &Files()
{
    static Responses Instance;
    return Instance;
}

void BM_Ours(benchmark::State &State)
{
    const auto iChannels = int(State.range(0));
    std::string strXml = "<engine><convolution enabled=\"1\">";
    for (int i = 0; i < iChannels; i++)
        strXml += "<impulse channel=\"" + std::to_string(i) + "\" wav=\"" + Files().vecFiles[i] + "\"/>";
    strXml += "</convolution></engine>";
    clXmlElement Element("engine");
    Element.ParseString(clString(strXml.c_str()));
    auto upEngine = std::make_unique<BenchEngine>(&Element);
    upEngine->SetBaseRate(uBaseRate);
    // The process's first set-up also plans the transforms; the reference's
    // plans are made beforehand too.
    upEngine->InitConvolution();
    for (auto _ : State)
        upEngine->InitConvolution();
}

fftw_complex *Bins(std::vector<std::complex<double>> &vecBins)
{
    return reinterpret_cast<fftw_complex *>(vecBins.data());
}

void BM_SoxrFftw(benchmark::State &State)
{
    const auto iChannels = int(State.range(0));
    const double dRatio = double(uBaseRate) / double(uFileRate);
    const auto lOut = int32_t(std::ceil(lTaps * dRatio));
    const int32_t lSize = 2 * clDSPOp::ToPowerOfTwo(lOut);
    std::vector<std::vector<double>> vecOut(iChannels, std::vector<double>(lSize, 0.0));
    std::vector<std::vector<std::complex<double>>> vecBins(iChannels,
                                                          std::vector<std::complex<double>>(lSize / 2 + 1));
    std::vector<fftw_plan> vecForward;
    std::vector<fftw_plan> vecInverse;
    for (int i = 0; i < iChannels; i++)
    {
        vecForward.push_back(fftw_plan_dft_r2c_1d(lSize, vecOut[i].data(), Bins(vecBins[i]), FFTW_MEASURE));
        vecInverse.push_back(fftw_plan_dft_c2r_1d(lSize, Bins(vecBins[i]), vecOut[i].data(), FFTW_MEASURE));
    }
    const soxr_io_spec_t Io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t Quality = soxr_quality_spec(SOXR_VHQ, 0);
    for (auto _ : State)
    {
#pragma omp parallel for schedule(dynamic, 1)
        for (int i = 0; i < iChannels; i++)
        {
            size_t sizeDone = 0;
            std::fill(vecOut[i].begin(), vecOut[i].end(), 0.0);
            soxr_oneshot(uFileRate, uBaseRate, 1, Files().vecResponses[i].data(), lTaps, nullptr, vecOut[i].data(),
                         size_t(lOut), &sizeDone, &Io, &Quality, nullptr);
            fftw_execute(vecForward[i]);
            fftw_execute(vecInverse[i]);
        }
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < iChannels; i++)
    {
        fftw_destroy_plan(vecForward[i]);
        fftw_destroy_plan(vecInverse[i]);
    }
}

BENCHMARK(BM_Ours)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxrFftw)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr uint32_t uPipelineBlock = uFileRate / 75;
constexpr uint32_t uZitaPeriod = 128;

// Real-time factor per core by pipeline count: index 0 ours, 1 zita's.
std::map<int, double> mapRealTime[2];

std::vector<float> BlockNoise(size_t sizeCount, uint32_t uSeed)
{
    std::mt19937 Gen(uSeed);
    std::uniform_real_distribution<float> Dist(-0.5f, 0.5f);
    std::vector<float> vecOut(sizeCount);
    for (float &f : vecOut)
        f = Dist(Gen);
    return vecOut;
}

// Audio seconds per CPU second over the loop's blocks of every pipeline.
template <class Body>
void TimeBlocks(benchmark::State &State, int iPipelines, int iWho, Body &&fBody)
{
    const std::clock_t tStart = std::clock();
    for (auto _ : State)
        fBody();
    const double dCpu = double(std::clock() - tStart) / CLOCKS_PER_SEC;
    const double dAudio = double(State.iterations()) * iPipelines * uPipelineBlock / uFileRate;
    mapRealTime[iWho][iPipelines] = dAudio / dCpu;
    State.counters["rtf_per_core"] = dAudio / dCpu;
}

void BM_PipelinesOurs(benchmark::State &State)
{
    const auto iPipelines = int(State.range(0));
    clXmlElement Settings("matrix");
    std::vector<std::unique_ptr<clMatrixPluginConvolution>> vecPlugins;
    for (int i = 0; i < iPipelines; i++)
        vecPlugins.push_back(std::make_unique<clMatrixPluginConvolution>(
            uFileRate, clString(), Settings, std::vector<clString>{clString(Files().vecFiles[i].c_str())}));
    const std::vector<float> vecNoise = BlockNoise(uPipelineBlock, 3);
    std::vector<std::vector<double>> vecBlocks(iPipelines, std::vector<double>(uPipelineBlock));
    TimeBlocks(State, iPipelines, 0, [&] {
        for (int i = 0; i < iPipelines; i++)
        {
            std::copy(vecNoise.begin(), vecNoise.end(), vecBlocks[i].begin());
            vecPlugins[i]->Process(vecBlocks[i].data(), uPipelineBlock);
        }
        benchmark::ClobberMemory();
    });
}

void BM_PipelinesZita(benchmark::State &State)
{
    const auto iPipelines = int(State.range(0));
    std::vector<std::unique_ptr<Convproc>> vecProcs;
    for (int i = 0; i < iPipelines; i++)
    {
        std::vector<float> vecH(Files().vecResponses[i].begin(), Files().vecResponses[i].end());
        auto upProc = std::make_unique<Convproc>();
        upProc->set_options(Convproc::OPT_FFTW_MEASURE);
        if (upProc->configure(1, 1, uint32_t(lTaps), uZitaPeriod, uZitaPeriod, Convproc::MAXPART, 0.0f) != 0 ||
            upProc->impdata_create(0, 0, 1, vecH.data(), 0, lTaps) != 0 || upProc->start_process(0, 0) != 0)
            throw std::runtime_error("zita-convolver set-up failed");
        vecProcs.push_back(std::move(upProc));
    }
    const std::vector<float> vecNoise = BlockNoise(uPipelineBlock, 3);
    std::vector<float> vecOut(uPipelineBlock);
    TimeBlocks(State, iPipelines, 1, [&] {
        for (int i = 0; i < iPipelines; i++)
            for (uint32_t j = 0; j < uPipelineBlock; j += uZitaPeriod)
            {
                std::copy(vecNoise.begin() + j, vecNoise.begin() + j + uZitaPeriod, vecProcs[i]->inpdata(0));
                vecProcs[i]->process(true);
                std::copy(vecProcs[i]->outdata(0), vecProcs[i]->outdata(0) + uZitaPeriod, vecOut.begin() + j);
            }
        benchmark::ClobberMemory();
    });
    for (auto &upProc : vecProcs)
    {
        upProc->stop_process();
        upProc->cleanup();
    }
}

BENCHMARK(BM_PipelinesOurs)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipelinesZita)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

constexpr int32_t lCrossfeedBlock = 4096;

void BM_CrossfeedOurs(benchmark::State &State)
{
    CrossfeedState *pState = CrossfeedOpen();
    const std::vector<float> vecLeft = BlockNoise(lCrossfeedBlock, 7), vecRight = BlockNoise(lCrossfeedBlock, 8);
    std::vector<double> vecL(vecLeft.begin(), vecLeft.end()), vecR(vecRight.begin(), vecRight.end());
    for (auto _ : State)
    {
        CrossfeedProcessDouble(pState, vecL.data(), vecR.data(), lCrossfeedBlock);
        benchmark::DoNotOptimize(vecL.data());
        benchmark::DoNotOptimize(vecR.data());
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * lCrossfeedBlock);
    CrossfeedClose(pState);
}

void BM_CrossfeedBs2b(benchmark::State &State)
{
    t_bs2bdp pState = bs2b_open();
    const std::vector<float> vecLeft = BlockNoise(lCrossfeedBlock, 7), vecRight = BlockNoise(lCrossfeedBlock, 8);
    std::vector<double> vecStereo(2 * lCrossfeedBlock);
    for (int32_t i = 0; i < lCrossfeedBlock; i++)
    {
        vecStereo[2 * i] = vecLeft[i];
        vecStereo[2 * i + 1] = vecRight[i];
    }
    for (auto _ : State)
    {
        bs2b_cross_feed_d(pState, vecStereo.data(), lCrossfeedBlock);
        benchmark::DoNotOptimize(vecStereo.data());
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * lCrossfeedBlock);
    bs2b_close(pState);
}

BENCHMARK(BM_CrossfeedOurs)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CrossfeedBs2b)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Files();
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const clTimeReporter::RatioRow Rows[] = {
        {"2 channels", "BM_SoxrFftw/2/real_time", "BM_Ours/2/real_time"},
        {"8 channels", "BM_SoxrFftw/8/real_time", "BM_Ours/8/real_time"},
    };
    Reporter.PrintRatios("speed = (soxr VHQ + FFTW pass) / our set-up (above 1: we are faster):", Rows);
    bool bHeader = false;
    for (const auto &[iPipelines, dOurs] : mapRealTime[0])
    {
        const auto Theirs = mapRealTime[1].find(iPipelines);
        if (Theirs == mapRealTime[1].end())
            continue;
        if (!bHeader)
            std::printf("\nreal-time factor per core, pipelines of 65536 taps in 1/75 s blocks: ours, zita's, "
                        "ours / zita's (above 1: we are faster):\n");
        bHeader = true;
        std::printf("  %d pipelines %10.1f %10.1f %8.2f\n", iPipelines, dOurs, Theirs->second,
                    dOurs / Theirs->second);
    }
    const clTimeReporter::RatioRow CrossfeedRows[] = {
        {"stereo block of 4096", "BM_CrossfeedBs2b/real_time", "BM_CrossfeedOurs/real_time"},
    };
    Reporter.PrintRatios("speed = libbs2b double / our crossfeed (above 1: we are faster):", CrossfeedRows);
    return 0;
}
