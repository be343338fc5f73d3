/*
 * Checks a cascaded moving-average filter for exact equality against a reference built by repeated
 * polynomial multiplication. BoxPower supplies the unscaled impulse response; the tests sum it for
 * a step, convolve it with a signal, or read it directly for an impulse. Equality rather than a
 * tolerance works because the reference sums are integers and the lengths used are powers of two,
 * so scaling only changes the exponent. The filter works in place, so a test that still needs its
 * input keeps a copy.
 */
#include "dsp/signal/clCombFilter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

// Coefficients of (1 + z + ... + z^(L-1))^S: the cascade's impulse response
// before scaling, in integers.
std::vector<double> BoxPower(int32_t lLength, int32_t lStages)
{
    std::vector<double> vecPoly = {1.0};
    for (int32_t s = 0; s < lStages; s++)
    {
        // Each stage lengthens the response by lLength - 1, so the result has lStages * (lLength -
        // 1) + 1 entries. Length 2 with two stages goes 1, then 1 1, then 1 2 1.
        std::vector<double> vecNext(vecPoly.size() + lLength - 1, 0.0);
        for (size_t i = 0; i < vecPoly.size(); i++)
            for (int32_t k = 0; k < lLength; k++)
                vecNext[i + k] += vecPoly[i];
        vecPoly = vecNext;
    }
    return vecPoly;
}

TEST(clCombFilter, EightByEightHasUnitGainFromSample56)
{
    clCombFilter<double> comb;
    comb.Initialize(8, 8);
    EXPECT_EQ(comb.GetScale(), 1.0 / 16777216.0);  // 2^-24

    // Step response: below 1 before sample 56, exactly 1 from there on.
    std::vector<double> vecStep(100, 1.0);
    comb.Process(vecStep.data(), int32_t(vecStep.size()));
    const std::vector<double> vecBox = BoxPower(8, 8);
    double dSum = 0;
    for (size_t n = 0; n < vecStep.size(); n++)
    {
        // The 57 coefficients, indices 0 to 56, add up to 8^8 = 16777216. The last one is 1, so
        // sample 55 gives 16777215 / 16777216 and sample 56 is the first to reach 1.
        dSum += n < vecBox.size() ? vecBox[n] : 0.0;
        EXPECT_EQ(vecStep[n], dSum / 16777216.0) << n;
        if (n < 56)
            EXPECT_LT(vecStep[n], 1.0) << n;
        else
            EXPECT_EQ(vecStep[n], 1.0) << n;
    }
}

// Integer-valued input (the +-2 x level of unpacked 1-bit samples) runs
// exactly, so the output equals the convolution with the box power.
TEST(clCombFilter, OutputIsTheScaledConvolutionInBlocksOfAnySize)
{
    struct Case
    {
        int32_t lLength;
        int32_t lStages;
    };
    // Length 1 is the degenerate case: BoxPower returns the single entry 1 and the output must
    // equal the input.
    for (const Case &c : {Case{8, 8}, Case{4, 3}, Case{1, 5}, Case{32, 2}})
    {
        std::mt19937 gen(9105);
        std::vector<double> vecIn(3000);
        for (double &d : vecIn)
            d = (gen() & 1) ? 2.0 : -2.0;
        const std::vector<double> vecBox = BoxPower(c.lLength, c.lStages);
        const double dScale = 1.0 / std::pow(double(c.lLength), c.lStages);

        clCombFilter<double> comb;
        comb.Initialize(c.lLength, c.lStages);
        std::vector<double> vecOut = vecIn;
        for (size_t i = 0, k = 0; i < vecOut.size(); k++)
        {
            // Sizes run 1, 54, 107 and so on, wrapping from 372 to 25, so filter state has to
            // carry over between unequal blocks.
            const size_t sizeBlock = std::min<size_t>(vecOut.size() - i, 1 + k * 53 % 400);
            comb.Process(vecOut.data() + i, int32_t(sizeBlock));
            i += sizeBlock;
        }
        for (size_t n = 0; n < vecIn.size(); n++)
        {
            double dExpect = 0;
            // The bound k <= n treats input before the first sample as zero.
            for (size_t k = 0; k < vecBox.size() && k <= n; k++)
                dExpect += vecBox[k] * vecIn[n - k];
            ASSERT_EQ(vecOut[n], dExpect * dScale) << c.lLength << "x" << c.lStages << " sample " << n;
        }
    }
}

TEST(clCombFilter, ResetAndInitializeStartFromSilence)
{
    clCombFilter<double> comb;
    std::vector<double> vecNoise(500, 0.7);
    comb.Initialize(8, 8);
    comb.Process(vecNoise.data(), 500);

    // Sixty samples cover the 57-entry response plus three that must be exactly zero.
    std::vector<double> vecFirst(60, 0.0);
    vecFirst[0] = 1.0;
    std::vector<double> vecSecond = vecFirst;
    comb.Reset();
    comb.Process(vecFirst.data(), 60);
    comb.Initialize(8, 8);
    comb.Process(vecSecond.data(), 60);
    const std::vector<double> vecBox = BoxPower(8, 8);
    for (size_t n = 0; n < 60; n++)
    {
        const double dExpect = n < vecBox.size() ? vecBox[n] / 16777216.0 : 0.0;
        EXPECT_EQ(vecFirst[n], dExpect) << n;
        EXPECT_EQ(vecSecond[n], dExpect) << n;
    }
}

TEST(clCombFilter, EmptyFilterPassesThroughAndBadSetUpsAreRefused)
{
    clCombFilter<double> comb;
    std::vector<double> vecBuffer = {0.5, -0.25, 1.0};
    comb.Process(vecBuffer.data(), 3);
    EXPECT_EQ(vecBuffer, (std::vector<double>{0.5, -0.25, 1.0}));

    // Refused are a length that is no power of two, a zero or negative length, and zero stages.
    for (auto [lLength, lStages] : {std::pair{6, 8}, {0, 8}, {-8, 8}, {8, 0}})
        EXPECT_THROW(comb.Initialize(lLength, lStages), std::invalid_argument) << lLength << "x" << lStages;

    comb.Initialize(8, 8);
    comb.Uninitialize();
    EXPECT_EQ(comb.GetStages(), 0);
    comb.Process(vecBuffer.data(), 3);
    EXPECT_EQ(vecBuffer, (std::vector<double>{0.5, -0.25, 1.0}));
}

}  // namespace
