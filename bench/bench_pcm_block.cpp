// The engine's PCM block loop, 44.1 kHz to 352.8 kHz through the default
// chain (filter 37, TPDF dither to 24 bits), 2 and 8 channels of 16-bit
// input in reads of eight 1/75 s blocks, beside libsoxr at very-high
// quality converting the same input (as interleaved doubles) at the same
// ratio in the same run. Every benchmark measures the CPU time of the whole
// process, all threads together; the loop runs free (no push), so the
// back-end's queue does not pace it.
//
// The closing table gives per row the real-time factor per core (seconds of
// audio, channels x frames / 44100, per CPU second), ours over soxr's (soxr's
// CPU time over ours: above 1 we are faster) and each converter's worst
// image of a -6 dBFS 10 kHz tone (the images at k x 44.1 kHz +- 10 kHz up to
// 176.4 kHz, relative to the tone, single-bin DFTs under a Hann window). On
// a shared machine take --benchmark_repetitions=3: the table keeps each
// benchmark's least CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/clBlockBench.h"
#include "bench/clCpuTimeReporter.h"
#include "dsp/primitives/clDSPOp.h"

namespace
{
constexpr uint32_t uOutRate = 352800;

// The PCM engine, with channel 0 of its output for the image measurement.
class clPcmBenchEngine : public clBenchEngine
{
public:
    clPcmBenchEngine(clXmlElement *pElement, uint32_t uChannels) : clBenchEngine(pElement, uChannels, uOutRate, false) {}
    // Channel 0 of the last block, full scale 1.
    void AppendChannel0(std::vector<double> &vecOut)
    {
        const auto *ipOut = static_cast<const int32_t *>(OutputBuffer.GetPtr());
        for (int64_t i = 0; i < lOutputFrames; i++)
            vecOut.push_back(double(ipOut[i * Source.GetChannels()]) / 2147483648.0);
    }
};

// A read of a -6 dBFS 10 kHz tone in every channel from frame lStart.
std::vector<int16_t> ToneRead(uint32_t uChannels, int64_t lStart)
{
    std::vector<int16_t> vecBlock(size_t(lFrames) * uChannels);
    for (int64_t i = 0; i < lFrames; i++)
    {
        const double dX = 0.5 * std::sin(2.0 * M_PI * 10000.0 * double(lStart + i) / double(uInRate));
        for (uint32_t c = 0; c < uChannels; c++)
            vecBlock[size_t(i) * uChannels + c] = int16_t(std::lround(dX * 32767.0));
    }
    return vecBlock;
}

void BM_OursBlock(benchmark::State &State)
{
    const auto uChannels = uint32_t(State.range(0));
    const std::unique_ptr<clXmlElement> upElement = EngineElement();
    clPcmBenchEngine Engine(upElement.get(), uChannels);
    const std::vector<int16_t> vecBlock = NoiseRead(uChannels);
    for (int i = 0; i < 8; i++)
        Engine.Run(vecBlock);
    for (auto _ : State)
        benchmark::DoNotOptimize(Engine.Run(vecBlock));
    State.SetItemsProcessed(int64_t(State.iterations()) * lFrames * uChannels);
}

void BM_SoxrVHQ(benchmark::State &State)
{
    const auto uChannels = uint32_t(State.range(0));
    clSoxr Soxr(uChannels, uOutRate);
    const std::vector<double> vecBlock = ToDouble(NoiseRead(uChannels));
    for (int i = 0; i < 8; i++)
        Soxr.Run(vecBlock);
    for (auto _ : State)
        benchmark::DoNotOptimize(Soxr.Run(vecBlock));
    State.SetItemsProcessed(int64_t(State.iterations()) * lFrames * uChannels);
}

BENCHMARK(BM_OursBlock)->Arg(2)->Arg(8)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoxrVHQ)->Arg(2)->Arg(8)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The worst image of the 10 kHz tone relative to the tone, in dB, over the
// last half of vecOut (at the output rate).
double WorstImageDb(const std::vector<double> &vecOut)
{
    const size_t sizeCount = vecOut.size() / 2;
    const double *dpX = vecOut.data() + vecOut.size() - sizeCount;
    auto Level = [&](double dFrequency) {
        std::complex<double> Sum = 0.0;
        for (size_t i = 0; i < sizeCount; i++)
        {
            const double dW = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double(i) + 0.5) / double(sizeCount));
            Sum += dW * dpX[i] * std::polar(1.0, -2.0 * M_PI * dFrequency * double(i) / double(uOutRate));
        }
        return std::abs(Sum);
    };
    const double dTone = Level(10000.0);
    double dWorst = 0.0;
    for (int k = 1; k <= 4; k++)
        for (double dImage : {k * 44100.0 - 10000.0, k * 44100.0 + 10000.0})
            if (dImage < uOutRate / 2.0)
                dWorst = std::max(dWorst, Level(dImage));
    return 20.0 * std::log10(std::max(dWorst, 1e-300) / dTone);
}

void ImageFigures(double &dOurs, double &dSoxr)
{
    const std::unique_ptr<clXmlElement> upElement = EngineElement();
    clPcmBenchEngine Engine(upElement.get(), 2);
    clSoxr Soxr(2, uOutRate);
    std::vector<double> vecOurs, vecSoxr;
    for (int64_t r = 0; r < 12; r++)
    {
        const std::vector<int16_t> vecBlock = ToneRead(2, r * lFrames);
        Engine.Run(vecBlock);
        Engine.AppendChannel0(vecOurs);
        Soxr.AppendChannel0(Soxr.Run(ToDouble(vecBlock)), vecSoxr);
    }
    dOurs = WorstImageDb(vecOurs);
    dSoxr = WorstImageDb(vecSoxr);
}

void PrintTable(const clCpuTimeReporter &Reporter)
{
    double dOursImage = 0.0, dSoxrImage = 0.0;
    ImageFigures(dOursImage, dSoxrImage);
    const double dAudio = double(lFrames) / double(uInRate);
    std::printf("\n44.1 kHz -> 352.8 kHz, reads of %lld frames; real-time factor per core: audio seconds (channels x "
                "frames / 44100) per CPU second of all threads\n",
                static_cast<long long>(lFrames));
    std::printf("%-44s %8s %12s %10s %14s\n", "converter", "channels", "RT/core", "ours/soxr", "worst image");
    for (int iChannels : {2, 8})
    {
        const std::string strArg = std::to_string(iChannels);
        const double dOurs = Reporter.Get("BM_OursBlock/" + strArg);
        const double dSoxr = Reporter.Get("BM_SoxrVHQ/" + strArg);
        if (dOurs <= 0.0 || dSoxr <= 0.0)
            continue;
        std::printf("%-44s %8d %12.1f %10.2f %11.1f dB\n", "ProcessBlockPCM (filter 37, TPDF 24-bit)", iChannels,
                    dAudio * iChannels / dOurs, dSoxr / dOurs, dOursImage);
        std::printf("%-44s %8d %12.1f %10s %11.1f dB\n", "libsoxr VHQ (double)", iChannels,
                    dAudio * iChannels / dSoxr, "", dSoxrImage);
    }
    std::printf("ours/soxr: soxr's CPU time over ours for the same reads (above 1: we are faster); worst image: the\n"
                "largest image of a -6 dBFS 10 kHz tone relative to it (ours includes the 24-bit TPDF dither's floor)\n");
}
}  // namespace

int main(int argc, char **argv)
{
    // As in the program (dsp_init's default), the OpenMP team waits asleep
    // between the loop's parallel steps rather than spinning on the process's
    // CPU time; the runtime reads the switch as it loads, so the benchmark
    // starts itself again with it.
    if (std::getenv("OMP_WAIT_POLICY") == nullptr)
    {
        setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
        execv("/proc/self/exe", argv);
    }
    dsp_init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clCpuTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    PrintTable(Reporter);
    benchmark::Shutdown();
    return 0;
}
