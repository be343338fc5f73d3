// The PCM inner loop's level control, meters and the input ramps' reset.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/ProcessorLevel.h"
#include "tests/engine/jobs/JobTestSupport.h"

namespace
{
struct ClipCase
{
    const char *cpName;
    bool bVolumeControl;
    double dRampGain;
    double dLimiterPeak;  // a sample through the limiter first: its gain becomes 1 / peak
    double dIn;
    double dOut;
    bool bCounted;
};

constexpr ClipCase ClipCases[] = {
    {"above full scale", true, 1.0, 0.0, 1.5, 1.0, true},
    {"just below minus full scale", true, 1.0, 0.0, -1.0000001, -1.0, true},
    {"full scale stays", true, 1.0, 0.0, 1.0, 1.0, false},
    {"minus full scale stays", true, 1.0, 0.0, -1.0, -1.0, false},
    {"ramp gain scales first", true, 0.5, 0.0, 1.5, 0.75, false},
    {"ramp gain, then clipped", true, 0.5, 0.0, -3.0, -1.0, true},
    {"limiter gain without volume control", false, 0.5, 4.0, 2.0, 0.5, false},
    {"the ramp's gain unused without volume control", false, 0.5, 0.0, 1.5, 1.0, true},
};

// The positions of the sample under test in a block of 37: the first
// vector, the middle and the scalar tail of every level.
constexpr int32_t ClipPositions[] = {0, 17, 36};
constexpr int32_t lClipBlock = 37;
}  // namespace

TEST(InnerLoopPCMClip, ScalesHoldsAndCountsAtEveryLevel)
{
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    E.SizeChannel(2, lClipBlock, lClipBlock);
    E.iPcmFilter = 0;
    E.bClip = true;
    ForEachLevel([&] {
        for (const ClipCase &Case : ClipCases)
        {
            SCOPED_TRACE(Case.cpName);
            E.bVolumeControl = Case.bVolumeControl;
            E.VolumeRamp[2].ResetTo(Case.dRampGain);
            E.Limiter[2].Reset();
            if (Case.dLimiterPeak > 0.0)
            {
                double dPeak = Case.dLimiterPeak;
                E.Limiter[2].Process(&dPeak, 1);
            }
            const double dGain = Case.bVolumeControl ? Case.dRampGain
                                 : Case.dLimiterPeak > 0.0 ? 1.0 / Case.dLimiterPeak
                                                           : 1.0;
            std::vector<double> vecIn(lClipBlock, 0.25);
            for (const int32_t lPos : ClipPositions)
                vecIn[lPos] = Case.dIn;
            E.SetInput(2, vecIn);
            E.iClipCount = 0;

            EXPECT_EQ(E.RunJob(2, 0, lClipBlock), lClipBlock);

            EXPECT_EQ(E.iClipCount.load(), Case.bCounted ? 3 : 0);
            for (int32_t i = 0; i < lClipBlock; i++)
            {
                const bool bTested = i == 0 || i == 17 || i == 36;
                ASSERT_EQ(E.Out(2)[i], bTested ? Case.dOut : 0.25 * dGain) << "sample " << i;
            }
            // Neither level control ran.
            EXPECT_EQ(E.VolumeRamp[2].GetGain(), Case.dRampGain);
        }
    });
}

TEST(InnerLoopPCMLimit, CountsAndLogsOncePerLimitingBlock)
{
    for (const bool bVolumeControl : {true, false})
    {
        SCOPED_TRACE(bVolumeControl ? "output ramp" : "limiter");
        EngineLog Lines;
        auto upEngine = std::make_unique<clJobEngine>();
        clJobEngine &E = *upEngine;
        E.SizeChannel(3, 32, 32);
        E.VolumeRamp[3].SetSize(8);
        E.VolumeRamp[3].ResetTo(1.0);
        E.Limiter[3].SetSize(8);
        E.iPcmFilter = 0;
        E.bVolumeControl = bVolumeControl;
        const auto LimitLines = [&Lines] {
            std::vector<std::string> vecFound;
            for (const auto &Line : Lines.Lines())
                if (Line.second.rfind("Limiting for channel ", 0) == 0)
                {
                    EXPECT_EQ(Line.first, ' ');
                    vecFound.push_back(Line.second);
                }
            return vecFound;
        };

        // One peak of 2: the gain drops to a half.
        std::vector<double> vecBlock(32, 0.1);
        vecBlock[5] = 2.0;
        E.SetInput(3, vecBlock);
        EXPECT_EQ(E.RunJob(3, 0, 32), 32);
        EXPECT_EQ(E.iClipCount.load(), 1);
        ASSERT_EQ(LimitLines().size(), 1u);
        EXPECT_EQ(LimitLines()[0], "Limiting for channel 3 gain -6.0206 dB");

        // Then three rising peaks a block: still one count and one line each.
        for (int iBlock = 2; iBlock <= 4; iBlock++)
        {
            const double dBase = std::ldexp(1.0, iBlock);
            std::fill(vecBlock.begin(), vecBlock.end(), 0.1);
            vecBlock[4] = dBase;
            vecBlock[12] = 1.25 * dBase;
            vecBlock[20] = 1.5 * dBase;
            E.SetInput(3, vecBlock);
            EXPECT_EQ(E.RunJob(3, 0, 32), 32);
            EXPECT_EQ(E.iClipCount.load(), iBlock);
            EXPECT_EQ(LimitLines().size(), static_cast<size_t>(iBlock));
        }

        // A quiet block limits nothing.
        std::fill(vecBlock.begin(), vecBlock.end(), 0.01);
        E.SetInput(3, vecBlock);
        EXPECT_EQ(E.RunJob(3, 0, 32), 32);
        EXPECT_EQ(E.iClipCount.load(), 4);
        EXPECT_EQ(LimitLines().size(), 4u);
    }
}

namespace
{
// Three blocks through the meters: half scale, silence, a full-scale sine.
void CheckMeters()
{
    constexpr int32_t lBlock = 4400;  // 44 periods of 441 Hz at 44.1 kHz
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    E.SizeChannel(5, lBlock, lBlock);
    E.iPcmFilter = 0;
    E.bClip = true;  // no look-ahead delay
    E.iMeterMode = 1;
    double *dpMeters = E.Meters[5];

    E.SetInput(5, std::vector<double>(lBlock, 0.5));
    ASSERT_EQ(E.RunJob(5, 0, lBlock), lBlock);
    const double dHalfDb = 20.0 * std::log10(0.5);
    EXPECT_NEAR(dpMeters[0], dHalfDb, 1e-12);
    EXPECT_NEAR(dpMeters[1], dHalfDb, 1e-12);
    EXPECT_NEAR(dpMeters[2], dHalfDb, 1e-12);

    E.SetInput(5, std::vector<double>(lBlock, 0.0));
    ASSERT_EQ(E.RunJob(5, 0, lBlock), lBlock);
    EXPECT_NEAR(dpMeters[0], dHalfDb, 1e-12) << "the hold keeps the earlier peak";
    EXPECT_EQ(dpMeters[1], -386.0);
    EXPECT_EQ(dpMeters[2], -386.0);

    std::vector<double> vecSine(lBlock);
    for (int32_t i = 0; i < lBlock; i++)
        vecSine[i] = std::sin(2.0 * M_PI * 441.0 * i / 44100.0);
    E.SetInput(5, vecSine);
    ASSERT_EQ(E.RunJob(5, 0, lBlock), lBlock);
    EXPECT_NEAR(dpMeters[2], -3.0103, 5e-5);
    EXPECT_NEAR(dpMeters[2], 10.0 * std::log10(0.5), 1e-9);
    EXPECT_NEAR(dpMeters[1], 0.0, 1e-9);
    EXPECT_EQ(dpMeters[0], dpMeters[1]);

    // With the meters off the entry keeps what it read.
    E.iMeterMode = 0;
    E.SetInput(5, std::vector<double>(lBlock, 0.0));
    ASSERT_EQ(E.RunJob(5, 0, lBlock), lBlock);
    EXPECT_NEAR(dpMeters[2], 10.0 * std::log10(0.5), 1e-9);
}
}  // namespace

TEST(InnerLoopPCMMeters, PeakRmsAndHoldOfTheBlock)
{
    ForEachLevel([] { CheckMeters(); });
}

TEST(InnerLoopPCMSteps, SpeakerDelayAndQuantiserFollowTheLevelControl)
{
    ForEachLevel([] {
        auto upEngine = std::make_unique<clJobEngine>();
        clJobEngine &E = *upEngine;
        E.SizeChannel(1, 8, 8);
        E.iPcmFilter = 0;
        E.bClip = true;
        E.bSpeakers = true;
        E.DelayLine[1].SetSize(3, 0.0);  // two samples late
        E.bAdaptiveVolume = true;
        E.dAdaptiveGain = 0.5;
        E.SetInput(1, {1.0, -1.0, 0.5, 0.25, 4.0, 0.0, 0.0, 0.0});
        ASSERT_EQ(E.RunJob(1, 0, 8), 8);
        // Adaptive gain, clipping (4 x 0.5 = 2 clipped), then the delay.
        const std::vector<double> vecExpected = {0.0, 0.0, 0.5, -0.5, 0.25, 0.125, 1.0, 0.0};
        EXPECT_EQ(std::vector<double>(E.Out(1), E.Out(1) + 8), vecExpected);
        EXPECT_EQ(E.iClipCount.load(), 1);
        // Plain rounding to 24 bits (full scale 2^23, held to the rails),
        // left-justified for the back-end.
        EXPECT_EQ(E.IntOut(1)[2], 1 << 30);
        EXPECT_EQ(E.IntOut(1)[3], -(1 << 30));
        EXPECT_EQ(E.IntOut(1)[6], 8388607 * 256);
    });
}

TEST(InnerLoopPCMFailure, AnExceptionGivesNoSamplesAndALine)
{
    EngineLog Lines;
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    E.SizeChannel(4, 16, 16);
    E.iPcmFilter = 10;  // the ASRC, never set up
    EXPECT_EQ(E.RunJob(4, 0, 16), 0);
    size_t sizeFailures = 0;
    for (const auto &Line : Lines.Lines())
        if (Line.first == '!' && Line.second.rfind("clTarvanelEngine::InnerLoopPCM(): ", 0) == 0)
            sizeFailures++;
    EXPECT_EQ(sizeFailures, 1u);
}

TEST(ResetRamps, EachInputRampRestartsFromSilenceToItsLevel)
{
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    E.bMatrix = true;  // kind 1 then runs the input ramp
    for (const int32_t i : {0, 64, 127})
    {
        E.SizeChannel(i, 32, 32);
        E.RampIn[i].SetSize(8);
    }
    // Channel 0 ramps towards its level of a quarter, channel 64 was limited
    // to a quarter by a peak of 4 below its level 1, channel 127 stays at 1.
    E.RampIn[0].SetGain(0.25);
    double dPeak = 4.0;
    E.RampIn[64].Process(&dPeak, 1);
    const double dLevel[] = {0.25, 1.0, 1.0};

    E.ResetRamps();

    // The rising half of a 4-term Blackman-Harris window over 15 points, its
    // middle 1.
    double dWindow[8];
    for (int32_t k = 0; k < 8; k++)
    {
        const double x = 2.0 * M_PI * k / 14.0;
        dWindow[k] = k == 7 ? 1.0 : 0.35875 - 0.48829 * cos(x) + 0.14128 * cos(2 * x) - 0.01168 * cos(3 * x);
    }
    int iChannel = 0;
    for (const int32_t i : {0, 64, 127})
    {
        SCOPED_TRACE(i);
        E.SetInput(i, std::vector<double>(32, 1.0));
        ASSERT_EQ(E.RunJob(i, 1, 32), 32);
        // The emptied look-ahead of 7 samples, then the new signal fading up
        // to the level over the ramp's 8 samples.
        for (int32_t n = 0; n < 32; n++)
        {
            const double dShare = n < 7 ? 0.0 : n < 15 ? dWindow[n - 7] : 1.0;
            ASSERT_NEAR(E.In(i)[n], dShare * dLevel[iChannel], 1e-15) << "sample " << n;
        }
        EXPECT_EQ(E.RampIn[i].GetGain(), dLevel[iChannel]);
        iChannel++;
    }
}
