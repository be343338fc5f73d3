// The PCM block loop over a real chain: a sox-made tone through the default
// filter and dither, the channel counts, the input conversion with its MQA
// rule, blocks without output and the decided edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sources/clReadWAV.h"
#include "tests/engine/ToneFit.h"
#include "tests/engine/block/BlockTestSupport.h"

namespace
{
double Db(double dValue)
{
    return 20.0 * std::log10(dValue);
}

// A WAV file made by sox: strSynth over uChannels channels, 1.6 s, no dither.
std::string SoxTone(const clBlockTempDir &Dir, uint32_t uRate, uint32_t uBits, uint32_t uChannels,
                    const std::string &strSynth)
{
    const std::string strPath = Dir.Path("tone_" + std::to_string(uRate) + "_" + std::to_string(uChannels) + ".wav");
    EXPECT_TRUE(RunCommand("sox -D -n -r " + std::to_string(uRate) + " -b " + std::to_string(uBits) + " -c " +
                           std::to_string(uChannels) + " '" + strPath + "' synth 1.6 " + strSynth));
    return strPath;
}

constexpr double dMinus6Db = 0.50118723362727224;  // 10^(-6/20)
}  // namespace

TEST(BlockLoopPCM, ToneThroughTheDefaultChainKeepsFrequencyAndLevel)
{
    struct Case
    {
        uint32_t uIn, uOut, uBits;
    };
    // Each word length once, each direction once: the long downsampler runs
    // slowly.
    const Case Cases[] = {{44100, 176400, 24}, {48000, 44100, 32}};
    clBlockTempDir Dir;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.uIn) + " -> " + std::to_string(C.uOut) + " at " + std::to_string(C.uBits));
        clReadWAV Reader;
        ASSERT_TRUE(Reader.Open(SoxTone(Dir, C.uIn, 24, 2, "sine 1000 gain -6").c_str(), false));
        ASSERT_TRUE(Reader.SetTrack(1));
        BlockFixture F(&Reader, C.uOut, 2, C.uBits, 37, 5);
        F.RunSource(Reader);
        for (uint32_t uChannel : {0u, 1u})
        {
            const std::vector<double> vecOut = F.Output(uChannel);
            const double dRate = C.uOut;
            // Past the chain's delay and onset (the long downsampler's end
            // 1.05 s into the output).
            const auto sizeStart = size_t(1.05 * dRate), sizeLength = size_t(0.25 * dRate);
            const auto sizeGap = size_t(0.25 * dRate);
            ASSERT_GE(vecOut.size(), sizeStart + sizeGap + sizeLength);
            // 0.25 s apart the phase has turned by whole turns at 1 kHz.
            const double dTurn = std::arg(ToneAt(vecOut.data() + sizeStart + sizeGap, sizeLength, 1, 1000.0, dRate) /
                                          ToneAt(vecOut.data() + sizeStart, sizeLength, 1, 1000.0, dRate));
            EXPECT_LT(std::abs(dTurn / (2.0 * M_PI)), 1e-4) << "Hz off";
            const ToneFit Fit = FitTone(vecOut.data() + sizeStart, sizeLength, 1000.0, dRate);
            EXPECT_NEAR(Db(Fit.dAmplitude), Db(dMinus6Db), 0.05);
            EXPECT_LT(Db(Fit.dResidualRms / (Fit.dAmplitude / std::sqrt(2.0))), -120.0) << "THD+N";
        }
    }
}

TEST(BlockLoopPCM, SourceChannelsBeyondTheOutputDropAndMissingOnesStaySilent)
{
    clBlockTempDir Dir;
    const double dFrequencies[8] = {500, 700, 900, 1100, 1300, 1500, 1700, 1900};
    struct Case
    {
        uint32_t uIn, uOut;
    };
    for (const Case &C : {Case{2, 6}, Case{8, 2}})
    {
        SCOPED_TRACE(std::to_string(C.uIn) + " -> " + std::to_string(C.uOut));
        // One tone per channel: sox combines any further ones.
        std::string strSynth;
        for (uint32_t c = 0; c < C.uIn; c++)
            strSynth += "sine " + std::to_string(int(dFrequencies[c])) + " ";
        clReadWAV Reader;
        ASSERT_TRUE(Reader.Open(SoxTone(Dir, 44100, 24, C.uIn, strSynth + "gain -12").c_str(), false));
        ASSERT_TRUE(Reader.SetTrack(1));
        BlockFixture F(&Reader, 44100, C.uOut, 32, 0, 0);
        F->bClip = true;
        F.RunSource(Reader);
        const size_t sizeStart = 8192, sizeLength = 44100;
        for (uint32_t o = 0; o < C.uOut; o++)
        {
            SCOPED_TRACE(o);
            const std::vector<double> vecOut = F.Output(o);
            ASSERT_GE(vecOut.size(), sizeStart + sizeLength);
            if (o >= C.uIn)
            {
                EXPECT_EQ(vecOut, std::vector<double>(vecOut.size(), 0.0));
                continue;
            }
            // Its own tone at full level, none of the others.
            for (uint32_t s = 0; s < C.uIn; s++)
            {
                const double dLevel = std::abs(ToneAt(vecOut.data() + sizeStart, sizeLength, 1, dFrequencies[s], 44100.0));
                if (s == o)
                    EXPECT_NEAR(Db(dLevel), -12.0, 0.05);
                else
                    EXPECT_LT(Db(dLevel), -130.0) << "tone of source channel " << s;
            }
        }
    }
}

TEST(BlockLoopPCM, InputConversionByFormatWithTheMqaRule)
{
    const double d19 = 1.0 / 524288.0, d23 = 1.0 / 8388608.0, d15 = 1.0 / 32768.0;
    struct Case
    {
        const char *cpName;
        uint64_t uiSize;
        bool bFloat;
        uint32_t uBits;
        int32_t iFilter;
        uint64_t uiFeatures;
        int64_t lValue;   // every sample, in the container
        double dWanted;  // as converted
    };
    const Case Cases[] = {
        {"24-bit MQA, no filter: all bits", 3, false, 24, 0, 1, 0x12345F, 0x12345F * d23},
        {"24-bit MQA, filter 37: top 20 bits", 3, false, 24, 37, 1, 0x12345F, 0x12345 * d19},
        {"32-bit of 24 bits MQA, filter 37", 4, false, 24, 37, 1, 0x12345F, 0x12345 * d19},
        {"32-bit of 32 bits MQA, filter 37", 4, false, 32, 37, 1, 0x12345FFF, 0x12345 * d19},
        {"32-bit of 20 bits MQA, filter 37: all bits", 4, false, 20, 37, 1, 0x7FFFF, 0x7FFFF * d19},
        {"24-bit, not MQA, filter 37: all bits", 3, false, 24, 37, 0, 0x12345F, 0x12345F * d23},
        {"32-bit of 24 bits: 2^23 - 1 just below 1", 4, false, 24, 0, 0, 0x7FFFFF, 0x7FFFFF * d23},
        {"16-bit MQA, filter 37: all bits", 2, false, 16, 37, 1, 0x1235, 0x1235 * d15},
        {"float MQA, filter 37: as it is", 4, true, 32, 37, 1, 0x3E800001, double(std::bit_cast<float>(0x3E800001u))},
        {"sample size 5: silence", 5, false, 32, 37, 0, 0x7F7F7F7F7FLL, 0.0},
    };
    // One chain per filter, for a source of the largest sample size.
    clFixedSource Source(44100, 2, 8, false);
    BlockFixture None(&Source, 44100, 2, 24, 0);
    BlockFixture Filtered(&Source, 44100, 2, 24, 37);
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        BlockFixture &F = C.iFilter == 0 ? None : Filtered;
        std::vector<uint8_t> vecBytes;
        for (int i = 0; i < 2 * 300; i++)
            for (uint64_t b = 0; b < C.uiSize; b++)
                vecBytes.push_back(uint8_t(uint64_t(C.lValue) >> (8 * b)));
        ForEachLevel([&] {
            // Stale values of an earlier block must not stay.
            std::fill_n(F->Converted(), 2 * 300, 0.75);
            F.RunBlock(vecBytes, 2, C.uBits, C.bFloat, C.uiFeatures, C.uiSize);
            EXPECT_EQ(F->lInputFrames, 300);
            EXPECT_EQ(std::vector<double>(F->Converted(), F->Converted() + 600), std::vector<double>(600, C.dWanted));
        });
    }
}

TEST(BlockLoopPCM, BlocksWithoutOutputAndTheDecidedEdges)
{
    // Channel 0's inner loop producing nothing: no push, no error.
    {
        clFixedSource Source(44100, 2, 2, false);
        BlockFixture F(&Source, 44100, 2, 24, 0);
        F->iPcmFilter = 99;
        EngineLog Lines;
        EXPECT_EQ(EngineErrorText([&] { F.RunBlock(std::vector<int16_t>(1176, 1000), 2, 16); }), "");
        EXPECT_EQ(F.pBackend->iPushes, 0);
        EXPECT_EQ(F->lOutputFrames, 0);
    }
    // A block claiming fewer channels than the chain was built for stays
    // within the channel buffers.
    {
        clFixedSource Source(44100, 2, 2, false);
        BlockFixture F(&Source, 44100, 2, 24, 0);
        EXPECT_EQ(EngineErrorText([&] { F.RunBlock(std::vector<int16_t>(2 * 4704, 1000), 1, 16); }), "");
        EXPECT_EQ(F->lInputFrames, 4704);
    }
    // No output channel: nothing pushed, no inner-loop job.
    for (bool bMatrix : {false, true})
    {
        SCOPED_TRACE(bMatrix ? "matrix" : "plain");
        clFixedSource Source(44100, 2, 2, false);
        BlockFixture F(&Source, 44100, 2, 24, 0);
        F->bMatrix = bMatrix;
        F.pBackend->SetChannels(0);
        EXPECT_EQ(EngineErrorText([&] { F.RunBlock(std::vector<int16_t>(1176, 1000), 2, 16); }), "");
        EXPECT_EQ(F.pBackend->iPushes, 0);
        EXPECT_EQ(F->JobsRun[0].load(), 0);
    }
    // A 1-bit source, the matrix on and no pipeline with a source channel:
    // silence at the converted rate, a sixteenth of the 1-bit samples.
    {
        clFixedSource Source(2822400, 2, 1, true);
        // The DSD stages of the plain FIR decimator, quick to set up.
        BlockFixture F(&Source, 176400, 2, 24, 0, 0, "<engine pdm_conv=\"0\" pdm_filt=\"0\" dsd_6db=\"0\"/>");
        ASSERT_EQ(F->uBaseRate, 176400u);
        F->bMatrix = true;
        for (MatrixMapEntry &Pipeline : F->ChannelMap)
            Pipeline.uSource = 200;
        const std::vector<uint8_t> vecBytes(2 * 4704, 0x69);
        EXPECT_EQ(EngineErrorText([&] { F.RunBlock(vecBytes, 2, 1, false, 0, 1, true); }), "");
        EXPECT_EQ(F->JobsRun[1].load(), 0);
        EXPECT_EQ(F->lInputFrames, 4704 * 8 / 16);
        EXPECT_EQ(F.pBackend->vecPCM, std::vector<int32_t>(2 * 4704 * 8 / 16, 0));
    }
}
