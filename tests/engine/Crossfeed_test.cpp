/*
 * Checks the headphone crossfeed against its limits, against libbs2b and against values worked out
 * by hand. A CrossfeedState holds the rate, the packed level, the derived gain and a short filter
 * history for two channels. The setters change the parameters, and CrossfeedProcessDouble filters
 * both channels in place, carrying the history from call to call. A level change keeps that
 * history and a rate change clears it, which the tests rely on when they reuse a state.
 */
#include "engine/Crossfeed.h"

#include "platform/ProcessorLevel.h"
#include "tests/TestNoise.h"

#include <bs2b/bs2b.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Lets unique_ptr release a state through CrossfeedClose, so a test that stops early at a failed
// ASSERT still closes it.
struct CrossfeedCloser
{
    void operator()(CrossfeedState *pState) const { CrossfeedClose(pState); }
};
using tCrossfeedPtr = std::unique_ptr<CrossfeedState, CrossfeedCloser>;

tCrossfeedPtr OpenCrossfeed()
{
    tCrossfeedPtr pState(CrossfeedOpen());
    // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile
    // in a function that returns one.
    EXPECT_NE(pState, nullptr);
    return pState;
}

// A level packs two numbers into 32 bits, the cut frequency in Hz in the low half and the feed in
// tenths of a dB in the high half. The default 2949820 is 45 * 65536 + 700, that is 4.5 dB at 700
// Hz.
uint32_t CrossfeedCut(const CrossfeedState &State)
{
    return State.level & 0xFFFFu;
}

uint32_t CrossfeedFeed(const CrossfeedState &State)
{
    return State.level >> 16;
}

}  // namespace

TEST(Crossfeed, OpenGivesDefaultsAndSettersFollowTheLimits)
{
    tCrossfeedPtr pState = OpenCrossfeed();
    EXPECT_EQ(pState->level, 2949820u);
    EXPECT_EQ(pState->rate, 44100u);

    struct RateCase
    {
        uint32_t uRate;
        uint32_t uExpected;
    };
    // Rates from 8000 to 49152000 are taken as they are; the values one outside either end give
    // the default of 44100.
    for (const RateCase &Case : {RateCase{7999, 44100}, RateCase{8000, 8000}, RateCase{49152000, 49152000},
                                 RateCase{49152001, 44100}, RateCase{96000, 96000}})
    {
        // A valid rate other than the default comes first, so that a 44100 afterwards must come
        // from the second call and not from the state as opened.
        CrossfeedSetRate(pState.get(), 48000);
        CrossfeedSetRate(pState.get(), Case.uRate);
        EXPECT_EQ(pState->rate, Case.uExpected) << Case.uRate;
    }

    // One invalid part resets the whole level.
    CrossfeedSetLevel(pState.get(), 3932860);
    EXPECT_EQ(CrossfeedCut(*pState), 700u);
    EXPECT_EQ(CrossfeedFeed(*pState), 60u);
    CrossfeedSetLevel(pState.get(), 6226570);
    EXPECT_EQ(CrossfeedCut(*pState), 650u);
    EXPECT_EQ(CrossfeedFeed(*pState), 95u);
    for (int32_t iCut : {299, 2001})
    {
        // Starting from 95 and 650, both different from the default, makes it visible that a bad
        // cut resets the feed as well.
        CrossfeedSetLevel(pState.get(), 6226570);
        CrossfeedSetCut(pState.get(), iCut);
        EXPECT_EQ(pState->level, 2949820u) << iCut;
    }
    for (int32_t iFeed : {9, 151})
    {
        CrossfeedSetLevel(pState.get(), 6226570);
        CrossfeedSetFeed(pState.get(), iFeed);
        EXPECT_EQ(pState->level, 2949820u) << iFeed;
    }
    CrossfeedSetLevel(pState.get(), 6226570);
    CrossfeedSetCut(pState.get(), 2000);
    CrossfeedSetFeed(pState.get(), 10);
    EXPECT_EQ(pState->level, 10u * 65536u + 2000u);

    // Null states are ignored.
    CrossfeedSetLevel(nullptr, 3932860);
    CrossfeedSetCut(nullptr, 500);
    CrossfeedSetFeed(nullptr, 45);
    CrossfeedSetRate(nullptr, 96000);
    CrossfeedClose(nullptr);
}

// libbs2b's double routine on the same samples, interleaved; inputs stay below
// half scale since libbs2b clips its output.
TEST(Crossfeed, MatchesLibbs2bAtEveryLevelAndRate)
{
    const size_t sizeCount = 20000;
    const std::vector<double> vecNoise = RandomVector<double>(2 * sizeCount, 1207);
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        // A level the processor lacks cannot be run, so it is skipped and not counted as a
        // failure.
        if (!DSPLevelSupported(eLevel))
            continue;
        DSPForceLevel(eLevel);
        for (uint32_t uRate : {44100u, 96000u, 192000u})
            for (uint32_t uLevel : {2949820u, 3932860u, 6226570u, 150u * 65536u + 300u})
            {
                // The last level in the list, 150 * 65536 + 300, joins the largest feed to the
                // lowest cut.
                SCOPED_TRACE(std::string(DSPLevelName(eLevel)) + " " + std::to_string(uRate) + " " +
                             std::to_string(uLevel));
                tCrossfeedPtr pState = OpenCrossfeed();
                CrossfeedSetRate(pState.get(), uRate);
                CrossfeedSetLevel(pState.get(), uLevel);
                t_bs2bdp pReference = bs2b_open();
                ASSERT_NE(pReference, nullptr);
                bs2b_set_srate(pReference, uRate);
                bs2b_set_level(pReference, uLevel);

                std::vector<double> vecLeft(sizeCount), vecRight(sizeCount), vecInterleaved(2 * sizeCount);
                for (size_t i = 0; i < sizeCount; i++)
                {
                    vecLeft[i] = 0.45 * vecNoise[2 * i];
                    vecRight[i] = 0.45 * vecNoise[2 * i + 1];
                    vecInterleaved[2 * i] = vecLeft[i];
                    vecInterleaved[2 * i + 1] = vecRight[i];
                }
                // The count is in stereo frames, so the buffer holds twice as many doubles.
                bs2b_cross_feed_d(pReference, vecInterleaved.data(), int(sizeCount));
                bs2b_close(pReference);
                // Uneven calls: the history carries over.
                size_t sizeDone = 0;
                // The steps are 1, 4, 13, 40 and so on up to 9841, which makes 14757 samples, and
                // a last call takes the remaining 5243. Lengths this uneven also exercise short
                // and odd remainders.
                for (size_t sizeStep = 1; sizeDone < sizeCount; sizeStep = sizeStep * 3 + 1)
                {
                    const size_t sizeNow = std::min(sizeStep, sizeCount - sizeDone);
                    CrossfeedProcessDouble(pState.get(), vecLeft.data() + sizeDone, vecRight.data() + sizeDone,
                                           sizeNow);
                    sizeDone += sizeNow;
                }
                double dWorst = 0.0;
                for (size_t i = 0; i < sizeCount; i++)
                {
                    dWorst = std::max(dWorst, std::fabs(vecLeft[i] - vecInterleaved[2 * i]));
                    dWorst = std::max(dWorst, std::fabs(vecRight[i] - vecInterleaved[2 * i + 1]));
                }
                EXPECT_LE(dWorst, 1e-12);
            }
    }
    DSPReleaseLevel();
}

TEST(Crossfeed, SilenceDcAndOneSidedInput)
{
    tCrossfeedPtr pState = OpenCrossfeed();
    const size_t sizeCount = 44100;
    std::vector<double> vecLeft(sizeCount, 0.0), vecRight(sizeCount, 0.0);
    // One second of zeros at the default rate. The result is compared exactly, so a fresh state
    // must hold no history and the filter must add no offset.
    CrossfeedProcessDouble(pState.get(), vecLeft.data(), vecRight.data(), sizeCount);
    for (size_t i = 0; i < sizeCount; i++)
        ASSERT_TRUE(vecLeft[i] == 0.0 && vecRight[i] == 0.0) << i;

    // DC on both channels settles at itself.
    std::fill(vecLeft.begin(), vecLeft.end(), 0.3);
    std::fill(vecRight.begin(), vecRight.end(), 0.3);
    CrossfeedProcessDouble(pState.get(), vecLeft.data(), vecRight.data(), sizeCount);
    EXPECT_NEAR(vecLeft.back(), 0.3, 1e-12);
    EXPECT_NEAR(vecRight.back(), 0.3, 1e-12);

    // An impulse on channel 0 reaches channel 1 only as a first-order low-pass:
    // h[0] = gain * a0_lo, then each sample b1_lo times the one before.
    CrossfeedSetRate(pState.get(), 96000);
    // The rate change just above has cleared the history; otherwise the 0.3 still settled in the
    // filters would mix with the impulse response.
    std::vector<double> vecImpulse(64, 0.0), vecOther(64, 0.0);
    vecImpulse[0] = 1.0;
    CrossfeedProcessDouble(pState.get(), vecImpulse.data(), vecOther.data(), vecOther.size());
    // For a feed of 4.5 dB, dG is about 0.460 and dGHi about 0.228. The low-pass pole dX for 700
    // Hz at 96000 is about 0.955.
    const double dG = std::pow(10.0, (4.5 * -5.0 / 6.0 - 3.0) / 20.0);
    const double dGHi = 1.0 - std::pow(10.0, (4.5 / 6.0 - 3.0) / 20.0);
    const double dX = std::exp(-2.0 * M_PI * 700.0 / 96000.0);
    // The divisor, about 1.23, adds the DC gains of the direct path and the crossed path, which is
    // why equal DC on both channels comes out unchanged. The first sample is then about 0.0167.
    EXPECT_NEAR(vecOther[0], dG * (1.0 - dX) / (1.0 - dGHi + dG), 1e-15);
    for (size_t i = 1; i < vecOther.size(); i++)
        ASSERT_NEAR(vecOther[i] / vecOther[i - 1], dX, 1e-12) << i;
}

TEST(Crossfeed, HistoryKeptByLevelAndCountZeroClearedByRate)
{
    tCrossfeedPtr pState = OpenCrossfeed();
    // Random input leaves values in the history, so that keeping and clearing it can be told apart
    // below.
    std::vector<double> vecLeft = RandomVector<double>(100, 5), vecRight = RandomVector<double>(100, 6);
    CrossfeedProcessDouble(pState.get(), vecLeft.data(), vecRight.data(), vecLeft.size());
    const CrossfeedState Before = *pState;
    const std::vector<double> vecLeftBefore = vecLeft;
    CrossfeedProcessDouble(pState.get(), vecLeft.data(), vecRight.data(), 0);
    EXPECT_EQ(std::memcmp(&Before, pState.get(), sizeof(CrossfeedState)), 0);
    EXPECT_EQ(vecLeft, vecLeftBefore);

    CrossfeedSetLevel(pState.get(), 3932860);
    // The comparison runs over six doubles from asis on, two channels each for asis, lo and hi,
    // and so counts on the three arrays lying side by side.
    EXPECT_EQ(std::memcmp(Before.asis, pState->asis, 6 * sizeof(double)), 0);
    // Shows that the new level took effect, so the unchanged history is not just the result of an
    // ignored call.
    EXPECT_NE(Before.gain, pState->gain);

    CrossfeedSetRate(pState.get(), 96000);
    for (int i = 0; i < 2; i++)
        EXPECT_TRUE(pState->asis[i] == 0.0 && pState->lo[i] == 0.0 && pState->hi[i] == 0.0);
}
