// The matrix path of the PCM block loop: pipelines routed, mixed with their
// gains, missing sources silent, stages without jobs skipped, and the
// crossfeed and loudness post-processing over the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "engine/Crossfeed.h"
#include "tests/engine/block/BlockTestSupport.h"

namespace
{
constexpr double dMatrixRate = 44100.0;
constexpr int64_t lReadFrames = 4704;  // eight transport blocks

// A 16-bit stereo source at 44.1 kHz played as is (no filter, no dither,
// 32 bits, clipping instead of the look-ahead volume stage) on uOutputs
// outputs, the matrix on and every pipeline without a source.
struct MatrixFixture
{
    explicit MatrixFixture(uint32_t uOutputs = 2) : Source(44100, 2, 2, false), Block(&Source, 44100, uOutputs, 32, 0)
    {
        Block->bClip = true;
        Block->bMatrix = true;
        for (MatrixMapEntry &Pipeline : Block->ChannelMap)
            Pipeline = {200, 200, 1.0, 0};
    }
    void Route(uint32_t uPipeline, uint32_t uSource, int32_t iTarget, double dGain)
    {
        Block->ChannelMap[uPipeline] = {uSource, iTarget, dGain, 0};
    }
    // iReads reads of the tones: vecTones[c] is channel c's list of {Hz,
    // amplitude}, phase-continuous from read to read.
    void Play(const std::vector<std::vector<std::pair<double, double>>> &vecTones, int iReads)
    {
        for (int r = 0; r < iReads; r++)
        {
            std::vector<int16_t> vecBlock(2 * lReadFrames);
            for (int64_t i = 0; i < lReadFrames; i++)
                for (size_t c = 0; c < 2; c++)
                {
                    double dSample = 0.0;
                    for (const auto &[dFrequency, dAmplitude] : vecTones[c])
                        dSample += dAmplitude * std::sin(2.0 * M_PI * dFrequency * double(r * lReadFrames + i) / dMatrixRate);
                    vecBlock[size_t(2 * i) + c] = int16_t(std::lround(dSample * 32767.0));
                }
            Block.RunBlock(vecBlock, 2, 16);
        }
    }
    // The level of dFrequency in output o over the last read, in dB.
    double LevelDb(uint32_t o, double dFrequency)
    {
        const std::vector<double> vecOut = Block.Output(o);
        const size_t sizeStart = vecOut.size() - size_t(lReadFrames);
        return 20.0 * std::log10(std::abs(ToneAt(vecOut.data() + sizeStart, size_t(lReadFrames), 1, dFrequency, dMatrixRate)));
    }

    clFixedSource Source;
    BlockFixture Block;
};

const std::vector<std::vector<std::pair<double, double>>> TwoTones = {{{500.0, 0.25}}, {{1500.0, 0.25}}};
constexpr double dQuarterDb = -12.041199826559248;  // 20 log10(0.25)
constexpr double dAbsent = -1000.0;
}  // namespace

TEST(BlockMatrix, PipelinesRouteAndMixWithTheirGains)
{
    struct Route
    {
        uint32_t uPipeline, uSource;
        int32_t iTarget;
        double dGain;
    };
    struct Case
    {
        const char *cpName;
        std::vector<Route> vecRoutes;
        double dLevels[2][2];  // [output][500 Hz, 1500 Hz] relative to the input's level
        bool bActive[3];       // pipelines 0 .. 2 after the block
    };
    const Case Cases[] = {
        {"source 0 to both outputs", {{0, 0, 0, 1.0}, {1, 0, 1, 1.0}}, {{0.0, dAbsent}, {0.0, dAbsent}}, {true, true, false}},
        {"sources 0 and 1 into output 0 at half gain",
         {{0, 0, 0, 0.5}, {1, 1, 0, 0.5}},
         {{-6.020599913279624, -6.020599913279624}, {dAbsent, dAbsent}},
         {true, true, false}},
        {"a missing source is inactive and silent",
         {{0, 0, 0, 1.0}, {2, 5, 1, 1.0}},
         {{0.0, dAbsent}, {dAbsent, dAbsent}},
         {true, false, false}},
        {"a target beyond the outputs reaches none", {{0, 1, 1, 1.0}, {1, 0, 7, 1.0}}, {{dAbsent, dAbsent}, {dAbsent, 0.0}},
         {true, true, false}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        MatrixFixture F;
        for (const Route &R : C.vecRoutes)
            F.Route(R.uPipeline, R.uSource, R.iTarget, R.dGain);
        F.Play(TwoTones, 3);
        for (uint32_t o = 0; o < 2; o++)
        {
            SCOPED_TRACE(o);
            const bool bSilent = C.dLevels[o][0] == dAbsent && C.dLevels[o][1] == dAbsent;
            if (bSilent)
            {
                const std::vector<double> vecOut = F.Block.Output(o);
                EXPECT_EQ(vecOut, std::vector<double>(vecOut.size(), 0.0));
                continue;
            }
            const double dFrequencies[2] = {500.0, 1500.0};
            for (int t = 0; t < 2; t++)
            {
                if (C.dLevels[o][t] == dAbsent)
                    // The 16-bit input's own spurs lie 103 dB down.
                    EXPECT_LT(F.LevelDb(o, dFrequencies[t]), dQuarterDb - 90.0) << dFrequencies[t] << " Hz";
                else
                    EXPECT_NEAR(F.LevelDb(o, dFrequencies[t]), dQuarterDb + C.dLevels[o][t], 0.01) << dFrequencies[t] << " Hz";
            }
        }
        for (int p = 0; p < 3; p++)
            EXPECT_EQ(F.Block->ChannelMap[p].bActive != 0, C.bActive[p]) << "pipeline " << p;
    }
}

namespace
{
// A plug-in that counts its blocks and passes them through.
class clCountingPlugin : public clMatrixPlugin
{
public:
    void Process(double *, uint32_t uCount) override
    {
        iBlocks++;
        uLastCount = uCount;
    }
    void Reset() override {}
    int iBlocks = 0;
    uint32_t uLastCount = 0;
};
}  // namespace

TEST(BlockMatrix, StagesWithoutJobsAreSkipped)
{
    struct Case
    {
        const char *cpName;
        int iConvolutionChannel;  // -1: none has a filter
        int iPluginPipeline;      // -1: no pipeline has plug-ins
        int iConvolutionJobs, iPluginJobs;  // a block
    };
    const Case Cases[] = {
        {"convolution configured, no filter", -1, -1, 0, 0},
        {"a filter on channel 1", 1, -1, 2, 0},
        {"plug-ins on pipeline 3", -1, 3, 0, 4},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        MatrixFixture F;
        F.Route(0, 0, 0, 1.0);
        clBlockEngine &E = *F.Block.upEngine;
        E.bConvolutionEnabled = true;
        if (C.iConvolutionChannel >= 0)
            E.bChannelConvolution[C.iConvolutionChannel] = true;
        auto spPlugin = std::make_shared<clCountingPlugin>();
        if (C.iPluginPipeline >= 0)
            E.ProcessList[C.iPluginPipeline].push_back(spPlugin);
        // The second block past the input ramp's look-ahead.
        F.Play(TwoTones, 2);
        EXPECT_EQ(E.JobsRun[2].load(), 2 * C.iConvolutionJobs);
        EXPECT_EQ(E.JobsRun[3].load(), 2 * C.iPluginJobs);
        EXPECT_EQ(E.JobsRun[0].load(), 2 * 2);  // the inner loops of both outputs
        if (C.iPluginPipeline >= 0)
        {
            EXPECT_EQ(spPlugin->iBlocks, 2);
            EXPECT_EQ(spPlugin->uLastCount, uint32_t(lReadFrames));
        }
        // Stages without jobs take no part in the sound either.
        EXPECT_NEAR(F.LevelDb(0, 500.0), dQuarterDb, 0.01);
        E.ProcessList[3].clear();
    }
}

TEST(BlockMatrix, CrossfeedAndLoudnessRunOverTheMix)
{
    const std::vector<std::vector<std::pair<double, double>>> Tones = {
        {{30.0, 0.05}, {1000.0, 0.05}, {18000.0, 0.05}}, {{700.0, 0.1}}};
    // The plain mix, for reference.
    MatrixFixture Plain;
    Plain.Route(0, 0, 0, 1.0);
    Plain.Route(1, 1, 1, 1.0);
    Plain.Play(Tones, 3);
    const std::vector<double> vecMix[2] = {Plain.Block.Output(0), Plain.Block.Output(1)};

    // Crossfeed: outputs 0 and 1 are the filter's run over the mix.
    {
        MatrixFixture F;
        F.Route(0, 0, 0, 1.0);
        F.Route(1, 1, 1, 1.0);
        CrossfeedState *pState = CrossfeedOpen();
        CrossfeedSetRate(pState, 44100);
        CrossfeedSetLevel(pState, CrossfeedDefaultLevel);
        F.Block->Crossfeed = pState;
        F.Play(Tones, 3);

        CrossfeedState *pReference = CrossfeedOpen();
        CrossfeedSetRate(pReference, 44100);
        CrossfeedSetLevel(pReference, CrossfeedDefaultLevel);
        std::vector<double> vecWant[2] = {vecMix[0], vecMix[1]};
        CrossfeedProcessDouble(pReference, vecWant[0].data(), vecWant[1].data(), vecWant[0].size());
        CrossfeedClose(pReference);
        for (int o = 0; o < 2; o++)
        {
            const std::vector<double> vecOut = F.Block.Output(uint32_t(o));
            ASSERT_EQ(vecOut.size(), vecWant[o].size());
            double dWorst = 0.0;
            for (size_t i = 0; i < vecOut.size(); i++)
                dWorst = std::max(dWorst, std::abs(vecOut[i] - vecWant[o][i]));
            EXPECT_LT(dWorst, 1e-8) << "output " << o;
        }
        // The crossfeed really mixed: the right channel's tone reached the left.
        EXPECT_GT(F.LevelDb(0, 700.0), -60.0);
    }

    // Loudness: each output through its low and high shelf.
    {
        MatrixFixture F;
        F.Route(0, 0, 0, 1.0);
        F.Route(1, 1, 1, 1.0);
        clBlockEngine &E = *F.Block.upEngine;
        E.LoudnessLow = {0, 2.0 * 100.0 / 44100.0, 1.0, 10.0};
        E.LoudnessHigh = {0, 2.0 * 10000.0 / 44100.0, 1.0, 6.0};
        E.dLoudnessRangeLow = 10.0;  // the volume of 0 dB lies below it: full boost
        E.dLoudnessRangeHigh = 20.0;
        E.bLoudness = true;
        E.ApplyLoudness(0.0);
        F.Play(Tones, 3);

        for (int o = 0; o < 2; o++)
        {
            SCOPED_TRACE(o);
            std::unique_ptr<clDSPOp> upLow(dspop_new()), upHigh(dspop_new());
            upLow->IIRLowShelf(2.0 * 100.0 / 44100.0, 1.0, std::pow(10.0, 10.0 / 20.0), static_cast<double *>(nullptr));
            upHigh->IIRHighShelf(2.0 * 10000.0 / 44100.0, 1.0, std::pow(10.0, 6.0 / 20.0), static_cast<double *>(nullptr));
            std::vector<double> vecWant = vecMix[o];
            upLow->IIRFilterBiquad(vecWant.data(), int32_t(vecWant.size()));
            upHigh->IIRFilterBiquad(vecWant.data(), int32_t(vecWant.size()));
            const std::vector<double> vecOut = F.Block.Output(uint32_t(o));
            ASSERT_EQ(vecOut.size(), vecWant.size());
            double dWorst = 0.0;
            for (size_t i = 0; i < vecOut.size(); i++)
                dWorst = std::max(dWorst, std::abs(vecOut[i] - vecWant[i]));
            EXPECT_LT(dWorst, 1e-8);
        }
        // The shelves' gains: +10 dB far below 100 Hz, +6 dB far above 10 kHz,
        // little between.
        const double dTone = 20.0 * std::log10(0.05);
        EXPECT_NEAR(F.LevelDb(0, 30.0) - dTone, 10.0, 1.0);
        EXPECT_NEAR(F.LevelDb(0, 1000.0) - dTone, 0.0, 0.5);
        EXPECT_NEAR(F.LevelDb(0, 18000.0) - dTone, 6.0, 1.0);
    }
}

TEST(BlockMatrix, PostProcessingOfNoSamplesTouchesNothing)
{
    MatrixFixture F;
    clBlockEngine &E = *F.Block.upEngine;
    E.Crossfeed = CrossfeedOpen();
    CrossfeedSetRate(E.Crossfeed, 44100);
    E.LoudnessLow = {0, 2.0 * 100.0 / 44100.0, 1.0, 10.0};
    E.LoudnessHigh = {0, 2.0 * 10000.0 / 44100.0, 1.0, 6.0};
    E.dLoudnessRangeLow = 10.0;
    E.dLoudnessRangeHigh = 20.0;
    E.bLoudness = true;
    E.ApplyLoudness(0.0);
    const std::vector<double> vecLeft = Sine(0.3, 50.0, dMatrixRate, 1024);
    const std::vector<double> vecRight = Sine(0.2, 3000.0, dMatrixRate, 1024);
    std::copy(vecLeft.begin(), vecLeft.end(), E.Mix(0));
    std::copy(vecRight.begin(), vecRight.end(), E.Mix(1));

    E.ApplyPostProcess(0);
    EXPECT_EQ(std::vector<double>(E.Mix(0), E.Mix(0) + 1024), vecLeft);
    EXPECT_EQ(std::vector<double>(E.Mix(1), E.Mix(1) + 1024), vecRight);
    // The same state over the block changes both channels.
    E.ApplyPostProcess(1024);
    EXPECT_NE(std::vector<double>(E.Mix(0), E.Mix(0) + 1024), vecLeft);
    EXPECT_NE(std::vector<double>(E.Mix(1), E.Mix(1) + 1024), vecRight);
}
