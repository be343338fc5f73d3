#include "dsp/resample/clPolyphaseDesign.h"

#include <gtest/gtest.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/sdm/clDeltaSigma.h"

namespace
{

struct DesignProbe : clPolyphaseDesign
{
    using clPolyphaseDesign::dInvRatio;
    using clPolyphaseDesign::dpChebyshevWindow;
    using clPolyphaseDesign::dpCoeffs;
    using clPolyphaseDesign::dpKaiserWindow;
    using clPolyphaseDesign::dRatio;
    using clPolyphaseDesign::lLength;
    using clPolyphaseDesign::lPhases;
    using clPolyphaseDesign::lRemainder;
    using clPolyphaseDesign::lTaps;
    using clPolyphaseDesign::lWindowLen;
};

double MiddlePhaseSum(const clPolyphaseDesign &Design)
{
    std::vector<double> Phase(Design.GetTaps());
    Design.GetPhase(Phase.data(), Design.GetPhases() / 2);
    double dSum = 0.0;
    for (double d : Phase)
        dSum += d;
    return dSum;
}

// Magnitude response of h, zero-padded to lSize points, by FFTW: bin k is
// the frequency k / lSize of the prototype's rate.
std::vector<double> Magnitude(const double *dpH, int32_t lLength, int32_t lSize)
{
    std::vector<double> In(lSize, 0.0);
    std::copy(dpH, dpH + lLength, In.begin());
    std::vector<fftw_complex> Out(lSize / 2 + 1);
    fftw_plan Plan = fftw_plan_dft_r2c_1d(lSize, In.data(), Out.data(), FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    std::vector<double> Mag(lSize / 2 + 1);
    for (size_t k = 0; k < Mag.size(); k++)
        Mag[k] = std::hypot(Out[k][0], Out[k][1]);
    return Mag;
}

struct DesignCase
{
    const char *cpName;
    int32_t lInRate;   // 0: design by lRatio
    int32_t lOutRate;
    int32_t lRatio;
    bool bShort;
    bool bMinPhase;
    int32_t lP;
    int32_t lQ;
    int32_t lTaps;
    int32_t lRemainder;
    bool bDecimate;
    bool bKaiser;
    int32_t lDelay;  // -1: minimum phase, checked below 1/8 of the taps
};

class PolyphaseDesignTable : public testing::TestWithParam<DesignCase>
{
};

TEST_P(PolyphaseDesignTable, ParametersWindowDelayAndScale)
{
    const DesignCase &Case = GetParam();
    DesignProbe Design;
    if (Case.lInRate != 0)
        Design.Initialize(Case.lInRate, Case.lOutRate, Case.bShort, Case.bMinPhase);
    else
        Design.Initialize(Case.lRatio, Case.bShort, Case.bMinPhase);
    int32_t lP = 0;
    int32_t lQ = 0;
    Design.GetRatio(&lP, &lQ);
    EXPECT_EQ(lP, Case.lP);
    EXPECT_EQ(lQ, Case.lQ);
    EXPECT_EQ(Design.GetPhases(), Case.lP);
    EXPECT_EQ(Design.GetTaps(), Case.lTaps);
    EXPECT_EQ(Design.GetLength(), Case.lP * Case.lTaps);
    EXPECT_EQ(Design.lRemainder, Case.lRemainder);
    EXPECT_EQ(Design.IsDecimator(), Case.bDecimate);
    EXPECT_EQ(Design.dpKaiserWindow != nullptr, Case.bKaiser);
    EXPECT_EQ(Design.dpChebyshevWindow != nullptr, !Case.bKaiser);
    EXPECT_EQ(Design.lWindowLen, Design.GetLength());
    EXPECT_NEAR(Design.dRatio * Design.dInvRatio, 1.0, 1e-15);
    EXPECT_NEAR(MiddlePhaseSum(Design), 1.0, 1e-13);
    // Every phase carries the same gain: the whole prototype sums to P.
    double dTotal = 0.0;
    for (int32_t j = 0; j < Design.GetLength(); j++)
        dTotal += Design.GetCoefficients()[j];
    EXPECT_NEAR(dTotal, double(Case.lP), 1e-9 * Case.lP);
    if (Case.lDelay >= 0)
    {
        EXPECT_EQ(Design.GetDelay(), Case.lDelay);
        // Linear phase: the peak sits at lLength / 2.
        const double *dpH = Design.GetCoefficients();
        const int32_t lMid = Design.GetLength() / 2;
        for (int32_t j = 0; j < Design.GetLength(); j++)
            ASSERT_LE(std::fabs(dpH[j]), dpH[lMid]) << "index " << j;
    }
    else
    {
        EXPECT_LT(Design.GetDelay(), Case.lTaps / 8);
    }
}

// clang-format off
const DesignCase DesignCases[] = {
    {"Rates44100To48000",   44100,  48000,   0, false, false, 160, 147,  117, 3900, false, true,   58},
    {"Rates44100To176400",  44100, 176400,   0, false, false,   4,   1,  117,    0, false, false,  58},
    {"Rates96000To48000",   96000,  48000,   0, false, false,   1,   2,  383,    0, true,  true,  191},
    {"RatioMinus2",             0,      0,  -2, false, false,   1,   2,  383,    0, true,  true,  191},
    {"RatioMinus49",            0,      0, -49, false, false,   1,  49, 9361,    0, true,  true, 4680},
    {"Rates490000To10000", 490000,  10000,   0, false, false,   1,  49, 9359,    0, true,  true, 4679},
    {"Rates48000To44100",   48000,  44100,   0, false, false, 147, 160,  209, 3900, true,  true,  104},
    {"Ratio8Short",             0,      0,   8, true,  false,   8,   1,   71,    0, false, false,  35},
    {"Ratio1",                  0,      0,   1, false, false,   1,   1,  117,    0, false, false,  58},
    {"EqualRates",          48000,  48000,   0, false, false,   1,   1,  117,    0, false, false,  58},
    {"Rates96000To48000ShortMin", 96000, 48000, 0, true, true,  1,   2,  255,    0, true,  true,   -1},
    {"Ratio4MinPhase",          0,      0,   4, false, true,    4,   1,  117,    0, false, false,  -1},
    {"RatioMinus3ShortMin",     0,      0,  -3, true,  true,    1,   3,  381,    0, true,  true,   -1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Designs, PolyphaseDesignTable, testing::ValuesIn(DesignCases),
                         [](const testing::TestParamInfo<DesignCase> &Info) { return std::string(Info.param.cpName); });

}  // namespace
