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
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <soxr.h>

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
#include "engine/clTarvanelEngine.h"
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
            const std::string strCommand = "sox -D -V1 -t f64 -r " + std::to_string(uFileRate) + " -c 1 " + strRaw +
                                           " -e floating-point -b 32 " + vecFiles.back();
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
    return 0;
}
