// Rate conversion 44.1 -> 48, 48 -> 44.1, 44.1 -> 176.4 and 96 -> 48 kHz of
// one signal (a second of noise, one channel, blocks of 4096 inputs) with
// clPolyphase (double), libsoxr at very-high quality (double) and
// libsamplerate's best sinc (float, its only sample type). After the usual
// report a table gives, per conversion and converter, output samples per
// second per channel, the measured stop-band attenuation (aliases of tones
// above the lower Nyquist frequency when decimating, images of pass-band
// tones when interpolating) and the pass-band ripple up to 0.9 of the lower
// Nyquist frequency, and our speed ratio to each library.
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/resample/clPolyphase.h"
#include "dsp/resample/clPolyphaseDesign.h"

namespace
{

constexpr int32_t lBlock = 4096;

struct RatePair
{
    int32_t lIn;
    int32_t lOut;
};

const RatePair Pairs[] = {{44100, 48000}, {48000, 44100}, {44100, 176400}, {96000, 48000}};
const char *const Names[] = {"Tarvanel", "soxr", "samplerate"};

// One streaming converter: Push converts one block and appends its outputs.
class clConverter
{
public:
    virtual ~clConverter() = default;
    virtual void Push(const double *dpIn, int32_t lCount, std::vector<double> &vecOut) = 0;
};

class clOurs : public clConverter
{
public:
    clOurs(RatePair Rates)
    {
        const clPolyphaseDesign *spDesign = clPolyphaseDesign::GetShared(Rates.lIn, Rates.lOut, false, false);
        spDesign->GetRatio(&lP, &lQ);
        Filter.Initialize(*spDesign);
        vecBuf.resize(size_t(int64_t(lBlock) * lP / lQ + 2));
    }
    void Push(const double *dpIn, int32_t lCount, std::vector<double> &vecOut) override
    {
        const int32_t lCap = int32_t((int64_t(lCount) * lP + lQ - 1) / lQ);
        const int32_t lDone = Filter.Process(vecBuf.data(), lCap, dpIn, lCount);
        vecOut.insert(vecOut.end(), vecBuf.begin(), vecBuf.begin() + lDone);
    }

private:
    clPolyphase Filter;
    int32_t lP = 1, lQ = 1;
    std::vector<double> vecBuf;
};

class clSoxr : public clConverter
{
public:
    clSoxr(RatePair Rates)
    {
        const soxr_io_spec_t Io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        const soxr_quality_spec_t Quality = soxr_quality_spec(SOXR_VHQ, 0);
        soxr_error_t Error = nullptr;
        Soxr = soxr_create(Rates.lIn, Rates.lOut, 1, &Error, &Io, &Quality, nullptr);
        if (Error != nullptr)
            throw std::runtime_error(std::string("soxr_create(): ") + Error);
        vecBuf.resize(size_t(int64_t(lBlock) * Rates.lOut / Rates.lIn + 64));
    }
    ~clSoxr() override { soxr_delete(Soxr); }
    void Push(const double *dpIn, int32_t lCount, std::vector<double> &vecOut) override
    {
        size_t sizeUsed = 0;
        while (lCount > 0)
        {
            size_t sizeDone = 0;
            soxr_process(Soxr, dpIn, size_t(lCount), &sizeUsed, vecBuf.data(), vecBuf.size(), &sizeDone);
            vecOut.insert(vecOut.end(), vecBuf.begin(), vecBuf.begin() + long(sizeDone));
            dpIn += sizeUsed;
            lCount -= int32_t(sizeUsed);
        }
    }

private:
    soxr_t Soxr = nullptr;
    std::vector<double> vecBuf;
};

class clSampleRate : public clConverter
{
public:
    clSampleRate(RatePair Rates) : dRatio(double(Rates.lOut) / Rates.lIn)
    {
        int iError = 0;
        State = src_new(SRC_SINC_BEST_QUALITY, 1, &iError);
        if (State == nullptr)
            throw std::runtime_error(std::string("src_new(): ") + src_strerror(iError));
        vecIn.resize(lBlock);
        vecBuf.resize(size_t(lBlock * dRatio + 64));
    }
    ~clSampleRate() override { src_delete(State); }
    void Push(const double *dpIn, int32_t lCount, std::vector<double> &vecOut) override
    {
        for (int32_t i = 0; i < lCount; i++)
            vecIn[size_t(i)] = float(dpIn[i]);
        SRC_DATA Data = {};
        Data.data_in = vecIn.data();
        Data.input_frames = lCount;
        Data.src_ratio = dRatio;
        while (Data.input_frames > 0)
        {
            Data.data_out = vecBuf.data();
            Data.output_frames = long(vecBuf.size());
            src_process(State, &Data);
            vecOut.insert(vecOut.end(), vecBuf.begin(), vecBuf.begin() + Data.output_frames_gen);
            Data.data_in += Data.input_frames_used;
            Data.input_frames -= Data.input_frames_used;
        }
    }

private:
    SRC_STATE *State = nullptr;
    double dRatio;
    std::vector<float> vecIn;
    std::vector<float> vecBuf;
};

std::unique_ptr<clConverter> Make(int iKind, RatePair Rates)
{
    switch (iKind)
    {
        case 0: return std::make_unique<clOurs>(Rates);
        case 1: return std::make_unique<clSoxr>(Rates);
        default: return std::make_unique<clSampleRate>(Rates);
    }
}

std::vector<double> ConvertAll(int iKind, RatePair Rates, const std::vector<double> &vecIn)
{
    auto Converter = Make(iKind, Rates);
    std::vector<double> vecOut;
    for (size_t i = 0; i < vecIn.size(); i += lBlock)
        Converter->Push(vecIn.data() + i, int32_t(std::min<size_t>(lBlock, vecIn.size() - i)), vecOut);
    return vecOut;
}

// Least-squares sine at dFreq: returns the fitted amplitude and the rms of
// what is left over.
void FitSine(const double *dpY, size_t sizeCount, double dFreq, double dRate, double &dAmp, double &dResidual)
{
    long double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = 0; i < sizeCount; i++)
    {
        const long double ph = 2.0L * M_PIl * dFreq * (long double)i / dRate;
        const long double s = sinl(ph), c = cosl(ph);
        ss += s * s; cc += c * c; sc += s * c; ys += dpY[i] * s; yc += dpY[i] * c;
    }
    const long double det = ss * cc - sc * sc;
    const long double A = (ys * cc - yc * sc) / det, B = (yc * ss - ys * sc) / det;
    long double ldRes = 0;
    for (size_t i = 0; i < sizeCount; i++)
    {
        const long double ph = 2.0L * M_PIl * dFreq * (long double)i / dRate;
        const long double e = dpY[i] - (A * sinl(ph) + B * cosl(ph));
        ldRes += e * e;
    }
    dAmp = double(sqrtl(A * A + B * B));
    dResidual = double(sqrtl(ldRes / sizeCount));
}

struct Quality
{
    double dStopDB;    // attenuation, positive
    double dRippleDB;  // peak to peak
};

Quality Measure(int iKind, RatePair Rates)
{
    constexpr size_t sizeSkip = 8192, sizeLen = 16384;
    const double dAmp = 0.5;
    const size_t sizeIn = size_t(double(sizeSkip + sizeLen + 4096) * Rates.lIn / Rates.lOut);
    const double dLowNyquist = 0.5 * std::min(Rates.lIn, Rates.lOut);
    auto Tone = [&](double dFreq) {
        std::vector<double> vecIn(sizeIn);
        for (size_t i = 0; i < sizeIn; i++)
            vecIn[i] = dAmp * std::sin(2.0 * M_PI * dFreq * double(i) / Rates.lIn);
        std::vector<double> vecOut = ConvertAll(iKind, Rates, vecIn);
        if (vecOut.size() < sizeSkip + sizeLen)
            throw std::runtime_error("converter returned too few samples");
        return std::vector<double>(vecOut.begin() + sizeSkip, vecOut.begin() + sizeSkip + sizeLen);
    };
    double dGainMin = 1e9, dGainMax = -1e9, dWorst = -1e9;
    for (int i = 0; i < 12; i++)
    {
        const double dFreq = (i + 0.5) / 12.0 * 0.9 * dLowNyquist;
        const std::vector<double> y = Tone(dFreq);
        double dFit, dRes;
        FitSine(y.data(), y.size(), dFreq, Rates.lOut, dFit, dRes);
        const double dGain = 20.0 * std::log10(dFit / dAmp);
        dGainMin = std::min(dGainMin, dGain);
        dGainMax = std::max(dGainMax, dGain);
        if (Rates.lOut > Rates.lIn)  // images of a pass-band tone
            dWorst = std::max(dWorst, 20.0 * std::log10(dRes / (dAmp / std::sqrt(2.0))));
    }
    if (Rates.lOut < Rates.lIn)  // aliases of tones the output cannot hold
    {
        const double dInNyquist = 0.5 * Rates.lIn;
        for (int i = 0; i < 8; i++)
        {
            const double dFreq = 1.05 * dLowNyquist + (i + 0.5) / 8.0 * (0.95 * dInNyquist - 1.05 * dLowNyquist);
            const std::vector<double> y = Tone(dFreq);
            long double ldSum = 0;
            for (double d : y)
                ldSum += (long double)d * d;
            const double dRms = double(sqrtl(ldSum / y.size()));
            dWorst = std::max(dWorst, 20.0 * std::log10(std::max(dRms, 1e-300) / (dAmp / std::sqrt(2.0))));
        }
    }
    return {-dWorst, dGainMax - dGainMin};
}

const std::vector<double> &Signal(int32_t lRate)
{
    static std::map<int32_t, std::vector<double>> mapSignals;
    std::vector<double> &vec = mapSignals[lRate];
    if (vec.empty())
    {
        std::mt19937 Gen(1);
        std::uniform_real_distribution<double> Dist(-0.5, 0.5);
        vec.resize(size_t(lRate));
        for (double &d : vec)
            d = Dist(Gen);
    }
    return vec;
}

void BM_Convert(benchmark::State &State)
{
    const int iKind = int(State.range(0));
    const RatePair Rates = Pairs[State.range(1)];
    const std::vector<double> &vecIn = Signal(Rates.lIn);
    auto Converter = Make(iKind, Rates);
    std::vector<double> vecOut;
    vecOut.reserve(size_t(Rates.lOut) * 2);
    double dOutputs = 0;
    for (auto _ : State)
    {
        vecOut.clear();
        for (size_t i = 0; i < vecIn.size(); i += lBlock)
            Converter->Push(vecIn.data() + i, int32_t(std::min<size_t>(lBlock, vecIn.size() - i)), vecOut);
        dOutputs += double(vecOut.size());
        benchmark::DoNotOptimize(vecOut.data());
    }
    State.counters["out/s"] = benchmark::Counter(dOutputs, benchmark::Counter::kIsRate);
    State.SetLabel(std::string(Names[iKind]) + " " + std::to_string(Rates.lIn) + "->" + std::to_string(Rates.lOut));
}

BENCHMARK(BM_Convert)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// Console output as usual, and the rates kept for the closing table.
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
            int iKind = 0, iPair = 0;
            const std::string strName = r.benchmark_name();
            std::sscanf(strName.c_str(), "BM_Convert/%d/%d", &iKind, &iPair);
            const auto it = r.counters.find("out/s");
            if (it != r.counters.end())
                mapRate[{iPair, iKind}] = it->second.value;
        }
    }

    void PrintTable() const
    {
        std::printf("\n%-15s %-11s %14s %10s %11s %10s\n", "conversion", "converter", "out samples/s",
                    "stop dB", "ripple dB", "our speed");
        for (int iPair = 0; iPair < 4; iPair++)
        {
            const auto itOurs = mapRate.find({iPair, 0});
            for (int iKind = 0; iKind < 3; iKind++)
            {
                const auto it = mapRate.find({iPair, iKind});
                if (it == mapRate.end())
                    continue;
                const Quality Q = Measure(iKind, Pairs[iPair]);
                char cRatio[32] = "";
                if (iKind != 0 && itOurs != mapRate.end())
                    std::snprintf(cRatio, sizeof(cRatio), "%.2fx", itOurs->second / it->second);
                std::printf("%6d->%-7d %-11s %14.4g %10.1f %11.2e %10s\n", Pairs[iPair].lIn, Pairs[iPair].lOut,
                            Names[iKind], it->second, Q.dStopDB, Q.dRippleDB, cRatio);
            }
        }
    }

private:
    std::map<std::pair<int, int>, double> mapRate;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
