// Rate conversion 44.1 -> 48, 48 -> 44.1, 44.1 -> 176.4 and 96 -> 48 kHz of
// one signal (a second of noise, one channel, blocks of 4096 inputs) with
// clPolyphase (double), libsoxr at very-high quality and at the setting
// whose worst image comes nearest our design's (its quick, low and medium
// recipes, or the precision in bits at 6.02 dB a bit, within soxr's 15 to
// 33; measured at start; double) and libsamplerate's best sinc (float, its
// only sample type). After
// the usual report a table gives, per conversion and converter, output
// samples per second per channel, the response through the transition band,
// the -0.1 dB and -3 dB points, the worst image or alias over the whole
// input band, the worst spur beside a 1 kHz tone, and our speed over each
// converter whose worst image lies within 20 dB of ours (like with like); a
// second table gives the direct form's multiply-adds per second beside this
// core's load-bound rate (BM_LoadBoundMulAdd), with repetitions their medians.
// A third table puts the FFT-domain interpolator and decimator beside the
// direct form of the same extended designs at the integer pairs, with the
// multiply-add rates against the core's and the speed over soxr's.
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>
#include <fftw3.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/resample/clFFTMultiRate.h"
#include "dsp/resample/clPolyphase.h"
#include "dsp/resample/clPolyphaseDesign.h"
#include "dsp/resample/clPolyphaseExt.h"
#include "platform/ProcessorLevel.h"

namespace
{

constexpr int32_t lBlock = 4096;

struct RatePair
{
    int32_t lIn;
    int32_t lOut;
};

const RatePair Pairs[] = {{44100, 48000}, {48000, 44100}, {44100, 176400}, {96000, 48000}};
const char *const Names[] = {"Tarvanel", "soxr", "samplerate", "soxr match"};
constexpr int iKinds = 4;
constexpr int kSoxrMatched = 3;
// A speed ratio is printed only against designs whose worst image or alias
// lies within this many dB of ours.
constexpr double dComparableDB = 20.0;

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
    clOurs(RatePair Rates) : clOurs(*clPolyphaseDesign::GetShared(Rates.lIn, Rates.lOut, false, false)) {}
    explicit clOurs(const clPolyphaseDesign &Design)
    {
        Design.GetRatio(&lP, &lQ);
        Filter.Initialize(Design);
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

// A soxr quality: a recipe, its precision, pass-band end and stop-band
// start (fractions of the lower Nyquist frequency) replaced where above 0.
struct SoxrSetting
{
    unsigned long ulRecipe = SOXR_VHQ;
    double dBits = 0.0;
    double dPassEnd = 0.0;
    double dStopBegin = 0.0;
};

class clSoxr : public clConverter
{
public:
    explicit clSoxr(RatePair Rates, SoxrSetting Setting = {})
    {
        const soxr_io_spec_t Io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        soxr_quality_spec_t Quality = soxr_quality_spec(Setting.ulRecipe, SOXR_DOUBLE_PRECISION);
        if (Setting.dBits > 0.0)
            Quality.precision = Setting.dBits;
        if (Setting.dPassEnd > 0.0)
            Quality.passband_end = Setting.dPassEnd;
        if (Setting.dStopBegin > 0.0)
            Quality.stopband_begin = Setting.dStopBegin;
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

SoxrSetting MatchedSetting(RatePair Rates);

std::unique_ptr<clConverter> Make(int iKind, RatePair Rates)
{
    switch (iKind)
    {
        case 0: return std::make_unique<clOurs>(Rates);
        case 1: return std::make_unique<clSoxr>(Rates);
        case kSoxrMatched: return std::make_unique<clSoxr>(Rates, MatchedSetting(Rates));
        default: return std::make_unique<clSampleRate>(Rates);
    }
}

using ConverterFactory = std::function<std::unique_ptr<clConverter>()>;

std::vector<double> ConvertAll(const ConverterFactory &MakeOne, const std::vector<double> &vecIn)
{
    auto Converter = MakeOne();
    std::vector<double> vecOut;
    for (size_t i = 0; i < vecIn.size(); i += lBlock)
        Converter->Push(vecIn.data() + i, int32_t(std::min<size_t>(lBlock, vecIn.size() - i)), vecOut);
    return vecOut;
}

// Joint least-squares fit of sines at vecFreq: returns each one's amplitude
// and the rms of what is left over.
std::vector<double> FitSines(const double *dpY, size_t sizeCount, const std::vector<double> &vecFreq, double dRate,
                             double &dResidual)
{
    const size_t K = 2 * vecFreq.size();
    std::vector<long double> M(K * K, 0.0L), R(K, 0.0L), b(K);
    for (size_t i = 0; i < sizeCount; i++)
    {
        for (size_t k = 0; k < vecFreq.size(); k++)
        {
            const long double ph = 2.0L * M_PIl * vecFreq[k] * (long double)i / dRate;
            b[2 * k] = sinl(ph);
            b[2 * k + 1] = cosl(ph);
        }
        for (size_t r = 0; r < K; r++)
        {
            R[r] += dpY[i] * b[r];
            for (size_t c = 0; c < K; c++)
                M[r * K + c] += b[r] * b[c];
        }
    }
    // Gaussian elimination with partial pivoting.
    for (size_t c = 0; c < K; c++)
    {
        size_t p = c;
        for (size_t r = c + 1; r < K; r++)
            if (fabsl(M[r * K + c]) > fabsl(M[p * K + c]))
                p = r;
        for (size_t j = 0; j < K; j++)
            std::swap(M[c * K + j], M[p * K + j]);
        std::swap(R[c], R[p]);
        for (size_t r = c + 1; r < K; r++)
        {
            const long double f = M[r * K + c] / M[c * K + c];
            for (size_t j = c; j < K; j++)
                M[r * K + j] -= f * M[c * K + j];
            R[r] -= f * R[c];
        }
    }
    std::vector<long double> x(K);
    for (size_t c = K; c-- > 0;)
    {
        long double s = R[c];
        for (size_t j = c + 1; j < K; j++)
            s -= M[c * K + j] * x[j];
        x[c] = s / M[c * K + c];
    }
    long double ldRes = 0;
    for (size_t i = 0; i < sizeCount; i++)
    {
        long double e = dpY[i];
        for (size_t k = 0; k < vecFreq.size(); k++)
        {
            const long double ph = 2.0L * M_PIl * vecFreq[k] * (long double)i / dRate;
            e -= x[2 * k] * sinl(ph) + x[2 * k + 1] * cosl(ph);
        }
        ldRes += e * e;
    }
    dResidual = double(sqrtl(ldRes / sizeCount));
    std::vector<double> vecAmp(vecFreq.size());
    for (size_t k = 0; k < vecFreq.size(); k++)
        vecAmp[k] = double(sqrtl(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]));
    return vecAmp;
}

// Response points, as fractions of the lower Nyquist frequency.
const double ResponseAt[] = {0.9, 0.95, 1.0, 1.03, 1.05};
constexpr int iResponsePoints = 5;

struct Quality
{
    double dResponseDB[iResponsePoints];
    double dPoint01;    // -0.1 dB point, fraction of the lower Nyquist frequency (NaN: not found)
    double dPoint3;     // -3 dB point
    double dWorstDB;    // worst image or alias, dB re the tone
    double dWorstTone;  // the input tone that gave it, Hz
    double dSpurDBFS;   // worst spur beside a -6 dBFS 1 kHz tone
};

class clMeasure
{
public:
    clMeasure(int iKind, RatePair Rates) : clMeasure([=] { return Make(iKind, Rates); }, Rates, 8192, 4096) {}
    // Skips sizeSkip outputs (the filter's settling) and feeds sizeTail more
    // than the measured stretch (what the converter holds back).
    clMeasure(ConverterFactory MakeOne, RatePair Rates, size_t sizeSkip, size_t sizeTail)
        : MakeOne(std::move(MakeOne)), Rates(Rates), sizeSkip(sizeSkip), sizeTail(sizeTail)
    {
        dLowNyquist = 0.5 * std::min(Rates.lIn, Rates.lOut);
        dOutNyquist = 0.5 * Rates.lOut;
    }

    // Converts a tone of dAmp at dFreq; returns sizeLen outputs after the
    // settling time.
    std::vector<double> Tone(double dFreq, size_t sizeLen) const
    {
        const size_t sizeIn = size_t(double(sizeSkip + sizeLen + sizeTail) * Rates.lIn / Rates.lOut);
        std::vector<double> vecIn(sizeIn);
        for (size_t i = 0; i < sizeIn; i++)
            vecIn[i] = dAmp * std::sin(2.0 * M_PI * dFreq * double(i) / Rates.lIn);
        std::vector<double> vecOut = ConvertAll(MakeOne, vecIn);
        if (vecOut.size() < sizeSkip + sizeLen)
            throw std::runtime_error("converter returned too few samples");
        return std::vector<double>(vecOut.begin() + long(sizeSkip), vecOut.begin() + long(sizeSkip + sizeLen));
    }

    // The filter's gain in dB at dFrac of the lower Nyquist frequency. Above
    // it the gain is read from the image (interpolation) or alias
    // (decimation) that lands at, or comes from, that frequency; at 1.0 itself
    // tone and mirror coincide, so 0.999 is measured.
    double Gain(double dFrac) const
    {
        if (std::fabs(dFrac - 1.0) < 1e-3)
            dFrac = dFrac < 1.0 ? 0.999 : 1.001;
        const double f = dFrac * dLowNyquist, fMirror = 2.0 * dLowNyquist - f;
        double dIn, dAt;
        if (Rates.lOut > Rates.lIn)
        {
            dIn = f < dLowNyquist ? f : fMirror;
            dAt = f;
        }
        else
        {
            dIn = f;
            dAt = f < dLowNyquist ? f : fMirror;
        }
        std::vector<double> vecFreq = {dIn};
        if (dAt != dIn)
            vecFreq.push_back(dAt);
        const double dOther = 2.0 * dLowNyquist - dIn;
        if (Rates.lOut > Rates.lIn && dOther != dAt && dOther < dOutNyquist)
            vecFreq.push_back(dOther);
        // Only frequencies the output can hold.
        std::vector<double> vecFit;
        for (double d : vecFreq)
            if (d < dOutNyquist)
                vecFit.push_back(d);
        const std::vector<double> y = Tone(dIn, sizeLen);
        double dRes;
        const std::vector<double> vecAmp = FitSines(y.data(), y.size(), vecFit, Rates.lOut, dRes);
        for (size_t k = 0; k < vecFit.size(); k++)
            if (vecFit[k] == dAt)
                return 20.0 * std::log10(std::max(vecAmp[k], 1e-300) / dAmp);
        return NAN;
    }

    // Where the gain falls through dLevel dB, between dLo and the highest
    // fraction measurable.
    double Crossing(double dLevel, double dLo) const
    {
        double dHi = std::min(1.1, 0.995 * 0.5 * std::max(Rates.lIn, Rates.lOut) / dLowNyquist);
        if (!(Gain(dLo) > dLevel) || !(Gain(dHi) < dLevel))
            return NAN;
        for (int i = 0; i < 16; i++)
        {
            const double dMid = 0.5 * (dLo + dHi);
            (Gain(dMid) > dLevel ? dLo : dHi) = dMid;
        }
        return 0.5 * (dLo + dHi);
    }

    // The largest image or alias anywhere up to the output Nyquist frequency,
    // over tones across the whole input band: what is left beside the tone
    // (all of the output when the output cannot hold the tone).
    void Worst(double &dWorstDB, double &dWorstTone) const
    {
        dWorstDB = -1e9;
        constexpr int iTones = 40;
        for (int i = 0; i < iTones; i++)
        {
            const double dFreq = (i + 0.5) / iTones * 0.5 * Rates.lIn;
            const std::vector<double> y = Tone(dFreq, sizeLen);
            double dRes = 0;
            if (dFreq < dOutNyquist)
                FitSines(y.data(), y.size(), {dFreq}, Rates.lOut, dRes);
            else
            {
                long double ldSum = 0;
                for (double d : y)
                    ldSum += (long double)d * d;
                dRes = double(sqrtl(ldSum / y.size()));
            }
            const double dDB = 20.0 * std::log10(std::max(dRes, 1e-300) / (dAmp / std::sqrt(2.0)));
            if (dDB > dWorstDB)
            {
                dWorstDB = dDB;
                dWorstTone = dFreq;
            }
        }
    }

    // Largest spectral line beside a -6 dBFS 1 kHz tone, dBFS, from a Kaiser
    // window (beta 30, side lobes far below any converter's floor).
    double Spur() const
    {
        constexpr size_t N = 65536;
        const std::vector<double> y = Tone(1000.0, N);
        double *dpIn = fftw_alloc_real(N);
        fftw_complex *cpOut = fftw_alloc_complex(N / 2 + 1);
        const fftw_plan Plan = fftw_plan_dft_r2c_1d(int(N), dpIn, cpOut, FFTW_ESTIMATE);
        const double dBeta = 30.0, dI0 = std::cyl_bessel_i(0.0, dBeta);
        double dSum = 0;
        for (size_t i = 0; i < N; i++)
        {
            const double t = 2.0 * double(i) / double(N - 1) - 1.0;
            const double w = std::cyl_bessel_i(0.0, dBeta * std::sqrt(std::max(0.0, 1.0 - t * t))) / dI0;
            dpIn[i] = y[i] * w;
            dSum += w;
        }
        fftw_execute(Plan);
        const double dBin = 1000.0 * double(N) / Rates.lOut;
        double dWorst = 0;
        for (size_t k = 0; k <= N / 2; k++)
        {
            if (std::fabs(double(k) - dBin) < 16.0)
                continue;  // the tone's main lobe
            dWorst = std::max(dWorst, 2.0 * std::hypot(cpOut[k][0], cpOut[k][1]) / dSum);
        }
        fftw_destroy_plan(Plan);
        fftw_free(cpOut);
        fftw_free(dpIn);
        return 20.0 * std::log10(std::max(dWorst, 1e-300));
    }

    Quality Run() const
    {
        Quality Q;
        for (int i = 0; i < iResponsePoints; i++)
            Q.dResponseDB[i] = Gain(ResponseAt[i]);
        Q.dPoint01 = Crossing(-0.1, 0.5);
        Q.dPoint3 = Crossing(-3.0, 0.8);
        Worst(Q.dWorstDB, Q.dWorstTone);
        Q.dSpurDBFS = Spur();
        return Q;
    }

private:
    static constexpr size_t sizeLen = 16384;
    static constexpr double dAmp = 0.5;  // -6 dBFS
    ConverterFactory MakeOne;
    RatePair Rates;
    size_t sizeSkip, sizeTail;
    double dLowNyquist, dOutNyquist;
};

// The soxr setting whose worst image or alias at Rates comes nearest ours,
// measured once per pair: the quick, low and medium recipes, and every
// other precision from 15 to 33 bits, on the high-quality recipe and
// designed to our response (pass band to our -0.1 dB point, stop band from
// 1.05).
SoxrSetting MatchedSetting(RatePair Rates)
{
    static std::map<std::pair<int32_t, int32_t>, SoxrSetting> mapSettings;
    const auto it = mapSettings.find({Rates.lIn, Rates.lOut});
    if (it != mapSettings.end())
        return it->second;
    auto WorstOf = [Rates](ConverterFactory MakeOne) {
        double dWorstDB = 0, dTone = 0;
        clMeasure(std::move(MakeOne), Rates, 8192, 4096).Worst(dWorstDB, dTone);
        return dWorstDB;
    };
    const Quality Ours = clMeasure(0, Rates).Run();
    std::vector<SoxrSetting> Candidates = {{SOXR_QQ}, {SOXR_LQ}, {SOXR_MQ}};
    for (double dBits = 15.0; dBits <= 33.0; dBits += 2.0)
    {
        Candidates.push_back({SOXR_HQ, dBits});
        Candidates.push_back({SOXR_HQ, dBits, Ours.dPoint01, ResponseAt[iResponsePoints - 1]});
    }
    const double dOurs = Ours.dWorstDB;
    SoxrSetting Best;
    double dBestGap = 1e9;
    for (const SoxrSetting &Setting : Candidates)
    {
        const double dGap = std::fabs(WorstOf([Rates, Setting] { return std::make_unique<clSoxr>(Rates, Setting); }) - dOurs);
        if (dGap < dBestGap)
        {
            dBestGap = dGap;
            Best = Setting;
        }
    }
    return mapSettings[{Rates.lIn, Rates.lOut}] = Best;
}

// The setting's name: "QQ", "LQ", "MQ", its bits, or its bits and band
// edges.
std::string SettingName(const SoxrSetting &Setting)
{
    char cName[48];
    if (Setting.dPassEnd > 0.0)
        std::snprintf(cName, sizeof(cName), "%.0fb %.3f-%.2f", Setting.dBits, Setting.dPassEnd, Setting.dStopBegin);
    else if (Setting.dBits > 0.0)
        std::snprintf(cName, sizeof(cName), "%.0f bits", Setting.dBits);
    else
        std::snprintf(cName, sizeof(cName), "%s",
                      Setting.ulRecipe == SOXR_QQ ? "QQ" : Setting.ulRecipe == SOXR_LQ ? "LQ" : "MQ");
    return cName;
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

// Multiply-adds per output of the direct form: the design's taps.
int32_t DirectTaps(RatePair Rates)
{
    return clPolyphaseDesign::GetShared(Rates.lIn, Rates.lOut, false, false)->GetTaps();
}

// Converts the second of noise at the input rate in blocks on every
// iteration; returns the outputs made over all of them.
double ConvertEach(benchmark::State &State, clConverter &Converter, RatePair Rates)
{
    const std::vector<double> &vecIn = Signal(Rates.lIn);
    std::vector<double> vecOut;
    vecOut.reserve(size_t(Rates.lOut) * 2);
    double dOutputs = 0;
    for (auto _ : State)
    {
        vecOut.clear();
        for (size_t i = 0; i < vecIn.size(); i += lBlock)
            Converter.Push(vecIn.data() + i, int32_t(std::min<size_t>(lBlock, vecIn.size() - i)), vecOut);
        dOutputs += double(vecOut.size());
        benchmark::DoNotOptimize(vecOut.data());
    }
    return dOutputs;
}

void BM_Convert(benchmark::State &State)
{
    const int iKind = int(State.range(0));
    const RatePair Rates = Pairs[State.range(1)];
    const double dOutputs = ConvertEach(State, *Make(iKind, Rates), Rates);
    State.counters["out/s"] = benchmark::Counter(dOutputs, benchmark::Counter::kIsRate);
    if (iKind == 0)
        State.counters["MAC/s"] = benchmark::Counter(dOutputs * DirectTaps(Rates), benchmark::Counter::kIsRate);
    State.SetLabel(std::string(Names[iKind]) + " " + std::to_string(Rates.lIn) + "->" + std::to_string(Rates.lOut));
}

BENCHMARK(BM_Convert)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// The load-bound multiply-add rate of this core at the active processor
// level: dot products of two 2 KiB arrays (held in L1), lPeakPasses passes
// per call, with eight vector sums, each vector multiply-add taking one load
// from each array. Two loads
// per cycle make it half the FMA peak: the bound of a direct-form filter
// whose taps and samples both come from memory.
constexpr int32_t lPeakLength = 256;
constexpr int32_t lPeakPasses = 1000;

// Hides the arrays' addresses from the compiler, so each pass loads them again.
inline void ReadAgain(const double *&dpA, const double *&dpB)
{
    asm volatile("" : "+r"(dpA), "+r"(dpB));
}

__attribute__((target("avx512f"))) double PeakDot512(const double *dpA, const double *dpB)
{
    __m512d vSum[8];
    for (__m512d &v : vSum)
        v = _mm512_setzero_pd();
    for (int32_t p = 0; p < lPeakPasses; p++)
    {
        ReadAgain(dpA, dpB);
        for (int32_t k = 0; k < lPeakLength; k += 64)
            for (int32_t i = 0; i < 8; i++)
                vSum[i] = _mm512_fmadd_pd(_mm512_load_pd(dpA + k + 8 * i), _mm512_load_pd(dpB + k + 8 * i), vSum[i]);
    }
    for (int32_t i = 1; i < 8; i++)
        vSum[0] = _mm512_add_pd(vSum[0], vSum[i]);
    alignas(64) double dLane[8];
    _mm512_store_pd(dLane, vSum[0]);
    return dLane[0] + dLane[1] + dLane[2] + dLane[3] + dLane[4] + dLane[5] + dLane[6] + dLane[7];
}

template <bool bFused>
__attribute__((target("avx2,fma"))) double PeakDot256(const double *dpA, const double *dpB)
{
    __m256d vSum[8];
    for (__m256d &v : vSum)
        v = _mm256_setzero_pd();
    for (int32_t p = 0; p < lPeakPasses; p++)
    {
        ReadAgain(dpA, dpB);
        for (int32_t k = 0; k < lPeakLength; k += 32)
            for (int32_t i = 0; i < 8; i++)
            {
                const __m256d vA = _mm256_load_pd(dpA + k + 4 * i), vB = _mm256_load_pd(dpB + k + 4 * i);
                vSum[i] = bFused ? _mm256_fmadd_pd(vA, vB, vSum[i]) : _mm256_add_pd(_mm256_mul_pd(vA, vB), vSum[i]);
            }
    }
    for (int32_t i = 1; i < 8; i++)
        vSum[0] = _mm256_add_pd(vSum[0], vSum[i]);
    const __m128d vHalf = _mm_add_pd(_mm256_castpd256_pd128(vSum[0]), _mm256_extractf128_pd(vSum[0], 1));
    return _mm_cvtsd_f64(_mm_add_sd(vHalf, _mm_unpackhi_pd(vHalf, vHalf)));
}

double PeakDot128(const double *dpA, const double *dpB)
{
    __m128d vSum[8];
    for (__m128d &v : vSum)
        v = _mm_setzero_pd();
    for (int32_t p = 0; p < lPeakPasses; p++)
    {
        ReadAgain(dpA, dpB);
        for (int32_t k = 0; k < lPeakLength; k += 16)
            for (int32_t i = 0; i < 8; i++)
                vSum[i] = _mm_add_pd(_mm_mul_pd(_mm_load_pd(dpA + k + 2 * i), _mm_load_pd(dpB + k + 2 * i)), vSum[i]);
    }
    for (int32_t i = 1; i < 8; i++)
        vSum[0] = _mm_add_pd(vSum[0], vSum[i]);
    return _mm_cvtsd_f64(_mm_add_sd(vSum[0], _mm_unpackhi_pd(vSum[0], vSum[0])));
}

void BM_LoadBoundMulAdd(benchmark::State &State)
{
    alignas(64) static double dA[lPeakLength], dB[lPeakLength];
    for (int32_t i = 0; i < lPeakLength; i++)
        dA[i] = dB[i] = 1.0 / (i + 1);
    double (*fnDot)(const double *, const double *) = PeakDot128;
    switch (DSPLevelActive())
    {
        case clDSPLevel::AVX512: fnDot = PeakDot512; break;
        case clDSPLevel::AVX2: fnDot = PeakDot256<true>; break;
        case clDSPLevel::AVX: fnDot = PeakDot256<false>; break;
        default: break;
    }
    double dMulAdds = 0;
    for (auto _ : State)
    {
        benchmark::DoNotOptimize(fnDot(dA, dB));
        dMulAdds += double(lPeakPasses) * lPeakLength;
    }
    State.counters["MAC/s"] = benchmark::Counter(dMulAdds, benchmark::Counter::kIsRate);
    State.SetLabel(std::string("load-bound multiply-adds at ") + DSPLevelName(DSPLevelActive()));
}

BENCHMARK(BM_LoadBoundMulAdd);

// Console output as usual, and the rates kept for the closing table.
class clRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &vecRuns) override
    {
        ConsoleReporter::ReportRuns(vecRuns);
        // With repetitions the median (reported after them) is kept.
        for (const Run &r : vecRuns)
        {
            const bool bMedian = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if ((r.run_type != Run::RT_Iteration && !bMedian) || r.error_occurred)
                continue;
            const std::string strName = r.run_name.function_name;
            if (strName == "BM_LoadBoundMulAdd")
            {
                const auto it = r.counters.find("MAC/s");
                if (it != r.counters.end() && (bMedian || !bPeakMedian))
                    dPeak = it->second.value;
                bPeakMedian = bPeakMedian || bMedian;
                continue;
            }
            int iKind = 0, iPair = 0;
            const std::string strRun = r.benchmark_name();
            std::map<std::pair<int, int>, double> *spMap = &mapRate;
            if (std::sscanf(strRun.c_str(), "BM_LongDesign/%d/%d", &iKind, &iPair) == 2)
                spMap = &mapLongRate;
            else
                std::sscanf(strRun.c_str(), "BM_Convert/%d/%d", &iKind, &iPair);
            // The median is reported after the repetitions it sums up.
            const auto it = r.counters.find("out/s");
            if (it != r.counters.end())
                (*spMap)[{iPair, iKind}] = it->second.value;
        }
    }

    // The direct form's multiply-adds per second beside the core's load-bound rate.
    void PrintMulAdds() const
    {
        // Two loads per cycle, one vector of each operand per vector multiply-add.
        const clDSPLevel eLevel = DSPLevelActive();
        const double dLanes = eLevel == clDSPLevel::AVX512 ? 8 : eLevel == clDSPLevel::Baseline ? 2 : 4;
        std::printf("\nDirect form: multiply-adds per output (the design's taps), per second, and against this\n"
                    "core's load-bound multiply-add rate at the %s level, measured (BM_LoadBoundMulAdd: %.4g/s;\n"
                    "computed for two loads per cycle at the nominal %.4g GHz: %.4g/s).\n",
                    DSPLevelName(eLevel), dPeak, benchmark::CPUInfo::Get().cycles_per_second * 1e-9,
                    benchmark::CPUInfo::Get().cycles_per_second * dLanes);
        std::printf("\n%-13s %8s %11s %11s %11s %8s\n", "conversion", "MAC/out", "out samp/s", "MAC/s", "peak MAC/s",
                    "of peak");
        for (int iPair = 0; iPair < 4; iPair++)
        {
            const auto it = mapRate.find({iPair, 0});
            if (it == mapRate.end())
                continue;
            const int32_t lTaps = DirectTaps(Pairs[iPair]);
            const double dMulAdds = it->second * lTaps;
            std::printf("%6d->%-6d %8d %11.4g %11.4g %11.4g %7.0f%%\n", Pairs[iPair].lIn, Pairs[iPair].lOut, lTaps,
                        it->second, dMulAdds, dPeak, dPeak > 0 ? 100.0 * dMulAdds / dPeak : 0.0);
        }
    }

    // Output rate of a run, NaN when it did not run.
    double Rate(int iPair, int iKind) const
    {
        const auto it = mapRate.find({iPair, iKind});
        return it == mapRate.end() ? NAN : it->second;
    }
    // BM_LoadBoundMulAdd's rate in this run (0 when it did not run).
    double MeasuredLoadBound() const { return dPeak; }
    double LongRate(int iPair, int iForm) const
    {
        const auto it = mapLongRate.find({iPair, iForm});
        return it == mapLongRate.end() ? NAN : it->second;
    }

    // Each run's measured quality, kept for the later tables.
    const Quality &QualityOf(int iPair, int iKind) const
    {
        auto it = mapQuality.find({iPair, iKind});
        if (it == mapQuality.end())
            it = mapQuality.emplace(std::make_pair(iPair, iKind), clMeasure(iKind, Pairs[iPair]).Run()).first;
        return it->second;
    }

    void PrintTable() const
    {
        std::printf("\nResponse in dB at fractions of the lower Nyquist frequency (1.0 measured at 0.999);\n"
                    "-0.1 dB and -3 dB points as fractions of it; worst image or alias anywhere up to the\n"
                    "output Nyquist frequency over 40 tones across the input band (dB re the tone, and the\n"
                    "tone); worst spur beside a -6 dBFS 1 kHz tone (dBFS, 65536-point Kaiser FFT);\n"
                    "speed = our output rate over the converter's (above 1: we are faster), only where its\n"
                    "worst image lies within %.0f dB of ours (-: not comparable); the last soxr row: soxr at the\n"
                    "setting whose worst image comes nearest ours (QQ, LQ, MQ, n bits, or n bits with its pass\n"
                    "band to our -0.1 dB point and stop band from 1.05).\n",
                    dComparableDB);
        std::printf("\n%-13s %-20s %11s %8s %8s %8s %8s %8s %7s %7s %8s %8s %8s %8s\n", "conversion", "converter",
                    "out samp/s", "0.9", "0.95", "1.0", "1.03", "1.05", "-0.1dB", "-3dB", "worst", "at Hz",
                    "1k spur", "speed");
        for (int iPair = 0; iPair < 4; iPair++)
        {
            const auto itOurs = mapRate.find({iPair, 0});
            for (int iKind = 0; iKind < iKinds; iKind++)
            {
                const auto it = mapRate.find({iPair, iKind});
                if (it == mapRate.end())
                    continue;
                const Quality &Q = QualityOf(iPair, iKind);
                char cRatio[32] = "";
                if (iKind != 0 && itOurs != mapRate.end())
                {
                    const bool bComparable = std::fabs(Q.dWorstDB - QualityOf(iPair, 0).dWorstDB) <= dComparableDB;
                    if (bComparable)
                        std::snprintf(cRatio, sizeof(cRatio), "%.2f", itOurs->second / it->second);
                    else
                        std::snprintf(cRatio, sizeof(cRatio), "-");
                }
                char cName[32];
                if (iKind == kSoxrMatched)
                    std::snprintf(cName, sizeof(cName), "soxr %s", SettingName(MatchedSetting(Pairs[iPair])).c_str());
                else
                    std::snprintf(cName, sizeof(cName), "%s", Names[iKind]);
                std::printf("%6d->%-6d %-20s %11.4g", Pairs[iPair].lIn, Pairs[iPair].lOut, cName, it->second);
                for (double d : Q.dResponseDB)
                    std::printf(" %8.3f", d);
                std::printf(" %7.4f %7.4f %8.1f %8.0f %8.1f %8s\n", Q.dPoint01, Q.dPoint3, Q.dWorstDB, Q.dWorstTone,
                            Q.dSpurDBFS, cRatio);
            }
        }
    }

private:
    std::map<std::pair<int, int>, double> mapRate;
    std::map<std::pair<int, int>, double> mapLongRate;
    mutable std::map<std::pair<int, int>, Quality> mapQuality;
    double dPeak = 0;
    bool bPeakMedian = false;
};

// ---- FFT-domain form beside the direct form of the same design -------------
// The extended design of type 2 (the engine's band-limit design for both
// forms) at 4096 taps per phase (its default, the long design) and at 256,
// run as the direct polyphase form and as the FFT-domain interpolator or
// decimator (block FFT convolution at the high rate) loaded with the same
// taps. The FFT-domain forms change the rate by an integer factor only:
// 44.1 -> 176.4 kHz interpolates by 4, 96 -> 48 kHz decimates by 2; 44.1 <->
// 48 kHz (160/147) have none.

struct LongDesign
{
    int iPair;            // index into Pairs
    int32_t lFactor;      // > 0 interpolates, < 0 decimates
    int32_t lPhaseTaps;   // taps per phase of the interpolation design
    // The direct form's design of the pair, and the one the FFT-domain form
    // loads: for decimation the interpolation design of the factor (gain L,
    // which the decimator's 1/L brings to 1), whose taps are those of the
    // direct form's decimating design times L (to 2e-15).
    const clPolyphaseDesign *Direct() const
    {
        const RatePair Rates = Pairs[iPair];
        const int32_t lLength = lPhaseTaps * (lFactor > 0 ? lFactor : -lFactor);
        return clPolyphaseExt::GetShared(Rates.lIn, Rates.lOut, 2, lFactor > 0 ? lLength : lLength - 1);
    }
    const clPolyphaseDesign *FFTDomain() const
    {
        const int32_t lMagnitude = lFactor > 0 ? lFactor : -lFactor;
        return clPolyphaseExt::GetSharedByRatio(lMagnitude, 2, lPhaseTaps * lMagnitude);
    }
};

const LongDesign LongDesigns[] = {{2, 4, 4096}, {2, 4, 256}, {3, -2, 4096}, {3, -2, 256}};
const char *const LongFormNames[] = {"direct", "FFT-domain"};

// Multiply-adds per output of the direct form: one phase's taps when
// interpolating, every tap of the decimating filter.
double DirectMacsPerOutput(const LongDesign &Long)
{
    return double(Long.Direct()->GetTaps());
}

// Takes the output in the filter's blocks (its length M of new samples at
// the high rate per transform).
class clLongFFT : public clConverter
{
public:
    explicit clLongFFT(const LongDesign &Long)
    {
        if (Long.lFactor > 0)
            Stage = std::make_unique<clFFTInterpolator>();
        else
            Stage = std::make_unique<clFFTDecimator>();
        if (!Stage->InitializeFromDesign(Long.lFactor, *Long.FFTDomain(), false))
            throw std::runtime_error("clFFTMultiRate::InitializeFromDesign() refused the design");
        lChunk = Long.lFactor > 0 ? Stage->GetFilterLength() : Stage->GetFilterLength() / -Long.lFactor;
        vecBuf.resize(size_t(lChunk));
    }
    void Push(const double *dpIn, int32_t lCount, std::vector<double> &vecOut) override
    {
        Stage->Put(dpIn, lCount);
        while (Stage->Get(vecBuf.data(), lChunk))
            vecOut.insert(vecOut.end(), vecBuf.begin(), vecBuf.end());
    }

private:
    std::unique_ptr<clFFTMultiRate> Stage;
    int32_t lChunk = 0;
    std::vector<double> vecBuf;
};

std::unique_ptr<clConverter> MakeLong(int iForm, const LongDesign &Long)
{
    if (iForm == 0)
        return std::make_unique<clOurs>(*Long.Direct());
    return std::make_unique<clLongFFT>(Long);
}

void BM_LongDesign(benchmark::State &State)
{
    const int iForm = int(State.range(0));
    const LongDesign &Long = LongDesigns[State.range(1)];
    const RatePair Rates = Pairs[Long.iPair];
    const double dOutputs = ConvertEach(State, *MakeLong(iForm, Long), Rates);
    State.counters["out/s"] = benchmark::Counter(dOutputs, benchmark::Counter::kIsRate);
    State.counters["MAC/s"] = benchmark::Counter(dOutputs * DirectMacsPerOutput(Long), benchmark::Counter::kIsRate);
    State.SetLabel(std::string(LongFormNames[iForm]) + " " + std::to_string(Long.lPhaseTaps) + "/phase " +
                   std::to_string(Rates.lIn) + "->" + std::to_string(Rates.lOut));
}

BENCHMARK(BM_LongDesign)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// The core's double multiply-add rates at the active level: two FMA ports
// (peak), and two vector loads per cycle with a dot product's two operands
// per multiply-add (load-bound).
void CorePeaks(double &dPeak, double &dLoadBound)
{
    const double dHz = benchmark::CPUInfo::Get().cycles_per_second;
    double dLanes = 2;
    switch (DSPLevelActive())
    {
        case clDSPLevel::AVX512: dLanes = 8; break;
        case clDSPLevel::AVX2:
        case clDSPLevel::AVX: dLanes = 4; break;
        default: break;
    }
    dPeak = dHz * 2 * dLanes;
    dLoadBound = dHz * dLanes;
}

void PrintLongDesignTable(const clRatioReporter &Reporter)
{
    double dPeak = 0, dLoadBound = 0;
    CorePeaks(dPeak, dLoadBound);
    std::printf("\nExtended design of type 2 at 4096 and 256 taps per phase: direct form and FFT-domain form of\n"
                "the same taps. MAC/s: the direct form's multiply-adds per output times the output rate (for the\n"
                "FFT-domain form the equivalent rate); core at %s, %.3g GHz: peak %.3g MAC/s, load-bound %.3g\n"
                "MAC/s computed (%%load), %.4g measured by BM_LoadBoundMulAdd (%%meas); soxr = output rate over\n"
                "soxr VHQ's in this run (above 1: faster) where the worst images lie within %.0f dB of each other\n"
                "(-: not comparable). 44.1 <-> 48 kHz: no FFT-domain form (not an integer factor).\n",
                DSPLevelName(DSPLevelActive()), benchmark::CPUInfo::Get().cycles_per_second * 1e-9, dPeak,
                dLoadBound, Reporter.MeasuredLoadBound(), dComparableDB);
    std::printf("\n%-13s %-10s %5s %6s %11s %10s %6s %6s %6s %6s %8s %8s %8s %8s %8s\n", "conversion", "form", "taps",
                "MAC/o", "out samp/s", "MAC/s", "%peak", "%load", "%meas", "soxr", "0.9", "0.95", "1.0", "1.05", "worst");
    const double dMeasured = Reporter.MeasuredLoadBound();
    for (const LongDesign &Long : LongDesigns)
    {
        const RatePair Rates = Pairs[Long.iPair];
        const double dSoxr = Reporter.Rate(Long.iPair, 1);
        for (int iForm = 0; iForm < 2; iForm++)
        {
            const double dRate = Reporter.LongRate(int(&Long - LongDesigns), iForm);
            if (std::isnan(dRate))
                continue;
            const double dMacs = dRate * DirectMacsPerOutput(Long);
            // Settled after the filter's length at the output rate; the
            // FFT-domain form holds back up to one transform block.
            const size_t sizeFilter = size_t(Long.FFTDomain()->GetLength());
            const size_t sizeSkip = 8192 + (Long.lFactor > 0 ? sizeFilter : sizeFilter / 2);
            const Quality Q =
                clMeasure([&Long, iForm] { return MakeLong(iForm, Long); }, Rates, sizeSkip, 2 * sizeFilter + 4096)
                    .Run();
            char cSoxr[32] = "-";
            if (!std::isnan(dSoxr) &&
                std::fabs(Q.dWorstDB - Reporter.QualityOf(Long.iPair, 1).dWorstDB) <= dComparableDB)
                std::snprintf(cSoxr, sizeof(cSoxr), "%.2f", dRate / dSoxr);
            std::printf("%6d->%-6d %-10s %5d %6.0f %11.4g %10.4g %6.1f %6.1f %6.1f %6s %8.3f %8.3f %8.3f %8.3f %8.1f\n",
                        Rates.lIn, Rates.lOut, LongFormNames[iForm], Long.lPhaseTaps, DirectMacsPerOutput(Long), dRate, dMacs,
                        100.0 * dMacs / dPeak, 100.0 * dMacs / dLoadBound, dMeasured > 0 ? 100.0 * dMacs / dMeasured : 0.0,
                        cSoxr, Q.dResponseDB[0],
                        Q.dResponseDB[1], Q.dResponseDB[2], Q.dResponseDB[4], Q.dWorstDB);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintTable();
    Reporter.PrintMulAdds();
    PrintLongDesignTable(Reporter);
    benchmark::Shutdown();
    return 0;
}
