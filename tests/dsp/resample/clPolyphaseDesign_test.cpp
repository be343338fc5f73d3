/*
 * Checks the design of polyphase low-pass prototypes: their size, window, delay, gain, frequency
 * response and phase conversion, and what remains after a refused design. A prototype holds its
 * phases interleaved, so phase p consists of the coefficients p, p + P, p + 2P and so on.
 * DesignProbe opens internal members for inspection, and Magnitude turns coefficients into a
 * spectrum. Initialize gives a normalised design; tests that overwrite coefficients or call
 * MinimumPhase themselves must call Normalize afterwards where they rely on unit gain.
 */
#include "dsp/resample/clPolyphaseDesign.h"

#include <gtest/gtest.h>
#include <fftw3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>


namespace
{

// The using-declarations republish these base members as public, so tests can read window pointers
// and overwrite coefficients without changing the class.
struct DesignProbe : clPolyphaseDesign
{
    using clPolyphaseDesign::bDecimate;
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

// Sums the taps of phase P/2, the one Normalize scales to 1. For 160 phases that is phase 80. The
// buffer must hold GetTaps() values, because GetPhase fills one per tap.
double DesignMiddlePhaseSum(const clPolyphaseDesign &Design)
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
    // lSize must be at least lLength, or the copy would run past the buffer. The zeros behind the
    // taps only sample the same response on a finer grid.
    std::vector<double> In(lSize, 0.0);
    std::copy(dpH, dpH + lLength, In.begin());
    std::vector<fftw_complex> Out(lSize / 2 + 1);
    // Planning with FFTW_ESTIMATE leaves the input untouched, so the buffer may be filled before
    // the plan is made. A real input needs just lSize / 2 + 1 bins, and the transform is not
    // scaled: bin 0 is the plain sum of the taps.
    fftw_plan Plan = fftw_plan_dft_r2c_1d(lSize, In.data(), Out.data(), FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    std::vector<double> Mag(lSize / 2 + 1);
    for (size_t k = 0; k < Mag.size(); k++)
        Mag[k] = std::hypot(Out[k][0], Out[k][1]);
    return Mag;
}

// One row of the design table. Rates and a whole ratio are separate ways in and need not agree on
// the size: 490000 to 10000 Hz gives 9359 taps, while ratio -49 gives 9361 with the same factors 1
// and 49.
struct DesignCase
{
    const char *cpName;
    int32_t lInRate;   // 0: design by lRatio
    int32_t lOutRate;
    int32_t lRatio;
    bool bShort;
    bool bMinPhase;
    // Output rate over input rate in lowest terms: 44100 to 48000 is 160/147. lP is also the
    // number of phases, and a negative lRatio becomes lQ.
    int32_t lP;
    int32_t lQ;
    // Taps per phase, not of the whole prototype, whose length is lP * lTaps: 160 * 117 = 18720
    // for 44100 to 48000.
    int32_t lTaps;
    // In the rows with rates this is the larger rate modulo the smaller: 48000 and 44100 leave
    // 3900 in either direction, 176400 and 44100 leave 0.
    int32_t lRemainder;
    bool bDecimate;
    // The rows with lQ = 1 use the Chebyshev window and the others Kaiser, so 44100 to 48000
    // counts as Kaiser although it raises the rate.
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
    // An input rate of 0 cannot be a real one, so it selects the overload that takes a whole
    // ratio.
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
    // Exactly one of the two window pointers may be set; the other kind has to be null, not merely
    // unused.
    EXPECT_EQ(Design.dpKaiserWindow != nullptr, Case.bKaiser);
    EXPECT_EQ(Design.dpChebyshevWindow != nullptr, !Case.bKaiser);
    EXPECT_EQ(Design.lWindowLen, Design.GetLength());
    EXPECT_NEAR(Design.dRatio * Design.dInvRatio, 1.0, 1e-15);
    // Unit gain is exact for the middle phase, which sets the scale. The other phases only come
    // close, hence the wider tolerance for the total below.
    EXPECT_NEAR(DesignMiddlePhaseSum(Design), 1.0, 1e-13);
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
        // For 160 phases of 117 taps the centre is index 9360. The right side of the comparison
        // has no fabs, so the peak must be positive as well.
        const int32_t lMid = Design.GetLength() / 2;
        for (int32_t j = 0; j < Design.GetLength(); j++)
            ASSERT_LE(std::fabs(dpH[j]), dpH[lMid]) << "index " << j;
    }
    else
    {
        // Minimum phase gathers the energy at the start: with 255 taps the delay must be below 31,
        // where linear phase would have 127.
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

namespace
{

// The 44.1 -> 48 kHz prototype runs at 160 x 44100 Hz; bins of a 2^20-point
// transform are 6.7 Hz apart. Levels are relative to the DC gain.
constexpr int32_t lResponseSize = 1 << 20;
// 7056000 Hz, the rate at which the interleaved prototype is sampled. It fits this conversion
// alone, so BinOf is wrong for any other ratio.
constexpr double dProtoRate = 160.0 * 44100.0;
constexpr double dNyquist = 22050.0;

int32_t BinOf(double dHz)
{
    return int32_t(std::lround(dHz / dProtoRate * lResponseSize));
}

// The pass band is checked up to 0.8 of the input Nyquist frequency, 17640 Hz, and the stop band
// from 1.1 of it, 24255 Hz. The transition between them is left unchecked.
TEST(PolyphaseDesignResponse, Rates44100To48000FlatPassBandDeepStopBand)
{
    const clPolyphaseDesign *pDesign = clPolyphaseDesign::GetShared(44100, 48000, false, false);
    const std::vector<double> Mag = Magnitude(pDesign->GetCoefficients(), pDesign->GetLength(), lResponseSize);
    const double dDC = Mag[0];
    // The DC bin is the sum of the taps, one for each of the 160 phases. The levels below are
    // divided by it so that they are relative to unity gain.
    EXPECT_NEAR(dDC, 160.0, 1e-9);
    double dWorstPass = 0.0;
    for (int32_t k = 0; k <= BinOf(0.8 * dNyquist); k++)
        dWorstPass = std::max(dWorstPass, std::fabs(20.0 * std::log10(Mag[k] / dDC)));
    EXPECT_LT(dWorstPass, 1e-6) << "pass-band deviation in dB";
    double dWorstStop = -400.0;
    // Adding 1e-300 turns a bin of exactly 0 into -6000 dB instead of minus infinity. That lies
    // below the starting value of -400 and so cannot become the maximum.
    for (size_t k = BinOf(1.1 * dNyquist); k < Mag.size(); k++)
        dWorstStop = std::max(dWorstStop, 20.0 * std::log10(Mag[k] / dDC + 1e-300));
    EXPECT_LE(dWorstStop, -190.0) << "stop-band level in dB";
}

TEST(PolyphaseDesignResponse, MinimumPhaseKeepsMagnitudeAndFrontLoadsEnergy)
{
    const clPolyphaseDesign *pLinear = clPolyphaseDesign::GetShared(44100, 48000, false, false);
    const clPolyphaseDesign *pMin = clPolyphaseDesign::GetShared(44100, 48000, false, true);
    // Length and taps must match before the loops below, which use one index for both coefficient
    // arrays and for both spectra.
    ASSERT_EQ(pMin->GetLength(), pLinear->GetLength());
    ASSERT_EQ(pMin->GetTaps(), pLinear->GetTaps());
    EXPECT_NEAR(DesignMiddlePhaseSum(*pMin), 1.0, 1e-13);
    const std::vector<double> MagL = Magnitude(pLinear->GetCoefficients(), pLinear->GetLength(), lResponseSize);
    const std::vector<double> MagM = Magnitude(pMin->GetCoefficients(), pMin->GetLength(), lResponseSize);
    double dWorstPass = 0.0;
    // Compared bin by bin with the linear-phase response rather than with unity, so this measures
    // what the phase conversion itself changed.
    for (int32_t k = 0; k <= BinOf(0.8 * dNyquist); k++)
        dWorstPass = std::max(dWorstPass, std::fabs(20.0 * std::log10(MagM[k] / MagL[k])));
    double dWorstStop = -400.0;
    for (size_t k = BinOf(1.1 * dNyquist); k < MagM.size(); k++)
        dWorstStop = std::max(dWorstStop, 20.0 * std::log10(MagM[k] / MagM[0] + 1e-300));
    EXPECT_LT(dWorstPass, 1e-5);
    EXPECT_LE(dWorstStop, -190.0);
    // Of all filters with one magnitude response the minimum-phase one has
    // the largest partial energies: at every length its head holds at least
    // as much as the linear-phase head (whose energy sits around the centre).
    const double *dpMin = pMin->GetCoefficients();
    const double *dpLin = pLinear->GetCoefficients();
    const int32_t lLength = pMin->GetLength();
    double dMinAll = 0.0;
    double dLinAll = 0.0;
    for (int32_t j = 0; j < lLength; j++)
    {
        dMinAll += dpMin[j] * dpMin[j];
        dLinAll += dpLin[j] * dpLin[j];
    }
    // Filters of equal magnitude response have equal energy by Parseval's theorem, which makes the
    // partial sums below comparable.
    EXPECT_NEAR(dMinAll / dLinAll, 1.0, 1e-6);
    double dMinHead = 0.0;
    double dLinHead = 0.0;
    int32_t lBelow = 0;
    for (int32_t j = 0; j < lLength; j++)
    {
        dMinHead += dpMin[j] * dpMin[j];
        dLinHead += dpLin[j] * dpLin[j];
        // The slack of 2e-7 of the total energy covers the small differences the conversion leaves
        // between the two responses. Counting the misses gives one report instead of thousands.
        if (dMinHead < dLinHead - 2e-7 * dLinAll)
            lBelow++;
        // Reached once, after 4680 of 18720 taps. The linear-phase centre at 9360 is still far
        // off, so that head holds almost nothing while the minimum-phase head is nearly complete.
        if (j + 1 == lLength / 4)
        {
            EXPECT_GT(dMinHead / dMinAll, 0.98);
            EXPECT_LT(dLinHead / dLinAll, 1e-6);
        }
    }
    EXPECT_EQ(lBelow, 0);
    EXPECT_LT(pMin->GetDelay(), pMin->GetTaps() / 10);
}

}  // namespace

namespace
{

// One refused request and its message. cpMessage must match the whole text, including the class
// and method prefix where there is one.
struct BadDesign
{
    int32_t lInRate;  // 0 with lOutRate 0: design by lRatio
    int32_t lOutRate;
    int32_t lRatio;
    const char *cpMessage;
    // Rows that leave this out ask for linear phase; the two that set it pass the size checks and
    // fail only in the phase conversion.
    bool bMinPhase = false;
};

// Every parameter of a design, coefficients aside.
std::vector<double> Fields(const DesignProbe &Design)
{
    // The 32-bit integers and flags convert to double exactly, so comparing two of these vectors
    // with == compares the parameters without loss.
    int32_t lP, lQ;
    Design.GetRatio(&lP, &lQ);
    return {Design.dRatio, Design.dInvRatio, double(Design.bDecimate), double(Design.lRemainder),
            double(Design.lTaps), double(Design.lLength), double(Design.lPhases), double(lP), double(lQ)};
}

// Every refusal comes before anything is allocated: the previous design
// stays intact.
TEST(PolyphaseDesignErrors, RefusedDesignsKeepThePreviousCoefficients)
{
    // A coefficient block may hold at most INT32_MAX / 8 = 268435455 doubles. Ratio 3000000 at 117
    // taps per phase would need 351 million. Ratio -20000000 already fails on its taps, about 191
    // per unit of the ratio, or 3.8 billion. INT32_MIN has no positive counterpart in 32 bits, so
    // its lQ cannot be formed.
    const BadDesign Cases[] = {
        {0, 48000, 0, "lInRate == 0 || lOutRate == 0"},
        {44100, 0, 0, "lInRate == 0 || lOutRate == 0"},
        {0, 0, 0, "lRatioP == 0"},
        {-1, 48000, 0, "clDSPOp::SmallestCommonMultiple(): either input is 0"},
        {1, 1048577, 0, "clDSPOp::SmallestCommonMultiple(): maximum factor exceeded"},
        // Sizes that do not fit 32 bits (taps) or a coefficient block (length).
        {INT32_MAX, 1, 0, "clPolyphaseDesign::Initialize(): lTaps > INT32_MAX"},
        {2000000, 1, 0, "clPolyphaseDesign::Initialize(): lPhases * lTaps * sizeof(double) > INT32_MAX"},
        {0, 0, 3000000, "clPolyphaseDesign::Initialize(): lPhases * lTaps * sizeof(double) > INT32_MAX"},
        {0, 0, -20000000, "clPolyphaseDesign::Initialize(): lTaps > INT32_MAX"},
        {0, 0, INT32_MIN, "clPolyphaseDesign::Initialize(): lRatioQ > INT32_MAX"},
        // 2101001 taps: a minimum-phase transform of 2^27 extended values.
        {0, 0, -11000, "clPolyphaseDesign::MinimumPhase(): lLength too large", true},
        {11000, 1, 0, "clPolyphaseDesign::MinimumPhase(): lLength too large", true},
    };
    // A single object goes through the whole list, so damage done by one refused request would
    // also show in the rows after it.
    DesignProbe Design;
    Design.Initialize(44100, 48000, false, false);
    const std::vector<double> FieldsBefore = Fields(Design);
    const double *dpBefore = Design.GetCoefficients();
    const std::vector<double> Before(dpBefore, dpBefore + Design.GetLength());
    for (const BadDesign &Case : Cases)
    {
        try
        {
            if (Case.lInRate != 0 || Case.lOutRate != 0)
                Design.Initialize(Case.lInRate, Case.lOutRate, false, Case.bMinPhase);
            else
                Design.Initialize(Case.lRatio, false, Case.bMinPhase);
            // Does not leave the loop body: the checks of the previous design below still run for
            // this row.
            ADD_FAILURE() << "no error for " << Case.cpMessage;
        }
        catch (const std::range_error &e)
        {
            EXPECT_STREQ(e.what(), Case.cpMessage);
        }
        EXPECT_EQ(Fields(Design), FieldsBefore) << Case.cpMessage;
        // Asserted before std::equal, which reads Before.size() values from the design. The
        // pointer comparison after it also rules out a new block with equal contents.
        ASSERT_EQ(Design.GetLength(), int32_t(Before.size())) << Case.cpMessage;
        EXPECT_EQ(Design.GetCoefficients(), dpBefore);
        EXPECT_TRUE(std::equal(Before.begin(), Before.end(), Design.GetCoefficients())) << Case.cpMessage;
    }
}

// A middle phase summing to 0 (or too little to invert), or to NaN or an
// infinity, has no scale: refused, the coefficients left as they were rather
// than made infinite or NaN.
TEST(PolyphaseDesignErrors, NormalizeRefusesAMiddlePhaseWithoutAFiniteScale)
{
    // 2^-1070 is not 0, but its reciprocal overflows to infinity, so it counts as a zero sum.
    // Twice 2^1023 overflows in the sum itself, and infinity minus infinity is NaN; both have no
    // finite scale although two of the taps are ordinary numbers.
    struct Row
    {
        double dFirst, dSecond;  // taps 0 and 1 of the middle phase
        const char *cpMessage;   // null: scaled
    } Rows[] = {
        {1.0, -1.0, "clPolyphaseDesign::Normalize(): middle phase sums to 0"},
        {0.0, 0.0, "clPolyphaseDesign::Normalize(): middle phase sums to 0"},
        {0x1p-1070, 0.0, "clPolyphaseDesign::Normalize(): middle phase sums to 0"},
        {std::nan(""), 1.0, "clPolyphaseDesign::Normalize(): middle phase sum is not finite"},
        {HUGE_VAL, 1.0, "clPolyphaseDesign::Normalize(): middle phase sum is not finite"},
        {HUGE_VAL, -HUGE_VAL, "clPolyphaseDesign::Normalize(): middle phase sum is not finite"},
        {0x1p1023, 0x1p1023, "clPolyphaseDesign::Normalize(): middle phase sum is not finite"},
        {0.75, -0.25, nullptr},
    };
    for (const Row &r : Rows)
    {
        DesignProbe Design;
        Design.Initialize(3, true, false);  // 3 phases of 71 taps, middle phase 1
        // With the designed taps cleared, the sum of the middle phase is just dFirst + dSecond.
        // Taps 0 and 1 of phase 1 lie at indexes 1 and 4, three apart.
        std::fill(Design.dpCoeffs, Design.dpCoeffs + Design.lLength, 0.0);
        // A value outside the middle phase shows whether the scale reaches the whole prototype or
        // just the phase it was measured on.
        Design.dpCoeffs[0] = 5.0;  // phase 0
        Design.dpCoeffs[1] = r.dFirst;
        Design.dpCoeffs[4] = r.dSecond;
        const std::vector<double> Before(Design.dpCoeffs, Design.dpCoeffs + Design.lLength);
        try
        {
            Design.Normalize();
            EXPECT_EQ(r.cpMessage, nullptr) << "no error";
        }
        catch (const std::range_error &e)
        {
            ASSERT_NE(r.cpMessage, nullptr) << e.what();
            EXPECT_STREQ(e.what(), r.cpMessage);
            // Bit for bit: a NaN compares unequal to itself.
            EXPECT_EQ(std::memcmp(Before.data(), Design.dpCoeffs, Before.size() * sizeof(double)), 0) << r.dFirst;
            continue;
        }
        // The middle phase summed to 0.75 - 0.25 = 0.5, so the scale is 2: 5 becomes 10, 0.75
        // becomes 1.5 and -0.25 becomes -0.5. A power of two loses no bits, which permits exact
        // comparison.
        EXPECT_EQ(Design.dpCoeffs[0], 10.0);
        EXPECT_EQ(Design.dpCoeffs[1], 1.5);
        EXPECT_EQ(Design.dpCoeffs[4], -0.5);
        EXPECT_DOUBLE_EQ(DesignMiddlePhaseSum(Design), 1.0);
    }
}

TEST(PolyphaseDesignErrors, MinimumPhaseRefusesTransformsTooLargeBeforeAllocating)
{
    // Republishes lLength alone, so the test can claim a huge prototype without allocating one.
    struct Probe : clPolyphaseDesign
    {
        using clPolyphaseDesign::lLength;
    } Design;
    Design.Initialize(2, false, false);
    const int32_t lLength = Design.lLength;
    // 2^22 taps need N = 2^28 extended values, beyond a 32-bit byte count.
    Design.lLength = 1 << 22;
    // The coefficient block is still the small one, so the size check must come before any
    // coefficient is read. EXPECT_THROW sees only the type, so the inner handler checks the text
    // and rethrows.
    EXPECT_THROW(
        {
            try
            {
                Design.MinimumPhase(0.0);
            }
            catch (const std::range_error &e)
            {
                EXPECT_STREQ(e.what(), "clPolyphaseDesign::MinimumPhase(): lLength too large");
                throw;
            }
        },
        std::range_error);
    // Puts the true length back, so the object matches its coefficient block again before it is
    // destroyed.
    Design.lLength = lLength;
}

// A stop-band null (a bin of magnitude 0) must stay a null: [0.5, 0.5] has
// an exact zero at the Nyquist frequency. Taking 0 for its log magnitude
// (unity gain) gives about +0.02 there, the floor's logarithm below 0.002.
TEST(PolyphaseDesignMinimumPhase, NullBinsStayNulls)
{
    // Ratio 1 has a single phase, so the coefficients are an ordinary filter that can be
    // overwritten with the two-tap example.
    clPolyphaseDesign Design;
    Design.Initialize(1, true, false);
    double *dpH = Design.GetCoefficients();
    std::fill(dpH, dpH + Design.GetLength(), 0.0);
    dpH[0] = 0.5;
    dpH[1] = 0.5;
    // Converts in place: dpH is read again below, so a mix of 0 must keep both the length and the
    // coefficient buffer.
    Design.MinimumPhase(0.0);
    double dDC = 0.0;
    double dNyquist = 0.0;
    for (int32_t j = 0; j < Design.GetLength(); j++)
    {
        dDC += dpH[j];
        // Alternating signs evaluate the response at half the sampling rate. For the taps 0.5 and
        // 0.5 that is 0.5 - 0.5 = 0, while the plain sum is 1.
        dNyquist += (j % 2 ? -dpH[j] : dpH[j]);
    }
    EXPECT_NEAR(dDC, 1.0, 1e-3);
    EXPECT_LT(std::fabs(dNyquist), 0.005);
}

// Intermediate phase: four times the taps, the peak near dMix x lLength / 2,
// the same pass band as the linear-phase design.
TEST(PolyphaseDesignMinimumPhase, IntermediatePhaseQuadruplesTheLength)
{
    clPolyphaseDesign Linear;
    Linear.Initialize(2, false, false);
    clPolyphaseDesign Design;
    Design.Initialize(2, false, false);
    Design.MinimumPhase(0.75);
    // The conversion spreads the response over a longer prototype with other taps in the middle
    // phase, so the scale has to be set again before that phase is checked.
    Design.Normalize();
    ASSERT_EQ(Design.GetTaps(), 4 * 117);
    ASSERT_EQ(Design.GetLength(), 2 * 4 * 117);
    EXPECT_NEAR(DesignMiddlePhaseSum(Design), 1.0, 1e-13);
    // Fetched after the conversion, since a prototype of four times the length does not fit the
    // earlier block.
    const double *dpH = Design.GetCoefficients();
    const int32_t lPeak = int32_t(std::max_element(dpH, dpH + Design.GetLength(),
                                                   [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                                  dpH);
    // The length is 936, so the peak is expected near 0.75 * 468 = 351, give or take 29.25. A mix
    // of 0 would put it near the start and linear phase at 468.
    EXPECT_NEAR(lPeak, 0.75 * Design.GetLength() / 2, Design.GetLength() / 32.0);
    // 16384 points hold both the 234-tap and the 936-tap prototype, and one common size makes bin
    // k the same frequency in both spectra.
    const int32_t lSize = 1 << 14;
    const std::vector<double> MagL = Magnitude(Linear.GetCoefficients(), Linear.GetLength(), lSize);
    const std::vector<double> MagM = Magnitude(dpH, Design.GetLength(), lSize);
    // Pass band to 0.8 of the input Nyquist frequency: bins up to 0.2 x lSize / 2.
    for (int32_t k = 0; k <= lSize / 10; k++)
        ASSERT_NEAR(20.0 * std::log10(MagM[k] / MagL[k]), 0.0, 1e-3) << "bin " << k;
}

// The window is kept per kind and length: a reused one shows through a mark
// put into it, a recomputed one does not.
TEST(PolyphaseDesignWindow, ReusedForTheSameKindAndLength)
{
    struct Probe : clPolyphaseDesign
    {
        using clPolyphaseDesign::dpChebyshevWindow;
        using clPolyphaseDesign::dpKaiserWindow;
    } Design;
    Design.Initialize(44100, 48000, false, false);
    const double dFirst = Design.GetCoefficients()[0];
    // If the first coefficient were 0, doubling it would change nothing and the check for reuse
    // would pass without proving anything.
    ASSERT_NE(dFirst, 0.0);
    // Marks a window value that belongs to phase 0. The middle phase, 80, keeps its sum and
    // therefore its scale, so the first coefficient must come out exactly doubled.
    Design.dpKaiserWindow[0] *= 2.0;
    Design.Initialize(44100, 48000, false, false);
    EXPECT_EQ(Design.GetCoefficients()[0], 2.0 * dFirst);
    // Ratio 4 needs the other kind of window, and making it drops the marked Kaiser window. The
    // final design must therefore compute it anew and return to the first value.
    Design.Initialize(4, false, false);
    EXPECT_EQ(Design.dpKaiserWindow, nullptr);
    EXPECT_NE(Design.dpChebyshevWindow, nullptr);
    Design.Initialize(44100, 48000, false, false);
    EXPECT_EQ(Design.dpChebyshevWindow, nullptr);
    EXPECT_EQ(Design.GetCoefficients()[0], dFirst);
}

// With 147 phases, tap 2 of phase 1 is coefficient 1 + 2 * 147 = 295. The first, second, middle
// and last phase cover both ends of the interleaving.
TEST(PolyphaseDesignPhases, GetPhaseGathersEveryLPhasesTap)
{
    clPolyphaseDesign Design;
    Design.Initialize(48000, 44100, true, false);
    const int32_t lPhases = Design.GetPhases();
    std::vector<double> Phase(Design.GetTaps());
    for (int32_t p : {0, 1, lPhases / 2, lPhases - 1})
    {
        Design.GetPhase(Phase.data(), p);
        for (int32_t k = 0; k < Design.GetTaps(); k++)
            ASSERT_EQ(Phase[k], Design.GetCoefficients()[p + k * lPhases]) << "phase " << p << " tap " << k;
    }
}

// Judges the rates by sign and factor, not by the size of the design: INT32_MAX to 1 is accepted
// here, yet Initialize refuses the same rates because the taps do not fit. The largest factor
// accepted is 1048576.
TEST(PolyphaseDesignRates, CanConvert)
{
    const struct
    {
        int32_t lIn;
        int32_t lOut;
        bool bCan;
    } Cases[] = {
        {44100, 48000, true}, {48000, 44100, true}, {0, 48000, false},   {-1, 48000, false},
        {48000, -1, false},   {1, 1048577, false},  {1, 1048576, true},  {INT32_MAX, 1, true},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(clPolyphaseDesign::CanConvert(Case.lIn, Case.lOut), Case.bCan) << Case.lIn << " -> " << Case.lOut;
}

}  // namespace
