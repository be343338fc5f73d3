// The converter's block conversion: PCM and 1-bit input to packed bits,
// decoded with a long linear-phase low-pass (SDMTestSupport.h) and measured
// with FFTW; the pipelined form against the direct one; capacity rules,
// unpacking, integrators and meters.
#include <gtest/gtest.h>
#include "tests/SanitizerBuild.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/sdm/clDeltaSigma.h"
#include "platform/ProcessorLevel.h"
#include "tests/dsp/sdm/SDMTestSupport.h"

namespace
{

constexpr int32_t lSeed = 20261217;
constexpr double kKind0Scale = 1048575.0 / 2097152.0;  // input scale of modulator kind 0

class Probe : public clDeltaSigma
{
public:
    using clDeltaSigma::Comb;
    using clDeltaSigma::Integrate;
    using clDeltaSigma::lIntegratorId;
    using clDeltaSigma::lStagePart;
    using clDeltaSigma::lSubBlock;
    using clDeltaSigma::Modulator;
    using clDeltaSigma::Unpack;
};

// The same bytes, or the first difference.
::testing::AssertionResult SameBytes(const std::vector<uint8_t> &vA, const uint8_t *pB, int32_t lB)
{
    if (int32_t(vA.size()) != lB)
        return ::testing::AssertionFailure() << "lengths " << vA.size() << " and " << lB;
    for (int32_t i = 0; i < lB; i++)
        if (vA[size_t(i)] != pB[i])
            return ::testing::AssertionFailure() << "byte " << i << " differs";
    return ::testing::AssertionSuccess();
}

// Initialises, then gives the modulator a fixed seed so that twins agree.
void Prepare(Probe &C, int32_t lIn, int32_t lOut, uint32_t uiFilter, int32_t lIntegrator = 0,
           double dLevel = 0.5)
{
    C.Initialize(lIn, lOut, uiFilter, 0, lIntegrator, nullptr);
    C.Modulator->Initialize(lOut, 0, lSeed);
    C.SetGain(1.0, dLevel);
    C.Reset();
}

// The tone runs' length: long in the plain build for the count of events,
// in the sanitised build only what the analysis needs.
double Seconds(double dRelease)
{
#if defined(TARVANEL_ASAN)
    return std::min(dRelease, 0.8);
#else
    return dRelease;
#endif
}

// A 1 kHz sine of amplitude dAmp in blocks of lBlock samples at lRate.
class Sine
{
public:
    Sine(int32_t lRate, double dAmp) : lRate(lRate), dAmp(dAmp) {}
    void Next(double *dpDst, int32_t lCount)
    {
        for (int32_t i = 0; i < lCount; i++, lPos++)
            dpDst[i] = dAmp * std::sin(2.0 * M_PI * 1000.0 * double(lPos % lRate) / lRate);
    }

private:
    int32_t lRate;
    double dAmp;
    int64_t lPos = 0;
};

struct ConvertToneCase
{
    int32_t lIn;
    int32_t lOut;
    uint32_t uiFilter;
    double dMinSNR;  // pinned in-band SNR, dB
};

void PrintTo(const ConvertToneCase &C, std::ostream *os)
{
    *os << C.lIn << " -> " << C.lOut << " filter " << C.uiFilter;
}

class clDeltaSigmaToneTest : public ::testing::TestWithParam<ConvertToneCase>
{
};

TEST_P(clDeltaSigmaToneTest, SineKeepsLevelAndNoiseFloor)
{
    const ConvertToneCase &T = GetParam();
    Probe C;
    Prepare(C, T.lIn, T.lOut, T.uiFilter);
    const int32_t lBlock = T.lIn / 10;
    const int32_t lDecodeRate = T.lIn % 44100 == 0 ? 176400 : 192000;
    const double dSecs = Seconds(T.lOut > 3072000 ? 2.5 : 4.0);
    const int32_t lBlocks = int32_t(dSecs * 10);
    const int32_t lKeep = 7;  // the last 0.7 s: decoder run-in and half a second analysed (2 Hz bins)
    const int32_t lLength = lDecodeRate / 2;
    Sine Tone(T.lIn, 0.5);
    std::vector<double> vIn(static_cast<size_t>(lBlock));
    std::vector<uint8_t> vOut(static_cast<size_t>(C.GetOutputBytes(lBlock)));
    std::vector<uint8_t> vKept;
    int32_t lEvents = 0;
    for (int32_t b = 0; b < lBlocks; b++)
    {
        Tone.Next(vIn.data(), lBlock);
        bool bOverload = true;
        const int32_t lBytes = C.Convert(vOut.data(), int32_t(vOut.size()), vIn.data(), lBlock, &bOverload);
        ASSERT_GE(lBytes, 0);
        lEvents += bOverload;
        if (b >= lBlocks - lKeep)
            vKept.insert(vKept.end(), vOut.begin(), vOut.begin() + lBytes);
    }
    EXPECT_EQ(lEvents, 0);
    const std::vector<double> vDecoded = sdm_test::Decode(vKept, T.lOut, lDecodeRate);
    ASSERT_GE(vDecoded.size(), size_t(lLength));
    const sdm_test::ToneMeasure M =
        sdm_test::MeasureTone(vDecoded, vDecoded.size() - size_t(lLength), lLength, 1000.0, lDecodeRate);
    const double dExpected = 20.0 * std::log10(0.5 * kKind0Scale);
    std::printf("%d -> %d: level %.3f dB (expected %.3f), SNR %.1f dB\n", T.lIn, T.lOut, M.dLevelDB, dExpected,
                M.dSNR);
    EXPECT_NEAR(M.dLevelDB, dExpected, 0.1);
    EXPECT_GE(M.dSNR, T.dMinSNR);
}

INSTANTIATE_TEST_SUITE_P(Rates, clDeltaSigmaToneTest,
                         ::testing::Values(ConvertToneCase{44100, 2822400, 6, 113},
                                           ConvertToneCase{48000, 3072000, 6, 113},
                                           ConvertToneCase{44100, 11289600, 6, 145},
                                           ConvertToneCase{48000, 12288000, 6, 145},
                                           ConvertToneCase{44100, 2822400, 0, 113},
                                           ConvertToneCase{44100, 2822400, 12, 0}));

// dSecs of a 1 kHz sine of amplitude 0.5 modulated at DSD64 by kind 0.
std::vector<uint8_t> MakeDSD64(double dSecs)
{
    constexpr int32_t lRate = 2822400;
    clDeltaSigmaModulator Mod;
    Mod.SetPipelines(false);
    Mod.Initialize(lRate, 0, lSeed + 1);
    Mod.SetGain(1.0);
    Mod.Reset();
    Sine Tone(lRate, 0.5);
    const int32_t lBlock = 28224;
    std::vector<double> vIn(static_cast<size_t>(lBlock));
    std::vector<uint8_t> vBytes;
    std::vector<uint8_t> vOut(static_cast<size_t>(lBlock / 8));
    for (int64_t lDone = 0; lDone < int64_t(dSecs * lRate); lDone += lBlock)
    {
        Tone.Next(vIn.data(), lBlock);
        int32_t lBytes = int32_t(vOut.size());
        Mod.Process(vOut.data(), &lBytes, vIn.data(), lBlock, false);
        vBytes.insert(vBytes.end(), vOut.begin(), vOut.begin() + lBytes);
    }
    return vBytes;
}

TEST(clDeltaSigmaConvert, OneBitInputKeepsTheLevelThroughTheIntegrator)
{
    // DSD64 to DSD256 through the IIR integrator: the decoded output, aligned
    // by the reported latency, is the decoded input scaled by the modulator's
    // input scale.
    // 0.8 s: settling, and half a second analysed after the latency.
    const std::vector<uint8_t> vIn = MakeDSD64(0.8);
    Probe C;
    Prepare(C, 2822400, 11289600, 255, 0, 0.5);
    const int32_t lBlock = 3528;  // bytes: 10 ms
    std::vector<uint8_t> vOut(static_cast<size_t>(C.GetOutputBytes(lBlock * 8)));
    std::vector<uint8_t> vAll;
    for (size_t lPos = 0; lPos + size_t(lBlock) <= vIn.size(); lPos += size_t(lBlock))
    {
        const int32_t lBytes = C.Convert(vOut.data(), int32_t(vOut.size()), vIn.data() + lPos, lBlock);
        ASSERT_GE(lBytes, 0);
        vAll.insert(vAll.end(), vOut.begin(), vOut.begin() + lBytes);
    }
    const std::vector<double> vDecIn = sdm_test::Decode(vIn, 2822400);
    const std::vector<double> vDecOut = sdm_test::Decode(vAll, 11289600);
    const int32_t lLength = sdm_test::lDecodedRate / 2;
    const size_t sizeShift = size_t(std::lround(C.GetLatency() / 16.0));  // DSD64 samples to 176.4 kHz
    ASSERT_GE(vDecIn.size(), size_t(lLength) + sizeShift + 20000);
    const size_t sizeStart = vDecIn.size() - size_t(lLength) - sizeShift - 4000;
    const sdm_test::ToneMeasure In = sdm_test::MeasureTone(vDecIn, sizeStart, lLength, 1000.0);
    const sdm_test::ToneMeasure Out = sdm_test::MeasureTone(vDecOut, sizeStart + sizeShift, lLength, 1000.0);
    // Residual: the output over the modulator's scale less the input, at the
    // best whole decoded sample within one tone period after the reported
    // latency (one decoded sample is 16 input bits, so about -30 dB is the
    // floor of whole-sample alignment at 1 kHz).
    double dRef = 0.0;
    for (int32_t n = 0; n < lLength; n++)
        dRef += vDecIn[sizeStart + size_t(n)] * vDecIn[sizeStart + size_t(n)];
    double dResidual = 0.0;
    int32_t lBest = 0;
    for (int32_t lTry = 0; lTry < 177; lTry++)
    {
        double dErr = 0.0;
        for (int32_t n = 0; n < lLength; n++)
        {
            const double dB = vDecOut[sizeStart + sizeShift + size_t(lTry) + size_t(n)] / kKind0Scale;
            const double dA = vDecIn[sizeStart + size_t(n)];
            dErr += (dB - dA) * (dB - dA);
        }
        const double dDB = 10.0 * std::log10(dErr / dRef);
        if (lTry == 0 || dDB < dResidual)
        {
            dResidual = dDB;
            lBest = lTry;
        }
    }
    std::printf("1-bit in: level %.3f dB, SNR %.1f dB; out: level %.3f dB, SNR %.1f dB; residual %.1f dB "
                "%d input samples after the reported latency of %d\n",
                In.dLevelDB, In.dSNR, Out.dLevelDB, Out.dSNR, dResidual, lBest * 16, C.GetLatency());
    EXPECT_NEAR(Out.dLevelDB - 20.0 * std::log10(kKind0Scale), In.dLevelDB, 0.1);
    EXPECT_GE(Out.dSNR, 113.0);
    EXPECT_LE(dResidual, -30.0);
}

// Input of one block: PCM samples (double or float) or 1-bit bytes.
enum class eInput
{
    Double,
    Float,
    Bits
};

struct PipeCase
{
    eInput Input;
    int32_t lIn, lOut;
    uint32_t uiFilter;
};

void PrintTo(const PipeCase &C, std::ostream *os)
{
    *os << int(C.Input) << ": " << C.lIn << " -> " << C.lOut;
}

// Blocks of changing size, each a function of its index alone: a sine as
// PCM, its DSD64 bits as 1-bit input.
class BlockSource
{
public:
    explicit BlockSource(const PipeCase &C) : Case(C)
    {
        if (C.Input == eInput::Bits)
            vBits = MakeDSD64(0.2);
    }
    int32_t Size(int32_t b) const { return Case.Input == eInput::Bits ? 1764 + 88 * (b % 3) : 4410 + 441 * (b % 3); }
    int32_t Run(clDeltaSigma &C, bool bPipelined, int32_t b, uint8_t *pDst, int32_t lCap, bool *bpOver)
    {
        const int32_t n = Size(b);
        if (Case.Input == eInput::Bits)
        {
            const uint8_t *pSrc = vBits.data() + size_t(b) * 2000;
            return bPipelined ? C.ConvertPipelined(pDst, lCap, pSrc, n, bpOver) : C.Convert(pDst, lCap, pSrc, n, bpOver);
        }
        vD.resize(size_t(n));
        for (int32_t i = 0; i < n; i++)
            vD[size_t(i)] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * double(b * 5292 + i) / Case.lIn);
        if (Case.Input == eInput::Double)
            return bPipelined ? C.ConvertPipelined(pDst, lCap, vD.data(), n, bpOver) : C.Convert(pDst, lCap, vD.data(), n, bpOver);
        vF.assign(vD.begin(), vD.end());
        return bPipelined ? C.ConvertPipelined(pDst, lCap, vF.data(), n, bpOver) : C.Convert(pDst, lCap, vF.data(), n, bpOver);
    }

private:
    PipeCase Case;
    std::vector<uint8_t> vBits;
    std::vector<double> vD;
    std::vector<float> vF;
};

class clDeltaSigmaPipeTest : public ::testing::TestWithParam<PipeCase>
{
};

TEST_P(clDeltaSigmaPipeTest, PipelinedIsDirectDelayedByOneBlock)
{
    // Twins with one seed: the pipelined call k delivers what the direct
    // call k - 1 gave; a short destination returns -1 without moving the
    // pipeline, and Reset drops the pending block.
    const PipeCase &T = GetParam();
    Probe Direct, Piped;
    Prepare(Direct, T.lIn, T.lOut, T.uiFilter);
    Prepare(Piped, T.lIn, T.lOut, T.uiFilter);
    BlockSource SrcD(T), SrcP(T);
    const int32_t lCap = Direct.GetOutputBytes(2 * (T.Input == eInput::Bits ? 8 * 1940 : 5292));
    std::vector<uint8_t> vD(static_cast<size_t>(lCap)), vP(static_cast<size_t>(lCap));
    std::vector<uint8_t> vPrev;
    for (int32_t b = 0; b < 8; b++)
    {
        bool bOverD = true, bOverP = true;
        const int32_t lD = SrcD.Run(Direct, false, b, vD.data(), lCap, &bOverD);
        ASSERT_GT(lD, 0);
        if (b == 4)
        {
            // One byte short of the pending block: nothing moves.
            const int32_t lShort = int32_t(vPrev.size()) - 1;
            std::vector<uint8_t> vScratch(vP.size());
            EXPECT_EQ(SrcP.Run(Piped, true, b, vScratch.data(), lShort, &bOverP), -1);
        }
        const int32_t lP = SrcP.Run(Piped, true, b, vP.data(), lCap, &bOverP);
        if (b == 0)
        {
            EXPECT_EQ(lP, 0);
            EXPECT_FALSE(bOverP);
        }
        else
            EXPECT_TRUE(SameBytes(vPrev, vP.data(), lP)) << "block " << b;
        vPrev.assign(vD.begin(), vD.begin() + lD);
    }
    Piped.Reset();
    bool bOver = true;
    EXPECT_EQ(SrcP.Run(Piped, true, 8, vP.data(), lCap, &bOver), 0);
    EXPECT_FALSE(bOver);
}

INSTANTIATE_TEST_SUITE_P(Inputs, clDeltaSigmaPipeTest,
                         ::testing::Values(PipeCase{eInput::Double, 44100, 2822400, 6},
                                           PipeCase{eInput::Float, 44100, 2822400, 6},
                                           PipeCase{eInput::Double, 44100, 2822400, 12},
                                           PipeCase{eInput::Bits, 2822400, 11289600, 255},
                                           PipeCase{eInput::Bits, 2822400, 2822400, 255}));

TEST(clDeltaSigmaConvert, CapacityBoundsAndRetry)
{
    // The exact bound passes; one byte less returns -1 and leaves the state
    // alone, so the retried block gives what a twin gives without the retry.
    Probe A, B;
    Prepare(A, 44100, 2822400, 6);
    Prepare(B, 44100, 2822400, 6);
    const int32_t n = 4410;
    std::vector<double> vIn(static_cast<size_t>(n));
    Sine(44100, 0.5).Next(vIn.data(), n);
    const int32_t lNeed = A.GetOutputBytes(n);
    EXPECT_EQ(lNeed, n * 64 / 8);
    std::vector<uint8_t> vA(static_cast<size_t>(lNeed)), vB(static_cast<size_t>(lNeed));
    for (int32_t b = 0; b < 3; b++)
    {
        EXPECT_EQ(A.Convert(vA.data(), lNeed - 1, vIn.data(), n), -1);
        const int32_t lA = A.Convert(vA.data(), lNeed, vIn.data(), n);
        const int32_t lB = B.Convert(vB.data(), lNeed, vIn.data(), n);
        ASSERT_GT(lA, 0);
        EXPECT_TRUE(SameBytes(std::vector<uint8_t>(vB.begin(), vB.begin() + lB), vA.data(), lA));
    }
    // 1-bit input: the bound counts 8 samples a byte.
    Probe Bits;
    Prepare(Bits, 2822400, 11289600, 255);
    const std::vector<uint8_t> vBits(1000, 0x69);
    const int32_t lBitNeed = Bits.GetOutputBytes(8000);
    EXPECT_EQ(lBitNeed, 4000);
    std::vector<uint8_t> vOut(static_cast<size_t>(lBitNeed));
    EXPECT_EQ(Bits.Convert(vOut.data(), lBitNeed - 1, vBits.data(), 1000), -1);
    EXPECT_GE(Bits.Convert(vOut.data(), lBitNeed, vBits.data(), 1000), 0);
    // Modulate: one bit a sample, whatever the stages.
    std::vector<double> vFast(8000, 0.25);
    EXPECT_EQ(A.Modulate(vOut.data(), 999, vFast.data(), 8000), -1);
    EXPECT_EQ(A.Modulate(vOut.data(), 1000, vFast.data(), 8000), 1000);
}

TEST(clDeltaSigmaConvert, EqualRatesConvertIsModulate)
{
    // With equal rates every PCM form is Modulate, without latency.
    Probe A, B, C;
    for (Probe *P : {&A, &B, &C})
        Prepare(*P, 2822400, 2822400, 255);
    std::vector<double> vIn(8000);
    Sine(2822400, 0.5).Next(vIn.data(), 8000);
    const std::vector<float> vInF(vIn.begin(), vIn.end());
    std::vector<uint8_t> vA(1000), vB(1000), vC(1000);
    for (int32_t b = 0; b < 2; b++)
    {
        const int32_t lA = A.Modulate(vA.data(), 1000, vIn.data(), 8000);
        EXPECT_EQ(B.Convert(vB.data(), 1000, vIn.data(), 8000), lA);
        EXPECT_EQ(C.ConvertPipelined(vC.data(), 1000, vIn.data(), 8000), lA);
        EXPECT_EQ(vA, vB);
        EXPECT_EQ(vA, vC);
        const int32_t lF = A.Modulate(vA.data(), 1000, vInF.data(), 8000);
        EXPECT_EQ(B.Convert(vB.data(), 1000, vInF.data(), 8000), lF);
        EXPECT_EQ(C.ConvertPipelined(vC.data(), 1000, vInF.data(), 8000), lF);
        EXPECT_EQ(vA, vB);
        EXPECT_EQ(vA, vC);
    }
}

TEST(clDeltaSigmaConvert, SubBlocksGiveTheBytesOfWholeBlocks)
{
    // Twins with one seed, one held to whole blocks: the same bytes, overload
    // flags and meters block by block at every level, for whole and
    // fractional first ratios, one and two stages, error-correcting and
    // single loops, double and float input, blocks of one sample to many
    // sub-blocks, a signal the limiter holds; a third in the pipelined form
    // (its second stage on the modulation side) the same bytes a block later.
    struct Case
    {
        int32_t lIn;
        int32_t lOut;
        uint32_t uiFilter;
        uint32_t uiKind;
    };
    const Case Cases[] = {{44100, 11289600, 40, 13}, {48000, 2822400, 40, 9}, {44100, 5644800, 0, 2},
                          {88200, 5644800, 38, 15}};
    const int32_t lBlocks[] = {2000, 1, 700, 257, 65};
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        DSPForceLevel(eLevel);
        for (const Case &T : Cases)
        {
            Probe Whole, Split, Piped;
            for (Probe *P : {&Whole, &Split, &Piped})
            {
                P->Initialize(T.lIn, T.lOut, T.uiFilter, T.uiKind, 0, nullptr);
                P->Modulator->Initialize(T.lOut, T.uiKind, lSeed);
                P->SetGain(1.0, 0.5);
                P->SetMetering(true);
                P->Reset();
            }
            ASSERT_GT(Split.lSubBlock, 0);
            Whole.lSubBlock = 0;
            Sine Tone(T.lIn, 1.1);
            const int32_t lCap = Whole.GetOutputBytes(*std::max_element(std::begin(lBlocks), std::end(lBlocks)));
            std::vector<uint8_t> vPrev;
            bool bOverPrev = false;
            for (int32_t b = 0; b < 2 * int32_t(std::size(lBlocks)); b++)
            {
                const int32_t lCount = lBlocks[size_t(b) % std::size(lBlocks)];
                std::vector<double> vIn(static_cast<size_t>(lCount));
                Tone.Next(vIn.data(), lCount);
                const std::vector<float> vInF(vIn.begin(), vIn.end());
                std::vector<uint8_t> vW(static_cast<size_t>(lCap)), vS(vW.size()), vP(vW.size());
                bool bOverW = false, bOverS = true, bOverP = true;
                const bool bFloat = b >= int32_t(std::size(lBlocks));
                const int32_t lW = bFloat ? Whole.Convert(vW.data(), lCap, vInF.data(), lCount, &bOverW)
                                          : Whole.Convert(vW.data(), lCap, vIn.data(), lCount, &bOverW);
                const int32_t lS = bFloat ? Split.Convert(vS.data(), lCap, vInF.data(), lCount, &bOverS)
                                          : Split.Convert(vS.data(), lCap, vIn.data(), lCount, &bOverS);
                const int32_t lP = bFloat ? Piped.ConvertPipelined(vP.data(), lCap, vInF.data(), lCount, &bOverP)
                                          : Piped.ConvertPipelined(vP.data(), lCap, vIn.data(), lCount, &bOverP);
                vW.resize(static_cast<size_t>(std::max(lW, 0)));
                const std::string strWhere = std::string(DSPLevelName(eLevel)) + " " + std::to_string(T.lIn) +
                                             " -> " + std::to_string(T.lOut) + " block " + std::to_string(b);
                EXPECT_TRUE(SameBytes(vW, vS.data(), lS)) << strWhere;
                EXPECT_EQ(bOverW, bOverS) << strWhere;
                EXPECT_TRUE(SameBytes(vPrev, vP.data(), lP)) << strWhere << " pipelined";
                EXPECT_EQ(bOverPrev, bOverP) << strWhere << " pipelined";
                vPrev = vW;
                bOverPrev = bOverW;
                // The meters sum in another order: float sums differ in the
                // last bits of single precision.
                double dMW[3], dMS[3];
                Whole.GetMeters(dMW);
                Split.GetMeters(dMS);
                for (int32_t m = 0; m < 3; m++)
                    EXPECT_NEAR(dMW[m], dMS[m], bFloat ? 1e-4 : 1e-9) << strWhere << " meter " << m;
            }
        }
    }
    DSPReleaseLevel();
}

TEST(clDeltaSigmaConvert, BlockFilterWayGivesTheBytesOfOneStageCall)
{
    // The block-filter way (thread pools on) takes the block's oversampling
    // in calls of lStagePart samples: twins with one seed, one held to a
    // single call, give the same bytes and overload flags block by block, for
    // whole and fractional first ratios, one and two stages, double and float
    // input, and a signal the limiter holds.
    setenv("DSP_USE_THREADPOOLS", "2", 1);
    struct Case
    {
        int32_t lIn;
        int32_t lOut;
        uint32_t uiFilter;
    };
    const Case Cases[] = {{44100, 11289600, 22}, {44100, 11289600, 40}, {48000, 2822400, 40}, {88200, 5644800, 38}};
    const int32_t lBlocks[] = {4704, 1, 1500, 257};
    for (const Case &T : Cases)
    {
        Probe Whole, Parts;
        for (Probe *P : {&Whole, &Parts})
        {
            P->Initialize(T.lIn, T.lOut, T.uiFilter, 13, 0, nullptr);
            P->Modulator->Initialize(T.lOut, 13, lSeed);
            P->SetGain(1.0, 0.5);
            P->Reset();
        }
        ASSERT_TRUE(Parts.Modulator->GetBlockFilter());
        ASSERT_GT(Parts.lStagePart, 0);
        ASSERT_LT(Parts.lStagePart, lBlocks[0]);
        Whole.lStagePart = 0;
        Sine Tone(T.lIn, 1.1);
        const int32_t lCap = Whole.GetOutputBytes(lBlocks[0]);
        for (int32_t b = 0; b < 2 * int32_t(std::size(lBlocks)); b++)
        {
            const int32_t lCount = lBlocks[size_t(b) % std::size(lBlocks)];
            std::vector<double> vIn(static_cast<size_t>(lCount));
            Tone.Next(vIn.data(), lCount);
            const std::vector<float> vInF(vIn.begin(), vIn.end());
            std::vector<uint8_t> vW(static_cast<size_t>(lCap)), vP(vW.size());
            bool bOverW = false, bOverP = true;
            const bool bFloat = b >= int32_t(std::size(lBlocks));
            const int32_t lW = bFloat ? Whole.Convert(vW.data(), lCap, vInF.data(), lCount, &bOverW)
                                      : Whole.Convert(vW.data(), lCap, vIn.data(), lCount, &bOverW);
            const int32_t lP = bFloat ? Parts.Convert(vP.data(), lCap, vInF.data(), lCount, &bOverP)
                                      : Parts.Convert(vP.data(), lCap, vIn.data(), lCount, &bOverP);
            vW.resize(static_cast<size_t>(std::max(lW, 0)));
            const std::string strWhere =
                std::to_string(T.lIn) + " -> " + std::to_string(T.lOut) + " block " + std::to_string(b);
            EXPECT_TRUE(SameBytes(vW, vP.data(), lP)) << strWhere;
            EXPECT_EQ(bOverW, bOverP) << strWhere;
        }
    }
    unsetenv("DSP_USE_THREADPOOLS");
}

TEST(clDeltaSigmaConvert, UnpackingIsMostSignificantBitFirstAtEveryLevel)
{
    Probe C;
    Prepare(C, 2822400, 11289600, 255, 0, 0.25);
    const uint8_t ucBytes[] = {0x80, 0x01, 0xA5, 0x00, 0xFF};
    const char *cpBits[] = {"10000000", "00000001", "10100101", "00000000", "11111111"};
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        DSPForceLevel(eLevel);
        const double *dpOut = C.Unpack(ucBytes, 5);
        for (int32_t i = 0; i < 40; i++)
            EXPECT_EQ(dpOut[i], cpBits[i / 8][i % 8] == '1' ? 0.5 : -0.5)
                << DSPLevelName(eLevel) << " sample " << i;
    }
    DSPReleaseLevel();
}

TEST(clDeltaSigmaConvert, CombIntegratorSettlesOnAConstant)
{
    // 8 running sums of 8: a constant input reaches 2 * level from sample
    // 8 * 7 on, and not before.
    Probe C;
    Prepare(C, 2822400, 11289600, 255, 2, 0.3);
    const std::vector<uint8_t> vOnes(16, 0xFF);
    double *dpSamples = C.Unpack(vOnes.data(), 16);
    C.Integrate(dpSamples, 128);
    EXPECT_LT(dpSamples[55], 0.6 - 1e-9);
    for (int32_t i = 56; i < 128; i++)
        EXPECT_NEAR(dpSamples[i], 0.6, 1e-12) << i;
}

TEST(clDeltaSigmaConvert, IntegratorIdsOutsideTheTableActAsIIR)
{
    const std::vector<uint8_t> vBits = MakeDSD64(0.01);
    std::vector<std::vector<uint8_t>> vOut;
    for (int32_t lId : {0, 9, -1, 2})
    {
        Probe C;
        Prepare(C, 2822400, 11289600, 255, lId);
        std::vector<uint8_t> vDst(static_cast<size_t>(C.GetOutputBytes(int32_t(vBits.size()) * 8)));
        const int32_t lBytes = C.Convert(vDst.data(), int32_t(vDst.size()), vBits.data(), int32_t(vBits.size()));
        ASSERT_GT(lBytes, 0);
        vDst.resize(size_t(lBytes));
        vOut.push_back(vDst);
    }
    EXPECT_EQ(vOut[0], vOut[1]);
    EXPECT_EQ(vOut[0], vOut[2]);
    EXPECT_NE(vOut[0], vOut[3]);
}

TEST(clDeltaSigmaConvert, MetersFollowTheModulatedBlock)
{
    Probe C;
    Prepare(C, 44100, 2822400, 6);
    C.SetMetering(true);
    C.SetGain(0.5, 0.5);
    std::vector<uint8_t> vOut(2000);
    double dM[3];
    auto Meters = [&](auto Block) {
        C.Modulate(vOut.data(), 2000, Block.data(), int32_t(Block.size()));
        C.GetMeters(dM);
    };
    Meters(std::vector<double>(8000, 0.0));
    EXPECT_EQ(dM[0], -386.0);
    EXPECT_EQ(dM[1], -386.0);
    EXPECT_EQ(dM[2], -386.0);
    // Five periods of a sine of 0.8 times the gain 0.5: peak -7.96 dB, RMS
    // 3.01 dB lower.
    std::vector<double> vSine(14112);
    Sine(2822400, 0.8).Next(vSine.data(), 14112);
    Meters(vSine);
    EXPECT_NEAR(dM[1], 20.0 * std::log10(0.4), 1e-3);
    EXPECT_NEAR(dM[2], 20.0 * std::log10(0.4 / std::sqrt(2.0)), 1e-3);
    EXPECT_EQ(dM[0], dM[1]);
    const double dHold = dM[0];
    // 2e-7 after the gain: about -134 dB as doubles, below the float floor.
    Meters(std::vector<double>(8000, 2e-7));
    EXPECT_NEAR(dM[1], 20.0 * std::log10(1e-7), 1e-6);
    EXPECT_EQ(dM[0], dHold);
    Meters(std::vector<float>(8000, 2e-7f));
    EXPECT_EQ(dM[1], -386.0);
    EXPECT_EQ(dM[2], -386.0);
    C.Reset();
    C.GetMeters(dM);
    EXPECT_EQ(dM[0], -386.0);
}

TEST(clDeltaSigmaConvert, PipelineWorkerErrorReachesTheCaller)
{
    // A block too large for the stage output fails on worker 0; the caller
    // gets the error, the block is dropped and the pipeline carries on.
    Probe C;
    Prepare(C, 44100, 11289600, 6);
    std::vector<double> vIn(4410, 0.1);
    std::vector<uint8_t> vOut(static_cast<size_t>(C.GetOutputBytes(4410)));
    const int32_t lCap = int32_t(vOut.size());
    EXPECT_EQ(C.ConvertPipelined(vOut.data(), lCap, vIn.data(), 4410), 0);
    EXPECT_THROW(C.ConvertPipelined(vOut.data(), lCap, vIn.data(), 16777216), std::range_error);
    EXPECT_EQ(C.ConvertPipelined(vOut.data(), lCap, vIn.data(), 4410), 0);
    EXPECT_EQ(C.ConvertPipelined(vOut.data(), lCap, vIn.data(), 4410), lCap);
}

}  // namespace
