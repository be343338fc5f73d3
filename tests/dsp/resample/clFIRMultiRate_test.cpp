#include "dsp/resample/clFIRMultiRate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/resample/ResponseTestSupport.h"

namespace
{

// Reads the loaded taps.
struct FIRProbe : public clFIRInterpolator
{
    std::vector<double> Taps()
    {
        const int32_t lLength = FilterDSP->FIRGetLength();
        const double *dpTaps = static_cast<const double *>(FilterDSP->FIRGetCoeffs());
        return std::vector<double>(dpTaps, dpTaps + lLength);
    }
};

struct MultiRateDesignCase
{
    int32_t lFactor;
    int32_t lTaps;
    double dAttenuation;  // dB over the image bands, measured
};

// Each factor's lower-band design as loaded, measured by FFTW: gain 1 at DC,
// within 0.03 dB up to 0.9 of the low rate's Nyquist, and the stop band from
// where the first image of that band begins (2 - 0.95351 of it).
class clFIRDesign : public testing::TestWithParam<MultiRateDesignCase>
{
};

TEST_P(clFIRDesign, MeasuredResponse)
{
    const MultiRateDesignCase &c = GetParam();
    FIRProbe Stage;
    ASSERT_TRUE(Stage.Initialize(c.lFactor, 0, false, 0));
    const std::vector<double> vecTaps = Stage.Taps();
    EXPECT_EQ(int32_t(vecTaps.size()), c.lTaps);
    EXPECT_DOUBLE_EQ(clFIRMultiRate::GetCutoff(c.lFactor), 0.95351 / c.lFactor);
    double dSum = 0.0;
    for (double d : vecTaps)
        dSum += d;
    EXPECT_NEAR(dSum, 1.0, 1e-12);

    const std::vector<double> vecMag = Magnitude(vecTaps, 16384);
    const double dLowNyquist = 1.0 / double(c.lFactor);
    const BandGains Pass = BandDb(vecMag, 0.0, 0.9 * dLowNyquist);
    const BandGains Stop = BandDb(vecMag, (2.0 - 0.95351) * dLowNyquist, 1.0);
    std::printf("factor %d, %zu taps: pass %.4f .. %.4f dB, stop band %.1f dB\n", c.lFactor, vecTaps.size(),
                Pass.dMin, Pass.dMax, -Stop.dMax);
    EXPECT_GT(Pass.dMin, -0.03);
    EXPECT_LT(Pass.dMax, 1e-6);
    EXPECT_LT(Stop.dMax, -c.dAttenuation);
}

INSTANTIATE_TEST_SUITE_P(Factors, clFIRDesign,
                         testing::Values(MultiRateDesignCase{2, 255, 159.5}, MultiRateDesignCase{3, 383, 159.0},
                                         MultiRateDesignCase{4, 511, 159.0}, MultiRateDesignCase{8, 1023, 159.0}));

// The upper band is the lower-band design of its tap count mirrored about
// half the Nyquist frequency: |H(1 - f)| of the lower design, the alternating
// sum of the taps 1, and (2x) the full stop band below the low rate's Nyquist.
TEST(clFIRMultiRate, UpperBandIsTheMirroredDesign)
{
    for (int32_t lFactor : {2, 3, 4, 8})
    {
        const int32_t lTaps = clFIRMultiRate::GetDefaultTaps(lFactor, true);
        FIRProbe Upper;
        FIRProbe Lower;
        ASSERT_TRUE(Upper.Initialize(lFactor, 0, true, 0));
        ASSERT_TRUE(Lower.Initialize(lFactor, 0, false, lTaps));
        const std::vector<double> vecUpper = Upper.Taps();
        ASSERT_EQ(int32_t(vecUpper.size()), lTaps);
        double dAlternating = 0.0;
        for (size_t k = 0; k < vecUpper.size(); k++)
            dAlternating += (k % 2 == 0 ? 1.0 : -1.0) * vecUpper[k];
        EXPECT_NEAR(dAlternating, 1.0, 1e-12) << lFactor;
        const std::vector<double> vecUp = Magnitude(vecUpper, 4096);
        const std::vector<double> vecLow = Magnitude(Lower.Taps(), 4096);
        for (size_t k = 0; k < vecUp.size(); k++)
            ASSERT_NEAR(vecUp[k], vecLow[vecLow.size() - 1 - k], 1e-12) << "factor " << lFactor << ", point " << k;
    }
    FIRProbe Upper2;
    ASSERT_TRUE(Upper2.Initialize(2, 0, true, 0));
    const std::vector<double> vecMag = Magnitude(Upper2.Taps(), 16384);
    EXPECT_LT(BandDb(vecMag, 0.0, 1.0 - (2.0 - 0.95351) / 2.0).dMax, -159.5);
    EXPECT_GT(BandDb(vecMag, 1.0 - 0.9 / 2.0, 1.0).dMin, -0.03);
}

// The 255-tap 2x interpolator delays by 127 high-rate samples: an impulse
// comes out as twice the taps, sample 127 twice the centre tap, symmetric
// about it.
TEST(clFIRMultiRate, InterpolatorImpulseResponse)
{
    FIRProbe Stage;
    ASSERT_TRUE(Stage.Initialize(2, 0, false, 0));
    const std::vector<double> vecTaps = Stage.Taps();
    ASSERT_EQ(vecTaps.size(), 255u);
    std::vector<double> vecIn(200, 0.0);
    vecIn[0] = 1.0;
    Stage.Put(vecIn.data(), 200);
    Stage.Reset();
    Stage.Put(vecIn.data(), 200);
    std::vector<double> vecOut(400);
    ASSERT_TRUE(Stage.Get(vecOut.data(), 400));
    EXPECT_FALSE(Stage.Get(vecOut.data(), 1));
    // The filtering may run by blocks of another arithmetic: equal to the
    // last bits of the largest tap.
    const double dTolerance = 1e-15;
    EXPECT_NEAR(vecOut[127], 2.0 * vecTaps[127], dTolerance);
    EXPECT_EQ(size_t(std::max_element(vecOut.begin(), vecOut.end()) - vecOut.begin()), 127u);
    for (size_t k = 0; k < 255; k++)
        EXPECT_NEAR(vecOut[k], 2.0 * vecTaps[k], dTolerance) << k;
    for (size_t k = 1; k <= 127; k++)
        EXPECT_NEAR(vecOut[127 - k], vecOut[127 + k], dTolerance) << k;
    for (size_t k = 255; k < 400; k++)
        EXPECT_NEAR(vecOut[k], 0.0, dTolerance) << k;
}

// The decimator computes only the kept outputs, yet they equal every
// factor-th sample of the direct convolution with the taps, the first
// included, across gets of any size.
TEST(clFIRMultiRate, DecimatorKeepsEveryFactorthOutput)
{
    for (int32_t lFactor : {2, 3, 4, 8})
    {
        FIRProbe Probe;
        ASSERT_TRUE(Probe.Initialize(lFactor, 0, false, 0));
        const std::vector<double> vecTaps = Probe.Taps();
        clFIRDecimator Down;
        ASSERT_TRUE(Down.Initialize(lFactor, 0, false, 0));
        const std::vector<double> vecIn = RandomVector<double>(size_t(lFactor) * 700, uint32_t(lFactor));
        Down.Put(vecIn.data(), int32_t(vecIn.size()));
        std::vector<double> vecOut;
        for (int32_t lBlock : {1, 99, 600})
        {
            std::vector<double> vecBlock(static_cast<size_t>(lBlock));
            ASSERT_TRUE(Down.Get(vecBlock.data(), lBlock));
            vecOut.insert(vecOut.end(), vecBlock.begin(), vecBlock.end());
        }
        EXPECT_FALSE(Down.Get(vecOut.data(), 1));
        for (size_t i = 0; i < vecOut.size(); i++)
        {
            const size_t n = i * size_t(lFactor);
            long double ldRef = 0.0L;
            for (size_t k = 0; k < vecTaps.size() && k <= n; k++)
                ldRef += (long double)vecTaps[k] * vecIn[n - k];
            ASSERT_NEAR(vecOut[i], double(ldRef), 1e-13) << "factor " << lFactor << ", output " << i;
        }
    }
}

// The phase parameter moves the energy forward while the magnitude stays
// that of the linear-phase design's pass and stop bands.
TEST(clFIRMultiRate, MinimumPhaseDesign)
{
    FIRProbe Linear;
    FIRProbe Minimum;
    ASSERT_TRUE(Linear.Initialize(2, 0, false, 0));
    ASSERT_TRUE(Minimum.InitializeMinimumPhase(2, 0, false, 0, 0.0));
    const std::vector<double> vecMin = Minimum.Taps();
    const size_t sizePeak = size_t(std::max_element(vecMin.begin(), vecMin.end(),
                                                    [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                                   vecMin.begin());
    EXPECT_LT(sizePeak, 20u);
    const std::vector<double> vecMag = Magnitude(vecMin, 4096);
    std::printf("minimum phase, %zu taps: pass %.4f dB, stop band %.1f dB\n", vecMin.size(),
                BandDb(vecMag, 0.0, 0.45).dMin, -BandDb(vecMag, 0.5233, 1.0).dMax);
    EXPECT_GT(BandDb(vecMag, 0.0, 0.45).dMin, -0.05);
    EXPECT_LT(BandDb(vecMag, 0.0, 0.45).dMax, 0.05);
    EXPECT_LT(BandDb(vecMag, 0.5233, 1.0).dMax, -120.0);
    FIRProbe Upper;
    ASSERT_TRUE(Upper.InitializeMinimumPhase(2, 0, true, 0, 0.0));
    const std::vector<double> vecUpper = Upper.Taps();
    ASSERT_EQ(vecUpper.size(), vecMin.size());
    for (size_t k = 0; k < vecMin.size(); k++)
        EXPECT_DOUBLE_EQ(vecUpper[k], (k % 2 == 0 ? 1.0 : -1.0) * vecMin[k]) << k;
}

TEST(clFIRMultiRate, RefusedSetUps)
{
    clFIRDecimator Stage;
    for (int32_t lFactor : {0, 1, 5, 6, 16})
    {
        EXPECT_FALSE(Stage.Initialize(lFactor, 0, false, 0)) << lFactor;
        EXPECT_EQ(Stage.GetFactor(), lFactor);
        EXPECT_FALSE(Stage.InitializeMinimumPhase(lFactor, 0, false, 0, 0.0)) << lFactor;
        EXPECT_EQ(clFIRMultiRate::GetDefaultTaps(lFactor, false), 0);
    }
    ExpectMessage<std::range_error>([&] { Stage.Initialize(2, 0, false, -3); }, "clDSPOp::FIRDesign(): lTaps <= 0");
}

// Get waits for a whole block and takes nothing until then; Reset empties the
// queue.
TEST(clFIRMultiRate, GetWaitsForAWholeBlock)
{
    clFIRInterpolator Up;
    clFIRDecimator Down;
    ASSERT_TRUE(Up.Initialize(3, 0, false, 0));
    ASSERT_TRUE(Down.Initialize(3, 0, false, 0));
    const std::vector<double> vecIn = RandomVector<double>(12, 5);
    std::vector<double> vecOut(36, -7.0);
    Up.Put(vecIn.data(), 6);
    Down.Put(vecIn.data(), 6);
    EXPECT_FALSE(Up.Get(vecOut.data(), 36));
    EXPECT_FALSE(Down.Get(vecOut.data(), 4));
    EXPECT_FALSE(Down.Get(vecOut.data(), 0));
    for (double d : vecOut)
        EXPECT_EQ(d, -7.0);
    Up.Put(vecIn.data() + 6, 6);
    Down.Put(vecIn.data() + 6, 6);
    EXPECT_TRUE(Up.Get(vecOut.data(), 36));
    EXPECT_TRUE(Down.Get(vecOut.data(), 4));
    Down.Put(vecIn.data(), 2);
    Down.Reset();
    Down.Put(vecIn.data(), 1);
    EXPECT_FALSE(Down.Get(vecOut.data(), 1));
}

}  // namespace
