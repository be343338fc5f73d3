/*
 * Checks two look-ahead peak limiters by running known signals through them and comparing output,
 * gain and return values. Both delay the signal in a ring; when an entering sample would exceed
 * full scale, the gain moves down a window curve and reaches its new value just as that sample
 * leaves. clLimiter keeps its lowered gain until Reset, while clLimiterRamp also moves to levels
 * set from outside and can fade in. RisingWindow rebuilds the curve for the expected values, and
 * Carrier and LargerFollows supply the input and tell which peaks must come out at exactly 1.0.
 */
#include "dsp/signal/clLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{

// The rising half of a symmetric 4-term Blackman-Harris window over
// 2 lSize - 1 points, its last (middle) value set to 1.
std::vector<double> RisingWindow(int32_t lSize)
{
    const double a[4] = {0.35875, 0.48829, 0.14128, 0.01168};
    // The angle runs from 0 to pi over the lSize values. For lSize 4 the full window has 7 points,
    // and the half is about 0.00006, 0.0556, 0.5206 and 1.
    const int32_t lPoints = 2 * lSize - 1;
    std::vector<double> vecWindow(lSize);
    for (int32_t i = 0; i < lSize; i++)
    {
        const double x = 2.0 * M_PI * i / (lPoints - 1);
        vecWindow[i] = a[0] - a[1] * cos(x) + a[2] * cos(2 * x) - a[3] * cos(3 * x);
    }
    // The four coefficients add up to 1, but the computed sum may be off by rounding, and a
    // transition has to end exactly on its target gain.
    vecWindow[lSize - 1] = 1.0;
    return vecWindow;
}

// Turns the outcome of a call into text, so that a message can be compared in one line. A call
// that returns normally yields a string that matches none of the expected messages.
template <class Fn>
std::string Thrown(Fn fnCall)
{
    try
    {
        fnCall();
    }
    catch (const std::exception &e)
    {
        return e.what();
    }
    return "nothing thrown";
}

// A carrier of +-0.5 with peaks at the given samples.
std::vector<double> Carrier(size_t sizeCount, const std::vector<std::pair<size_t, double>> &vecPeaks)
{
    std::vector<double> vecIn(sizeCount);
    // The carrier is never zero, so a test can divide an output by its input to get the gain.
    for (size_t i = 0; i < sizeCount; i++)
        vecIn[i] = (i % 3 == 2) ? -0.5 : 0.5;
    for (const auto &peak : vecPeaks)
        vecIn[peak.first] = peak.second;
    return vecIn;
}

// Whether a larger magnitude than vecIn[i] follows within lSize - 1 samples:
// its transition then reaches back over the sample at i.
bool LargerFollows(const std::vector<double> &vecIn, size_t i, int32_t lSize)
{
    // Equal magnitudes do not count. At size 64 a 2.5 at 130 with -7.0 at 140 gives true; at size
    // 1 the range is empty and the result is false.
    for (size_t k = i + 1; k < vecIn.size() && k < i + size_t(lSize); k++)
        if (std::fabs(vecIn[k]) > std::fabs(vecIn[i]))
            return true;
    return false;
}

TEST(clLimiter, PeakTransitionEndsExactlyAtThePeak)
{
    clLimiter<double> limiter;
    limiter.SetSize(4);
    const std::vector<double> w = RisingWindow(4);
    std::vector<double> vecIn = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 2.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    // The first three outputs are the zeros the ring starts with. The 2.0 enters at index 6 and
    // leaves at index 9 with gain 0.5, so the three carrier samples ahead of it take the first
    // window steps: at index 7 that is 0.5 * (1 - 0.5 * 0.0556), about 0.486.
    const std::vector<double> vecExpect = {0,    0,    0,    0.5,  0.5,  0.5,  0.5 * (1 - 0.5 * w[0]),
                                           0.5 * (1 - 0.5 * w[1]), 0.5 * (1 - 0.5 * w[2]), 1.0, 0.25, 0.25, 0.25};
    for (size_t i = 0; i < vecIn.size(); i++)
    {
        double dSample = vecIn[i];
        EXPECT_EQ(limiter.ProcessSample(&dSample), i == 6) << i;
        EXPECT_NEAR(dSample, vecExpect[i], 1e-15) << i;
        // While the peak is still in the ring the gain must not have reached its target of 0.5
        // yet.
        if (i >= 6 && i <= 8)
        {
            EXPECT_GT(dSample, 0.25);
        }
    }
    EXPECT_EQ(limiter.GetGain(), 0.5);

    // A later peak no larger after scaling changes nothing.
    double dSample = -2.0;
    // -2.0 at the gain of 0.5 is just -1.0, which is within range, so no new transition begins.
    EXPECT_FALSE(limiter.ProcessSample(&dSample));
    EXPECT_EQ(limiter.GetGain(), 0.5);
    limiter.Reset();
    EXPECT_EQ(limiter.GetGain(), 1.0);
}

TEST(clLimiter, OutputsStayInRangeAndPeaksLeaveAtFullScale)
{
    struct Case
    {
        int32_t lSize;
        std::vector<std::pair<size_t, double>> vecPeaks;
    };
    // The sizes are all powers of two. The ring's length is rounded up to one, and the checks
    // below count on a delay of exactly lSize - 1.
    const Case cases[] = {
        {64, {{100, 3.0}}},
        {64, {{100, -1.5}, {130, 2.5}, {140, -7.0}}},  // rising, within one look-ahead
        {64, {{100, 4.0}, {110, 2.0}, {120, 3.0}}},     // falling, then a smaller one
        {1, {{10, 2.0}, {11, -5.0}}},
        {2, {{10, 2.0}, {11, -3.0}, {12, 4.0}}},
        {4096, {{5000, 1.25}, {6000, 1.5}, {6001, -100.0}}},
    };
    for (const Case &c : cases)
    {
        clLimiter<double> limiter;
        limiter.SetSize(c.lSize);
        const std::vector<double> vecIn = Carrier(16384, c.vecPeaks);
        std::vector<double> vecOut(vecIn.size());
        // Blocks of varied length, in both forms.
        for (size_t i = 0, k = 0; i < vecIn.size(); k++)
        {
            // The lengths go 1, 38, 75 and so on, between 1 and 500, with the last block cut to
            // what is left.
            const size_t sizeBlock = std::min<size_t>(vecIn.size() - i, 1 + k * 37 % 500);
            if (k % 2)
                limiter.Process(vecOut.data() + i, vecIn.data() + i, int32_t(sizeBlock));
            else
            {
                std::copy_n(vecIn.data() + i, sizeBlock, vecOut.data() + i);
                limiter.Process(vecOut.data() + i, int32_t(sizeBlock));
            }
            i += sizeBlock;
        }
        // Starts at full scale, so that the carrier never counts as a new largest peak.
        double dLargest = 1.0;
        for (size_t i = 0; i < vecOut.size(); i++)
        {
            ASSERT_LE(std::fabs(vecOut[i]), 1.0) << "size " << c.lSize << " sample " << i;
            if (i + 1 >= size_t(c.lSize))
            {
                // The input that leaves at output i: with size 64, output 63 carries input 0.
                const double dIn = vecIn[i + 1 - c.lSize];
                if (std::fabs(dIn) > dLargest)
                {
                    // Raised even when a larger peak follows. Later peaks below this one leave
                    // under full scale and must not be held to 1.0.
                    dLargest = std::fabs(dIn);
                    // At size 4096 the 1.25 and 1.5 peaks are passed over here, because the -100.0
                    // at 6001 has already begun to pull the gain lower by the time they leave.
                    if (!LargerFollows(vecIn, i + 1 - c.lSize, c.lSize))
                    {
                        EXPECT_EQ(vecOut[i], std::copysign(1.0, dIn)) << "size " << c.lSize << " sample " << i;
                    }
                }
            }
        }
        // Many carrier samples have followed the last peak by now, so this also shows that the
        // gain does not recover by itself.
        EXPECT_EQ(limiter.GetGain(), 1.0 / dLargest);
    }
}

// Between the transitions the gain of the delayed signal only falls, and a
// later peak starts its fall from the gain in force, without a step.
TEST(clLimiter, SecondPeakContinuesFromTheGainInForce)
{
    const int32_t lSize = 64;
    clLimiter<double> limiter;
    limiter.SetSize(lSize);
    // The peaks at 200 and 230 are less than a ring apart, so the second transition begins while
    // the first is still running. The one at 400 begins from a settled gain of 1/3.
    std::vector<double> vecIn = Carrier(1000, {{200, 2.0}, {230, 3.0}, {400, 4.0}});
    std::vector<double> vecOut(vecIn.size());
    limiter.Process(vecOut.data(), vecIn.data(), int32_t(vecIn.size()));
    double dLast = 1.0;
    for (size_t i = lSize - 1; i < vecOut.size(); i++)
    {
        const double dIn = vecIn[i - (lSize - 1)];
        const double dGain = vecOut[i] / dIn;
        if (std::fabs(dIn) > 0.5)
            continue;  // the peaks
        EXPECT_LE(dGain, dLast * (1 + 1e-12)) << i;
        // Within one sample the gain moves by no more than the window's steepest step.
        EXPECT_GT(dGain, dLast * 0.9) << i;
        dLast = dGain;
    }
    EXPECT_NEAR(dLast, 0.25, 1e-15);
}

TEST(clLimiter, SizesAndCountsAreChecked)
{
    clLimiter<double> limiter;
    EXPECT_EQ(Thrown([&] { limiter.SetSize(0); }), "clLimiter::SetSize(): lNewSize <= 0");
    EXPECT_EQ(Thrown([&] { limiter.SetSize(-3); }), "clLimiter::SetSize(): lNewSize <= 0");
    // 1 << 30 is the largest power of two an int32_t can hold, so a size one above it cannot be
    // rounded up to a ring length.
    EXPECT_THROW(limiter.SetSize((1 << 30) + 1), std::range_error);

    // 100 gives a ring of 128: an impulse leaves 127 samples later.
    limiter.SetSize(100);
    std::vector<double> vecBuffer(200, 0.0);
    vecBuffer[0] = 0.75;
    EXPECT_FALSE(limiter.Process(vecBuffer.data(), 200));
    for (size_t i = 0; i < vecBuffer.size(); i++)
        EXPECT_EQ(vecBuffer[i], i == 127 ? 0.75 : 0.0) << i;

    double dSample = 0;
    // A count of 0 is accepted and reports no peak, unlike in the delay line, where it throws.
    EXPECT_FALSE(limiter.Process(&dSample, 0));
    EXPECT_EQ(Thrown([&] { limiter.Process(&dSample, -1); }), "clLimiter::Process(): lCount < 0");
    EXPECT_THROW(limiter.Process(&dSample, &dSample, -1), std::range_error);
}

TEST(clLimiterRamp, SetGainRampsAlongTheWindowInOneRingLength)
{
    const int32_t lSize = 64;
    const std::vector<double> w = RisingWindow(lSize);
    clLimiterRamp<double> ramp;
    ramp.SetSize(lSize);
    ramp.ResetTo(1.0);
    std::vector<double> vecBuffer(200, 0.5);
    // 100 samples are more than the delay of 63, so the ring holds nothing but 0.5 when the ramp
    // begins.
    ramp.Process(vecBuffer.data(), 100);
    EXPECT_FALSE(ramp.SetGain(0.5));
    EXPECT_EQ(ramp.GetGain(), 0.5);
    ramp.Process(vecBuffer.data() + 100, 100);
    for (int32_t k = 0; k < 100; k++)
    {
        // Gain from 1.0 to 0.5 along the window, reached after lSize samples.
        const double dExpect = k < lSize ? 0.5 * (1.0 + (0.5 - 1.0) * w[k]) : 0.25;
        // The last window value is exactly 1, so from here on the output is compared without
        // tolerance. At k = 0 the gain is still about 0.99997.
        if (k >= lSize - 1)
            EXPECT_EQ(vecBuffer[100 + k], 0.25) << k;
        else
            EXPECT_NEAR(vecBuffer[100 + k], dExpect, 1e-15) << k;
    }

    // The same level again leaves everything alone.
    EXPECT_FALSE(ramp.SetGain(0.5 + 1e-17));
}

TEST(clLimiterRamp, SameLevelDuringARampChangesNothing)
{
    clLimiterRamp<double> first;
    clLimiterRamp<double> second;
    std::vector<double> vecFirst(300, 0.5);
    std::vector<double> vecSecond(300, 0.5);
    for (clLimiterRamp<double> *p : {&first, &second})
    {
        p->SetSize(64);
        p->ResetTo(1.0);
        EXPECT_FALSE(p->SetGain(0.3));
    }
    // After 20 samples both ramps are partway through their 64 steps. If the repeated SetGain
    // restarted the curve in second, the samples after this point would differ.
    first.Process(vecFirst.data(), 20);
    second.Process(vecSecond.data(), 20);
    EXPECT_FALSE(second.SetGain(0.3));
    first.Process(vecFirst.data() + 20, 280);
    second.Process(vecSecond.data() + 20, 280);
    EXPECT_EQ(vecFirst, vecSecond);
}

TEST(clLimiterRamp, ResetFadesInWhileTheRingRefills)
{
    const int32_t lSize = 4096;
    clLimiterRamp<double> ramp;
    ramp.SetSize(lSize);
    EXPECT_FALSE(ramp.SetGain(0.8));
    // The fade runs while the ring is still putting out zeros. By output 4095, where the first
    // real sample leaves, the gain must already be the full 0.8.
    ramp.Reset();
    std::vector<double> vecBuffer(lSize + 10);
    // Values that change from sample to sample would reveal a delay that is off by one.
    for (size_t i = 0; i < vecBuffer.size(); i++)
        vecBuffer[i] = 0.5 + 0.001 * double(i % 7);
    const std::vector<double> vecIn = vecBuffer;
    ramp.Process(vecBuffer.data(), int32_t(vecBuffer.size()));
    for (int32_t i = 0; i < lSize - 1; i++)
        ASSERT_EQ(vecBuffer[i], 0.0) << i;
    for (size_t i = lSize - 1; i < vecBuffer.size(); i++)
        EXPECT_EQ(vecBuffer[i], 0.8 * vecIn[i - (lSize - 1)]) << i;
}

// A fade-in restores a limited target to the level and fades the entering
// samples along the window, in both processing forms; a peak during the fade
// is still limited.
TEST(clLimiterRamp, FadeInStartsTheNewSignalFromSilence)
{
    const int32_t lSize = 256;
    const std::vector<double> vecWindow = RisingWindow(lSize);
    for (const bool bPeaks : {false, true})
    {
        SCOPED_TRACE(bPeaks);
        clLimiterRamp<double> ramp;
        ramp.SetSize(lSize);
        ramp.SetGain(0.8);
        std::vector<double> vecOld(3 * lSize, 0.9);
        vecOld[10] = 2.0;  // lowers the target to 0.5
        ramp.Process(vecOld.data(), int32_t(vecOld.size()));
        ASSERT_EQ(ramp.GetGain(), 0.5);
        // The ring is still full of 0.9 samples here. They have to be dropped, because the next
        // 255 outputs are expected to be exactly zero.
        ramp.FadeIn();
        EXPECT_EQ(ramp.GetGain(), 0.8);
        std::vector<double> vecIn(3 * lSize);
        for (size_t i = 0; i < vecIn.size(); i++)
            vecIn[i] = std::sin(0.05 * double(i) + 0.3);
        std::vector<double> vecOut = vecIn;
        std::vector<uint8_t> vecMarks(vecOut.size());
        if (bPeaks)
            EXPECT_EQ(ramp.ProcessPeaks(vecOut.data(), int32_t(vecOut.size()), vecMarks.data()), 0);
        else
            EXPECT_FALSE(ramp.Process(vecOut.data(), int32_t(vecOut.size())));
        for (int32_t i = 0; i < lSize - 1; i++)
            ASSERT_EQ(vecOut[i], 0.0) << i;
        for (size_t k = 0; k + lSize - 1 < vecOut.size(); k++)
        {
            // Sample k carries the window value for its own place in the new signal, so the fade
            // travels through the ring with the samples and is complete from k = 255 on.
            const double dShare = k < size_t(lSize) ? vecWindow[k] : 1.0;
            ASSERT_NEAR(vecOut[k + lSize - 1], 0.8 * dShare * vecIn[k], 1e-12) << k;
        }
    }
    clLimiterRamp<double> ramp;
    ramp.SetSize(lSize);
    ramp.FadeIn();
    std::vector<double> vecPeak(4 * lSize, 0.5);
    // The window is about 0.22 at sample 128 of 256, which leaves the 40.0 near 8.8 before any
    // gain.
    vecPeak[lSize / 2] = 40.0;  // faded, still above 1
    EXPECT_TRUE(ramp.Process(vecPeak.data(), int32_t(vecPeak.size())));
    for (size_t i = 0; i < vecPeak.size(); i++)
        ASSERT_LE(std::fabs(vecPeak[i]), 1.0) << i;
}

TEST(clLimiterRamp, SetGainAboveWhatTheRingAllowsLimits)
{
    clLimiterRamp<double> ramp;
    ramp.SetSize(64);
    ramp.ResetTo(1.0);
    std::vector<double> vecBuffer(300, -0.8);
    // The ring must hold the -0.8 samples before SetGain is called, since its limit depends on
    // what is waiting to leave.
    ramp.Process(vecBuffer.data(), 100);
    // At 2.0 the samples held would leave at 1.6 in magnitude, so the gain stops at 1 / 0.8 = 1.25
    // and the call returns true.
    EXPECT_TRUE(ramp.SetGain(2.0));
    EXPECT_EQ(ramp.GetGain(), 1.0 / 0.8);
    ramp.Process(vecBuffer.data() + 100, 200);
    for (size_t i = 100; i < vecBuffer.size(); i++)
        EXPECT_LE(std::fabs(vecBuffer[i]), 1.0) << i;
    EXPECT_EQ(vecBuffer.back(), -0.8 * (1.0 / 0.8));
}

// Peaks on a carrier, also while a ramp runs (after Reset or SetGain): every
// output within +-1.0, each new largest peak leaving at full scale (without
// a level change), and the
// gain of the carrier never dipping below where it settles afterwards.
TEST(clLimiterRamp, PeaksStayInRangeAndTheGainNeverDips)
{
    struct Case
    {
        const char *cpName;
        int32_t lSize;
        int32_t lGainAt;  // sample of a SetGain(0.9) call, -1 for none
        std::vector<std::pair<size_t, double>> vecPeaks;
    };
    // The two level-change cases make transitions overlap. A level ramp begun at 280 would run
    // through 343 and meets peaks at 300 and 310; in the other case the transition for the peak at
    // 300 is 10 samples old when SetGain arrives.
    const Case cases[] = {
        {"single", 64, -1, {{300, 3.0}}},
        {"rising in one ring", 64, -1, {{300, 1.5}, {320, 2.0}, {340, -3.0}, {341, 4.0}}},
        {"falling", 64, -1, {{300, 4.0}, {310, 3.0}}},
        {"during fade-in", 64, -1, {{20, 2.5}, {40, 3.0}}},
        {"during a level ramp", 64, 280, {{300, 1.5}, {310, 2.5}}},
        {"level change mid-ramp", 64, 310, {{300, 1.5}}},
        {"long ring", 4096, -1, {{5000, 1.2}, {6000, 1.3}, {7000, -1.4}}},
        {"ring of one", 1, -1, {{10, 2.0}, {11, 3.0}}},
    };
    for (const Case &c : cases)
    {
        clLimiterRamp<double> ramp;
        ramp.SetSize(c.lSize);
        ramp.Reset();
        const std::vector<double> vecIn = Carrier(16384, c.vecPeaks);
        std::vector<double> vecOut(vecIn.size());
        for (size_t i = 0; i < vecIn.size(); i++)
        {
            if (int32_t(i) == c.lGainAt)
                ramp.SetGain(0.9);
            ramp.ProcessSample(&vecOut[i], &vecIn[i]);
        }
        double dLargest = 1.0;
        for (size_t i = 0; i + c.lSize - 1 < vecOut.size(); i++)
        {
            const size_t iOut = i + c.lSize - 1;
            ASSERT_LE(std::fabs(vecOut[iOut]), 1.0) << c.cpName << " sample " << iOut;
            // A level change may also set the gain, so peaks are held to exactly full scale only
            // in the cases without one.
            if (c.lGainAt < 0 && std::fabs(vecIn[i]) > dLargest)
            {
                dLargest = std::fabs(vecIn[i]);
                if (!LargerFollows(vecIn, i, c.lSize))
                {
                    EXPECT_EQ(vecOut[iOut], std::copysign(1.0, vecIn[i])) << c.cpName << " sample " << iOut;
                }
            }
        }
        // Once the first peak has left, the carrier's gain only falls.
        const size_t iFirstPeak = c.vecPeaks.front().first;
        double dLast = 1.0;
        // Starting at the first peak leaves out the carrier before it, whose gain may still belong
        // to the fade-in or to an earlier level.
        for (size_t i = iFirstPeak; i + c.lSize - 1 < vecOut.size(); i++)
        {
            if (std::fabs(vecIn[i]) > 0.5)
                continue;
            const double dGain = vecOut[i + c.lSize - 1] / vecIn[i];
            EXPECT_LE(dGain, dLast * (1 + 1e-12)) << c.cpName << " sample " << i;
            dLast = dGain;
        }
    }
}

// The block form gives the samples and peak flags of ProcessSample, bit for
// bit, whatever the block sizes, across level changes between blocks.
TEST(clLimiterRamp, ProcessPeaksMatchesSampleBySample)
{
    const std::vector<std::pair<size_t, double>> vecPeaks = {
        {20, 2.5}, {300, 1.5}, {320, 2.0}, {340, -3.0}, {341, 4.0}, {2000, 1.2}, {5000, -1.4}};
    const std::vector<double> vecIn = Carrier(8192, vecPeaks);
    // The first four blocks add up to 320 samples, so the single SetGain below falls right before
    // the 2.0 at sample 320. With rings of 64 and 4096 the 1.5 from sample 300 is still inside at
    // that moment.
    const int32_t lBlocks[] = {1, 17, 300, 2, 1024, 63};
    for (const int32_t lSize : {1, 64, 4096})
    {
        clLimiterRamp<double> rampA, rampB;
        rampA.SetSize(lSize);
        rampB.SetSize(lSize);
        std::vector<double> vecA(vecIn), vecB(vecIn);
        std::vector<uint8_t> vecFlags(vecIn.size());
        size_t sizePos = 0;
        int32_t lPeaks = 0, lExpected = 0;
        for (int32_t b = 0; sizePos < vecIn.size(); b++)
        {
            if (b == 4)
            {
                rampA.SetGain(0.9);
                rampB.SetGain(0.9);
            }
            const int32_t lCount = int32_t(std::min<size_t>(size_t(lBlocks[b % 6]), vecIn.size() - sizePos));
            lPeaks += rampA.ProcessPeaks(vecA.data() + sizePos, lCount, vecFlags.data() + sizePos);
            for (int32_t i = 0; i < lCount; i++)
            {
                const bool bPeak = rampB.ProcessSample(&vecB[sizePos + size_t(i)]);
                ASSERT_EQ(vecFlags[sizePos + size_t(i)], bPeak ? 1 : 0) << "size " << lSize << " at " << sizePos + size_t(i);
                lExpected += bPeak ? 1 : 0;
            }
            sizePos += size_t(lCount);
        }
        EXPECT_EQ(vecA, vecB) << "size " << lSize;
        EXPECT_EQ(lPeaks, lExpected) << "size " << lSize;
        // 2.5, -3.0 and 4.0 are each larger than every peak before them, so at least three flags
        // must be set. Without this, two runs that found no peaks would pass as equal.
        EXPECT_GE(lPeaks, 3) << "size " << lSize;
    }
}

TEST(clLimiterRamp, SizesAndCountsAreChecked)
{
    clLimiterRamp<double> ramp;
    EXPECT_EQ(Thrown([&] { ramp.SetSize(0); }), "clLimiterRamp::SetSize(): lNewSize <= 0");
    EXPECT_EQ(Thrown([&] { ramp.SetSize(-1); }), "clLimiterRamp::SetSize(): lNewSize <= 0");
    ramp.SetSize(100);
    ramp.ResetTo(1.0);
    std::vector<double> vecBuffer(200, 0.0);
    vecBuffer[0] = 0.75;
    // The form with separate pointers is also given one buffer for both here. The size of 100
    // again becomes a ring of 128, hence the delay of 127.
    EXPECT_FALSE(ramp.Process(vecBuffer.data(), vecBuffer.data(), 200));
    for (size_t i = 0; i < vecBuffer.size(); i++)
        EXPECT_EQ(vecBuffer[i], i == 127 ? 0.75 : 0.0) << i;
    double dSample = 0;
    EXPECT_FALSE(ramp.Process(&dSample, 0));
    EXPECT_EQ(Thrown([&] { ramp.Process(&dSample, -1); }), "clLimiterRamp::Process(): lCount < 0");
}

}  // namespace
