// The modulator's loop steps against their equations and edge values, and
// the modulator around them: code window and bounds, bit packing, capacity
// and kind errors, the input stages and their counts, stability resets, the
// limiter at +6 dBFS, the processor split, the fused loop of the two stages
// and the three ways of running the error-correcting kinds, which must give
// the same codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <stdexcept>
#include <vector>

#include "core/clException.h"
#include "dsp/sdm/clDeltaSigmaModulator.h"
#include "platform/ProcessorLevel.h"
#include "tests/dsp/sdm/SDMTestSupport.h"

#define DSP_LEVEL_NS sdm_step_test
#include "dsp/sdm/clDeltaSigmaModulator_step.h"
#undef DSP_LEVEL_NS

namespace
{

using sdm_step_test::sdm_step::KindStep;

constexpr int32_t lDSD64 = 2822400;
constexpr int32_t lDSD256 = 11289600;

struct FixedRandom
{
    double dT;
    double NextRandom() const { return dT; }
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char *cpName, const char *cpValue) : cpName(cpName) { setenv(cpName, cpValue, 1); }
    ~ScopedEnv() { unsetenv(cpName); }

private:
    const char *cpName;
};

template <uint32_t K>
uint32_t RunStep(LoopBank &B, double dU, double dT, bool bHalfEven, int32_t lBank = 0)
{
    const clSDMLoopParams P = clDeltaSigmaModulator::LoopParams(K, lBank, lDSD64);
    FixedRandom R{dT};
    double dLevel;
    return KindStep<K>(B, P, R, dU, bHalfEven, dLevel);
}

uint32_t StepOfKind(uint32_t uiKind, LoopBank &B, double dU, double dT, bool bHalfEven)
{
    switch (uiKind)
    {
        case 0: return RunStep<0>(B, dU, dT, bHalfEven);
        case 1: return RunStep<1>(B, dU, dT, bHalfEven);
        case 5: return RunStep<5>(B, dU, dT, bHalfEven);
        case 8: return RunStep<8>(B, dU, dT, bHalfEven);
        case 9: return RunStep<9>(B, dU, dT, bHalfEven);
        default: ADD_FAILURE() << "kind not in the table"; return 99;
    }
}

struct DecisionCase
{
    uint32_t uiKind;
    double dU;
    bool bHalfEven;
    uint32_t uiCode;
    double dS0;  // s0 after the step
    double dY;   // the negated output level
};

TEST(clDeltaSigmaModulatorStepTest, DecisionsFromSilentState)
{
    const DecisionCase Cases[] = {
        {0, 0.0, false, 0, 1.0, 1.0},    // greater: v = 0 is not above 0
        {5, 0.0, false, 1, -1.0, -1.0},  // sign: v = +0 has its sign bit clear
        {9, 0.0, false, 1, -1.0, -1.0},  // kind 9 decides by sign too
        {1, 0.0, false, 0, -0.5, -0.5},  // v = 0.5: code ties to even, Round away from zero
        {1, 0.0, true, 0, 0.5, 0.5},     // Round to even keeps the level at -0.5
        {8, 0.8, false, 3, 0.4 - 1.0, -1.0},  // v = 0.4
        {8, -0.4, false, 2, -0.2, 0.0},       // v = -0.2
        {8, 0.4, false, 1, 0.2, 0.0},         // v = 0.2
        {8, -1.0, false, 0, -0.5 + 1.0, 1.0}  // v = -0.5
    };
    for (const DecisionCase &C : Cases)
    {
        LoopBank B{};
        EXPECT_EQ(StepOfKind(C.uiKind, B, C.dU, 0.0, C.bHalfEven), C.uiCode) << "kind " << C.uiKind << " u " << C.dU;
        EXPECT_DOUBLE_EQ(B.s[0], C.dS0) << "kind " << C.uiKind << " u " << C.dU;
        EXPECT_DOUBLE_EQ(B.y, C.dY) << "kind " << C.uiKind << " u " << C.dU;
    }
}

TEST(clDeltaSigmaModulatorStepTest, RoundingMatchesTheLibrary)
{
    const double dValues[] = {0.5, 1.5, 2.5, -0.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                              3.4999999999999996, 7.25, -7.75, 0x1p51 - 0.5, 0x1p51 + 0.5, 0x1p52 + 1,
                              0.0, -0.0, 1e300, -1e300, 0.1};
    for (double d : dValues)
    {
        EXPECT_EQ(sdm_step_test::sdm_step::RoundLevel(d, false), std::round(d)) << d;
        EXPECT_EQ(sdm_step_test::sdm_step::RoundLevel(d, true), std::nearbyint(d)) << d;
    }
}

TEST(clDeltaSigmaModulatorStepTest, RoundingKindFeedsBackUnclampedLevel)
{
    // v far above 1: the code stays 1 while the level fed back is Round(v) - 0.5.
    LoopBank B{};
    B.s[1] = 4.0;
    const uint32_t uiCode = RunStep<1>(B, 0.0, 0.0, false);
    const double dV = 0.5 + 0.5191945530928581 * (4.0 + 4.0 * 10.0 / 21);  // s1' = 4, s2' = g2 s1
    EXPECT_EQ(uiCode, 1u);
    EXPECT_DOUBLE_EQ(B.y, 0.5 - std::round(dV));
    EXPECT_DOUBLE_EQ(B.s[0], 0.5 - std::round(dV));
}

TEST(clDeltaSigmaModulatorStepTest, SeventhOrderUpdateFollowsTheLoopEquations)
{
    // Kind 2 from a state with every term non-zero, against the equations
    // worked out here in long double.
    LoopBank B{};
    const double dS[8] = {0.3, -0.2, 0.15, 0.7, -0.4, 0.25, -0.6, 0.05};
    for (int32_t i = 0; i < 8; i++)
        B.s[i] = dS[i];
    B.r[0] = 0.01;
    B.r[1] = -0.02;
    B.r[2] = 0.03;
    const double dU = 0.37, dT = -0.8;
    const long double g[8] = {0, 1, 1.0L / 2, 1.0L / 4, 1.0L / 6, 1.0L / 8, 1.0L / 25, 1.0L / 26};
    const long double rho[3] = {-1.0L / 768, -1.0L / 96, -1.0L / 12};
    const long double k = 1048575.0L / 2097152.0L;
    long double n[8];
    n[1] = dS[1] + dS[0];
    n[2] = dS[2] + g[2] * dS[1] + 0.01L;
    n[3] = dS[3] + g[3] * dS[2];
    n[4] = dS[4] + g[4] * dS[3] - 0.02L;
    n[5] = dS[5] + g[5] * dS[4];
    n[6] = dS[6] + g[6] * dS[5] + 0.03L;
    n[7] = dS[7] + g[7] * dS[6];
    long double v = k * dU + 0x1p-20L * dT;
    for (int32_t i = 1; i <= 7; i++)
        v += n[i];
    const uint32_t uiCode = RunStep<2>(B, dU, dT, false);
    for (int32_t i = 1; i <= 7; i++)
        EXPECT_NEAR(B.s[i], double(n[i]), 1e-15) << "s" << i;
    EXPECT_EQ(uiCode, v > 0 ? 1u : 0u);
    const double dO = v > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(B.s[0], double(k * dU - dO), 1e-15);
    EXPECT_EQ(B.y, -dO);
    EXPECT_NEAR(B.r[0], double(rho[0] * n[3]), 1e-17);
    EXPECT_NEAR(B.r[1], double(rho[1] * n[5]), 1e-17);
    EXPECT_NEAR(B.r[2], double(rho[2] * n[7]), 1e-17);
}

TEST(clDeltaSigmaModulatorStepTest, AdaptiveDitherAndGains)
{
    // u = 0: d = 1/16, seen through the threshold that t = 1 moves by d.
    LoopBank B{};
    B.s[0] = -1.0 / 16 + 1e-12;
    EXPECT_EQ(RunStep<5>(B, 0.0, 1.0, false), 1u);
    B = LoopBank{};
    B.s[0] = -1.0 / 16 - 1e-12;
    EXPECT_EQ(RunStep<5>(B, 0.0, 1.0, false), 0u);
    // |k u| = 0.5: no dither (t = -1 would pull v below 0), small-input gains.
    B = LoopBank{};
    B.s[0] = -0.5 + 1e-12;
    B.s[1] = 1.0;
    B.s[0] -= 1.0;  // s1' = s1 + s0 keeps the threshold at -0.5 from xs
    EXPECT_EQ(RunStep<5>(B, 1.0, -1.0, false), 1u);
    EXPECT_DOUBLE_EQ(B.s[2], 10.0 / 21);
    // |k u| above 0.5: large-input gains.
    B = LoopBank{};
    B.s[1] = 1.0;
    RunStep<5>(B, 1.2, 0.0, false);
    EXPECT_DOUBLE_EQ(B.s[2], 2.0 / 5);
    B = LoopBank{};
    B.s[1] = 1.0;
    RunStep<6>(B, -1.2, 0.0, false);
    EXPECT_DOUBLE_EQ(B.s[2], 5.0 / 11);
}

TEST(clDeltaSigmaModulatorStepTest, TwoPhaseKindsUseBandSetsPerPhase)
{
    // Kind 7 at DSD256: phase 0 the high-band resonators, phase 1 the low band.
    const clSDMLoopParams P0 = clDeltaSigmaModulator::LoopParams(7, 0, lDSD256);
    const clSDMLoopParams P1 = clDeltaSigmaModulator::LoopParams(7, 1, lDSD256);
    EXPECT_EQ(P0.dRes[0], -1.0 / 112);
    EXPECT_EQ(P0.dRes[2], -1.0 / 320);
    EXPECT_EQ(P1.dRes[0], -1.0 / 144);
    EXPECT_EQ(P1.dRes[2], -1.0 / 256);
    const clSDMLoopParams P12 = clDeltaSigmaModulator::LoopParams(12, 2, lDSD256);
    EXPECT_EQ(P12.dRes[1], -1.0 / 128);
}

// ---- The modulator -------------------------------------------------------

struct WindowCase
{
    int32_t lRate;
    uint32_t uiKind;
    uint32_t uiLength, uiLower, uiUpper, uiOnes;
};

TEST(clDeltaSigmaModulatorTest, WindowSizeBoundsAndFill)
{
    const WindowCase Cases[] = {
        {2822400, 0, 28, 4, 24, 14},
        {11289600, 0, 112, 16, 96, 56},
        {1411200, 5, 28, 4, 24, 14},
        {5644800, 10, 56, 8, 48, 28},
        // Kind 8's 2-bit codes count two one bits each: bounds doubled.
        {11289600, 8, 112, 32, 192, 112},
    };
    for (const WindowCase &C : Cases)
    {
        clDeltaSigmaModulator Mod;
        Mod.Initialize(C.lRate, C.uiKind, 1);
        EXPECT_EQ(Mod.GetWindowLength(), C.uiLength) << C.lRate;
        EXPECT_EQ(Mod.GetLowerBound(), C.uiLower) << C.lRate;
        EXPECT_EQ(Mod.GetUpperBound(), C.uiUpper) << C.lRate;
        EXPECT_EQ(Mod.GetWindowOnes(), C.uiOnes) << C.lRate;
        EXPECT_EQ(Mod.GetBitsPerCode(), C.uiKind == 8 ? 2u : 1u);
    }
}

TEST(clDeltaSigmaModulatorTest, PackingAndCapacity)
{
    clDeltaSigmaModulator Mod, Twin;
    for (clDeltaSigmaModulator *spMod : {&Mod, &Twin})
    {
        spMod->Initialize(lDSD64, 0, 7);
        spMod->Reset();
    }
    std::vector<double> vIn(64, 0.1);
    std::vector<uint8_t> vOut(16, 0), vTwin(16, 0);
    int32_t lBytes = 16;
    EXPECT_EQ(Mod.Process(vOut.data(), &lBytes, vIn.data(), 0, false), 0);
    EXPECT_EQ(lBytes, 0);
    lBytes = 7;
    try
    {
        Mod.Process(vOut.data(), &lBytes, vIn.data(), 57, false);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::runtime_error &e)
    {
        EXPECT_STREQ(e.what(), "(*lpDstLen << 3) < lLength * ulNBits");
    }
    // Nothing was done: the codes go on as the twin's.
    lBytes = 16;
    EXPECT_EQ(Mod.Process(vOut.data(), &lBytes, vIn.data(), 13, false), 0);
    EXPECT_EQ(lBytes, 1);
    int32_t lMore = 16;
    Mod.Process(vOut.data() + 1, &lMore, vIn.data(), 3, false);
    EXPECT_EQ(lMore, 1);
    int32_t lTwin = 16;
    Twin.Process(vTwin.data(), &lTwin, vIn.data(), 16, false);
    EXPECT_EQ(lTwin, 2);
    EXPECT_EQ(vOut[0], vTwin[0]);
    EXPECT_EQ(vOut[1], vTwin[1]);
}

TEST(clDeltaSigmaModulatorTest, KindErrorsAndTwoBitCodes)
{
    clDeltaSigmaModulator Mod;
    try
    {
        Mod.Initialize(lDSD64, 19, 1);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::range_error &e)
    {
        EXPECT_STREQ(e.what(), "clDeltaSigmaModulator::Initialize(): invalid modulator");
    }
    std::vector<double> vIn(64, 0.0);
    std::vector<uint8_t> vOut(64);
    int32_t lBytes = 64;
    EXPECT_THROW(Mod.Process(vOut.data(), &lBytes, vIn.data(), 64, false), std::runtime_error);
    Mod.Initialize(lDSD256, 8, 1);
    Mod.Reset();
    lBytes = 64;
    Mod.Process(vOut.data(), &lBytes, vIn.data(), 64, false);
    EXPECT_EQ(lBytes, 16);
    lBytes = 15;
    EXPECT_THROW(Mod.Process(vOut.data(), &lBytes, vIn.data(), 61, false), std::runtime_error);
}

// The bytes and the count of a kind 0 run of lCount samples of dValue.
std::pair<std::vector<uint8_t>, int32_t> RunConstant(double dGain, double dValue, int32_t lCount,
                                                     bool bNoReset, uint32_t uiKind = 0)
{
    clDeltaSigmaModulator Mod;
    Mod.Initialize(lDSD64, uiKind, 3);
    Mod.SetGain(dGain);
    Mod.Reset();
    std::vector<double> vIn(static_cast<size_t>(lCount), dValue);
    std::vector<uint8_t> vOut(size_t(lCount) / 8 + 1);
    int32_t lBytes = int32_t(vOut.size());
    const int32_t lCountOut = Mod.Process(vOut.data(), &lBytes, vIn.data(), lCount, bNoReset);
    vOut.resize(size_t(lBytes));
    return {vOut, lCountOut};
}

TEST(clDeltaSigmaModulatorTest, ScaleAndClipInputStages)
{
    constexpr int32_t n = 4096;
    std::pair<std::vector<uint8_t>, int32_t> Scaled;
    {
        // Gain 2 on 0.6 is above 1 on every sample: counted, not changed.
        ScopedEnv Env("DSP_SDM_NOLIM", "1");
        EXPECT_EQ(RunConstant(2.0, 0.3, n, true).second, 0);
        EXPECT_EQ(RunConstant(2.0, 0.6, n, true).second, n);
        Scaled = RunConstant(1.0, 1.2, n, true);
        EXPECT_EQ(Scaled.second, n);
    }
    {
        ScopedEnv Env("DSP_SDM_CLIP", "1");
        // 1.2 is inside the clip: the same codes as scaling, none counted.
        const auto Inside = RunConstant(1.0, 1.2, n, true);
        EXPECT_EQ(Inside.first, Scaled.first);
        EXPECT_EQ(Inside.second, 0);
        // Above 5/7 at gain 2 everything becomes 10/7.
        const auto Clip08 = RunConstant(2.0, 0.8, n, true);
        const auto Clip09 = RunConstant(2.0, 0.9, n, true);
        EXPECT_EQ(Clip08.first, Clip09.first);
        EXPECT_EQ(Clip08.second, n);
        EXPECT_EQ(RunConstant(2.0, 0.7, n, true).second, 0);
        ScopedEnv Env2("DSP_SDM_NOLIM", "1");
        EXPECT_EQ(RunConstant(2.0, 0.8, n, true), Clip08);  // the clip wins
    }
}

// The clip stage's kernel at every level against std::clamp on the scaled
// sample, bit for bit, with NaN kept and flagged, on runs of every length up
// to a few vectors (whole vectors and tails), from double and float sources.
TEST(clDeltaSigmaModulatorTest, ClipKernelIsClampAtEveryLevel)
{
    constexpr double dLimit = 10.0 / 7.0;
    const double dNaN = std::nan("");
    const double dInf = HUGE_VAL;
    const std::vector<double> vValues = {0.0, -0.0, 0.5, -0.7, dLimit, -dLimit, std::nextafter(dLimit, 2.0),
                                         std::nextafter(-dLimit, -2.0), 1.2, -3.0, 1e300, 4e-320, dNaN, -dNaN,
                                         dInf, -dInf, 0.714, -0.72};
    std::vector<double> vSource;
    for (size_t i = 0; i < 3 * vValues.size(); i++)
        vSource.push_back(vValues[(7 * i) % vValues.size()]);
    const std::vector<float> vFloat(vSource.begin(), vSource.end());
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        DSPForceLevel(eLevel);
        for (const double dGain : {1.0, 2.0, 0.5})
            for (const bool bFloat : {false, true})
                for (int32_t lCount = 0; lCount <= int32_t(vSource.size()); lCount++)
                {
                    std::vector<double> vOut(size_t(lCount) + 1, 7.0);
                    std::vector<uint8_t> vFlags(size_t(lCount) + 1, 9);
                    const int32_t lLimited =
                        bFloat ? DSP_LEVEL_CALL(ClipK, vOut.data(), vFloat.data(), lCount, dGain, vFlags.data())
                               : DSP_LEVEL_CALL(ClipK, vOut.data(), vSource.data(), lCount, dGain, vFlags.data());
                    int32_t lExpected = 0;
                    for (int32_t i = 0; i < lCount; i++)
                    {
                        const double dV = (bFloat ? double(vFloat[size_t(i)]) : vSource[size_t(i)]) * dGain;
                        const double dWant = std::clamp(dV, -dLimit, dLimit);
                        const uint8_t ucWant = dWant != dV ? 1 : 0;
                        lExpected += ucWant;
                        ASSERT_EQ(std::memcmp(&vOut[size_t(i)], &dWant, sizeof(double)), 0)
                            << DSPLevelName(eLevel) << " gain " << dGain << " float " << bFloat << " n " << lCount
                            << " at " << i;
                        ASSERT_EQ(vFlags[size_t(i)], ucWant) << DSPLevelName(eLevel) << " at " << i;
                    }
                    EXPECT_EQ(lLimited, lExpected) << DSPLevelName(eLevel) << " n " << lCount;
                    EXPECT_EQ(vOut[size_t(lCount)], 7.0);
                    EXPECT_EQ(vFlags[size_t(lCount)], 9);
                }
    }
    DSPReleaseLevel();
}

TEST(clDeltaSigmaModulatorTest, StabilityResetsCountedUnlessSuppressed)
{
    ScopedEnv Env("DSP_SDM_NOLIM", "1");
    constexpr int32_t n = 400;
    // 3.0 drives the loop into saturation: the density leaves the bounds.
    // A reset is followed by a window's length of codes before the next
    // check, and every sample keeps its bit: the byte count stays n / 8.
    // A hold-off shorter than 25 codes would pass the bound.
    for (uint32_t uiKind : {0u, 6u, 9u, 12u})
    {
        const auto Free = RunConstant(1.0, 3.0, n, false, uiKind);
        const auto Held = RunConstant(1.0, 3.0, n, true, uiKind);
        EXPECT_EQ(Held.second, n) << "kind " << uiKind << ": only the overloads";
        EXPECT_GT(Free.second, n) << "kind " << uiKind << ": overloads plus resets";
        EXPECT_LE(Free.second, n + n / 28 + 1) << "kind " << uiKind;
        EXPECT_EQ(Free.first.size(), size_t(n / 8)) << "kind " << uiKind;
        EXPECT_EQ(Held.first.size(), size_t(n / 8)) << "kind " << uiKind;
    }
}

// One kind's loop state, window and packer as the modulator hands them to
// its block loops.
struct LoopRun
{
    LoopBank Banks[4] = {};
    clSDMLoopParams Params[4];
    uint32_t uiToggle1 = 0, uiToggle2 = 0;
    clFastPRNG2 Random1, Random2;
    clBitBucket Bucket;
    std::vector<uint8_t> vOut = std::vector<uint8_t>(256);
    clSDMRun R;

    LoopRun(uint32_t uiKind, int32_t lRate, uint32_t uiLower)
    {
        for (int32_t b = 0; b < 4; b++)
            Params[b] = clDeltaSigmaModulator::LoopParams(uiKind, b, lRate);
        Random1.Seed(11);
        Random2.Seed(12);
        Bucket.Initialize(28, 1);
        R.uiKind = uiKind;
        R.spBanks = Banks;
        R.spParams = Params;
        R.upToggle1 = &uiToggle1;
        R.upToggle2 = &uiToggle2;
        R.spRandom1 = &Random1;
        R.spRandom2 = &Random2;
        R.spBucket = &Bucket;
        R.uiLower = uiLower;
        R.uiUpper = 24;
        R.ucpOut = vOut.data();
    }
};

// The fused loop is the second stage on one chunk and the first stage on the
// next run one after the other: the same codes, levels and states, at every
// level, from either phase of each stage (kind 12) and for odd lengths; where
// the second stage stops at a window bound, at the same sample with the same
// codes.
TEST(clDeltaSigmaModulatorTest, FusedLoopIsBothStagesInTurn)
{
    std::vector<double> vU(700), vX(700);
    for (size_t i = 0; i < vU.size(); i++)
        vU[i] = 0.9 * std::sin(0.01 * double(i)) + 0.3 * std::sin(0.37 * double(i));
    // An overload from sample 300 on makes the second stage stop there or
    // later, past the first blocks of paired steps.
    std::vector<double> vULoud(vU);
    std::fill(vULoud.begin() + 300, vULoud.end(), 3.0);
    for (size_t i = 0; i < vX.size(); i++)
        vX[i] = 0.8 * std::sin(0.013 * double(i) + 1.0);
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        DSPForceLevel(eLevel);
        for (const uint32_t uiKind : {10u, 11u, 12u, 13u})
            for (const auto &[lCountCase, lNextCase, uiLower, uiPhase1, uiPhase2, bLoud] :
                 {std::tuple{700, 650, 4u, 0u, 0u, false}, std::tuple{600, 650, 4u, 0u, 0u, false},
                  std::tuple{700, 650, 13u, 0u, 0u, false}, std::tuple{651, 700, 4u, 1u, 0u, false},
                  std::tuple{700, 651, 4u, 0u, 1u, false}, std::tuple{649, 649, 4u, 1u, 1u, false},
                  std::tuple{700, 650, 13u, 1u, 0u, false}, std::tuple{700, 650, 4u, 0u, 0u, true},
                  std::tuple{699, 700, 4u, 1u, 1u, true}})
            {
                // Plain copies: the level call's lambda captures them.
                const int32_t lCount = lCountCase, lNext = lNextCase;
                const std::string strCase = std::string(DSPLevelName(eLevel)) + " kind " + std::to_string(uiKind) +
                                            " " + std::to_string(lCount) + "/" + std::to_string(lNext) +
                                            " lower " + std::to_string(uiLower) + " phases " +
                                            std::to_string(uiPhase1) + std::to_string(uiPhase2) +
                                            (bLoud ? " overload" : "");
                const std::vector<double> &vIn = bLoud ? vULoud : vU;
                LoopRun Fused(uiKind, lDSD256, uiLower), Apart(uiKind, lDSD256, uiLower);
                Fused.uiToggle1 = Apart.uiToggle1 = uiPhase1;
                Fused.uiToggle2 = Apart.uiToggle2 = uiPhase2;
                std::vector<double> vEFused(700), vEApart(700);
                const int32_t lFused =
                    DSP_LEVEL_CALL(FusedK, Fused.R, vEFused.data(), vX.data(), lNext, vIn.data(), lCount);
                const int32_t lApart = DSP_LEVEL_CALL(CorrK, Apart.R, vIn.data(), lCount);
                ASSERT_EQ(lFused, lApart) << strCase;
                EXPECT_EQ(Fused.R.lWritten, Apart.R.lWritten) << strCase;
                EXPECT_EQ(Fused.vOut, Apart.vOut) << strCase;
                EXPECT_EQ(Fused.Bucket.GetOnes(), Apart.Bucket.GetOnes()) << strCase;
                EXPECT_EQ(Fused.Random2.NextRandom(), Apart.Random2.NextRandom()) << strCase;
                if (uiLower > 4 || bLoud)
                {
                    // The window's lower bound is met by no run of codes; the
                    // overload fills the window.
                    EXPECT_LT(lFused, lCount) << strCase;
                    if (bLoud)
                    {
                        EXPECT_GE(lFused, 300) << strCase;
                    }
                    continue;
                }
                ASSERT_EQ(lFused, lCount) << strCase;
                DSP_LEVEL_CALL(PreK, Apart.R, vEApart.data(), vX.data(), lNext);
                EXPECT_EQ(vEFused, vEApart) << strCase;
                EXPECT_EQ(Fused.Random1.NextRandom(), Apart.Random1.NextRandom()) << strCase;
                EXPECT_EQ(Fused.uiToggle1, Apart.uiToggle1) << strCase;
                EXPECT_EQ(Fused.uiToggle2, Apart.uiToggle2) << strCase;
                for (int32_t b = 0; b < 4; b++)
                    EXPECT_EQ(0, std::memcmp(&Fused.Banks[b], &Apart.Banks[b], sizeof(LoopBank)))
                        << strCase << " bank " << b;
            }
    }
    DSPReleaseLevel();
}

// An explicit reset warms a single loop up on 2^20 samples; the stability
// resets of an overload share at most the call's length between them, so a
// long overload costs at most twice the modulation.
TEST(clDeltaSigmaModulatorTest, ResetsInAnOverloadWarmUpWithinTheCallLength)
{
    ScopedEnv Env("DSP_SDM_NOLIM", "1");
    for (const int32_t lCall : {400, 65536})
    {
        clDeltaSigmaModulator Mod;
        Mod.Initialize(lDSD64, 0, 3);
        Mod.Reset();
        EXPECT_EQ(Mod.GetWarmUpCount(), 1048576);
        std::vector<double> vIn(static_cast<size_t>(lCall), 3.0);
        std::vector<uint8_t> vOut(static_cast<size_t>(lCall / 8));
        for (int32_t lRound = 1; lRound <= 3; lRound++)
        {
            int32_t lBytes = int32_t(vOut.size());
            const int32_t lEvents = Mod.Process(vOut.data(), &lBytes, vIn.data(), lCall, false);
            EXPECT_GT(lEvents, lCall + lCall / 28 / 2) << lCall << ": resets in the overload";
            EXPECT_EQ(lBytes, lCall / 8);
            EXPECT_GT(Mod.GetWarmUpCount(), 1048576 + int64_t(lRound - 1) * lCall) << lCall;
            EXPECT_LE(Mod.GetWarmUpCount(), 1048576 + int64_t(lRound) * lCall) << lCall;
        }
        Mod.Reset();
        EXPECT_LE(Mod.GetWarmUpCount(), 2 * 1048576 + 3 * int64_t(lCall));
        EXPECT_GT(Mod.GetWarmUpCount(), 2 * 1048576);
    }
}

TEST(clDeltaSigmaModulatorTest, LimiterHoldsPlusSixDBWithoutReset)
{
    // A 1 kHz sine of amplitude 2 (+6 dBFS) through the default limiter:
    // the limiter engages, no stability reset happens (the run with resets
    // suppressed is the same), and the tone leaves at full scale: k below 0 dB.
    constexpr int32_t n = lDSD64 / 2;
    std::vector<double> vIn(n);
    for (int32_t i = 0; i < n; i++)
        vIn[size_t(i)] = 2.0 * std::sin(2.0 * M_PI * 1000.0 * i / lDSD64);
    std::vector<uint8_t> vOut[2];
    int32_t lCounts[2];
    for (int32_t r = 0; r < 2; r++)
    {
        clDeltaSigmaModulator Mod;
        Mod.Initialize(lDSD64, 6, 11);
        Mod.Reset();
        vOut[r].resize(n / 8);
        int32_t lBytes = n / 8;
        lCounts[r] = Mod.Process(vOut[r].data(), &lBytes, vIn.data(), n, r == 1);
        EXPECT_EQ(lBytes, n / 8);
    }
    EXPECT_EQ(vOut[0], vOut[1]);
    EXPECT_EQ(lCounts[0], lCounts[1]);
    EXPECT_GT(lCounts[0], 0);
    const std::vector<double> vDecoded = sdm_test::Decode(vOut[0], lDSD64);
    const int32_t lLength = 35280;  // the last 0.2 s
    const sdm_test::ToneMeasure M =
        sdm_test::MeasureTone(vDecoded, vDecoded.size() - lLength, lLength, 1000.0);
    EXPECT_NEAR(M.dLevelDB, 20.0 * std::log10(0.5), 0.1);
    EXPECT_GT(M.dSNR, 100.0);
}

// Modulates vIn in blocks of 4096 with stability resets allowed and
// suppressed; true when both runs agree, that is when no reset happened.
bool RunsWithoutReset(int32_t lRate, uint32_t uiKind, int32_t iSeed, const std::vector<double> &vIn)
{
    std::vector<uint8_t> vOut[2];
    int32_t lCounts[2] = {0, 0};
    const int32_t n = int32_t(vIn.size());
    for (int32_t r = 0; r < 2; r++)
    {
        clDeltaSigmaModulator Mod;
        Mod.Initialize(lRate, uiKind, iSeed);
        Mod.Reset();
        const int32_t lBits = int32_t(Mod.GetBitsPerCode());
        vOut[r].resize(size_t(n / 8 * lBits));
        for (int32_t i = 0; i < n; i += 4096)
        {
            int32_t lBytes = int32_t(vOut[r].size()) - i / 8 * lBits;
            lCounts[r] += Mod.Process(vOut[r].data() + i / 8 * lBits, &lBytes, vIn.data() + i, 4096, r == 1);
        }
    }
    return vOut[0] == vOut[1] && lCounts[0] == lCounts[1];
}

class clFullScaleTest : public testing::TestWithParam<int32_t>
{
};

// Full-scale material through the default limiter resets no loop at any
// kind and rate: bursts of +1 and -1 held for 1/160 s each modulate exactly
// as with resets suppressed, for two seeds. Where a kind's loop is stable
// only below full scale, the limiter holds the input to that level; kind 2
// at DSD256 (-1 dBFS) also takes a 100 Hz sine at +6 dBFS.
TEST_P(clFullScaleTest, NoStabilityReset)
{
    const int32_t lRate = GetParam();
    const int32_t n = lRate / 40 / 4096 * 4096;
    std::vector<double> vBursts(static_cast<size_t>(n), 0.0);
    for (int32_t i = n / 4; i < 3 * n / 4; i++)
        vBursts[size_t(i)] = i < n / 2 ? 1.0 : -1.0;
    for (uint32_t uiKind = 0; uiKind <= 18; uiKind++)
        for (int32_t iSeed : {1, 3})
            EXPECT_TRUE(RunsWithoutReset(lRate, uiKind, iSeed, vBursts))
                << "kind " << uiKind << " at " << lRate << ", seed " << iSeed << ": a stability reset";
    if (lRate == 4 * lDSD64)
    {
        clDeltaSigmaModulator Mod;
        Mod.Initialize(lRate, 2, 1);
        EXPECT_NEAR(20.0 * std::log10(Mod.GetInputCeiling()), -1.0, 1e-12);
        std::vector<double> vLoud(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++)
            vLoud[size_t(i)] = 2.0 * std::sin(2.0 * M_PI * 100.0 * i / lRate);
        EXPECT_TRUE(RunsWithoutReset(lRate, 2, 1, vLoud));
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, clFullScaleTest, testing::Values(lDSD64, 2 * lDSD64, 4 * lDSD64, 8 * lDSD64));

TEST(clDeltaSigmaModulatorTest, SwitchesAndProcessorSplit)
{
    ProcessorMask One;
    One.Mask.set(0);
    {
        ScopedEnv Env("DSP_USE_PIPELINES", "1");
        clDeltaSigmaModulator Mod;
        EXPECT_TRUE(Mod.GetPipelines());
        Mod.SetProcessors(One);
        EXPECT_FALSE(Mod.GetPipelines());
        ScopedEnv NoMerge("DSP_SDM_NOMERGE", "");
        clDeltaSigmaModulator Kept;
        Kept.SetProcessors(One);
        EXPECT_TRUE(Kept.GetPipelines());
        ScopedEnv NoPipe("DSP_SDM_NOPIPE", "");
        clDeltaSigmaModulator Off;
        EXPECT_FALSE(Off.GetPipelines());
    }
    {
        ScopedEnv Env("DSP_USE_THREADPOOLS", "2");
        EXPECT_TRUE(clDeltaSigmaModulator().GetBlockFilter());
        ScopedEnv NoTP("DSP_SDM_NOTP", "1");
        EXPECT_FALSE(clDeltaSigmaModulator().GetBlockFilter());
    }
    ScopedEnv Bad("DSP_USE_PIPELINES", "yes");
    EXPECT_THROW(clDeltaSigmaModulator(), clXString);
}

// ---- The three ways ------------------------------------------------------

enum class Way
{
    SampleWise,
    Block,
    Pipelined
};

// The bytes of each call and the counts for a 1 kHz sine in blocks of
// varying length, plus one empty-handed flush for the pipelined way.
template <class T>
std::vector<std::vector<uint8_t>> RunWay(uint32_t uiKind, Way eWay, int32_t *lpCount)
{
    clDeltaSigmaModulator Mod;
    Mod.SetPipelines(eWay == Way::Pipelined);
    Mod.SetBlockFilter(eWay == Way::Block);
    Mod.Initialize(lDSD256, uiKind, 424242);
    Mod.Reset();
    const int32_t lBlocks[] = {3000, 4096, 1000, 5000, 2048, 2048};
    std::vector<std::vector<uint8_t>> vCalls;
    int64_t lPos = 0;
    *lpCount = 0;
    for (int32_t lLength : lBlocks)
    {
        std::vector<T> vIn(static_cast<size_t>(lLength));
        for (T &t : vIn)
            t = T(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(lPos++) / lDSD256));
        std::vector<uint8_t> vOut(1024);
        int32_t lBytes = 1024;
        *lpCount += Mod.Process(vOut.data(), &lBytes, vIn.data(), lLength, false);
        vOut.resize(size_t(lBytes));
        vCalls.push_back(vOut);
    }
    return vCalls;
}

TEST(clDeltaSigmaModulatorTest, ThreeWaysGiveTheSameCodes)
{
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        DSPForceLevel(eLevel);
        for (uint32_t uiKind : {9u, 12u, 16u})
        {
            int32_t lSample, lBlock, lPipe, lFloat;
            const auto vSample = RunWay<double>(uiKind, Way::SampleWise, &lSample);
            const auto vBlock = RunWay<double>(uiKind, Way::Block, &lBlock);
            const auto vPipe = RunWay<double>(uiKind, Way::Pipelined, &lPipe);
            const auto vFloat = RunWay<float>(uiKind, Way::SampleWise, &lFloat);
            EXPECT_EQ(vSample, vBlock) << DSPLevelName(eLevel) << " kind " << uiKind;
            EXPECT_EQ(lSample, 0);
            EXPECT_EQ(lBlock, 0);
            EXPECT_EQ(lPipe, 0);
            EXPECT_EQ(lFloat, 0);
            // The pipeline writes nothing first, then each block one call late.
            ASSERT_EQ(vPipe.size(), vSample.size());
            EXPECT_TRUE(vPipe[0].empty());
            for (size_t i = 1; i < vPipe.size(); i++)
                EXPECT_EQ(vPipe[i], vSample[i - 1]) << DSPLevelName(eLevel) << " kind " << uiKind << " call " << i;
            // Float input runs as its values widened.
            EXPECT_NE(vFloat, vSample);
            EXPECT_EQ(vFloat.size(), vSample.size());
        }
    }
    DSPReleaseLevel();
}

TEST(clDeltaSigmaModulatorTest, PipelineChecksCapacityOfTheBlockItWrites)
{
    clDeltaSigmaModulator Mod;
    Mod.SetPipelines(true);
    Mod.Initialize(lDSD64, 10, 5);
    Mod.Reset();
    std::vector<double> vIn(800, 0.25);
    std::vector<uint8_t> vOut(100);
    int32_t lBytes = 0;  // the first call writes nothing, so needs no room
    EXPECT_EQ(Mod.Process(vOut.data(), &lBytes, vIn.data(), 800, false), 0);
    EXPECT_EQ(lBytes, 0);
    lBytes = 99;
    EXPECT_THROW(Mod.Process(vOut.data(), &lBytes, vIn.data(), 8, false), std::runtime_error);
    lBytes = 100;
    Mod.Process(vOut.data(), &lBytes, vIn.data(), 8, false);
    EXPECT_EQ(lBytes, 100);
}

}  // namespace
