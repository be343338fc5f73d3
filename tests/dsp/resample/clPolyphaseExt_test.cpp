/*
 * Checks the seventeen filter types of clPolyphaseExt, numbered 0 to 16: their factors, taps,
 * windows, gain, frequency response, refusals and shared cache. The tables pair a deferred design
 * call with the values it must give, and the parameterised tests run that call and compare. A
 * design can be requested by a pair of rates or by a whole ratio, negative for decimation, and the
 * type decides which requests are allowed. Refused requests must leave the object, or the cache,
 * as it was.
 */
#include "dsp/resample/clPolyphaseExt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "clDesignResponse.h"

namespace
{

using ExtProbe = Probe<clPolyphaseExt>;

// Runs over the shape table. Decimators stretch the taps of the type and keep them odd: type 8 has
// 123 taps at ratio 4 and 369 at -3, type 4 has 97 at ratio 2 and 195 at -2. Type 2 takes its size
// from the length argument: 1000 at ratio 4 gives 1000 / 4 - 1 = 249 taps per phase.
class ExtShapes : public testing::TestWithParam<DesignShapeCase>
{
};

TEST_P(ExtShapes, FactorsTapsWindowAndGain)
{
    const DesignShapeCase &Case = GetParam();
    // Made keeps the design alive together with its window pointer and length, so it must outlive
    // the reference D below.
    const Made Design = Case.fnMake();
    const clPolyphaseDesign &D = *Design.spDesign;
    ExpectShape(Case, D);
    // Normalised before any phase conversion, which keeps the DC gain: the
    // whole prototype sums to L (one per phase).
    double dTotal = 0.0;
    for (int32_t j = 0; j < D.GetLength(); j++)
        dTotal += D.GetCoefficients()[j];
    EXPECT_NEAR(dTotal, double(Case.lP), 1e-6 * Case.lP);
    // Comes back empty for rows without a window to compare, the eWin::None rows of types 6 and
    // 10.
    const std::vector<double> Expected = ExpectedWindow(Case.Window, Case.dParam, D.GetLength());
    if (Expected.empty())
    {
        // These types quadruple the length after windowing: type 6 at ratio 2 has 636 taps where
        // type 5 has 159. The window therefore covers a quarter of the final prototype.
        EXPECT_EQ(Design.ulWindowLen * 4, uint32_t(D.GetLength()));
        return;
    }
    EXPECT_NEAR(MiddlePhaseSum(D), 1.0, Case.lTaps == D.GetTaps() ? 1e-6 : 1.0);
    // Asserted first, because std::equal would otherwise read as many values as the expected
    // window has, whatever the design holds. The comparison itself is exact, without a tolerance.
    ASSERT_EQ(Design.ulWindowLen, uint32_t(D.GetLength()));
    EXPECT_TRUE(std::equal(Expected.begin(), Expected.end(), Design.dpWindow));
}

// Parameter of the Chebyshev rows: 2^-24 is about 6.0e-8, or -144.5 dB as an amplitude ratio.
// Types 4, 5 and 12 use it to interpolate and Kaiser with 5.0 to decimate.
constexpr double dL24 = 0x1p-24;
// About 2.3e-10, or -192.7 dB. Types 8 and 9 use it to interpolate and Kaiser with 7.0 to
// decimate.
constexpr double dL32 = 0x1p-32;

// clang-format off
const DesignShapeCase DesignShapeCases[] = {
    {"T0Ratio2",          Make<clPolyphaseExt>(2, 0u, 0),                  2,   1,   117, false, eWin::Nuttall,   0.0},
    {"T0RatesX2",         Make<clPolyphaseExt>(44100, 88200, 0u, 0),       2,   1,   117, false, eWin::Nuttall,   0.0},
    {"T1RatioMinus2",     Make<clPolyphaseExt>(-2, 1u, 0),                 1,   2,  1021, true,  eWin::HFT248D,   0.0},
    {"T1RatesHalf",       Make<clPolyphaseExt>(88200, 44100, 1u, 0),       1,   2,  1021, true,  eWin::HFT248D,   0.0},
    {"T1RatesDown",       Make<clPolyphaseExt>(48000, 44100, 1u, 0),     147, 160,   557, true,  eWin::HFT248D,   0.0},
    {"T1RatioMinus49",    Make<clPolyphaseExt>(-49, 1u, 0),                1,  49, 25039, true,  eWin::HFT248D,   0.0},
    {"T1Up",              Make<clPolyphaseExt>(44100, 48000, 1u, 0),     160, 147,   511, false, eWin::HFT248D,   0.0},
    {"T2Ratio4",          Make<clPolyphaseExt>(4, 2u, 0),                  4,   1,  4095, false, eWin::HFT248D,   0.0},
    {"T2Ratio4Len1000",   Make<clPolyphaseExt>(4, 2u, 1000),               4,   1,   249, false, eWin::HFT248D,   0.0},
    {"T2RatioMinus4",     Make<clPolyphaseExt>(-4, 2u, 0),                 1,   4,  4095, true,  eWin::HFT248D,   0.0},
    {"T2RatioMinus4Len100", Make<clPolyphaseExt>(-4, 2u, 100),             1,   4,    99, true,  eWin::HFT248D,   0.0},
    {"T3Ratio2",          Make<clPolyphaseExt>(2, 3u, 0),                  2,   1,  1023, false, eWin::HFT248D,   0.0},
    {"T3RatioMinus3",     Make<clPolyphaseExt>(-3, 3u, 0),                 1,   3,  3069, true,  eWin::HFT248D,   0.0},
    {"T3RatesDown",       Make<clPolyphaseExt>(48000, 44100, 3u, 0),     147, 160,  1113, true,  eWin::HFT248D,   0.0},
    {"T4Ratio2",          Make<clPolyphaseExt>(2, 4u, 0),                  2,   1,    97, false, eWin::Chebyshev, dL24},
    {"T4RatioMinus2",     Make<clPolyphaseExt>(-2, 4u, 0),                 1,   2,   195, true,  eWin::Kaiser,    5.0},
    {"T5Ratio2",          Make<clPolyphaseExt>(2, 5u, 0),                  2,   1,   159, false, eWin::Chebyshev, dL24},
    {"T5RatesHalf",       Make<clPolyphaseExt>(96000, 48000, 5u, 0),       1,   2,   319, true,  eWin::Kaiser,    5.0},
    {"T6Ratio2",          Make<clPolyphaseExt>(2, 6u, 0),                  2,   1,   636, false, eWin::None,      0.0},
    {"T7RatioMinus2",     Make<clPolyphaseExt>(-2, 7u, 0),                 1,   2,   319, true,  eWin::Kaiser,    5.0},
    {"T8Ratio4",          Make<clPolyphaseExt>(4, 8u, 0),                  4,   1,   123, false, eWin::Chebyshev, dL32},
    {"T8RatioMinus3",     Make<clPolyphaseExt>(-3, 8u, 0),                 1,   3,   369, true,  eWin::Kaiser,    7.0},
    {"T9RatesX2",         Make<clPolyphaseExt>(44100, 88200, 9u, 0),       2,   1,   207, false, eWin::Chebyshev, dL32},
    {"T9RatioMinus2",     Make<clPolyphaseExt>(-2, 9u, 0),                 1,   2,   415, true,  eWin::Kaiser,    7.0},
    {"T10RatioMinus2",    Make<clPolyphaseExt>(-2, 10u, 0),                1,   2,  1660, true,  eWin::None,      0.0},
    {"T11Ratio4",         Make<clPolyphaseExt>(4, 11u, 0),                 4,   1,   207, false, eWin::Chebyshev, dL32},
    {"T12Ratio4",         Make<clPolyphaseExt>(4, 12u, 0),                 4,   1,    23, false, eWin::Chebyshev, dL24},
    {"T12RatioMinus2",    Make<clPolyphaseExt>(-2, 12u, 0),                1,   2,    47, true,  eWin::Kaiser,    5.0},
    {"T13Ratio4",         Make<clPolyphaseExt>(4, 13u, 0),                 4,   1,    31, false, eWin::Chebyshev, dL32},
    {"T14Ratio4",         Make<clPolyphaseExt>(4, 14u, 0),                 4,   1,    15, false, eWin::Chebyshev, dL24},
    {"T15RatioMinus3",    Make<clPolyphaseExt>(-3, 15u, 0),                1,   3,    69, true,  eWin::Kaiser,    7.0},
    {"T16Ratio2",         Make<clPolyphaseExt>(2, 16u, 0),                 2,   1,  4095, false, eWin::HFT248D,   0.0},
    {"T16RatioMinus2",    Make<clPolyphaseExt>(-2, 16u, 0),                1,   2,  8191, true,  eWin::HFT248D,   0.0},
    {"T16RatesHalf",      Make<clPolyphaseExt>(88200, 44100, 16u, 0),      1,   2,  8191, true,  eWin::HFT248D,   0.0},
    {"T16RatesDown",      Make<clPolyphaseExt>(48000, 44100, 16u, 0),    147, 160,  4459, true,  eWin::HFT248D,   0.0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Types, ExtShapes, testing::ValuesIn(DesignShapeCases),
                         [](const testing::TestParamInfo<DesignShapeCase> &Info) { return std::string(Info.param.cpName); });

TEST(ExtShapes, LongDecimatorAt48000To44100)
{
    // T = 207 * 160 made odd, N = 4 868 787.
    if (bSanitized)
        GTEST_SKIP() << "five million taps: Release build only";
    // Built directly rather than through the table, so the skip above can take effect before
    // millions of taps are computed.
    ExtProbe Design;
    Design.Initialize(48000, 44100, 9u, 0);
    EXPECT_EQ(Design.GetTaps(), 33121);
    EXPECT_EQ(Design.GetLength(), 4868787);
    // The expected window is computed on its own at full length, so a loss of accuracy that grows
    // with the number of taps would show here.
    const std::vector<double> Expected = ExpectedWindow(eWin::Kaiser, 7.0, Design.GetLength());
    EXPECT_TRUE(std::equal(Expected.begin(), Expected.end(), Design.dpWindow));
}

TEST(ExtShapes, WindowFollowsTheDirection)
{
    // One object: interpolating with Dolph-Chebyshev, then decimating with
    // Kaiser, then interpolating again gives the fresh design each time.
    ExtProbe Reused;
    ExtProbe Fresh;
    for (int32_t lRatio : {3, -3, 3})
    {
        Reused.Initialize(lRatio, 9u, 0);
        Fresh.Initialize(lRatio, 9u, 0);
        // The lengths must agree before the coefficients are compared, since the comparison reads
        // Fresh.lLength values from both objects.
        ASSERT_EQ(Reused.GetLength(), Fresh.GetLength());
        EXPECT_TRUE(std::equal(Fresh.dpCoeffs, Fresh.dpCoeffs + Fresh.lLength, Reused.dpCoeffs)) << lRatio;
    }
}

// A call that must be refused, with the exact message and the kind of exception. The call is
// stored as a function, so the test can run it inside its try block.
struct ExtRefusal
{
    const char *cpName;
    std::function<void(clPolyphaseExt &)> fnCall;
    const char *cpMessage;
    // True where the exception is a plain std::runtime_error, as for an unknown type; false where
    // it is a std::range_error.
    bool bRuntime;
};

// The rows also fix the order of the checks: type 17 with an input rate of 0 reports the rate, not
// the type, so rates are examined first. A length of 3 at ratio 2 fails because 3 / 2 - 1 leaves
// no tap, and ratio -2147483647 fails because 4096 taps for each unit of the ratio exceed 32 bits.
TEST(ExtRefusals, LeaveThePreviousDesignAsItWas)
{
    // clang-format off
    const ExtRefusal Cases[] = {
        {"RatioZero",        [](clPolyphaseExt &D) { D.Initialize(0, 1u, 0); }, "clPolyphaseExt::Initialize(): lRatioP == 0", false},
        {"Type0Decimating",  [](clPolyphaseExt &D) { D.Initialize(-2, 0u, 0); }, "clPolyphaseExt::Initialize(): lRatioP < 0", false},
        {"Type0Down",        [](clPolyphaseExt &D) { D.Initialize(88200, 44100, 0u, 0); }, "clPolyphaseExt::Initialize(): decimation", false},
        {"Type17Ratio",      [](clPolyphaseExt &D) { D.Initialize(2, 17u, 0); }, "clPolyphaseExt::Initialize(): unknown filter", true},
        {"Type17Rates",      [](clPolyphaseExt &D) { D.Initialize(44100, 48000, 17u, 0); }, "clPolyphaseExt::Initialize(): unknown filter", true},
        {"Type17BadRates",   [](clPolyphaseExt &D) { D.Initialize(0, 48000, 17u, 0); }, "clDSPOp::SmallestCommonMultiple(): either input is 0", false},
        {"UpTooLarge",       [](clPolyphaseExt &D) { D.Initialize(1, 1048583, 1u, 0); }, "clDSPOp::SmallestCommonMultiple(): maximum factor exceeded", false},
        {"LengthTooShort",   [](clPolyphaseExt &D) { D.Initialize(2, 2u, 3); }, "clPolyphaseExt::Initialize(): lTaps out of range", false},
        {"LengthOne",        [](clPolyphaseExt &D) { D.Initialize(-2, 2u, 1); }, "clPolyphaseExt::Initialize(): lTaps out of range", false},
        {"TapsOverflow",     [](clPolyphaseExt &D) { D.Initialize(-2147483647, 16u, 0); }, "clPolyphaseExt::Initialize(): lTaps out of range", false},
        {"LengthOverflow",   [](clPolyphaseExt &D) { D.Initialize(1048576, 16u, 0); }, "clPolyphaseDesign::Initialize(): lPhases * lTaps * sizeof(double) > INT32_MAX", false},
        {"PhaseTooLarge",    [](clPolyphaseExt &D) { D.Initialize(48000, 44100, 11u, 0); }, "clPolyphaseDesign::MinimumPhase(): lLength too large", false},
    };
    // clang-format on
    for (const ExtRefusal &Case : Cases)
    {
        // A new object for each row, holding a valid design of another type and ratio, so a partly
        // applied request would differ visibly from it.
        ExtProbe Design;
        Design.Initialize(4, 9u, 0);
        // Taken before the call, since the refused Initialize works on this same object.
        const Snapshot Before(Design);
        try
        {
            Case.fnCall(Design);
            ADD_FAILURE() << Case.cpName << ": no exception";
        }
        catch (const std::range_error &e)
        {
            // std::range_error derives from std::runtime_error, so its handler has to come first;
            // in the other order the two kinds could not be told apart.
            EXPECT_FALSE(Case.bRuntime) << Case.cpName;
            EXPECT_STREQ(e.what(), Case.cpMessage) << Case.cpName;
        }
        catch (const std::runtime_error &e)
        {
            // Arrives here only if the exception is not a range_error, which in this table means
            // the unknown filter.
            EXPECT_TRUE(Case.bRuntime) << Case.cpName;
            EXPECT_STREQ(e.what(), Case.cpMessage) << Case.cpName;
        }
        // Runs after either exception and also when none came, so a request that wrongly succeeded
        // is reported here too.
        EXPECT_TRUE(Snapshot(Design) == Before) << Case.cpName << " changed the design";
    }
}

// Type 0 accepts 44100 to 88200 but not 44100 to 48000. Types 4 and 8 accept whole ratios, up or
// down, and equal rates, and types 12 and 15 are refused when decimating by rates. Type 17 is
// accepted although Initialize throws for it: an answer of true does not prove that the type
// exists.
TEST(ExtRates, CanConvert)
{
    struct Case
    {
        int32_t lIn;
        int32_t lOut;
        uint32_t uiType;
        bool bExpected;
    };
    // clang-format off
    const Case Cases[] = {
        {44100, 48000, 0, false},  {44100, 48000, 1, true},   {44100, 88200, 0, true},
        {48000, 44100, 12, false}, {44100, 176400, 12, true}, {88200, 44100, 15, false},
        {96000, 48000, 4, true},   {96000, 44100, 4, false},  {96000, 44100, 9, true},
        {48000, 96000, 8, true},   {48000, 48000, 8, true},   {44100, 48000, 8, false},
        {48000, 44100, 16, true},  {0, 48000, 1, false},      {48000, -1, 9, false},
        {1, 1048583, 1, false},    {44100, 48000, 17, true},
    };
    // clang-format on
    for (const Case &C : Cases)
        EXPECT_EQ(clPolyphaseExt::CanConvert(C.lIn, C.lOut, C.uiType), C.bExpected)
            << C.lIn << " -> " << C.lOut << " type " << C.uiType;
}

struct ExtResponseCase
{
    ResponseCase Response;
};

class ExtResponses : public testing::TestWithParam<ExtResponseCase>
{
};

// Builds the design of a row and hands it to ExpectResponse together with the expected edge level
// and stop-band floor.
TEST_P(ExtResponses, PassEdgeAndStopBandFloor)
{
    const ExtResponseCase &Case = GetParam();
    // Both conditions are needed: the light designs still run in sanitized builds, and the heavy
    // ones still run elsewhere.
    if (bSanitized && Case.Response.bReleaseOnly)
        GTEST_SKIP() << "heavy design: Release build only";
    // fnMake returns a temporary. Moving the pointer out of it keeps the design alive for the
    // check below; the window that comes with it is not needed here.
    const std::unique_ptr<clPolyphaseDesign> spDesign = Case.Response.fnMake().spDesign;
    ExpectResponse(Case.Response, *spDesign);
}

// About 0.9535, passed as dF for types 0, 1, 2 and 16.
constexpr double dF0 = 841.0 / 882.0;
// About 0.9303, passed as dF for types 5, 6, 7, 9, 10 and 11.
constexpr double dF1 = 547.0 / 588.0;
// About 0.9768, passed as dF for types 4 and 8. Types 3 and 12 to 15 pass 1.0 instead.
constexpr double dF2 = 1723.0 / 1764.0;

// Builds a response row from a pair of rates. Most edges in the table are -6.021 dB, which is 20
// log10(0.5) or half the amplitude; the floors range from -11.57 dB for type 14 to -292.06 dB for
// type 16.
ResponseCase Ext(const char *cpName, int32_t lIn, int32_t lOut, uint32_t uiType, double dF, double dEdge, double dFloor,
                 bool bReleaseOnly = false)
{
    // The length 1048576 is passed for the types that ignore it. Type 2 would size its filter by
    // it, which is why its rows go through Ext2.
    return {cpName, Make<clPolyphaseExt>(lIn, lOut, uiType, int32_t(1048576)), lIn, lOut, dF, false, dEdge, dFloor,
            bReleaseOnly};
}

// Type 2 with a length of 0, which selects its default size: 4095 taps per phase at ratio 4 in the
// shape table. The value dF0 is fixed here because both type 2 rows share it.
ResponseCase Ext2(const char *cpName, int32_t lIn, int32_t lOut, double dEdge, double dFloor)
{
    return {cpName, Make<clPolyphaseExt>(lIn, lOut, 2u, int32_t(0)), lIn, lOut, dF0, false, dEdge, dFloor};
}

// Type 2 decimating by 48 -> 44.1 kHz is left out: 4096 * 147 - 1 taps per
// phase make 88 million coefficients.
// clang-format off
const ExtResponseCase ExtResponseCases[] = {
    {Ext("T1Up",    lA, lB,  1, dF0, -6.021, -277.87)},
    {Ext2("T2Up",   lA, lB,          -6.021, -291.81)},
    {Ext("T3Up",    lA, lB,  3, 1.0, -6.021, -280.73)},
    {Ext("T5Up",    lA, lB,  5, dF1, -6.021, -159.44)},
    {Ext("T6Up",    lA, lB,  6, dF1, -6.021, -158.91)},
    {Ext("T7Up",    lA, lB,  7, dF1, -6.021, -159.44)},
    {Ext("T9Up",    lA, lB,  9, dF1, -6.021, -208.12)},
    {Ext("T10Up",   lA, lB, 10, dF1, -6.021, -208.02)},
    {Ext("T11Up",   lA, lB, 11, dF1, -6.021, -208.13)},
    {Ext("T16Up",   lA, lB, 16, dF0, -6.021, -291.81)},
    {Ext("T1Down",  lB, lA,  1, dF0, -6.021, -277.74)},
    {Ext("T3Down",  lB, lA,  3, 1.0, -6.021, -280.65)},
    {Ext("T5Down",  lB, lA,  5, dF1, -6.021, -201.29, true)},
    {Ext("T9Down",  lB, lA,  9, dF1, -6.021, -256.67, true)},
    {Ext("T16Down", lB, lA, 16, dF0, -6.021, -292.06)},
    {Ext("T0X8",    lA, lC,  0, dF0, -6.021, -112.08)},
    {Ext("T1X8",    lA, lC,  1, dF0, -6.021, -278.02)},
    {Ext2("T2X8",   lA, lC,          -6.021, -291.51)},
    {Ext("T3X8",    lA, lC,  3, 1.0, -6.021, -280.98)},
    {Ext("T4X8",    lA, lC,  4, dF2, -6.021,  -28.64)},
    {Ext("T5X8",    lA, lC,  5, dF1, -6.021, -159.42)},
    {Ext("T6X8",    lA, lC,  6, dF1, -6.021, -159.15)},
    {Ext("T7X8",    lA, lC,  7, dF1, -6.021, -159.42)},
    {Ext("T8X8",    lA, lC,  8, dF2, -6.021,  -31.99)},
    {Ext("T9X8",    lA, lC,  9, dF1, -6.021, -208.29)},
    {Ext("T10X8",   lA, lC, 10, dF1, -6.021, -208.18)},
    {Ext("T11X8",   lA, lC, 11, dF1, -6.021, -208.28)},
    {Ext("T12X8",   lA, lC, 12, 1.0, -6.019,  -15.64)},
    {Ext("T13X8",   lA, lC, 13, 1.0, -6.020,  -17.88)},
    {Ext("T14X8",   lA, lC, 14, 1.0, -6.017,  -11.57)},
    {Ext("T15X8",   lA, lC, 15, 1.0, -6.019,  -13.97)},
    {Ext("T16X8",   lA, lC, 16, dF0, -6.021, -291.51)},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Types, ExtResponses, testing::ValuesIn(ExtResponseCases),
                         [](const testing::TestParamInfo<ExtResponseCase> &Info) {
                             // The names become part of the test names, so they must be unique
                             // within the table and made of letters, digits or underscores.
                             return std::string(Info.param.Response.cpName);
                         });

// The text is the identity of a cached design, so a change in attribute names, order or number
// format would split or merge entries. The attributes stand in alphabetical order.
TEST(ExtCache, KeyTexts)
{
    clString strKey;
    clPolyphaseExt::SharedKey(44100, 88200, 9, 1048576).ToString(strKey);
    EXPECT_STREQ(strKey.c_str(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                 "<polyphase-ext inrate=\"44100\" length=\"1048576\" outrate=\"88200\" type=\"9\"/>");
    // The form by ratio has no rates and keeps the sign, so decimating by 16 and interpolating by
    // 16 have different keys. A length of 0 is written out, not dropped.
    clPolyphaseExt::SharedKeyByRatio(-16, 1, 0).ToString(strKey);
    EXPECT_STREQ(strKey.c_str(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                 "<polyphase-ext length=\"0\" ratio=\"-16\" type=\"1\"/>");
}

// Compares pointers, not contents: a repeated request must return the very same object.
TEST(ExtCache, OneDesignPerKey)
{
    clPolyphaseDesign *pRates = clPolyphaseExt::GetShared(44100, 88200, 9, 1048576);
    EXPECT_EQ(clPolyphaseExt::GetShared(44100, 88200, 9, 1048576), pRates);
    // By ratio: another object with the same coefficients.
    clPolyphaseDesign *pRatio = clPolyphaseExt::GetSharedByRatio(2, 9, 1048576);
    // 44100 to 88200 is ratio 2, but the two key texts differ, so the cache holds two objects. The
    // checks below show that they agree in content.
    EXPECT_NE(pRatio, pRates);
    EXPECT_EQ(clPolyphaseExt::GetSharedByRatio(2, 9, 1048576), pRatio);
    ASSERT_EQ(pRatio->GetLength(), pRates->GetLength());
    EXPECT_TRUE(std::equal(pRates->GetCoefficients(), pRates->GetCoefficients() + pRates->GetLength(),
                           pRatio->GetCoefficients()));
    // The length enters the key even where the type ignores it.
    clPolyphaseDesign *pOtherLength = clPolyphaseExt::GetShared(44100, 88200, 9, 4096);
    // A length of 4096 makes a new key, while type 9 builds the same size as before. Callers that
    // vary an ignored length therefore pay for a duplicate design.
    EXPECT_NE(pOtherLength, pRates);
    EXPECT_EQ(pOtherLength->GetLength(), pRates->GetLength());
    // Distinct from the plain design cache.
    EXPECT_NE(clPolyphaseDesign::GetShared(44100, 88200, false, false), pRates);
    // A refused build caches nothing.
    EXPECT_THROW(clPolyphaseExt::GetSharedByRatio(2, 17, 0), std::runtime_error);
    // The second request must fail like the first. If the failed build had left an entry behind,
    // this call would return it instead of throwing.
    EXPECT_THROW(clPolyphaseExt::GetSharedByRatio(2, 17, 0), std::runtime_error);
}

// No other test here requests this key, so the design is first built while the threads compete for
// it.
TEST(ExtCache, RacingThreadsGetOneNewDesign)
{
    // Collects the pointer each thread received. Two threads that both built and stored a design
    // would show up as different pointers.
    const std::vector<clPolyphaseDesign *> Got =
        RequestFromThreads([] { return clPolyphaseExt::GetSharedByRatio(-5, 16, 1048576); });
    for (clPolyphaseDesign *p : Got)
        EXPECT_EQ(p, Got[0]);
    // Type 16 decimating by 5 has 20479 taps, by the same rule that gives 8191 at ratio -2. This
    // shows that the shared pointer leads to a finished design of the requested kind.
    EXPECT_EQ(Got[0]->GetTaps(), 4096 * 5 - 1);
    EXPECT_TRUE(Got[0]->IsDecimator());
}

}  // namespace
