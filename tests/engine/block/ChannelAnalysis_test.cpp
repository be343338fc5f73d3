// The channel analysis: frames per hop across blocks, the spectra against a
// direct transform, the overload rule, and the 20 kHz stage by source rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "tests/engine/block/BlockTestSupport.h"

namespace
{
// The engine's chain for a 16-bit stereo source at uRate, output alike (48
// kHz for a rate the null back-end does not offer).
struct AnalysisFixture
{
    explicit AnalysisFixture(uint32_t uRate)
        : Source(uRate, 2, 2, false), Block(&Source, uRate % 50000 == 0 ? 48000 : uRate, 2, 24, 0)
    {
    }
    clFixedSource Source;
    BlockFixture Block;
};

// 20 log10 |DFT bin k| of the frame times the window, scaled by 2 / N.
std::vector<double> DirectSpectrum(const std::vector<double> &vecFrame, const double *dpWindow)
{
    const size_t sizeN = vecFrame.size();
    std::vector<double> vecDb(sizeN / 2 + 1);
    for (size_t k = 0; k < vecDb.size(); k++)
    {
        std::complex<double> Sum = 0.0;
        for (size_t j = 0; j < sizeN; j++)
            Sum += vecFrame[j] * dpWindow[j] * std::polar(1.0, 2.0 * M_PI * double(j * k % sizeN) / double(sizeN));
        vecDb[k] = 20.0 * std::log10(std::abs(Sum) * 2.0 / double(sizeN));
    }
    return vecDb;
}

// dAmplitude at half the sample rate: +a, -a, ...
std::vector<double> Nyquist(double dAmplitude, size_t sizeCount)
{
    std::vector<double> vecX(sizeCount);
    for (size_t i = 0; i < sizeCount; i++)
        vecX[i] = i % 2 == 0 ? dAmplitude : -dAmplitude;
    return vecX;
}
}  // namespace

TEST(ChannelAnalysis, OneSpectrumPerHopInOrderAcrossBlocks)
{
    AnalysisFixture F(44100);
    clBlockEngine &E = *F.Block.upEngine;
    ASSERT_EQ(E.uAnalysisSize, 512u);
    const size_t sizeHop = E.uAnalysisHop;

    // Each hop its own level and tone, so that frames cannot be swapped.
    std::vector<double> vecSignal;
    for (int iHop = 0; iHop < 3; iHop++)
    {
        const std::vector<double> vecPart = Sine(0.1 * (iHop + 1), 1000.0 * (iHop + 1), 44100.0, sizeHop);
        vecSignal.insert(vecSignal.end(), vecPart.begin(), vecPart.end());
    }
    std::vector<double> vecBlock(vecSignal);
    E.AnalyzeChannel(0, vecBlock.data(), 255);
    EXPECT_TRUE(E.vecSpectra.empty());  // fewer than a hop: nothing yet
    E.AnalyzeChannel(0, vecBlock.data() + 255, vecBlock.size() - 255);
    ASSERT_EQ(E.vecSpectra.size(), 3u);
    EXPECT_EQ(E.lHookBins, 257);
    EXPECT_DOUBLE_EQ(E.dHookWidth, 44100.0 * 0.5 / 257.0);
    EXPECT_EQ(vecBlock, vecSignal);  // 44.1 kHz: no 20 kHz stage

    const double *dpWindow = static_cast<const double *>(E.AnalysisWindow.GetPtr());
    for (size_t f = 0; f < 3; f++)
    {
        SCOPED_TRACE(f);
        // The frame: the hop before (silence before the first) and this hop.
        std::vector<double> vecFrame(2 * sizeHop, 0.0);
        if (f > 0)
            std::copy_n(vecSignal.begin() + long((f - 1) * sizeHop), sizeHop, vecFrame.begin());
        std::copy_n(vecSignal.begin() + long(f * sizeHop), sizeHop, vecFrame.begin() + long(sizeHop));
        const std::vector<double> vecWant = DirectSpectrum(vecFrame, dpWindow);
        for (size_t k = 0; k < vecWant.size(); k++)
            if (vecWant[k] > -200.0)
            {
                EXPECT_NEAR(E.vecSpectra[f][k], vecWant[k], 1e-6) << "bin " << k;
            }
    }
    EXPECT_EQ(E.iOverloadCount.load(), 0);
}

TEST(ChannelAnalysis, OverloadCountsStrongTopBinsBelowFullScale)
{
    AnalysisFixture F(44100);
    clBlockEngine &E = *F.Block.upEngine;
    const size_t sizeHop = E.uAnalysisHop;
    struct Case
    {
        const char *cpName;
        std::vector<double> vecSignal;
        int iCounted;  // of the two whole frames
        int iTopBin;   // the top bin above -72 dB (1), below (-1), either (0)
    };
    const Case Cases[] = {
        {"full scale at Nyquist", Nyquist(1.0, 3 * sizeHop), 0, 1},
        {"peak -0.0017 dB", Nyquist(0.9998, 3 * sizeHop), 2, 1},
        {"peak -0.0004 dB", Nyquist(0.99995, 3 * sizeHop), 0, 1},
        {"-6 dB at Nyquist", Nyquist(0.5, 3 * sizeHop), 2, 1},
        {"-60 dB at Nyquist", Nyquist(0.001, 3 * sizeHop), 2, 1},
        {"-90 dB at Nyquist", Nyquist(3.1622776601683795e-05, 3 * sizeHop), 0, -1},
        {"-6 dB at 1 kHz", Sine(0.5, 1000.0, 44100.0, 3 * sizeHop), 0, -1},
        {"silence", std::vector<double>(3 * sizeHop, 0.0), 0, -1},
    };
    uint32_t uChannel = 0;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        std::vector<double> vecX(C.vecSignal);
        // The first frame starts from silence; the two after it lie in the signal.
        E.AnalyzeChannel(uChannel, vecX.data(), sizeHop);
        const int iBefore = E.iOverloadCount;
        E.vecSpectra.clear();
        E.AnalyzeChannel(uChannel, vecX.data() + sizeHop, 2 * sizeHop);
        ASSERT_EQ(E.vecSpectra.size(), 2u);
        EXPECT_EQ(E.iOverloadCount - iBefore, C.iCounted);
        // The rule's top-bin side, seen in what the hook got.
        for (const std::vector<double> &vecSpectrum : E.vecSpectra)
        {
            if (C.iTopBin > 0)
                EXPECT_GT(vecSpectrum.back(), -72.0);
            else
                EXPECT_LT(vecSpectrum.back(), -72.0);
        }
        uChannel++;
    }
}

TEST(ChannelAnalysis, TwentyKilohertzStageAboveFiftyKilohertzOnly)
{
    for (uint32_t uRate : {48000u, 50000u})
    {
        SCOPED_TRACE(uRate);
        AnalysisFixture F(uRate);
        clBlockEngine &E = *F.Block.upEngine;
        E.bFilter20k = true;
        const std::vector<double> vecTone = Sine(0.5, 23000.0, double(uRate), 4096);
        std::vector<double> vecX(vecTone);
        E.AnalyzeChannel(0, vecX.data(), vecX.size());
        EXPECT_EQ(vecX, vecTone);
    }

    AnalysisFixture F(96000);
    clBlockEngine &E = *F.Block.upEngine;
    E.bFilter20k = true;
    // The design's own taps, read as its impulse response on a channel of its own.
    std::vector<double> vecTaps(4096, 0.0);
    vecTaps[0] = 1.0;
    E.Filter20kOp[7]->FIRFilter(vecTaps.data(), int32_t(vecTaps.size()));
    auto Response = [&](double dFrequency) {
        std::complex<double> Sum = 0.0;
        for (size_t k = 0; k < vecTaps.size(); k++)
            Sum += vecTaps[k] * std::polar(1.0, -2.0 * M_PI * dFrequency * double(k) / 96000.0);
        return std::abs(Sum);
    };
    ASSERT_LT(20.0 * std::log10(Response(30000.0)), -20.0);

    for (bool bPools : {false, true})
    {
        SCOPED_TRACE(bPools ? "thread pools" : "plain FIR");
        E.bThreadPools = bPools;
        for (double dFrequency : {10000.0, 30000.0})
        {
            SCOPED_TRACE(dFrequency);
            const uint32_t uChannel = bPools ? 2 : 0;
            const uint32_t uWhich = dFrequency < 20000.0 ? 0 : 1;
            std::vector<double> vecX = Sine(0.5, dFrequency, 96000.0, 16384);
            // Fewer than a hop: no spectrum, yet the block is filtered.
            E.vecSpectra.clear();
            std::vector<double> vecShort(vecX.begin(), vecX.begin() + 100);
            E.AnalyzeChannel(uChannel + uWhich, vecShort.data(), vecShort.size());
            EXPECT_TRUE(E.vecSpectra.empty());
            EXPECT_NE(vecShort, std::vector<double>(vecX.begin(), vecX.begin() + 100));
            E.AnalyzeChannel(uChannel + uWhich, vecX.data() + 100, vecX.size() - 100);
            // The steady part, past the filter's delay.
            const double dLevel = std::abs(ToneAt(vecX.data() + 8192, 8192, 1, dFrequency, 96000.0)) / 0.5;
            if (dFrequency < 20000.0)
                EXPECT_NEAR(20.0 * std::log10(dLevel), 0.0, 0.01);
            else
                EXPECT_NEAR(20.0 * std::log10(dLevel), 20.0 * std::log10(Response(dFrequency)), 0.05);
        }
    }
}
