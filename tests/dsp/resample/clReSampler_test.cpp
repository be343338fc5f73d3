#include "dsp/resample/clReSampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <latch>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

struct ReSamplerProbe : clReSampler
{
    using clReSampler::bReSamplerTableReady;
    using clReSampler::dpTable;
    using clReSampler::kAntiAliasCutOff;
    using clReSampler::kAntiAliasLength;
    using clReSampler::kTaps;
    using clReSampler::ReSamplerTableMutex;
};

// Counts the builds of the shared table (each build asks for its window once).
struct CountingReSampler : ReSamplerProbe
{
    static inline std::atomic<int32_t> lWindowCalls{0};
    void MakeWindow(double *dpWindow, int32_t lCount) override
    {
        lWindowCalls.fetch_add(1);
        clReSampler::MakeWindow(dpWindow, lCount);
    }
};

// Makes the next Initialize build the table as if it were the process's first.
void ForgetTable()
{
    clSafeMutex Guard(&ReSamplerProbe::ReSamplerTableMutex);
    Guard.Lock();
    ReSamplerProbe::bReSamplerTableReady = false;
}

// Outputs for the whole stream, fed in blocks of the given sizes (cycled).
template <class T>
std::vector<T> Resample(clReSampler &Resampler, double dRatio, const std::vector<T> &Input,
                        const std::vector<int32_t> &Blocks)
{
    std::vector<T> Output;
    std::vector<T> Block;
    size_t uiPos = 0;
    for (size_t uiBlock = 0; uiPos < Input.size(); uiBlock++)
    {
        const int32_t lLen = std::min<int32_t>(Blocks[uiBlock % Blocks.size()], int32_t(Input.size() - uiPos));
        Block.resize(size_t(std::ceil(lLen * dRatio)) + 2);
        const int32_t lOut = Resampler.Process(Block.data(), int32_t(Block.size()), Input.data() + uiPos, lLen);
        Output.insert(Output.end(), Block.begin(), Block.begin() + lOut);
        uiPos += size_t(lLen);
    }
    return Output;
}

std::vector<double> SineAt(int32_t lCount, double dFreq, double dRate, double dAmpl)
{
    std::vector<double> Values(static_cast<size_t>(lCount));
    for (int32_t i = 0; i < lCount; i++)
        Values[size_t(i)] = dAmpl * std::sin(2.0 * std::numbers::pi * dFreq * double(i) / dRate);
    return Values;
}

// Fits a sin + b cos at the radian frequency dOmega to the values from
// lFirst on; returns the power of the fit over the power of the residual, in
// dB, and the fitted amplitude.
double SineSnr(const std::vector<double> &Values, size_t uiFirst, double dOmega, double *dpAmpl)
{
    double dSS = 0, dCC = 0, dSC = 0, dYS = 0, dYC = 0;
    for (size_t i = uiFirst; i < Values.size(); i++)
    {
        const double dS = std::sin(dOmega * double(i));
        const double dC = std::cos(dOmega * double(i));
        dSS += dS * dS;
        dCC += dC * dC;
        dSC += dS * dC;
        dYS += Values[i] * dS;
        dYC += Values[i] * dC;
    }
    const double dDet = dSS * dCC - dSC * dSC;
    const double dA = (dYS * dCC - dYC * dSC) / dDet;
    const double dB = (dYC * dSS - dYS * dSC) / dDet;
    double dSignal = 0, dNoise = 0;
    for (size_t i = uiFirst; i < Values.size(); i++)
    {
        const double dFit = dA * std::sin(dOmega * double(i)) + dB * std::cos(dOmega * double(i));
        dSignal += dFit * dFit;
        dNoise += (Values[i] - dFit) * (Values[i] - dFit);
    }
    *dpAmpl = std::hypot(dA, dB);
    return 10.0 * std::log10(dSignal / dNoise);
}

}  // namespace

TEST(clReSampler, TableIsKaiserWindowedSinc)
{
    ReSamplerProbe Resampler;
    Resampler.Initialize(1.0);
    ASSERT_NE(Resampler.dpTable, nullptr);
    const double dBeta = 14.96454265;
    const double dI0Beta = std::cyl_bessel_i(0.0, dBeta);
    for (int32_t i : {0, 1, 999, 1000, 12345, 63999, 64000, 64001, 64500, 100000, 127999})
    {
        const double dArg = 0.001 * double(i - 64000);
        const double dSinc = (i == 64000) ? 1.0 : std::sin(std::numbers::pi * dArg) / (std::numbers::pi * dArg);
        // The default object's Kaiser window is the symmetric one over 127999 intervals.
        const double dR = (double(i) - 63999.5) / 63999.5;
        const double dWin = std::cyl_bessel_i(0.0, dBeta * std::sqrt(1.0 - dR * dR)) / dI0Beta;
        EXPECT_NEAR(Resampler.dpTable[i], dSinc * dWin, 1e-13 + 1e-11 * std::fabs(dSinc * dWin)) << "index " << i;
    }
}

TEST(clReSampler, OutputCounts)
{
    struct Case
    {
        double dRatio;
        int32_t lFirst;      // first block length
        int32_t lFirstOut;   // outputs of the first block
        int32_t lSecond;     // second block length
        int32_t lSecondOut;  // outputs of the second block
    };
    for (Case sCase : {Case{1.0, 100, 100, 37, 37}, Case{2.0, 100, 199, 37, 74}, Case{0.5, 100, 50, 37, 19},
                       Case{0.5, 101, 51, 10, 5}, Case{1.0, 1, 0, 5, 6}, Case{2.0, 1, 0, 5, 11}, Case{0.5, 1, 0, 5, 3}})
    {
        clReSampler Resampler;
        Resampler.Initialize(sCase.dRatio);
        std::vector<double> Input(200, 0.25);
        std::vector<double> Output(500);
        for (int32_t lRound = 0; lRound < 2; lRound++)
        {
            EXPECT_EQ(Resampler.Process(Output.data(), 500, Input.data(), sCase.lFirst), sCase.lFirstOut)
                << "ratio " << sCase.dRatio << " first " << sCase.lFirst << " round " << lRound;
            EXPECT_EQ(Resampler.Process(Output.data(), 500, Input.data(), sCase.lSecond), sCase.lSecondOut)
                << "ratio " << sCase.dRatio << " first " << sCase.lFirst << " round " << lRound;
            Resampler.Reset();  // the second round starts a stream again
        }
    }
    // Over a long stream in uneven blocks the totals follow the ratio.
    for (double dRatio : {1.0, 2.0, 0.5})
    {
        clReSampler Resampler;
        Resampler.Initialize(dRatio);
        const std::vector<double> Input(10001, 0.5);
        const int32_t lOut = int32_t(Resample(Resampler, dRatio, Input, {1, 7, 512, 33, 2}).size());
        const int32_t lExpected = dRatio == 1.0 ? 10001 : (dRatio == 2.0 ? 2 * 10001 - 1 : 1 + 10000 / 2);
        EXPECT_EQ(lOut, lExpected) << "ratio " << dRatio;
    }
}

TEST(clReSampler, BlocksFormOneStream)
{
    std::mt19937 Rng(11);
    std::normal_distribution<double> Noise(0.0, 0.3);
    std::vector<double> Input(3000);
    for (double &dValue : Input)
        dValue = Noise(Rng);
    for (double dRatio : {1.0, 2.0, 0.5, 0.73, 1.6, 48000.0 / 44100.0})
    {
        clReSampler Whole, Pieces;
        Whole.Initialize(dRatio);
        Pieces.Initialize(dRatio);
        const std::vector<double> Expected = Resample(Whole, dRatio, Input, {3000});
        EXPECT_EQ(Resample(Pieces, dRatio, Input, {1, 2, 3, 250, 17, 1000}), Expected) << "ratio " << dRatio;
        // The float form computes the same in double and rounds the outputs.
        std::vector<float> FloatIn(Input.begin(), Input.end());
        std::vector<double> Rounded(FloatIn.begin(), FloatIn.end());
        clReSampler Double, Float;
        Double.Initialize(dRatio);
        Float.Initialize(dRatio);
        const std::vector<double> Reference = Resample(Double, dRatio, Rounded, {3000});
        std::vector<float> FloatOut(Reference.size() + 2);
        ASSERT_EQ(Float.Process(FloatOut.data(), int32_t(FloatOut.size()), FloatIn.data(), 3000),
                  int32_t(Reference.size()));
        for (size_t i = 0; i < Reference.size(); i++)
            ASSERT_EQ(FloatOut[i], float(Reference[i])) << "ratio " << dRatio << " index " << i;
    }
}

TEST(clReSampler, RatioOneDelaysBy63)
{
    std::mt19937 Rng(3);
    std::uniform_real_distribution<double> Noise(-1.0, 1.0);
    std::vector<double> Input(1000);
    for (double &dValue : Input)
        dValue = Noise(Rng);
    clReSampler Resampler;
    Resampler.Initialize(1.0);
    ASSERT_EQ(Resampler.GetDelay(), 63);
    const std::vector<double> Output = Resample(Resampler, 1.0, Input, {100});
    ASSERT_EQ(Output.size(), Input.size());
    for (size_t i = 0; i < Output.size(); i++)
        ASSERT_NEAR(Output[i], i < 63 ? 0.0 : Input[i - 63], 1e-14) << i;
}

TEST(clReSampler, GetDelay)
{
    for (double dRatio : {1.0, 1.0001, 2.0, 7.5, 0.9999, 0.5, 0.1})
    {
        clReSampler Resampler;
        Resampler.Initialize(dRatio);
        EXPECT_EQ(Resampler.GetDelay(), dRatio >= 1.0 ? 63 : 158) << dRatio;
    }
}

class clReSamplerLevel : public clDSPLevelTest
{
};

TEST_P(clReSamplerLevel, ConstantStaysConstant)
{
    for (double dRatio : {1.0, 2.0, 0.5, 0.3, 0.7, 1.37, 3.0, 44100.0 / 48000.0, 48000.0 / 44100.0})
    {
        clReSampler Resampler;
        Resampler.Initialize(dRatio);
        const std::vector<double> Input(3000, -0.625);
        const std::vector<double> Output = Resample(Resampler, dRatio, Input, {512});
        // Once the histories hold the constant only.
        const size_t uiSettled = size_t((128.0 + (dRatio < 1.0 ? 191.0 / dRatio : 0.0)) * dRatio) + 2;
        ASSERT_GT(Output.size(), uiSettled + 100);
        for (size_t i = uiSettled; i < Output.size(); i++)
            ASSERT_NEAR(Output[i], -0.625, 1e-12) << "ratio " << dRatio << " index " << i;
    }
}

// THD+N of a resampled sine, fitted at the frequency it must have at the
// output rate; the figures were measured and are kept with a 3 dB margin.
TEST_P(clReSamplerLevel, SineSnr)
{
    struct Case
    {
        double dInRate;
        double dOutRate;
        double dFreq;
        double dMinSnr;
    };
    // An exact 2:1 decimation reads the kernel only at whole samples, so its
    // figure is the arithmetic's and pinned far lower.
    for (Case sCase : {Case{44100, 48000, 1000, 153}, Case{44100, 48000, 19000, 126}, Case{48000, 44100, 1000, 154},
                       Case{48000, 44100, 18000, 130}, Case{44100, 88200, 5000, 153}, Case{96000, 48000, 5000, 200},
                       Case{44100, 96000, 10000, 138}, Case{192000, 44100, 3000, 178}})
    {
        const double dRatio = sCase.dOutRate / sCase.dInRate;
        clReSampler Resampler;
        Resampler.Initialize(dRatio);
        const std::vector<double> Input = SineAt(int32_t(sCase.dInRate / 4), sCase.dFreq, sCase.dInRate, 0.5);
        const std::vector<double> Output = Resample(Resampler, dRatio, Input, {4096});
        double dAmpl = 0.0;
        const double dSnr = SineSnr(Output, 2000, 2.0 * std::numbers::pi * sCase.dFreq / sCase.dOutRate, &dAmpl);
        std::printf("%g -> %g, %g Hz: SNR %.2f dB, amplitude %.9f\n", sCase.dInRate, sCase.dOutRate, sCase.dFreq, dSnr, dAmpl);
        EXPECT_GT(dSnr, sCase.dMinSnr) << sCase.dInRate << " -> " << sCase.dOutRate << " at " << sCase.dFreq;
        EXPECT_NEAR(dAmpl, 0.5, 0.5 * 0.001);
    }
}

DSP_LEVEL_TEST_SUITE(clReSamplerLevel);

// A tone above the output's Nyquist frequency is removed before decimation
// instead of folding into the band (measured levels kept with a 3 dB margin).
TEST_P(clReSamplerLevel, AntiAliasRejectsTonesAboveOutputBand)
{
    struct Case
    {
        double dInRate;
        double dOutRate;
        double dFreq;
        double dMaxDb;
    };
    for (Case sCase : {Case{96000, 44100, 30000, -165}, Case{48000, 44100, 23500, -167}, Case{96000, 48000, 40000, -161}})
    {
        const double dRatio = sCase.dOutRate / sCase.dInRate;
        clReSampler Resampler;
        Resampler.Initialize(dRatio);
        const std::vector<double> Input = SineAt(int32_t(sCase.dInRate / 4), sCase.dFreq, sCase.dInRate, 0.5);
        const std::vector<double> Output = Resample(Resampler, dRatio, Input, {4096});
        double dPower = 0.0;
        for (size_t i = 2000; i < Output.size(); i++)
            dPower += Output[i] * Output[i];
        const double dDb = 10.0 * std::log10(dPower / double(Output.size() - 2000) / 0.125);
        std::printf("%g -> %g, %g Hz: %.2f dB\n", sCase.dInRate, sCase.dOutRate, sCase.dFreq, dDb);
        EXPECT_LT(dDb, sCase.dMaxDb) << sCase.dInRate << " -> " << sCase.dOutRate << " at " << sCase.dFreq;
    }
}

TEST(clReSampler, DestinationBoundIsKept)
{
    struct Case
    {
        double dRatio;
        const char *cpMessage;
    };
    for (Case sCase : {Case{2.0, "clReSampler::Interpolate(): lDstIdx > lDestLen"},
                       Case{1.0, "clReSampler::Interpolate(): lDstIdx > lDestLen"},
                       Case{0.5, "clReSampler::Decimate(): lDstIdx > lDestLen"}})
    {
        const std::vector<double> Input(101, 0.5);
        // The exact capacity is enough.
        clReSampler Exact;
        Exact.Initialize(sCase.dRatio);
        const int32_t lNeeded = sCase.dRatio == 2.0 ? 201 : (sCase.dRatio == 1.0 ? 101 : 51);
        std::vector<double> Output(size_t(lNeeded) + 8, 7.0);
        EXPECT_EQ(Exact.Process(Output.data(), lNeeded, Input.data(), 101), lNeeded);
        for (size_t i = size_t(lNeeded); i < Output.size(); i++)
            EXPECT_EQ(Output[i], 7.0);
        // One less throws before writing past the end.
        for (int32_t lDestLen : {lNeeded - 1, 10, 0})
        {
            clReSampler Short;
            Short.Initialize(sCase.dRatio);
            std::vector<double> Guarded(size_t(lNeeded) + 8, 7.0);
            try
            {
                Short.Process(Guarded.data(), lDestLen, Input.data(), 101);
                ADD_FAILURE() << "no throw at ratio " << sCase.dRatio << " capacity " << lDestLen;
            }
            catch (const std::range_error &e)
            {
                EXPECT_STREQ(e.what(), sCase.cpMessage);
            }
            for (size_t i = size_t(lDestLen); i < Guarded.size(); i++)
                ASSERT_EQ(Guarded[i], 7.0) << "ratio " << sCase.dRatio << " capacity " << lDestLen << " index " << i;
        }
    }
}

TEST(clReSampler, InvalidRatioIsRefused)
{
    for (double dRatio : {0.0, -0.0, -1.0, -1e-300, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e-9})
    {
        clReSampler Resampler;
        EXPECT_THROW(Resampler.Initialize(dRatio), std::range_error) << dRatio;
    }
    clReSampler Unready;
    double dValue = 1.0;
    EXPECT_THROW(Unready.Process(&dValue, 1, &dValue, 1), std::runtime_error);
}

// After Reset nothing of the previous stream reaches the output, also not
// through the anti-alias filter of a downsampling instance.
TEST(clReSampler, ResetStartsAFreshStream)
{
    std::mt19937 Rng(5);
    std::uniform_real_distribution<double> Noise(-1.0, 1.0);
    std::vector<double> First(2000), Second(2000);
    for (double &dValue : First)
        dValue = Noise(Rng);
    for (double &dValue : Second)
        dValue = Noise(Rng);
    for (double dRatio : {0.5, 0.77, 1.0, 2.0, 1.3})
    {
        clReSampler Used, Fresh;
        Used.Initialize(dRatio);
        Fresh.Initialize(dRatio);
        Resample(Used, dRatio, First, {333});
        Used.Reset();
        EXPECT_EQ(Resample(Used, dRatio, Second, {500}), Resample(Fresh, dRatio, Second, {500})) << "ratio " << dRatio;
    }
}

TEST(clReSampler, ConcurrentFirstUseBuildsOneTable)
{
    constexpr int32_t kThreads = 8;
    // The reference content, from whichever build came first.
    std::vector<double> Reference;
    {
        ReSamplerProbe First;
        First.Initialize(1.0);
        Reference.assign(First.dpTable, First.dpTable + 128000);
    }
    ForgetTable();
    CountingReSampler::lWindowCalls = 0;
    std::vector<CountingReSampler> Resamplers(kThreads);
    std::latch Start(kThreads);
    std::vector<std::thread> Threads;
    for (int32_t i = 0; i < kThreads; i++)
        Threads.emplace_back([&, i] {
            Start.arrive_and_wait();
            Resamplers[size_t(i)].Initialize(i % 2 ? 0.5 : 1.5);
        });
    for (std::thread &Thread : Threads)
        Thread.join();
    EXPECT_EQ(CountingReSampler::lWindowCalls.load(), 1);
    for (const CountingReSampler &Resampler : Resamplers)
        ASSERT_EQ(Resampler.dpTable, Resamplers[0].dpTable);
    EXPECT_EQ(std::vector<double>(Resamplers[0].dpTable, Resamplers[0].dpTable + 128000), Reference);
    // A later instance reuses the table.
    CountingReSampler Later;
    Later.Initialize(2.0);
    EXPECT_EQ(CountingReSampler::lWindowCalls.load(), 1);
    EXPECT_EQ(Later.dpTable, Resamplers[0].dpTable);
}

namespace direct_table_resampler
{

// A fixed noise in [-0.5, 0.5).
template <class T>
std::vector<T> FixedNoise(size_t uiCount)
{
    std::vector<T> Input(uiCount);
    uint32_t uiState = 12345;
    for (T &tValue : Input)
    {
        uiState = uiState * 1664525u + 1013904223u;
        tValue = T(double(int32_t(uiState)) / 4294967296.0);
    }
    return Input;
}

// The resampler as it was when its kernel was read from the zero-crossing
// table directly: the same positions and history, the 127 taps of each
// output interpolated between neighbouring table entries, scaled by 1 / their
// sum and dotted with the history by the default object's Sum, Mul and
// DotProduct at the active level (Direct), and the same reading evaluated in
// long double (Exact).
struct clDirectStreams
{
    std::vector<double> Direct;
    std::vector<double> Exact;
};

clDirectStreams DirectStreams(double dRatio, const std::vector<double> &Input)
{
    ReSamplerProbe Table;
    Table.Initialize(dRatio);
    const int32_t lTaps = ReSamplerProbe::kTaps;
    std::unique_ptr<clDSPOp> DSP(dspop_new());
    if (dRatio < 1.0)
        DSP->FIRDesign(dRatio * ReSamplerProbe::kAntiAliasCutOff,
                       int32_t(ReSamplerProbe::kAntiAliasLength / dRatio + 0.5), false);
    // The first input goes to the history as it is, the others through the
    // anti-alias filter when downsampling.
    std::vector<double> History(size_t(lTaps - 1), 0.0);
    History.push_back(Input[0]);
    std::vector<double> Kernel(static_cast<size_t>(lTaps));
    std::vector<long double> ExactKernel(static_cast<size_t>(lTaps));
    clDirectStreams Streams;
    auto Output = [&](double dP) {
        const double dX = 64000.0 - 1000.0 * dP;
        const double dX1 = dX + 1000.0;
        const int32_t lLow = int32_t(dX) - 63000;
        const int32_t lHigh = int32_t(dX1);
        const double dF = dX - std::floor(dX), dF1 = dX1 - std::floor(dX1);
        // Plain pointers: the test code builds unoptimised, where each
        // vector index is a call.
        double *dpKernel = Kernel.data();
        long double *ldpExact = ExactKernel.data();
        long double ldSum = 0.0L;
        for (int32_t t = 0; t < lTaps; t++)
        {
            const double *dpAt = t <= 63 ? Table.dpTable + lLow + 1000 * t : Table.dpTable + lHigh + 1000 * (t - 64);
            const double dW = t <= 63 ? dF : dF1;
            dpKernel[t] = (1.0 - dW) * dpAt[0] + dW * dpAt[1];
            ldpExact[t] = (1.0L - dW) * dpAt[0] + dW * (long double)dpAt[1];
            ldSum += ldpExact[t];
        }
        const double *dpHistory = History.data() + History.size() - size_t(lTaps);
        const double dSum = DSP->Sum(dpKernel, lTaps);
        DSP->Mul(dpKernel, 1.0 / dSum, lTaps);
        Streams.Direct.push_back(DSP->DotProduct(dpHistory, dpKernel, lTaps));
        long double ldDot = 0.0L;
        for (int32_t t = 0; t < lTaps; t++)
            ldDot += dpHistory[t] * ldpExact[t];
        Streams.Exact.push_back(double(ldDot / ldSum));
    };
    const double dStep = 1.0 / dRatio;
    double dPos = 0.0;
    for (size_t i = 1; i < Input.size();)
    {
        while (dPos >= 1.0 && i < Input.size())
        {
            History.push_back(dRatio < 1.0 ? DSP->FIRFilterSample(Input[i]) : Input[i]);
            i++;
            dPos -= 1.0;
            if (dRatio >= 1.0)
                break;
        }
        if (dPos >= 1.0)
            break;
        Output(dPos);
        dPos += dStep;
    }
    return Streams;
}

}  // namespace direct_table_resampler

// The kernel read from the position-major rows gives the stream of the
// direct table reading bit for bit at every level, as the body promises; both
// lie within a measured bound of the long double evaluation. The float form
// is the double form of the rounded inputs, rounded.
TEST_P(clReSamplerLevel, StreamIsTheDirectTableReading)
{
    using namespace direct_table_resampler;
    struct Case
    {
        double dRatio;
        size_t uiCount;
    };
    // Largest distance from the long double evaluation measured over these
    // streams (outputs up to 0.6): 5.6e-16 (2.5 x 2^-52), at Baseline, AVX
    // and AVX2 alike and with glibc's FMA paths off; kept with a factor 2.7.
    constexpr double dBound = 1.5e-15;
    const std::vector<double> Input = FixedNoise<double>(7000);
    const std::vector<float> FloatInput = FixedNoise<float>(7000);
    const std::vector<double> Rounded(FloatInput.begin(), FloatInput.end());
    for (const Case &c : {Case{48000.0 / 44100.0, 7619}, Case{44100.0 / 48000.0, 6432}, Case{2.0, 13999},
                          Case{0.5, 3500}, Case{1.0, 7000}, Case{0.3, 2100}, Case{3.7, 25898}})
    {
        SCOPED_TRACE(testing::Message() << "ratio " << c.dRatio);
        clReSampler Resampler, FloatResampler, RoundedResampler;
        Resampler.Initialize(c.dRatio);
        FloatResampler.Initialize(c.dRatio);
        RoundedResampler.Initialize(c.dRatio);
        const std::vector<double> Double = Resample(Resampler, c.dRatio, Input, {1024, 333, 1});
        const clDirectStreams Reference = DirectStreams(c.dRatio, Input);
        ASSERT_EQ(Double.size(), c.uiCount);
        ASSERT_EQ(Reference.Direct.size(), c.uiCount);
        double dWorst = 0.0;
        for (size_t i = 0; i < Double.size(); i++)
        {
            ASSERT_EQ(Double[i], Reference.Direct[i]) << "output " << i;
            dWorst = std::max(dWorst, std::fabs(Double[i] - Reference.Exact[i]));
        }
        std::printf("ratio %g: largest distance from the long double reading %.3g\n", c.dRatio, dWorst);
        EXPECT_LE(dWorst, dBound);
        const std::vector<float> Float = Resample(FloatResampler, c.dRatio, FloatInput, {1024, 333, 1});
        const std::vector<double> FromRounded = Resample(RoundedResampler, c.dRatio, Rounded, {1024, 333, 1});
        ASSERT_EQ(Float.size(), c.uiCount);
        for (size_t i = 0; i < Float.size(); i++)
            ASSERT_EQ(Float[i], float(FromRounded[i])) << "output " << i;
    }
}
