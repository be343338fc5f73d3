#include "dsp/resample/clIIRMultiRate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/dsp/resample/ResponseTestSupport.h"

namespace
{

// The filter's impulse response at the high rate: a unit impulse through the
// interpolator, divided by the factor it multiplies by.
std::vector<double> StageImpulseResponse(int32_t lFactor, bool bUpperBand, int32_t lInputs)
{
    clIIRInterpolator Stage;
    EXPECT_TRUE(Stage.Initialize(lFactor, 0, bUpperBand));
    std::vector<double> vecIn(size_t(lInputs), 0.0);
    vecIn[0] = 1.0;
    Stage.Put(vecIn.data(), lInputs);
    std::vector<double> vecH(size_t(lInputs) * size_t(lFactor));
    EXPECT_TRUE(Stage.Get(vecH.data(), int32_t(vecH.size())));
    for (double &d : vecH)
        d /= double(lFactor);
    return vecH;
}

struct TableCase
{
    int32_t lFactor;
    bool bUpperBand;
    int32_t lSections;
    // Bands as fractions of the high rate.
    double dPassFrom, dPassTo;
    double dRippleMin, dRippleMax;  // dB
    double dStopFrom, dStopTo;
    double dAttenuation;  // dB, measured
};

// The elliptic tables as loaded and run by the stage, measured by FFTW on the
// impulse response (its poles decay below 1e-16 within 16384 samples).
class clIIRTable : public testing::TestWithParam<TableCase>
{
};

TEST_P(clIIRTable, MeasuredResponse)
{
    const TableCase &c = GetParam();
    int32_t lSections = 0;
    ASSERT_NE(clIIRMultiRate::GetTable(c.lFactor, c.bUpperBand, &lSections), nullptr);
    EXPECT_EQ(lSections, c.lSections);

    const std::vector<double> vecH = StageImpulseResponse(c.lFactor, c.bUpperBand, 16384);
    const int32_t lPoints = int32_t(vecH.size());  // resolution: 1 / (2 x points) of the rate
    const std::vector<double> vecMag = Magnitude(vecH, lPoints);
    // Fractions of the rate are twice as large as fractions of the Nyquist.
    const BandGains Pass = BandDb(vecMag, 2.0 * c.dPassFrom, 2.0 * c.dPassTo);
    const BandGains Stop = BandDb(vecMag, 2.0 * c.dStopFrom, 2.0 * c.dStopTo);
    std::printf("factor %d %s: pass %.4f .. %.4f dB, stop band %.2f dB\n", c.lFactor,
                c.bUpperBand ? "upper" : "lower", Pass.dMin, Pass.dMax, -Stop.dMax);
    EXPECT_GE(Pass.dMin, c.dRippleMin);
    EXPECT_LE(Pass.dMax, c.dRippleMax);
    EXPECT_LE(Stop.dMax, -c.dAttenuation);
    // Unity gain at DC (lower band) or at half the rate (upper band).
    EXPECT_NEAR(vecMag[c.bUpperBand ? size_t(lPoints) : 0], 1.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Tables, clIIRTable,
                         testing::Values(TableCase{2, false, 10, 0.0, 0.24375, -0.1001, 1e-6, 0.25, 0.5, 124.8},
                                         TableCase{2, true, 10, 0.25625, 0.5, -0.1001, 1e-6, 0.0, 0.25, 124.8},
                                         TableCase{3, false, 10, 0.0, 0.1625, -1e-6, 0.1001, 1.0 / 6.0, 0.5, 125.0},
                                         TableCase{3, true, 9, 0.3417, 0.5, -0.1001, 1e-6, 0.0, 1.0 / 3.0, 121.09}));

TEST(clIIRMultiRate, UnsupportedFactorKeepsTheFilter)
{
    clIIRInterpolator Stage;
    ASSERT_TRUE(Stage.Initialize(2, 0, false));
    for (int32_t lFactor : {0, 1, 4, 8, -2})
    {
        EXPECT_FALSE(Stage.Initialize(lFactor, 0, false)) << lFactor;
        EXPECT_EQ(Stage.GetFactor(), lFactor);
        int32_t lSections = -1;
        EXPECT_EQ(clIIRMultiRate::GetTable(lFactor, false, &lSections), nullptr);
        EXPECT_EQ(lSections, 0);
    }
}

// A constant settles to the same constant, up and down, at both factors
// (within the tables' 15 digits).
TEST(clIIRMultiRate, ConstantSettlesToItself)
{
    for (int32_t lFactor : {2, 3})
    {
        clIIRInterpolator Up;
        clIIRDecimator Down;
        ASSERT_TRUE(Up.Initialize(lFactor, 0, false));
        ASSERT_TRUE(Down.Initialize(lFactor, 0, false));
        const std::vector<double> vecOnes(6000, 1.0);
        Up.Put(vecOnes.data(), 6000);
        std::vector<double> vecUp(size_t(6000 * lFactor));
        ASSERT_TRUE(Up.Get(vecUp.data(), int32_t(vecUp.size())));
        Down.Put(vecOnes.data(), 6000);
        std::vector<double> vecDown(size_t(6000 / lFactor));
        ASSERT_TRUE(Down.Get(vecDown.data(), int32_t(vecDown.size())));
        for (size_t n = vecUp.size() - 200; n < vecUp.size(); n++)
            EXPECT_NEAR(vecUp[n], 1.0, 1e-6) << "up, factor " << lFactor << ", sample " << n;
        for (size_t n = vecDown.size() - 50; n < vecDown.size(); n++)
            EXPECT_NEAR(vecDown[n], 1.0, 1e-6) << "down, factor " << lFactor << ", sample " << n;
    }
}

// A tone above the low rate's Nyquist is removed by the decimator while a
// pass-band sine keeps its level.
TEST(clIIRMultiRate, DecimatorRemovesTheStopBand)
{
    for (int32_t lFactor : {2, 3})
    {
        clIIRDecimator Down;
        ASSERT_TRUE(Down.Initialize(lFactor, 0, false));
        const size_t sizeCount = 3 * 8192;
        const double dWanted = 0.05 / double(lFactor);  // cycles per high-rate sample
        const double dStopTone = 0.8 / double(lFactor);
        std::vector<double> vecIn = Sine(sizeCount, dWanted);
        const std::vector<double> vecTone = Sine(sizeCount, dStopTone, 1.0);
        for (size_t n = 0; n < sizeCount; n++)
            vecIn[n] = 0.5 * vecIn[n] + 0.5 * vecTone[n];
        Down.Put(vecIn.data(), int32_t(sizeCount));
        std::vector<double> vecOut(sizeCount / size_t(lFactor));
        ASSERT_TRUE(Down.Get(vecOut.data(), int32_t(vecOut.size())));
        const double dResidual = SineResidualDb(vecOut, 2000, dWanted * double(lFactor));
        std::printf("factor %d decimator: stop-band tone at %.1f dB of the sine\n", lFactor, dResidual);
        EXPECT_LT(dResidual, -120.0);
    }
}

// Get waits for a whole block: false with nothing taken, then true once more
// is put; Reset empties the queue.
TEST(clIIRMultiRate, GetWaitsForAWholeBlock)
{
    clIIRInterpolator Up;
    clIIRDecimator Down;
    ASSERT_TRUE(Up.Initialize(2, 0, false));
    ASSERT_TRUE(Down.Initialize(2, 0, false));
    const std::vector<double> vecIn = Sine(10, 0.01, 0.3);
    std::vector<double> vecOut(20, -7.0);
    Up.Put(vecIn.data(), 5);
    Down.Put(vecIn.data(), 5);
    EXPECT_FALSE(Up.Get(vecOut.data(), 20));
    EXPECT_FALSE(Down.Get(vecOut.data(), 5));
    EXPECT_FALSE(Up.Get(vecOut.data(), 0));
    EXPECT_FALSE(Down.Get(vecOut.data(), 0));
    for (double d : vecOut)
        EXPECT_EQ(d, -7.0);
    Up.Put(vecIn.data() + 5, 5);
    Down.Put(vecIn.data() + 5, 5);
    EXPECT_TRUE(Up.Get(vecOut.data(), 20));
    EXPECT_TRUE(Down.Get(vecOut.data(), 5));
    EXPECT_FALSE(Up.Get(vecOut.data(), 1));

    // The output of one put of ten equals that of two puts of five.
    clIIRInterpolator Whole;
    ASSERT_TRUE(Whole.Initialize(2, 0, false));
    Whole.Put(vecIn.data(), 10);
    std::vector<double> vecWhole(20);
    ASSERT_TRUE(Whole.Get(vecWhole.data(), 20));
    Up.Reset();
    Up.Put(vecIn.data(), 5);
    Up.Put(vecIn.data() + 5, 5);
    ASSERT_TRUE(Up.Get(vecOut.data(), 20));
    for (size_t n = 0; n < 20; n++)
        EXPECT_DOUBLE_EQ(vecOut[n], vecWhole[n]) << n;
}

}  // namespace
