// Static numeric functions of clDSPOp, Round, the comparators and the 24-bit
// byte-order routines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

// Bounds further down, such as 4 * LDBL_EPSILON in ComplexHelpers, assume the x87 format: 64
// significand bits stored in 16 bytes with padding. Where long double has another layout, this
// test names the broken assumption directly.
TEST(clDSPOpTypes, LongDoubleIsX87Extended)
{
    EXPECT_EQ(std::numeric_limits<long double>::digits, 64);
    EXPECT_EQ(LDBL_MANT_DIG, 64);
    EXPECT_EQ(sizeof(long double), 16u);
    // 1 + 2^-63 is exact in a 64-bit significand and lost in a 53-bit one.
    volatile long double ldOne = 1.0L;
    // Reading ldOne through volatile makes the addition happen at run time, so a control word set
    // to 53-bit precision shows up here as well as a narrower type.
    EXPECT_NE(ldOne + std::ldexp(1.0L, -63), ldOne);
}

// Turns the outcome of a call into a string, so that one EXPECT_EQ checks both the exception type
// and its text. A normal return gives a text that matches no expected message; an exception of
// another type passes through and fails the test.
template <class F>
std::string RangeErrorText(F fCall)
{
    try
    {
        fCall();
    }
    catch (const std::range_error &e)
    {
        return e.what();
    }
    return "no range error";
}

TEST(clDSPOpNumeric, PowersOfTwo)
{
    struct Case
    {
        int32_t lIn, lPower, lExp;
    };
    // Each row pairs the smallest power of two not below lIn with its exponent, so lPower == 1 <<
    // lExp: 1025 needs 2048 = 2^11, while 1024 stays at 2^10. Zero and negative inputs give 1 and
    // exponent 0.
    const Case Cases[] = {{-5, 1, 0},          {0, 1, 0},           {1, 1, 0},
                          {2, 2, 1},           {3, 4, 2},           {1024, 1024, 10},
                          {1025, 2048, 11},    {65536, 65536, 16},  {(1 << 29) + 1, 1 << 30, 30},
                          {1 << 30, 1 << 30, 30}};
    for (const Case &c : Cases)
    {
        EXPECT_EQ(clDSPOp::ToPowerOfTwo(c.lIn), c.lPower) << c.lIn;
        EXPECT_EQ(clDSPOp::TwosExp(c.lIn), c.lExp) << c.lIn;
    }
    // 2^30 is the largest power of two an int32_t holds. One more would need 2^31, so both
    // functions must throw, each with its own name in the text.
    for (int32_t lIn : {(1 << 30) + 1, std::numeric_limits<int32_t>::max()})
    {
        EXPECT_EQ(RangeErrorText([&] { clDSPOp::ToPowerOfTwo(lIn); }),
                  "clDSPOp::ToPowerOfTwo(): overflow");
        EXPECT_EQ(RangeErrorText([&] { clDSPOp::TwosExp(lIn); }), "clDSPOp::TwosExp(): overflow");
    }
}

TEST(clDSPOpNumeric, SmallestCommonMultiple)
{
    struct Case
    {
        int32_t lA, lB, lFactorA, lFactorB;
    };
    // The factors are the common multiple divided by each input. For 44100 and 48000 the greatest
    // common divisor is 300, so the factors are 48000 / 300 = 160 and 44100 / 300 = 147. The row
    // {2000000, 1} is accepted with a second factor of 2000000: the limit tested below applies to
    // the first factor.
    const Case Cases[] = {{44100, 48000, 160, 147}, {48000, 44100, 147, 160},
                          {48000, 48000, 1, 1},     {96000, 48000, 1, 2},
                          {2000000, 1, 1, 2000000}, {1, 1048576, 1048576, 1},
                          {7, 13, 13, 7}};
    for (const Case &c : Cases)
    {
        // -1 can never be a valid factor, so an output that was not written is noticed.
        int32_t lFactorA = -1;
        int32_t lFactorB = -1;
        clDSPOp::SmallestCommonMultiple(c.lA, c.lB, &lFactorA, &lFactorB);
        EXPECT_EQ(lFactorA, c.lFactorA) << c.lA << ", " << c.lB;
        EXPECT_EQ(lFactorB, c.lFactorB) << c.lA << ", " << c.lB;
        // Widened to 64 bits so that a wrong, large factor cannot overflow int32_t in the check
        // itself.
        EXPECT_EQ(int64_t(c.lA) * lFactorA, int64_t(c.lB) * lFactorB);
    }

    struct Bad
    {
        int32_t lA, lB;
        const char *cpText;
    };
    // A negative input is refused with the same text as 0. The first factor may be 1048576, as a
    // row above shows, and 1048577 is the first value that throws.
    const Bad Bads[] = {
        {0, 48000, "clDSPOp::SmallestCommonMultiple(): either input is 0"},
        {-1, 48000, "clDSPOp::SmallestCommonMultiple(): either input is 0"},
        {48000, 0, "clDSPOp::SmallestCommonMultiple(): either input is 0"},
        {1, 2000000, "clDSPOp::SmallestCommonMultiple(): maximum factor exceeded"},
        {1, 1048577, "clDSPOp::SmallestCommonMultiple(): maximum factor exceeded"},
    };
    for (const Bad &b : Bads)
    {
        int32_t lFactorA = -1;
        int32_t lFactorB = -1;
        EXPECT_EQ(RangeErrorText([&] {
                      clDSPOp::SmallestCommonMultiple(b.lA, b.lB, &lFactorA, &lFactorB);
                  }),
                  b.cpText)
            << b.lA << ", " << b.lB;
        // A call that throws must leave the caller's outputs as they were.
        EXPECT_EQ(lFactorA, -1);
        EXPECT_EQ(lFactorB, -1);
    }
}

TEST(clDSPOpNumeric, SincAndLanczos)
{
    const double dPi = 3.141592653589793;
    // The function is the normalised sinc, sin(pi x) / (pi x): at 0.5 that is 1 / (pi / 2) = 2 /
    // pi.
    EXPECT_DOUBLE_EQ(clDSPOp::Sinc(0.5), 2.0 / dPi);
    EXPECT_DOUBLE_EQ(clDSPOp::Sinc(-1.5), -2.0 / (3.0 * dPi));
    // The double nearest to pi is not pi, so the zero at 1 comes out as a tiny remainder and needs
    // a tolerance.
    EXPECT_NEAR(clDSPOp::Sinc(1.0), 0.0, 1e-16);
    // Sinc has no special case for 0 and returns 0 / 0. LanczosKernel must therefore answer 1 at
    // zero by itself, for both signs of zero.
    EXPECT_TRUE(std::isnan(clDSPOp::Sinc(0.0)));

    EXPECT_EQ(clDSPOp::LanczosKernel(0.0, 3.0), 1.0);
    EXPECT_EQ(clDSPOp::LanczosKernel(-0.0, 3.0), 1.0);
    // The comparison is exact: computing the product at the edge would leave a rounding remainder,
    // so the cutoff has to include |x| == a.
    EXPECT_EQ(clDSPOp::LanczosKernel(3.0, 3.0), 0.0);
    EXPECT_EQ(clDSPOp::LanczosKernel(-3.5, 3.0), 0.0);
    EXPECT_TRUE(std::isnan(clDSPOp::LanczosKernel(std::nan(""), 3.0)));
    // sinc(x) sinc(x / a) in closed form.
    for (double dX : {0.25, -0.5, 1.5, 2.9})
    {
        const double dExpected =
            std::sin(dPi * dX) / (dPi * dX) * std::sin(dPi * dX / 3.0) / (dPi * dX / 3.0);
        EXPECT_NEAR(clDSPOp::LanczosKernel(dX, 3.0), dExpected, 1e-15) << dX;
    }
}

TEST(clDSPOpNumeric, ComplexHelpers)
{
    const CplxD Value = {-3.0, 4.0};
    double dMagn = 0.0;
    double dPhase = 0.0;
    clDSPOp::CartToPolarOne(&dMagn, &dPhase, &Value);
    EXPECT_EQ(dMagn, 5.0);
    // The quadrant matters: atan2(4, -3) is about 2.214, whereas a plain arctangent of 4 / -3
    // would give about -0.927.
    EXPECT_DOUBLE_EQ(dPhase, std::atan2(4.0, -3.0));

    const CplxLD Extended = {3.0L, 4.0L};
    EXPECT_EQ(clDSPOp::AbsLD(&Extended), 5.0L);

    // exp(1 + i pi/2) = i e, in place.
    const long double ldPi = 3.14159265358979323846264338327950288L;
    CplxLD Exp = {1.0L, ldPi / 2};
    clDSPOp::ExpLD(&Exp, &Exp);
    const long double ldE = 2.71828182845904523536028747135266250L;
    // ldPi / 2 is itself rounded, so the real part is not exactly 0. The 1e-18 bound is still
    // tight enough to expose a calculation done in double, whose error would be near 1e-16.
    EXPECT_NEAR(double(Exp.R), 0.0, 1e-18);
    EXPECT_LT(std::fabs(Exp.I - ldE), 4 * LDBL_EPSILON);
}

TEST(clDSPOpNumeric, PortableRoundHalvesAwayFromZero)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    struct Case
    {
        double dIn;
        int64_t lOut;
    };
    // 2.5 tells the rule apart from round-half-to-even, which would give 2. 1e15 + 0.5 is exact in
    // a double and checks results beyond 32 bits.
    const Case Cases[] = {{2.5, 3}, {-2.5, -3}, {0.49999, 0}, {1.5, 2}, {-0.5, -1},
                          {3.4999, 3}, {1e15 + 0.5, 1000000000000001}};
    for (const Case &c : Cases)
    {
        EXPECT_EQ(spOp->Round(c.dIn), c.lOut) << c.dIn;
        // A float near 1e15 cannot hold the half, so the float overload is checked on the small
        // values.
        if (std::fabs(c.dIn) < 1e6)
        {
            EXPECT_EQ(spOp->Round(float(c.dIn)), c.lOut) << c.dIn;
        }
    }
}

// Takes its arguments by value to give literals an address, since SortCompare has the pointer
// signature that qsort needs.
template <class T>
int Compare(T tA, T tB)
{
    return clDSPOp::SortCompare<T>(&tA, &tB);
}

TEST(clDSPOpNumeric, Comparators)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Compare(1.0f, 2.0f), -1);
    EXPECT_EQ(Compare(2.0f, 1.0f), 1);
    EXPECT_EQ(Compare(-0.0f, 0.0f), 0);
    EXPECT_EQ(Compare(-0.0, 0.0), 0);
    EXPECT_EQ(Compare(-1e300, 1e300), -1);
    // NaNs after every number, equal to each other: a strict weak ordering.
    EXPECT_EQ(Compare(fNaN, 1.0f), 1);
    EXPECT_EQ(Compare(1.0f, fNaN), -1);
    EXPECT_EQ(Compare(fNaN, fNaN), 0);
    EXPECT_EQ(Compare(dNaN, std::numeric_limits<double>::infinity()), 1);
    EXPECT_EQ(Compare(-dNaN, -1.0), 1);
    EXPECT_EQ(Compare(int32_t(-5), int32_t(3)), -1);
    EXPECT_EQ(Compare(int32_t(3), int32_t(-5)), 1);
    EXPECT_EQ(Compare(int32_t(7), int32_t(7)), 0);
    // Comparing by subtraction would overflow here and could wrap to +1, the wrong sign.
    EXPECT_EQ(Compare(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()), -1);

    // qsort with NaNs spread through gives the numbers in order, NaNs last.
    std::vector<double> vecData = {3.0, dNaN, -1.0, 0.0, dNaN, -0.0, 2.5, -dNaN, -7.0};
    std::qsort(vecData.data(), vecData.size(), sizeof(double), clDSPOp::SortCompare<double>);
    // The two zeros compare equal and qsort may leave them in either order; EXPECT_EQ accepts
    // both, because 0.0 == -0.0.
    const std::vector<double> vecNumbers = {-7.0, -1.0, 0.0, 0.0, 2.5, 3.0};
    for (size_t i = 0; i < vecNumbers.size(); i++)
        EXPECT_EQ(vecData[i], vecNumbers[i]) << i;
    for (size_t i = vecNumbers.size(); i < vecData.size(); i++)
        EXPECT_TRUE(std::isnan(vecData[i])) << i;

    // std::sort's ordering checks hold too (transitivity of equivalence).
    std::vector<float> vecFloats;
    // NaN goes to the multiples of 7 from 0 to 196, which makes the 29 counted at the end. The
    // numbers repeat after 101 steps, so equal keys occur too.
    for (int i = 0; i < 200; i++)
        vecFloats.push_back(i % 7 == 0 ? fNaN : float((i * 37) % 101) - 50.0f);
    std::sort(vecFloats.begin(), vecFloats.end(),
              [](float a, float b) { return clDSPOp::SortCompare<float>(&a, &b) < 0; });
    const auto itFirstNaN =
        std::find_if(vecFloats.begin(), vecFloats.end(), [](float f) { return std::isnan(f); });
    EXPECT_TRUE(std::is_sorted(vecFloats.begin(), itFirstNaN));
    EXPECT_TRUE(std::all_of(itFirstNaN, vecFloats.end(), [](float f) { return std::isnan(f); }));
    EXPECT_EQ(vecFloats.end() - itFirstNaN, 29);
}

TEST(clDSPOpNumeric, Pack24ByteOrders)
{
    // Read as a little-endian int32_t this is 0x12345678. Pack24 drops the lowest byte, 0x78, and
    // stores the upper three, lowest first.
    const uint8_t ucSample[4] = {0x78, 0x56, 0x34, 0x12};
    int32_t lSample;
    std::memcpy(&lSample, ucSample, 4);

    uint8_t ucPacked[3] = {};
    clDSPOp::Pack24(ucPacked, &lSample);
    EXPECT_EQ(ucPacked[0], 0x56);
    EXPECT_EQ(ucPacked[1], 0x34);
    EXPECT_EQ(ucPacked[2], 0x12);

    // Starting from -1 shows that Unpack24 writes the low byte as 0 and does not leave it alone:
    // the result is 0x12345600.
    int32_t lUnpacked = -1;
    clDSPOp::Unpack24(&lUnpacked, ucPacked);
    uint8_t ucBytes[4];
    std::memcpy(ucBytes, &lUnpacked, 4);
    EXPECT_EQ(ucBytes[0], 0x00);
    EXPECT_EQ(ucBytes[1], 0x56);
    EXPECT_EQ(ucBytes[2], 0x34);
    EXPECT_EQ(ucBytes[3], 0x12);

    // The reversed form stores the same three bytes with the most significant one first.
    clDSPOp::Pack24Reversed(ucPacked, &lSample);
    EXPECT_EQ(ucPacked[0], 0x12);
    EXPECT_EQ(ucPacked[1], 0x34);
    EXPECT_EQ(ucPacked[2], 0x56);
    clDSPOp::Unpack24Reversed(&lUnpacked, ucPacked);
    EXPECT_EQ(lUnpacked, 0x12345600);

    // A negative sample keeps its sign through the little-endian pair.
    const int32_t lNegative = int32_t(0xFF800100u);
    // The low byte is already 0, so the round trip loses nothing, and the sign bit travels in the
    // third packed byte.
    clDSPOp::Pack24(ucPacked, &lNegative);
    clDSPOp::Unpack24(&lUnpacked, ucPacked);
    EXPECT_EQ(lUnpacked, lNegative);

    // The function pointers are compared after the start-up has succeeded; ASSERT stops the test
    // if it has not.
    ASSERT_EQ(dsp_init(), 0);
    EXPECT_EQ(dsp_pack24, &clDSPOp::Pack24);
    EXPECT_EQ(dsp_unpack24, &clDSPOp::Unpack24);
}

}  // namespace
