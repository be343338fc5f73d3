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
std::vector<double> Resample(clReSampler &Resampler, double dRatio, const std::vector<double> &Input,
                        const std::vector<int32_t> &Blocks)
{
    std::vector<double> Output;
    std::vector<double> Block;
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

namespace pinned_resampler_output
{

// FNV-1a over the bit patterns of the values.
template <class T>
uint64_t HashBits(const std::vector<T> &Values)
{
    uint64_t uiHash = 14695981039346656037ull;
    for (const T tValue : Values)
    {
        uint64_t uiBits = 0;
        std::memcpy(&uiBits, &tValue, sizeof(T));
        for (size_t i = 0; i < sizeof(T); i++)
        {
            uiHash ^= (uiBits >> (8 * i)) & 0xffu;
            uiHash *= 1099511628211ull;
        }
    }
    return uiHash;
}

// The stream of every ratio in blocks of 1024, 333 and 1 inputs, in double
// and in float, from a fixed noise.
template <class T>
std::vector<T> Stream(double dRatio)
{
    std::vector<T> Input(7000);
    uint32_t uiState = 12345;
    for (T &tValue : Input)
    {
        uiState = uiState * 1664525u + 1013904223u;
        tValue = T(double(int32_t(uiState)) / 4294967296.0);
    }
    clReSampler Resampler;
    Resampler.Initialize(dRatio);
    std::vector<T> Output;
    std::vector<T> Block;
    const int32_t lBlocks[] = {1024, 333, 1};
    for (size_t uiPos = 0, uiBlock = 0; uiPos < Input.size(); uiBlock++)
    {
        const int32_t lLen = std::min<int32_t>(lBlocks[uiBlock % 3], int32_t(Input.size() - uiPos));
        Block.resize(size_t(std::ceil(lLen * dRatio)) + 2);
        const int32_t lOut = Resampler.Process(Block.data(), int32_t(Block.size()), Input.data() + uiPos, lLen);
        Output.insert(Output.end(), Block.begin(), Block.begin() + lOut);
        uiPos += size_t(lLen);
    }
    return Output;
}

}  // namespace pinned_resampler_output

// Every output bit as this resampler gave it when its kernel was read from
// the zero-crossing table directly (hashes recorded then, per level).
TEST_P(clReSamplerLevel, OutputIsPinned)
{
    using namespace pinned_resampler_output;
    const double dRatios[] = {48000.0 / 44100.0, 44100.0 / 48000.0, 2.0, 0.5, 1.0, 0.3, 3.7};
    // Per ratio: the output count, the double stream's hash per level and
    // the float stream's (the same at every level).
    struct Pin
    {
        size_t uiCount;
        uint64_t uiDouble[4];
        uint64_t uiFloat;
    };
    const Pin Pins[] = {
        {7619,
         {0xf458b6b49d2f24faull, 0x18a9394e9ed0620cull,
          0xeb6aaef620501dd8ull, 0xd53060bab8ede4d6ull},
         0x3b8ea974e61c24d2ull},
        {6432,
         {0x9295c67b6c4d80a8ull, 0x3d02735c83ff2785ull,
          0x511e07ffe2cfc46full, 0x8188496119440f3full},
         0x82afe94dad056e36ull},
        {13999,
         {0x120337d2e693e6a6ull, 0x82c25d0c522773d9ull,
          0xe9bf29fb15b0c83aull, 0xc2135e8952ac4f5eull},
         0x321f24fc62bc8b8bull},
        {3500,
         {0x6c48fb40a49a52c5ull, 0xbfba09d48c1df539ull,
          0x02c4b61dd21dfa6cull, 0xd37ba8c8c981c5ebull},
         0x2354c928ae02d6e2ull},
        {7000,
         {0x0a4685dac7c9aa77ull, 0xefd6c97f69e14d25ull,
          0xd01af1bc62b1010aull, 0x19d1d3e508c51f75ull},
         0xa11a95c09f3245f9ull},
        {2100,
         {0x73999dfc8ceba9f1ull, 0x3b036b9fce5ecb47ull,
          0x842613c9823a1bb3ull, 0x41ade636388cc1c5ull},
         0xd9efb86978cb6ad7ull},
        {25898,
         {0x90d235c0187d33c7ull, 0x6d5554db1c01c102ull,
          0x7e50c0cce3dc7b26ull, 0x5867e46ff6b5158aull},
         0x2dd0bc5ba5c8bc0full},
    };
    const size_t uiLevel = size_t(GetParam());
    for (size_t i = 0; i < std::size(dRatios); i++)
    {
        const std::vector<double> Double = Stream<double>(dRatios[i]);
        const std::vector<float> Float = Stream<float>(dRatios[i]);
        EXPECT_EQ(Double.size(), Pins[i].uiCount) << "ratio " << dRatios[i];
        EXPECT_EQ(Float.size(), Pins[i].uiCount) << "ratio " << dRatios[i];
        EXPECT_EQ(HashBits(Double), Pins[i].uiDouble[uiLevel]) << "ratio " << dRatios[i];
        EXPECT_EQ(HashBits(Float), Pins[i].uiFloat) << "ratio " << dRatios[i];
    }
}
