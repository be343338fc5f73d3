// DSD-to-PCM decimation by 16 of one channel at DSD64 to DSD512 (2.8224 to
// 22.5792 MHz), in blocks of 1/75 s as the engine hands them over: clDSD per
// decimator kind (no filter) and per filter kind (with the FIR-stage
// decimator), the bit unpacking, and libsoxr at very-high quality
// decimating the same +-1 stream as double PCM 16:1. After the usual report
// a table gives input Msamples/s, the real-time factor and our speed over
// soxr's (above 1: we are faster), and, at DSD64, the in-band SNR (up to
// 20 kHz, by FFTW) of a 1 kHz sine decoded by each and the attenuation of
// the aliases of tones above the output band.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/clTimeReporter.h"
#include "sources/dsd/clDSD.h"

namespace
{

const int32_t Rates[] = {2822400, 5644800, 11289600, 22579200};
const char *const RateNames[] = {"DSD64", "DSD128", "DSD256", "DSD512"};
constexpr int iBlocks = 15;  // 1/5 s of audio per iteration

struct Kind
{
    uint32_t uiDecimator;
    uint32_t uiFilter;
};
const Kind Kinds[] = {{0, 254}, {1, 254}, {2, 254}, {3, 254}, {4, 254},  {5, 254},  {6, 254},
                      {7, 254}, {8, 254}, {9, 254}, {10, 254}, {11, 254}, {12, 254}, {0, 0},
                      {0, 1},   {0, 2},   {0, 3},   {0, 4},    {0, 5},    {0, 6},    {0, 7},
                      {0, 8},   {0, 9},   {0, 10},  {0, 11},   {0, 12},   {0, 13}};

int32_t BlockSize(int32_t lRate)
{
    return lRate / 75;
}

// A 1-bit stream of a 1001 Hz sine at half scale from a second-order loop,
// as +-1 samples.
std::vector<double> Stream(int32_t lRate, size_t sizeCount)
{
    std::vector<double> vec(sizeCount);
    double dI1 = 0.0, dI2 = 0.0;
    for (size_t i = 0; i < sizeCount; i++)
    {
        const double dY = dI2 >= 0.0 ? 1.0 : -1.0;
        const double dX = 0.5 * std::sin(2.0 * M_PI * 1001.0 * double(i) / lRate);
        dI1 += dX - dY;
        dI2 += dI1 - dY;
        vec[i] = dY;
    }
    return vec;
}

const std::vector<double> &Signal(int iRate)
{
    static std::vector<double> vecSignals[4];
    std::vector<double> &vec = vecSignals[iRate];
    if (vec.empty())
        vec = Stream(Rates[iRate], size_t(BlockSize(Rates[iRate])) * iBlocks);
    return vec;
}

class clSoxr
{
public:
    explicit clSoxr(int32_t lRate)
    {
        const soxr_io_spec_t Io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        const soxr_quality_spec_t Quality = soxr_quality_spec(SOXR_VHQ, 0);
        soxr_error_t Error = nullptr;
        Soxr = soxr_create(lRate, lRate / 16, 1, &Error, &Io, &Quality, nullptr);
        if (Error != nullptr)
            throw std::runtime_error(std::string("soxr_create(): ") + Error);
        vecBuf.resize(size_t(BlockSize(lRate) / 16 + 64));
    }
    ~clSoxr() { soxr_delete(Soxr); }
    clSoxr(const clSoxr &) = delete;
    clSoxr &operator=(const clSoxr &) = delete;
    // Decimates one block, appending its outputs.
    void Push(const double *dpIn, size_t sizeCount, std::vector<double> &vecOut)
    {
        while (sizeCount > 0)
        {
            size_t sizeUsed = 0, sizeDone = 0;
            soxr_process(Soxr, dpIn, sizeCount, &sizeUsed, vecBuf.data(), vecBuf.size(), &sizeDone);
            vecOut.insert(vecOut.end(), vecBuf.begin(), vecBuf.begin() + long(sizeDone));
            dpIn += sizeUsed;
            sizeCount -= sizeUsed;
        }
    }

private:
    soxr_t Soxr = nullptr;
    std::vector<double> vecBuf;
};

void BM_DSD(benchmark::State &State)
{
    const Kind K = Kinds[State.range(0)];
    const int iRate = int(State.range(1));
    const std::vector<double> &vecIn = Signal(iRate);
    const int32_t lBlock = BlockSize(Rates[iRate]);
    clDSD Dsd;
    Dsd.Initialize(K.uiDecimator, K.uiFilter, false, true, false);
    std::vector<double> vecBuf(static_cast<size_t>(lBlock));
    for (auto _ : State)
        for (int b = 0; b < iBlocks; b++)
        {
            std::copy_n(vecIn.begin() + long(b) * lBlock, lBlock, vecBuf.begin());
            benchmark::DoNotOptimize(Dsd.Process(vecBuf.data(), lBlock));
        }
    State.counters["in/s"] = benchmark::Counter(double(vecIn.size()) * double(State.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_Soxr(benchmark::State &State)
{
    const int iRate = int(State.range(0));
    const std::vector<double> &vecIn = Signal(iRate);
    const int32_t lBlock = BlockSize(Rates[iRate]);
    clSoxr Soxr(Rates[iRate]);
    std::vector<double> vecOut;
    vecOut.reserve(vecIn.size() / 16 + 1024);
    for (auto _ : State)
    {
        vecOut.clear();
        for (int b = 0; b < iBlocks; b++)
            Soxr.Push(vecIn.data() + long(b) * lBlock, size_t(lBlock), vecOut);
        benchmark::DoNotOptimize(vecOut.data());
    }
    State.counters["in/s"] = benchmark::Counter(double(vecIn.size()) * double(State.iterations()),
                                                benchmark::Counter::kIsRate);
}

// The unpacking of the same stream's bytes (one channel), for scale.
void BM_Convert(benchmark::State &State)
{
    const int iRate = int(State.range(0));
    const size_t sizeBytes = size_t(BlockSize(Rates[iRate])) / 8 * iBlocks;
    std::vector<uint8_t> vecBytes(sizeBytes);
    for (size_t i = 0; i < sizeBytes; i++)
        vecBytes[i] = uint8_t(i * 37 + 11);
    std::vector<double> vecOut(sizeBytes * 8);
    clDSD Dsd;
    for (auto _ : State)
    {
        Dsd.Convert(vecOut.data(), uint32_t(vecOut.size()), vecBytes.data(), uint32_t(sizeBytes), 1);
        benchmark::DoNotOptimize(vecOut.data());
    }
    State.counters["in/s"] = benchmark::Counter(double(sizeBytes * 8) * double(State.iterations()),
                                                benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DSD)->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(Kinds)) - 1, 1), {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Soxr)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// In-band SNR in dB of 16384 outputs at 176.4 kHz after 4096 of settling:
// the sine's bins (1001 Hz, a window-free estimate over three bins each
// side) against the rest up to 20 kHz, on a Blackman-Harris window.
double BandSnr(const std::vector<double> &vecOut)
{
    constexpr int iSkip = 4096, iLen = 16384;
    if (vecOut.size() < size_t(iSkip + iLen))
        return 0.0;
    std::vector<double> vecIn(iLen);
    for (int i = 0; i < iLen; i++)
    {
        const double dP = 2.0 * M_PI * i / iLen;
        const double dW = 0.35875 - 0.48829 * std::cos(dP) + 0.14128 * std::cos(2 * dP) - 0.01168 * std::cos(3 * dP);
        vecIn[size_t(i)] = vecOut[size_t(iSkip + i)] * dW;
    }
    std::vector<fftw_complex> vecSpectrum(iLen / 2 + 1);
    fftw_plan Plan = fftw_plan_dft_r2c_1d(iLen, vecIn.data(), vecSpectrum.data(), FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    const double dBinHz = 176400.0 / iLen;
    const int iTone = int(std::lround(1001.0 / dBinHz));
    double dSignal = 0.0, dNoise = 0.0;
    for (int i = 4; i <= int(20000.0 / dBinHz); i++)
    {
        const double dPow = vecSpectrum[size_t(i)][0] * vecSpectrum[size_t(i)][0] +
                            vecSpectrum[size_t(i)][1] * vecSpectrum[size_t(i)][1];
        (std::abs(i - iTone) <= 3 ? dSignal : dNoise) += dPow;
    }
    return 10.0 * std::log10(dSignal / dNoise);
}

// Worst level in dB, relative to the tone, of what tones above the output
// band (100 kHz to 1.2 MHz, half scale) leave in the output: the
// attenuation of aliases, as a positive figure.
template <class Decimate>
double AliasRejection(Decimate Run, size_t sizeLatency)
{
    double dWorst = -1e9;
    for (double dFreq : {100000.0, 150000.0, 300000.0, 700000.0, 1200000.0})
    {
        std::vector<double> vecTone(size_t(BlockSize(Rates[0])) * 4 + sizeLatency);
        for (size_t i = 0; i < vecTone.size(); i++)
            vecTone[i] = 0.5 * std::sin(2.0 * M_PI * dFreq * double(i) / Rates[0]);
        const std::vector<double> vecOut = Run(vecTone);
        long double ldSum = 0;
        const size_t sizeStart = vecOut.size() / 2;
        for (size_t i = sizeStart; i < vecOut.size(); i++)
            ldSum += (long double)vecOut[i] * vecOut[i];
        const double dRms = double(sqrtl(ldSum / (long double)(vecOut.size() - sizeStart)));
        dWorst = std::max(dWorst, 20.0 * std::log10(std::max(dRms, 1e-300) / (0.5 / std::sqrt(2.0))));
    }
    return -dWorst;
}

// Inputs dropped from the start of the FFT kinds on the long extended
// designs: one filter block of silence, then half the filter's reach on
// either side of the signal's onset.
size_t Latency(const Kind &K)
{
    return K.uiDecimator == 9 ? 2 * 1048576 : K.uiDecimator == 10 ? 2 * 65536 : 0;
}

// The decimated stream, without the outputs of the start-up delay (the
// input is that much longer).
std::vector<double> OurDecode(const Kind &K, const std::vector<double> &vecIn)
{
    clDSD Dsd;
    Dsd.Initialize(K.uiDecimator, K.uiFilter, false, true, false);
    const int32_t lBlock = BlockSize(Rates[0]);
    std::vector<double> vecOut, vecBuf(static_cast<size_t>(lBlock));
    for (size_t i = 0; i + size_t(lBlock) <= vecIn.size(); i += size_t(lBlock))
    {
        std::copy_n(vecIn.begin() + long(i), lBlock, vecBuf.begin());
        const int32_t lOut = Dsd.Process(vecBuf.data(), lBlock);
        vecOut.insert(vecOut.end(), vecBuf.begin(), vecBuf.begin() + lOut);
    }
    vecOut.erase(vecOut.begin(), vecOut.begin() + long(std::min(vecOut.size(), Latency(K) / 16)));
    return vecOut;
}

std::vector<double> SoxrDecode(const std::vector<double> &vecIn)
{
    clSoxr Soxr(Rates[0]);
    const int32_t lBlock = BlockSize(Rates[0]);
    std::vector<double> vecOut;
    for (size_t i = 0; i + size_t(lBlock) <= vecIn.size(); i += size_t(lBlock))
        Soxr.Push(vecIn.data() + i, size_t(lBlock), vecOut);
    return vecOut;
}

double OurSnr(const Kind &K, size_t sizeCount)
{
    return BandSnr(OurDecode(K, Stream(Rates[0], sizeCount + Latency(K))));
}

double SoxrSnr(const std::vector<double> &vecIn)
{
    return BandSnr(SoxrDecode(vecIn));
}

std::string KindName(const Kind &K)
{
    return "decimator " + std::to_string(K.uiDecimator) +
           (K.uiFilter == 254 ? std::string() : ", filter " + std::to_string(K.uiFilter));
}

void PrintTable(const clTimeReporter &Reporter)
{
    const size_t sizeSnrInput = size_t(BlockSize(Rates[0])) * 12;  // 21504 outputs
    auto Row = [&](const std::string &strName, const std::string &strKey, int iRate, const std::string &strSoxrKey,
                   double dSnr, double dAlias) {
        const auto it = Reporter.Times.find(strKey);
        if (it == Reporter.Times.end())
            return;
        const double dSeconds = it->second / 1000.0;  // per iteration, unit ms
        const double dSamples = double(BlockSize(Rates[iRate])) * iBlocks;
        const double dAudio = double(iBlocks) / 75.0;
        char cRatio[32] = "", cSnr[32] = "", cAlias[32] = "";
        const auto itSoxr = Reporter.Times.find(strSoxrKey);
        if (!strSoxrKey.empty() && itSoxr != Reporter.Times.end())
            std::snprintf(cRatio, sizeof(cRatio), "%.2f", itSoxr->second / it->second);
        if (!std::isnan(dSnr))
            std::snprintf(cSnr, sizeof(cSnr), "%.1f", dSnr);
        if (!std::isnan(dAlias))
            std::snprintf(cAlias, sizeof(cAlias), "%.1f", dAlias);
        std::printf("%-24s %-7s %12.1f %10.1f %10s %10s %10s\n", strName.c_str(), RateNames[iRate],
                    dSamples / dSeconds / 1e6, dAudio / dSeconds, cRatio, cSnr, cAlias);
    };
    std::printf("\n%-24s %-7s %12s %10s %10s %10s %10s\n", "stage", "rate", "Msamples/s", "x realtime",
                "over soxr", "SNR dB", "alias dB");
    for (int iRate = 0; iRate < 4; iRate++)
    {
        const std::string strSoxr = "BM_Soxr/" + std::to_string(iRate);
        Row("soxr very high, 16:1", strSoxr, iRate, "", iRate == 0 ? SoxrSnr(Stream(Rates[0], sizeSnrInput)) : NAN,
            iRate == 0 ? AliasRejection(SoxrDecode, 0) : NAN);
        for (size_t k = 0; k < std::size(Kinds); k++)
            Row(KindName(Kinds[k]), "BM_DSD/" + std::to_string(k) + "/" + std::to_string(iRate), iRate, strSoxr,
                iRate == 0 ? OurSnr(Kinds[k], sizeSnrInput) : NAN,
                iRate == 0 ? AliasRejection([&](const std::vector<double> &v) { return OurDecode(Kinds[k], v); },
                                            Latency(Kinds[k]))
                           : NAN);
        Row("bit unpacking", "BM_Convert/" + std::to_string(iRate), iRate, "", NAN, NAN);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    PrintTable(Reporter);
    benchmark::Shutdown();
    return 0;
}
