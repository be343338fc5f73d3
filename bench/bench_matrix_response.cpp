// The matrix dialog's response measurement: MatrixGetResponse over a
// 2^21-sample impulse at 100000 Hz for an empty chain and for one pipeline
// with a 65536-tap convolution plug-in (its response a 100000 Hz WAVE file
// written by sox, so nothing is resampled), each call from the engine's
// stopped state (pipelines built for the measurement and rebuilt after it,
// the transform, levels and phases, the 1048577 points). The reference is
// the least any such measurement must do: one FFTW real transform of the
// same 2^21 points (FFTW_MEASURE, planned beforehand from forgotten wisdom,
// without a time limit). The table gives FFTW's time over ours (above 1: we
// are faster).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/clTimeReporter.h"
#include "engine/clTarvanelEngine.h"
#include "system/clXmlElement.h"

namespace
{
constexpr int32_t lTaps = 65536;
constexpr int32_t lPoints = 1 << 21;

// A decaying noise response of lTaps samples at 100000 Hz, written once as a
// 32-bit float WAVE file by sox.
class ResponseFile
{
public:
    ResponseFile()
    {
        char cTemplate[] = "/tmp/bench_matrix_response_XXXXXX";
        strDir = ::mkdtemp(cTemplate);
        std::mt19937 Gen(1);
        std::normal_distribution<double> Dist(0.0, 0.05);
        std::vector<double> vecH(lTaps);
        for (int32_t j = 0; j < lTaps; j++)
            vecH[j] = Dist(Gen) * std::exp(-8.0 * j / lTaps);
        vecH[100] = 1.0;
        const std::string strRaw = strDir + "/h.f64";
        std::ofstream(strRaw, std::ios::binary)
            .write(reinterpret_cast<const char *>(vecH.data()), std::streamsize(vecH.size() * 8));
        strFile = strDir + "/h.wav";
        const std::string strCommand =
            "sox -D -V1 -t f64 -r 100000 -c 1 " + strRaw + " -e floating-point -b 32 " + strFile;
        if (std::system(strCommand.c_str()) != 0)
            throw std::runtime_error("sox failed: " + strCommand);
    }
    ~ResponseFile() { std::filesystem::remove_all(strDir); }

    std::string strDir;
    std::string strFile;
};

ResponseFile &File()
{
    static ResponseFile Instance;
    return Instance;
}

void Measure(benchmark::State &State, const std::string &strMatrix)
{
    clXmlElement Settings("engine");
    auto upEngine = std::make_unique<clTarvanelEngine>(&Settings);
    clXmlElement Matrix("matrix");
    Matrix.ParseString(clString(strMatrix.c_str()));
    std::vector<MatrixResponsePoint> vecPoints;
    // The first measurement in a process also plans the transform.
    upEngine->MatrixGetResponse(&Matrix, 0, vecPoints);
    for (auto _ : State)
    {
        vecPoints.clear();
        upEngine->MatrixGetResponse(&Matrix, 0, vecPoints);
        benchmark::DoNotOptimize(vecPoints.data());
    }
}

void BM_OursEmpty(benchmark::State &State)
{
    Measure(State, "<matrix/>");
}

void BM_OursConvolution(benchmark::State &State)
{
    Measure(State, "<matrix><pipeline channel=\"0\" process=\"" + File().strFile + "\"/></matrix>");
}

void BM_FftwReal(benchmark::State &State)
{
    std::vector<double> vecIn(lPoints, 0.0);
    std::vector<std::complex<double>> vecOut(lPoints / 2 + 1);
    fftw_forget_wisdom();
    fftw_set_timelimit(FFTW_NO_TIMELIMIT);
    fftw_plan Plan = fftw_plan_dft_r2c_1d(lPoints, vecIn.data(), reinterpret_cast<fftw_complex *>(vecOut.data()),
                                          FFTW_MEASURE);
    std::fill(vecIn.begin(), vecIn.end(), 0.0);
    vecIn[0] = 1.0;
    for (auto _ : State)
    {
        fftw_execute(Plan);
        benchmark::DoNotOptimize(vecOut.data());
    }
    fftw_destroy_plan(Plan);
}

BENCHMARK(BM_OursEmpty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursConvolution)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FftwReal)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    File();
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const clTimeReporter::RatioRow Rows[] = {
        {"empty chain", "BM_FftwReal/real_time", "BM_OursEmpty/real_time"},
        {"65536-tap convolution", "BM_FftwReal/real_time", "BM_OursConvolution/real_time"},
    };
    Reporter.PrintRatios("speed = FFTW real transform of 2^21 points / our measurement (above 1: we are faster):",
                         Rows);
    return 0;
}
