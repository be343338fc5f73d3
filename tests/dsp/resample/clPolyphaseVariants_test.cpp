/*
 * Checks polyphase resampler designs against tables of expected values and against independently
 * computed kernels. A table row pairs a deferred build of a design with the shape or frequency
 * response it must have, and the parameterised tests build the design and compare. Hand-written
 * tests cover what a row cannot express: reuse of a window between two calls of Initialize, the
 * Lanczos formula, and minimum against linear phase. Refused arguments are tested on a design that
 * is already finished, because a throwing Initialize must leave it unchanged. The last tests cover
 * the CanConvert predicates and the shared Xtr cache, where pointer equality shows that equal
 * arguments give one design.
 */
#include "dsp/resample/clPolyphaseVariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "clDesignResponse.h"
#include "dsp/resample/clPolyphaseXtr.h"

namespace
{

using GaussProbe = Probe<clPolyphaseGauss>;
using HalfbandProbe = Probe<clPolyphaseHalfband>;
using MQAProbe = Probe<clPolyphaseMQA>;
using LanczosProbe = Probe<clPolyphaseLanczos>;
using XtrProbe = Probe<clPolyphaseXtr>;
using OctaProbe = Probe<clPolyphaseOcta>;

// Fixture for the rows of ShapeCases, which run under the name Designs/VariantShapes. The plain
// TEST cases below share the suite name but run as VariantShapes without the prefix, so a filter
// for one does not select the other. The row's cpName becomes part of the test name, so it has to
// be unique in its table and made of letters, digits and underscores.
class VariantShapes : public testing::TestWithParam<DesignShapeCase>
{
};

// The numbers in a row are the up factor, the down factor and the taps per phase. HalfbandDown,
// for example, goes from 48000 to 44100, which reduces to 147 / 160, and its 255 taps are
// stretched by the down factor: 255 * 160 / 147 = 277.6, rounded up to 278. Gauss99AsKind1
// stretches 255 by 2 to 510 and expects the odd count 509. Xtr expects 1154 taps for ratio -2 but
// 1155 for 88200 to 44100, so the ratio and the rate overloads need rows of their own.
TEST_P(VariantShapes, FactorsTapsWindowAndUnitMiddlePhase)
{
    const DesignShapeCase &Case = GetParam();
    // Design has to stay in scope for the whole test: spDesign below is a reference into it, and
    // its window pointer and window length are read again at the end.
    const Made Design = Case.fnMake();
    const std::unique_ptr<clPolyphaseDesign> &spDesign = Design.spDesign;
    ExpectShape(Case, *spDesign);
    // The middle phase carries the normalisation, so its taps must add up to one whatever the up
    // factor is.
    EXPECT_NEAR(MiddlePhaseSum(*spDesign), 1.0, 1e-12);
    // ASSERT ends the test at the first NaN or infinity; EXPECT would print a line for each bad
    // tap, and there can be thousands.
    for (int32_t j = 0; j < spDesign->GetLength(); j++)
        ASSERT_TRUE(std::isfinite(spDesign->GetCoefficients()[j])) << j;

    // The window is computed again from the type and parameter in the row, at the full prototype
    // length (phases times taps), not at the length of one phase.
    const std::vector<double> Expected = ExpectedWindow(Case.Window, Case.dParam, spDesign->GetLength());
    if (Expected.empty())
    {
        // No window, or one made before the phase conversion lengthened the
        // prototype.
        EXPECT_NE(Design.ulWindowLen, uint32_t(spDesign->GetLength()));
        // Gauss6Intermediate ends here: its row expects 1020 taps, four times the 255 of the
        // Gauss7Minimum row, so a window of the original length no longer matches the prototype.
        return;
    }
    // The lengths must agree before the comparison, since std::equal takes its count from Expected
    // alone and would read past the end of a shorter dpWindow.
    ASSERT_EQ(Design.ulWindowLen, uint32_t(spDesign->GetLength()));
    // The comparison is exact, without a tolerance, so a reordered floating-point expression on
    // either side can make it fail.
    EXPECT_TRUE(std::equal(Expected.begin(), Expected.end(), Design.dpWindow));
}

// clang-format off
const DesignShapeCase ShapeCases[] = {
    {"Gauss0Ratio1",          Make<clPolyphaseGauss>(1, 0u),                     1,   1,   127, false, eWin::Gaussian, 0.175},
    {"Gauss0RatioMinus2",     Make<clPolyphaseGauss>(-2, 0u),                    1,   2,   253, true,  eWin::Gaussian, 0.175},
    {"Gauss1Up",              Make<clPolyphaseGauss>(44100, 48000, 1u),        160, 147,   255, false, eWin::Gaussian, 0.175},
    {"Gauss2Ratio4",          Make<clPolyphaseGauss>(4, 2u),                     4,   1,   511, false, eWin::Gaussian, 0.125},
    {"Gauss3Ratio2",          Make<clPolyphaseGauss>(2, 3u),                     2,   1,  4095, false, eWin::Gaussian, 0.125},
    {"Gauss4RatioMinus3",     Make<clPolyphaseGauss>(-3, 4u),                    1,   3, 12285, true,  eWin::Gaussian, 0.125},
    {"Gauss5Ratio8",          Make<clPolyphaseGauss>(8, 5u),                     8,   1,   255, false, eWin::Gaussian, 0.128},
    {"Gauss6Intermediate",    Make<clPolyphaseGauss>(8, 6u),                     8,   1,  1020, false, eWin::None,     0.0},
    {"Gauss7Minimum",         Make<clPolyphaseGauss>(8, 7u),                     8,   1,   255, false, eWin::Gaussian, 0.128},
    {"Gauss99AsKind1",        Make<clPolyphaseGauss>(96000, 48000, 99u),         1,   2,   509, true,  eWin::Gaussian, 0.175},
    {"HalfbandRatioMinus3",   Make<clPolyphaseHalfband>(-3, 7.0),                1,   3,   765, true,  eWin::Kaiser,   7.0},
    {"HalfbandRatioMinus2",   Make<clPolyphaseHalfband>(-2, 7.0),                1,   2,   510, true,  eWin::Kaiser,   7.0},
    {"HalfbandUp",            Make<clPolyphaseHalfband>(44100, 88200, 5.0),      2,   1,   255, false, eWin::Kaiser,   5.0},
    {"HalfbandDown",          Make<clPolyphaseHalfband>(48000, 44100, 7.0),    147, 160,   278, true,  eWin::Kaiser,   7.0},
    {"MQARatio8",             Make<clPolyphaseMQA>(8, false),                    8,   1,    47, false, eWin::Nuttall,  0.0},
    {"MQAMinimumPhase",       Make<clPolyphaseMQA>(44100, 352800, true),         8,   1,    47, false, eWin::Nuttall,  0.0},
    {"Lanczos23Ratio8",       Make<clPolyphaseLanczos>(8, uint16_t(23), false),  8,   1,    47, false, eWin::None,     0.0},
    {"Lanczos3Rates",         Make<clPolyphaseLanczos>(44100, 88200, uint16_t(3), true), 2, 1, 7, false, eWin::None, 0.0},
    {"XtrRatioMinus2",        Make<clPolyphaseXtr>(-2, false, false),            1,   2,  1154, true,  eWin::Kaiser,   8.75},
    {"XtrRatesHalf",          Make<clPolyphaseXtr>(88200, 44100, false, false),  1,   2,  1155, true,  eWin::Kaiser,   8.75},
    {"XtrRatioMinus49",       Make<clPolyphaseXtr>(-49, false, false),           1,  49, 28274, true,  eWin::Kaiser,   8.75},
    {"XtrShortUp",            Make<clPolyphaseXtr>(44100, 705600, false, true), 16,   1,   255, false, eWin::Kaiser,   8.75},
    {"XtrLongUp",             Make<clPolyphaseXtr>(44100, 705600, true, false), 16,   1,   577, false, eWin::Kaiser,   8.75},
    {"XtrShortRatioMinus2",   Make<clPolyphaseXtr>(-2, true, true),              1,   2,   510, true,  eWin::Kaiser,   8.75},
    {"OctaStage",             Make<clPolyphaseOcta>(8, false, int32_t(0)),       8,   1,    15, false, eWin::Chebyshev, 0x1p-32},
    {"OctaStageGauss",        Make<clPolyphaseOcta>(2, false, int32_t(1)),       2,   1,    39, false, eWin::Gaussian, 0.125},
    {"OctaConvKaiser",        Make<clPolyphaseOcta>(4, true, int32_t(1)),        4,   1,    19, false, eWin::Kaiser,   8.75},
    {"OctaConvGaussDown",     Make<clPolyphaseOcta>(-2, true, int32_t(2)),       1,   2,   191, true,  eWin::Gaussian, 0.128},
    {"OctaConvFlatTopDown",   Make<clPolyphaseOcta>(48000, 44100, true, int32_t(0)), 147, 160, 21, true, eWin::HFT248D, 0.0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Designs, VariantShapes, testing::ValuesIn(ShapeCases),
                         [](const testing::TestParamInfo<DesignShapeCase> &Info) { return std::string(Info.param.cpName); });

// The tap count grows with the down factor, so two nearby rates with a small common divisor give a
// very long filter.
TEST(VariantShapes, GaussDecimatingByRatesMultipliesTheTapsByTheDownFactor)
{
    // 48 -> 44.1 kHz: T = 255 * 160 made odd, N = 5 997 453. Shape only: the
    // response of this design is measured in the Release response table.
    GaussProbe Design;
    // The skip has to come before Initialize, which does the expensive work; constructing the
    // probe alone computes no taps.
    if (bSanitized)
        GTEST_SKIP() << "six million taps: Release build only";
    Design.Initialize(48000, 44100, 1u);
    // 255 * 160 = 40800 is even, so one tap is dropped to give 40799.
    EXPECT_EQ(Design.GetTaps(), 40799);
    // 40799 taps in each of 147 phases make 5997453 coefficients, about 48 MB of doubles.
    EXPECT_EQ(Design.GetLength(), 5997453);
}

// A window may be kept between calls only if both its length and its sigma match. Comparing the
// length alone would pass here for the wrong window, because kinds 1 and 5 both use 255 taps per
// phase and differ only in sigma, 0.175 against 0.128.
TEST(VariantShapes, GaussKeepsTheWindowOnlyForTheSameSigma)
{
    // Kind 1 then kind 5 at one rate pair: the same N, another sigma; the
    // second design must equal a fresh kind-5 design.
    GaussProbe Reused;
    Reused.Initialize(44100, 48000, 1u);
    const double *dpFirstWindow = Reused.dpWindow;
    // The risky step: the length is unchanged from the call before, so only the check of sigma
    // forces a new window.
    Reused.Initialize(44100, 48000, 5u);
    GaussProbe Fresh;
    Fresh.Initialize(44100, 48000, 5u);
    // Equal lengths are asserted first because std::equal below reads Fresh.lLength values from
    // the reused design as well.
    ASSERT_EQ(Reused.GetLength(), Fresh.GetLength());
    EXPECT_TRUE(std::equal(Fresh.dpCoeffs, Fresh.dpCoeffs + Fresh.lLength, Reused.dpCoeffs));
    // The same shape again keeps the window block itself.
    const double *dpSecondWindow = Reused.dpWindow;
    // With length and sigma both unchanged, the window pointer must stay the same, and the
    // coefficients computed from the kept window must still equal those of the fresh design.
    Reused.Initialize(44100, 48000, 5u);
    EXPECT_EQ(Reused.dpWindow, dpSecondWindow);
    EXPECT_TRUE(std::equal(Fresh.dpCoeffs, Fresh.dpCoeffs + Fresh.lLength, Reused.dpCoeffs));
    (void)dpFirstWindow;
}

// The expected kernel is written out here from the formula, so the test does not depend on the
// code that builds the design.
TEST(VariantShapes, LanczosIsTheNormalisedKernelOverTheWholePrototype)
{
    // n sin(pi x) sin(pi x / n) / (pi x)^2 at x = (i - h) n / h, each phase
    // summing to one after the normalisation.
    for (int32_t lRatio : {1, 2, 5})
    {
        // A new probe for each ratio, so that no state of an earlier design can influence the
        // next.
        LanczosProbe Design;
        Design.Initialize(lRatio, uint16_t(23), false);
        const int32_t lN = Design.GetLength();
        // Order 23 gives 2 * 23 + 1 = 47 taps per phase, so the lengths are 47, 94 and 235.
        ASSERT_EQ(lN, lRatio * 47);
        // Integer division: h is 23, 47 and 117. For ratio 2 the length 94 is even, so there are
        // 47 taps before the centre and 46 after it, and the prototype is not symmetric end to
        // end.
        const int32_t lH = lN / 2;
        std::vector<double> Kernel(lN);
        double dSum = 0.0;
        for (int32_t i = 0; i < lN; i++)
        {
            // Maps tap i to the kernel's argument. With ratio 2, i = 0 gives -47 * 23 / 47 = -23,
            // the edge of the kernel, while the last tap, i = 93, gives 46 * 23 / 47 = 22.5 and is
            // still inside it.
            const double dX = double(i - lH) * 23.0 / double(lH);
            const double dPiX = M_PI * dX;
            // The centre is set to the limit 1 because the formula would divide zero by zero
            // there. From |x| = 23 outwards the kernel is exactly zero, where the sines would
            // leave a rounding residue.
            Kernel[i] = dX == 0.0 ? 1.0 : std::fabs(dX) >= 23.0 ? 0.0 : 23.0 * std::sin(dPiX) * std::sin(dPiX / 23.0) / (dPiX * dPiX);
            // Sums the phase that holds the centre tap. For ratio 5 these are the taps 2, 7, 12
            // and so on, and the centre 117 is among them as 117 % 5 = 2. For ratio 1 the
            // condition holds for every tap.
            if (i % lRatio == lRatio / 2)
                dSum += Kernel[i];
        }
        // One divisor, the sum of the middle phase, scales the whole prototype. Dividing each
        // phase by a sum of its own would give slightly different taps and miss the tolerance of
        // 1e-14.
        for (int32_t i = 0; i < lN; i++)
            EXPECT_NEAR(Design.dpCoeffs[i], Kernel[i] / dSum, 1e-14) << "ratio " << lRatio << " tap " << i;
    }
    // Order 0 with one phase is the identity rather than 0/0.
    LanczosProbe Identity;
    // Order 0 gives 2 * 0 + 1 = 1 tap, and h = 0 would be the divisor in the mapping above.
    Identity.Initialize(1, uint16_t(0), false);
    ASSERT_EQ(Identity.GetLength(), 1);
    EXPECT_EQ(Identity.dpCoeffs[0], 1.0);
}

// Turning a design into minimum phase may change when its energy arrives, but not its magnitude
// response. Both designs therefore use the same rates and differ only in the third argument.
TEST(VariantShapes, MinimumPhaseKeepsTheMagnitudeAndMovesThePeakForward)
{
    XtrProbe Linear;
    XtrProbe Minimum;
    Linear.Initialize(44100, 352800, false, false);
    Minimum.Initialize(44100, 352800, true, false);
    // This conversion must keep the length, unlike the Gauss6Intermediate row of the shape table.
    ASSERT_EQ(Minimum.GetLength(), Linear.GetLength());
    EXPECT_NEAR(MiddlePhaseSum(Minimum), 1.0, 1e-12);
    // 288 is the middle index of 577 taps, the count the shape table expects for a long
    // up-sampling Xtr design. The delay is thus counted in taps of one phase, not in taps of the
    // whole prototype.
    EXPECT_EQ(Linear.GetDelay(), 288);
    EXPECT_LT(Minimum.GetDelay(), 20);
    // The response is measured at the output rate, 8 * 44100 = 352800 Hz. The two frequencies lie
    // 2050 Hz below and above 22050 Hz, half the input rate.
    const clDesignResponse L = MeasureDesign(Linear, 8.0 * 44100, 20000.0, 24100.0);
    const clDesignResponse M = MeasureDesign(Minimum, 8.0 * 44100, 20000.0, 24100.0);
    EXPECT_NEAR(M.dEdgeDb, L.dEdgeDb, 1e-4);
    // The floor gets a far wider tolerance than the edge: at around -108 dB, the level XtrX8
    // expects, a tiny absolute error already shifts the value visibly in decibels.
    EXPECT_NEAR(M.dFloorDb, L.dFloorDb, 1.0);
}

// A refused Initialize on a finished design, with its exception.
struct RefusalCase
{
    // Appears in the failure messages. For rows of OtherRefusals its prefix also selects the class
    // under test.
    const char *cpName;
    // Takes the base class so that calls to different Initialize signatures fit into one table.
    std::function<void(clPolyphaseVariant &)> fnCall;
    // Compared with the exception's text character for character, so rewording a message in the
    // library means changing the row too.
    const char *cpMessage;
    bool bRuntime;
};

// Stores an Initialize call for later, with its arguments copied into the closure so that it can
// outlive the expression in the table. The argument types are deduced from the row, so a cast
// there decides the type that Initialize receives. The static_cast is not checked at run time: the
// design passed in must really be a P, and pairing a row with a probe of another class is
// undefined behaviour.
template <typename P, typename... Args>
std::function<void(clPolyphaseVariant &)> Call(Args... Arg)
{
    return [=](clPolyphaseVariant &Design) { static_cast<P &>(Design).Initialize(Arg...); };
}

// clang-format off
const RefusalCase GaussRefusals[] = {
    {"RatioZero",     Call<clPolyphaseGauss>(0, 1u), "clPolyphaseGauss::Initialize(): lRatioP == 0", false},
    {"RateZero",      Call<clPolyphaseGauss>(0, 48000, 1u), "clDSPOp::SmallestCommonMultiple(): either input is 0", false},
    {"UpTooLarge",    Call<clPolyphaseGauss>(1, 1048583, 1u), "clDSPOp::SmallestCommonMultiple(): maximum factor exceeded", false},
    // 4095 taps times a down factor of 2^31 - 1 does not fit 32 bits.
    {"TapsOverflow",  Call<clPolyphaseGauss>(-2147483647, 3u), "clPolyphaseGauss::Initialize(): lTaps out of range", false},
    {"RatioMin",      Call<clPolyphaseGauss>(INT32_MIN, 1u), "clPolyphaseGauss::Initialize(): lRatioP out of range", false},
    {"LengthOverflow", Call<clPolyphaseGauss>(1048576, 3u), "clPolyphaseDesign::Initialize(): lPhases * lTaps * sizeof(double) > INT32_MAX", false},
    {"PhaseTooLarge", Call<clPolyphaseGauss>(48000, 44100, 7u), "clPolyphaseDesign::MinimumPhase(): lLength too large", false},
};
// A row's name must start with Halfband, MQA, Lanczos or Xtr to reach the matching probe; any
// other name is run on an OctaProbe. A new class needs a branch in the test below as well as its
// rows here.
const RefusalCase OtherRefusals[] = {
    {"HalfbandZero",  Call<clPolyphaseHalfband>(0, 7.0), "clPolyphaseHalfBand::Initialize(): lRatioP == 0", false},
    {"MQAZero",       Call<clPolyphaseMQA>(0, false), "clPolyphaseMQA::Initialize(): lRatioP == 0", false},
    {"MQANegative",   Call<clPolyphaseMQA>(-1, false), "clPolyphaseMQA::Initialize(): lRatioP < 0", false},
    {"MQADecimation", Call<clPolyphaseMQA>(48000, 44100, false), "clPolyphaseMQA::Initialize(): decimation", false},
    {"LanczosZero",   Call<clPolyphaseLanczos>(0, uint16_t(23), false), "lRatioP <= 0", false},
    {"LanczosDown",   Call<clPolyphaseLanczos>(48000, 44100, uint16_t(23), false), "lInRate > lOutRate", false},
    {"XtrZero",       Call<clPolyphaseXtr>(0, false, false), "clPolyphaseXtr::Initialize(): lRatioP == 0", false},
    {"XtrRateZero",   Call<clPolyphaseXtr>(44100, 0, false, false), "clDSPOp::SmallestCommonMultiple(): either input is 0", false},
    {"OctaZero",      Call<clPolyphaseOcta>(0, true, int32_t(0)), "clPolyphaseOcta::Initialize(): lRatioP == 0", false},
    {"OctaNegative",  Call<clPolyphaseOcta>(-2, false, int32_t(0)), "clPolyphaseOcta::Initialize(): lRatioP < 0", false},
    {"OctaDecimation", Call<clPolyphaseOcta>(88200, 44100, false, int32_t(0)), "clPolyphaseOcta::Initialize(): decimation", false},
};
// clang-format on

template <typename P>
void ExpectRefusals(const RefusalCase *pCases, size_t nCases, const std::function<void(P &)> &fnPrepare)
{
    // Each row gets its own newly prepared design, so damage done by one refusal cannot hide or
    // cause a failure in the next.
    for (size_t i = 0; i < nCases; i++)
    {
        const RefusalCase &Case = pCases[i];
        P Design;
        fnPrepare(Design);
        // The snapshot is taken after fnPrepare, so it records a finished design, not an empty one
        // that a failed call could hardly change.
        const Snapshot Before(Design);
        try
        {
            Case.fnCall(Design);
            // Records the failure and carries on, so the state is still compared and the remaining
            // rows still run.
            ADD_FAILURE() << Case.cpName << ": no exception";
        }
        catch (const std::range_error &e)
        {
            // Only std::range_error is handled. An exception of another type leaves the loop and
            // fails the test without running the rows after it.
            EXPECT_STREQ(e.what(), Case.cpMessage) << Case.cpName;
        }
        // Catches an Initialize that writes factors, window or coefficients before its last check
        // has passed.
        EXPECT_TRUE(Snapshot(Design) == Before) << Case.cpName << " changed the design";
    }
}

// Refusals happen at different depths. RatioMin fails at once, since -INT32_MIN does not fit in
// int32_t. LengthOverflow gets as far as the size check, with 1048576 phases * 4095 taps * 8
// bytes, about 34 GB against a limit of 2 GB. PhaseTooLarge is refused by the phase conversion, so
// a complete linear-phase length has been worked out by then. The earlier design has to survive in
// all of these cases.
TEST(VariantRefusals, LeaveThePreviousDesignAsItWas)
{
    ExpectRefusals<GaussProbe>(GaussRefusals, std::size(GaussRefusals),
                               [](GaussProbe &D) { D.Initialize(44100, 48000, 1u); });
    // Each other class refuses on a design of its own kind.
    for (const RefusalCase &Case : OtherRefusals)
    {
        const std::string strName = Case.cpName;
        // rfind with position 0 can match only at the start, so comparing with 0 is a prefix test
        // that does not search the rest of the name.
        if (strName.rfind("Halfband", 0) == 0)
            ExpectRefusals<HalfbandProbe>(&Case, 1, [](HalfbandProbe &D) { D.Initialize(4, 7.0); });
        else if (strName.rfind("MQA", 0) == 0)
            ExpectRefusals<MQAProbe>(&Case, 1, [](MQAProbe &D) { D.Initialize(4, false); });
        else if (strName.rfind("Lanczos", 0) == 0)
            ExpectRefusals<LanczosProbe>(&Case, 1, [](LanczosProbe &D) { D.Initialize(4, uint16_t(23), false); });
        else if (strName.rfind("Xtr", 0) == 0)
            ExpectRefusals<XtrProbe>(&Case, 1, [](XtrProbe &D) { D.Initialize(-2, false, false); });
        else
            ExpectRefusals<OctaProbe>(&Case, 1, [](OctaProbe &D) { D.Initialize(8, false, 0); });
    }
}

struct RateTestCase
{
    const char *cpName;
    // A closure without parameters, because the CanConvert functions take different numbers of
    // arguments.
    std::function<bool()> fnTest;
    bool bExpected;
};

// CanConvert answers false where Initialize throws: zero rates, negative rates and the up factor
// 1048583 all give a plain false. The MQA rows show that its rule is not simply an integer ratio:
// 384000 / 44100 = 1280 / 147 is accepted, while 96000 / 44100 = 320 / 147 is refused. Gauss kind
// 0 needs an integer ratio upwards, whereas kinds 1 and 5 also take fractional ones. For Octa the
// last argument lifts the integer restriction.
TEST(VariantRates, CanConvert)
{
    // clang-format off
    const RateTestCase Cases[] = {
        {"MQA44100To384000",      [] { return clPolyphaseMQA::CanConvert(44100, 384000); }, true},
        {"MQA44100To96000",       [] { return clPolyphaseMQA::CanConvert(44100, 96000); }, false},
        {"MQA44100To88200",       [] { return clPolyphaseMQA::CanConvert(44100, 88200); }, true},
        {"MQADown",               [] { return clPolyphaseMQA::CanConvert(88200, 44100); }, false},
        {"Gauss0NonInteger",      [] { return clPolyphaseGauss::CanConvert(44100, 48000, 0); }, false},
        {"Gauss0Integer",         [] { return clPolyphaseGauss::CanConvert(44100, 176400, 0); }, true},
        {"Gauss0Down",            [] { return clPolyphaseGauss::CanConvert(88200, 44100, 0); }, false},
        {"Gauss1NonInteger",      [] { return clPolyphaseGauss::CanConvert(44100, 48000, 1); }, true},
        {"Gauss5Down",            [] { return clPolyphaseGauss::CanConvert(48000, 44100, 5); }, true},
        {"GaussUpTooLarge",       [] { return clPolyphaseGauss::CanConvert(1, 1048583, 1); }, false},
        {"LanczosDown",           [] { return clPolyphaseLanczos::CanConvert(48000, 44100); }, false},
        {"LanczosInteger",        [] { return clPolyphaseLanczos::CanConvert(44100, 352800); }, true},
        {"LanczosNonInteger",     [] { return clPolyphaseLanczos::CanConvert(44100, 48000); }, false},
        {"OctaInteger",           [] { return clPolyphaseOcta::CanConvert(44100, 352800, false); }, true},
        {"OctaNonInteger",        [] { return clPolyphaseOcta::CanConvert(44100, 48000, false); }, false},
        {"OctaAnyRatioDown",      [] { return clPolyphaseOcta::CanConvert(48000, 44100, true); }, true},
        {"ZeroGauss",             [] { return clPolyphaseGauss::CanConvert(0, 48000, 1); }, false},
        {"ZeroMQA",               [] { return clPolyphaseMQA::CanConvert(44100, 0); }, false},
        {"ZeroLanczos",           [] { return clPolyphaseLanczos::CanConvert(0, 0); }, false},
        {"NegativeOcta",          [] { return clPolyphaseOcta::CanConvert(-44100, 88200, true); }, false},
    };
    // clang-format on
    for (const RateTestCase &Case : Cases)
        EXPECT_EQ(Case.fnTest(), Case.bExpected) << Case.cpName;
}

// Fixture for the rows of ResponseCases, named in the same way as the shape tests.
class VariantResponses : public testing::TestWithParam<ResponseCase>
{
};

TEST_P(VariantResponses, PassEdgeAndStopBandFloor)
{
    const ResponseCase &Case = GetParam();
    // Checked before fnMake() so that a sanitized build never pays for the heavy design. Rows that
    // leave out the last field get false and run in every build.
    if (bSanitized && Case.bReleaseOnly)
        GTEST_SKIP() << "heavy design: Release build only";
    // Only the design is moved out of the temporary; the window details returned with it are not
    // needed for a response.
    const std::unique_ptr<clPolyphaseDesign> spDesign = Case.fnMake().spDesign;
    ExpectResponse(Case, *spDesign);
}

// Cut-offs as fractions of a Nyquist frequency. The rows that use the constants from here to dLz
// expect about -6.02 dB at the edge, which is 20 log10(0.5): the frequency where the amplitude has
// fallen to one half. Kinds 1, 2 and 4 share dG1 and kinds 5, 6 and 7 share dG5, so changing one
// constant moves several rows.
constexpr double dG0 = 841.0 / 882.0;
constexpr double dG1 = 547.0 / 588.0;
constexpr double dG3 = 3487.0 / 3528.0;
constexpr double dG5 = 27.0 / 32.0;
// The long Xtr design has the higher cut-off, 0.988 against 0.940 for the short one, and pays for
// it with a floor near -110 dB instead of -260 dB. Minimum-phase rows use the same constants, as
// the conversion keeps the magnitude.
constexpr double dXL = 253.0 / 256.0;
constexpr double dXS = 125.0 / 133.0;
constexpr double dMQA = 380.0 / 441.0;
// The Lanczos kernel of order n crosses zero every h / n taps: a cut-off of
// 2n / (2n + 1) of the input Nyquist frequency.
constexpr double dLz = 46.0 / 47.0;

// clang-format off
const ResponseCase ResponseCases[] = {
    {"Gauss1Up",        Make<clPolyphaseGauss>(lA, lB, 1u), lA, lB, dG1, false, -6.021, -187.99},
    {"Gauss2Up",        Make<clPolyphaseGauss>(lA, lB, 2u), lA, lB, dG1, false, -6.021, -309.87},
    {"Gauss3Up",        Make<clPolyphaseGauss>(lA, lB, 3u), lA, lB, dG3, false, -6.021, -292.03},
    {"Gauss4Up",        Make<clPolyphaseGauss>(lA, lB, 4u), lA, lB, dG1, false, -6.021, -292.33},
    {"Gauss5Up",        Make<clPolyphaseGauss>(lA, lB, 5u), lA, lB, dG5, false, -6.021, -311.46},
    {"Gauss6Up",        Make<clPolyphaseGauss>(lA, lB, 6u), lA, lB, dG5, false, -6.021, -311.19, true},
    {"Gauss7Up",        Make<clPolyphaseGauss>(lA, lB, 7u), lA, lB, dG5, false, -6.021, -313.07, true},
    {"Gauss1Down",      Make<clPolyphaseGauss>(lB, lA, 1u), lB, lA, dG1, false, -6.021, -230.27, true},
    {"Gauss5Down",      Make<clPolyphaseGauss>(lB, lA, 5u), lB, lA, dG5, false, -6.021, -270.71, true},
    {"Gauss0X8",        Make<clPolyphaseGauss>(lA, lC, 0u), lA, lC, dG0, false, -6.020, -64.86},
    {"Gauss1X8",        Make<clPolyphaseGauss>(lA, lC, 1u), lA, lC, dG1, false, -6.021, -188.23},
    {"Gauss2X8",        Make<clPolyphaseGauss>(lA, lC, 2u), lA, lC, dG1, false, -6.021, -305.64},
    {"Gauss3X8",        Make<clPolyphaseGauss>(lA, lC, 3u), lA, lC, dG3, false, -6.021, -291.94},
    {"Gauss4X8",        Make<clPolyphaseGauss>(lA, lC, 4u), lA, lC, dG1, false, -6.021, -291.62},
    {"Gauss5X8",        Make<clPolyphaseGauss>(lA, lC, 5u), lA, lC, dG5, false, -6.020, -309.99},
    {"Gauss6X8",        Make<clPolyphaseGauss>(lA, lC, 6u), lA, lC, dG5, false, -6.020, -309.36},
    {"Gauss7X8",        Make<clPolyphaseGauss>(lA, lC, 7u), lA, lC, dG5, false, -6.020, -310.76},
    {"HalfbandUp",      Make<clPolyphaseHalfband>(lA, lB, 7.0), lA, lB, 1.0, false, -6.021, -211.45},
    {"HalfbandDown",    Make<clPolyphaseHalfband>(lB, lA, 7.0), lB, lA, 1.0, false, -6.021, -211.74},
    {"HalfbandX8",      Make<clPolyphaseHalfband>(lA, lC, 7.0), lA, lC, 1.0, false, -6.021, -211.97},
    {"MQAX8",           Make<clPolyphaseMQA>(lA, lC, false), lA, lC, dMQA, false, -6.020, -112.28},
    {"MQAMinX8",        Make<clPolyphaseMQA>(lA, lC, true), lA, lC, dMQA, false, -6.020, -112.28},
    {"LanczosX8",       Make<clPolyphaseLanczos>(lA, lC, uint16_t(23), false), lA, lC, dLz, false, -6.021, -28.46},
    {"LanczosMinX8",    Make<clPolyphaseLanczos>(lA, lC, uint16_t(23), true), lA, lC, dLz, false, -6.021, -28.46},
    {"XtrUp",           Make<clPolyphaseXtr>(lA, lB, false, false), lA, lB, dXL, false, -6.021, -110.14},
    {"XtrShortUp",      Make<clPolyphaseXtr>(lA, lB, false, true), lA, lB, dXS, false, -6.021, -260.87},
    {"XtrMinUp",        Make<clPolyphaseXtr>(lA, lB, true, false), lA, lB, dXL, false, -6.021, -110.14, true},
    {"XtrShortMinUp",   Make<clPolyphaseXtr>(lA, lB, true, true), lA, lB, dXS, false, -6.021, -260.85, true},
    {"XtrDown",         Make<clPolyphaseXtr>(lB, lA, false, false), lB, lA, dXL, false, -6.021, -110.52},
    {"XtrShortDown",    Make<clPolyphaseXtr>(lB, lA, false, true), lB, lA, dXS, false, -6.021, -260.10},
    {"XtrMinDown",      Make<clPolyphaseXtr>(lB, lA, true, false), lB, lA, dXL, false, -6.021, -110.52, true},
    {"XtrShortMinDown", Make<clPolyphaseXtr>(lB, lA, true, true), lB, lA, dXS, false, -6.021, -260.10, true},
    {"XtrX8",           Make<clPolyphaseXtr>(lA, lC, false, false), lA, lC, dXL, false, -6.021, -107.69},
    {"XtrShortX8",      Make<clPolyphaseXtr>(lA, lC, false, true), lA, lC, dXS, false, -6.021, -260.76},
    {"XtrMinX8",        Make<clPolyphaseXtr>(lA, lC, true, false), lA, lC, dXL, false, -6.021, -107.69},
    {"XtrShortMinX8",   Make<clPolyphaseXtr>(lA, lC, true, true), lA, lC, dXS, false, -6.021, -260.74},
    {"OctaStageX8",     Make<clPolyphaseOcta>(lA, lC, false, int32_t(0)), lA, lC, 0.9, true, -6.016, -16.70},
    {"OctaStageGaussX8", Make<clPolyphaseOcta>(lA, lC, false, int32_t(1)), lA, lC, 0.75, true, -6.013, -82.95},
    {"OctaConv0Up",     Make<clPolyphaseOcta>(lA, lB, true, int32_t(0)), lA, lB, 0.1125, true, -0.235, -268.52},
    {"OctaConv1Up",     Make<clPolyphaseOcta>(lA, lB, true, int32_t(1)), lA, lB, 0.1125, true, -1.516, -253.83},
    {"OctaConv2Up",     Make<clPolyphaseOcta>(lA, lB, true, int32_t(2)), lA, lB, 0.25, true, -6.021, -314.96},
    {"OctaConv0Down",   Make<clPolyphaseOcta>(lB, lA, true, int32_t(0)), lB, lA, 0.1125, true, -0.335, -268.52},
    {"OctaConv1Down",   Make<clPolyphaseOcta>(lB, lA, true, int32_t(1)), lB, lA, 0.1125, true, -1.801, -252.83},
    {"OctaConv2Down",   Make<clPolyphaseOcta>(lB, lA, true, int32_t(2)), lB, lA, 0.125, true, -5.948, -319.04},
    {"OctaConv0X8",     Make<clPolyphaseOcta>(lA, lC, true, int32_t(0)), lA, lC, 0.1125, true, -0.235, -268.48},
    {"OctaConv1X8",     Make<clPolyphaseOcta>(lA, lC, true, int32_t(1)), lA, lC, 0.1125, true, -1.516, -253.05},
    {"OctaConv2X8",     Make<clPolyphaseOcta>(lA, lC, true, int32_t(2)), lA, lC, 0.25, true, -6.019, -318.83},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Designs, VariantResponses, testing::ValuesIn(ResponseCases),
                         [](const testing::TestParamInfo<ResponseCase> &Info) { return std::string(Info.param.cpName); });

TEST(XtrCache, KeyTextsAndOneDesignPerKey)
{
    clString strKey;
    // The attributes come out in alphabetical order, not in argument order: minphase stands before
    // outrate. The two keys have opposite flags, so swapping the flags in the text would fail both
    // comparisons.
    clPolyphaseXtr::SharedKey(44100, 705600, false, true).ToString(strKey);
    EXPECT_STREQ(strKey.c_str(),
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                 "<polyphase-xtr inrate=\"44100\" minphase=\"0\" outrate=\"705600\" short=\"1\"/>");
    // Reuses strKey, which also shows that ToString replaces the old text instead of appending to
    // it.
    clPolyphaseXtr::SharedKey(88200, 44100, true, false).ToString(strKey);
    EXPECT_STREQ(strKey.c_str(),
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                 "<polyphase-xtr inrate=\"88200\" minphase=\"1\" outrate=\"44100\" short=\"0\"/>");

    // The pointer is shared with later callers, as the next line shows, so the test must not
    // delete it.
    clPolyphaseDesign *pLong = clPolyphaseXtr::GetShared(44100, 705600, false, false);
    EXPECT_EQ(clPolyphaseXtr::GetShared(44100, 705600, false, false), pLong);
    // 16 phases of 577 taps.
    EXPECT_EQ(pLong->GetLength(), 9232);
    clPolyphaseDesign *pMin = clPolyphaseXtr::GetShared(44100, 705600, true, false);
    clPolyphaseDesign *pShort = clPolyphaseXtr::GetShared(44100, 705600, false, true);
    // Same rates, different flags: if a flag were left out of the key, two of these requests would
    // return the same pointer.
    EXPECT_NE(pMin, pLong);
    EXPECT_NE(pShort, pLong);
    EXPECT_NE(pShort, pMin);
    // The shared design is the design of Initialize with those arguments.
    clPolyphaseXtr Own;
    // Built outside the cache and compared exactly, so a cached design may not differ from a
    // private one in a single bit.
    Own.Initialize(44100, 705600, false, false);
    EXPECT_TRUE(std::equal(Own.GetCoefficients(), Own.GetCoefficients() + Own.GetLength(), pLong->GetCoefficients()));
    // A refused build caches nothing and is refused again.
    EXPECT_THROW(clPolyphaseXtr::GetShared(0, 705600, false, false), std::range_error);
    // The second call matters: an empty entry left behind by the first failure would be returned
    // here instead of an exception.
    EXPECT_THROW(clPolyphaseXtr::GetShared(0, 705600, false, false), std::range_error);
}

TEST(XtrCache, RacingThreadsGetOneNewDesign)
{
    // These rates are not requested from the cache anywhere else in these tests, so the design
    // does not exist yet when the threads start. With a pair that is already cached, the race to
    // build it would not be exercised.
    const std::vector<clPolyphaseDesign *> Got =
        RequestFromThreads([] { return clPolyphaseXtr::GetShared(32000, 96000, true, true); });
    // Comparing with the first result is enough: if all are equal to it, no thread received a
    // second copy.
    for (clPolyphaseDesign *p : Got)
        EXPECT_EQ(p, Got[0]);
    // 32000 to 96000 is three phases, each with the 255 taps of the short design; minimum phase
    // does not change the length.
    EXPECT_EQ(Got[0]->GetLength(), 3 * 255);
}

}  // namespace
