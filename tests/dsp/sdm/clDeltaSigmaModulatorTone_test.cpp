// Every modulator kind at the rates it is built for: a 1 kHz sine at -6 dBFS
// runs without limiting or stability reset, and the decoded bits (long
// linear-phase low-pass, see SDMTestSupport.h) hold the tone at the level
// the kind's input scale predicts and an in-band SNR at least the one pinned
// per kind. The plain (unfused) loop arithmetic gives the same SNR within
// 1 dB.
#include <gtest/gtest.h>
#include "tests/SanitizerBuild.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "dsp/sdm/clDeltaSigmaModulator.h"
#include "platform/ProcessorLevel.h"
#include "tests/dsp/sdm/SDMTestSupport.h"

namespace
{

constexpr int32_t lRateDSD64 = 2822400;
constexpr int32_t lRateDSD256 = 11289600;
constexpr int32_t lDSD512 = 22579200;

// Ten seconds at DSD64 and as many samples at the higher rates, for the
// count of events; the sanitised build runs only what the analysis needs.
double ToneSeconds(int32_t lRate)
{
#if defined(TARVANEL_ASAN)
    (void)lRate;
    return 0.5;
#else
    return 10.0 * lRateDSD64 / lRate;
#endif
}

struct ToneCase
{
    uint32_t uiKind;
    int32_t lRate;      // modulator rate (kind 8: half the bit rate)
    double dGain;       // decoded over input amplitude: the input scale k (the
                        // rounding kinds feed back +-0.5 for +-1 bits: 2 k)
    double dMinSNR;     // pinned in-band SNR, dB
};

void PrintTo(const ToneCase &C, std::ostream *os)
{
    *os << "kind " << C.uiKind << " at " << C.lRate << " Hz";
}

constexpr double kNear = 1048575.0 / 2097152.0;

struct ToneResult
{
    int32_t lEvents;
    sdm_test::ToneMeasure Measure;
};

// Decodes the last dAnalyse seconds (at most 1 s) of a dSecs run. 0.4 s
// gives 2.5 Hz bins: the band from 20 Hz stays clear of the window's main
// lobe at DC, and the in-band noise sums thousands of bins.
ToneResult RunTone(const ToneCase &C, double dSecs, double dAnalyse = 0.4)
{
    clDeltaSigmaModulator Mod;
    Mod.SetPipelines(false);
    Mod.SetBlockFilter(false);
    Mod.Initialize(C.lRate, C.uiKind, 20261217);
    Mod.SetGain(1.0);
    Mod.Reset();
    // Five periods of 1 kHz are a whole number of samples at every DSD rate.
    const int32_t lPeriod5 = C.lRate / 200;
    std::vector<double> vTable(static_cast<size_t>(lPeriod5));
    for (int32_t n = 0; n < lPeriod5; n++)
        vTable[size_t(n)] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * n / C.lRate);
    constexpr int32_t lBlock = 16384;
    std::vector<double> vBlock(lBlock);
    std::vector<uint8_t> vBytes(lBlock / 4);
    const int64_t lTotal = int64_t(dSecs * C.lRate);
    // Only the analysed span and the decoder's run-in are decoded.
    const int64_t lKeepFrom = lTotal - int64_t((dAnalyse + 0.15) * C.lRate);
    std::vector<uint8_t> vKept;
    int32_t lEvents = 0;
    int64_t lPos = 0;
    // Plain pointers: the test code builds unoptimised, where each vector
    // index is a call.
    const double *dpTable = vTable.data();
    double *dpBlock = vBlock.data();
    for (int64_t lDone = 0; lDone < lTotal; lDone += lBlock)
    {
        for (int32_t i = 0; i < lBlock; i++)
        {
            dpBlock[i] = dpTable[lPos];
            if (++lPos == lPeriod5)
                lPos = 0;
        }
        int32_t lBytes = int32_t(vBytes.size());
        lEvents += Mod.Process(vBytes.data(), &lBytes, vBlock.data(), lBlock, false);
        if (lDone + lBlock > lKeepFrom)
            vKept.insert(vKept.end(), vBytes.begin(), vBytes.begin() + lBytes);
    }
    const double dBitRate = double(C.lRate) * Mod.GetBitsPerCode();
    const std::vector<double> vDecoded = sdm_test::Decode(vKept, dBitRate);
    const int32_t lLength = int32_t(dAnalyse * sdm_test::lDecodedRate);
    EXPECT_GE(vDecoded.size(), size_t(lLength + 8820));
    return {lEvents, sdm_test::MeasureTone(vDecoded, vDecoded.size() - size_t(lLength), lLength, 1000.0)};
}

class clDeltaSigmaModulatorToneTest : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P(clDeltaSigmaModulatorToneTest, SineKeepsLevelAndNoiseFloor)
{
    const ToneCase &C = GetParam();
    const ToneResult R = RunTone(C, ToneSeconds(C.lRate));
    EXPECT_EQ(R.lEvents, 0) << "limited samples or stability resets";
    const double dExpected = 20.0 * std::log10(0.5 * C.dGain);
    std::printf("kind %2u rate %8d: level %.3f dB (expected %.3f), SNR %.1f dB\n", C.uiKind,
                C.lRate, R.Measure.dLevelDB, dExpected, R.Measure.dSNR);
    EXPECT_NEAR(R.Measure.dLevelDB, dExpected, 0.1);
    EXPECT_GE(R.Measure.dSNR, C.dMinSNR);
}

class clDeltaSigmaModulatorPlainTest : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P(clDeltaSigmaModulatorPlainTest, PlainArithmeticMatchesFused)
{
    const ToneCase &C = GetParam();
    if (!DSPLevelSupported(clDSPLevel::AVX2))
        GTEST_SKIP() << "no fused multiply-add";
    DSPForceLevel(clDSPLevel::AVX2);
    const ToneResult Fused = RunTone(C, 0.5, 0.4);
    DSPForceLevel(clDSPLevel::Baseline);
    const ToneResult Plain = RunTone(C, 0.5, 0.4);
    DSPReleaseLevel();
    EXPECT_EQ(Plain.lEvents, 0);
    EXPECT_NEAR(Plain.Measure.dSNR, Fused.Measure.dSNR, 1.0);
    EXPECT_NEAR(Plain.Measure.dLevelDB, Fused.Measure.dLevelDB, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, clDeltaSigmaModulatorToneTest,
    ::testing::Values(
        ToneCase{0, lRateDSD64, kNear, 112}, ToneCase{0, lRateDSD256, kNear, 144},
        ToneCase{1, lRateDSD64, 63.0 / 128, 111}, ToneCase{1, lRateDSD256, 63.0 / 128, 124},
        ToneCase{2, lRateDSD64, kNear, 126}, ToneCase{2, lRateDSD256, kNear, 143},
        ToneCase{3, lRateDSD256, 1023.0 / 2048, 165}, ToneCase{3, lDSD512, 1023.0 / 2048, 166},
        ToneCase{4, lRateDSD256, kNear, 165}, ToneCase{4, lDSD512, kNear, 166},
        ToneCase{5, lRateDSD64, 0.5, 112}, ToneCase{5, lRateDSD256, 0.5, 144},
        ToneCase{6, lRateDSD64, 0.5, 137}, ToneCase{6, lRateDSD256, 0.5, 155},
        ToneCase{7, lRateDSD256, 0.5, 152}, ToneCase{7, lDSD512, 0.5, 157},
        ToneCase{8, lRateDSD256, 0.5, 62}, ToneCase{8, lDSD512, 0.5, 70},
        ToneCase{9, lRateDSD64, kNear, 109}, ToneCase{9, lRateDSD256, kNear, 141},
        ToneCase{10, lRateDSD64, 0.5, 109}, ToneCase{10, lRateDSD256, 0.5, 141},
        ToneCase{11, lRateDSD64, 0.5, 134}, ToneCase{11, lRateDSD256, 0.5, 153},
        ToneCase{12, lRateDSD256, 0.5, 149}, ToneCase{12, lDSD512, 0.5, 153},
        ToneCase{13, lRateDSD64, 0.5, 109}, ToneCase{13, lRateDSD256, 0.5, 141},
        ToneCase{14, lRateDSD64, 0.5, 134}, ToneCase{14, lRateDSD256, 0.5, 152},
        ToneCase{15, lRateDSD64, 0.5, 109}, ToneCase{15, lRateDSD256, 0.5, 141},
        ToneCase{16, lRateDSD64, 0.5, 134}, ToneCase{16, lRateDSD256, 0.5, 153},
        ToneCase{17, lRateDSD64, 0.5, 109}, ToneCase{17, lRateDSD256, 0.5, 141},
        ToneCase{18, lRateDSD64, 0.5, 135}, ToneCase{18, lRateDSD256, 0.5, 152}));

// The lowest rate of each kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, clDeltaSigmaModulatorPlainTest,
    ::testing::Values(ToneCase{0, lRateDSD64, kNear, 0}, ToneCase{1, lRateDSD64, 63.0 / 128, 0},
                      ToneCase{2, lRateDSD64, kNear, 0}, ToneCase{3, lRateDSD256, 1023.0 / 2048, 0},
                      ToneCase{4, lRateDSD256, kNear, 0}, ToneCase{5, lRateDSD64, 0.5, 0},
                      ToneCase{6, lRateDSD64, 0.5, 0}, ToneCase{7, lRateDSD256, 0.5, 0},
                      ToneCase{8, lRateDSD256, 0.5, 0}, ToneCase{9, lRateDSD64, kNear, 0},
                      ToneCase{10, lRateDSD64, 0.5, 0}, ToneCase{11, lRateDSD64, 0.5, 0},
                      ToneCase{12, lRateDSD256, 0.5, 0}, ToneCase{13, lRateDSD64, 0.5, 0},
                      ToneCase{14, lRateDSD64, 0.5, 0}, ToneCase{15, lRateDSD64, 0.5, 0},
                      ToneCase{16, lRateDSD64, 0.5, 0}, ToneCase{17, lRateDSD64, 0.5, 0},
                      ToneCase{18, lRateDSD64, 0.5, 0}));

}  // namespace
