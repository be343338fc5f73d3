// Conversions of the vector-library variant: scales, ties to even,
// saturation, flags not read, and the overloads kept portable; at every
// processor level, exact results against extended-precision references for
// special values, ties, limits and every count and misalignment the vector
// loops and their tails meet.
#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/platform/vector/VectorConvertReference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>
#include <xmmintrin.h>

namespace
{

// Scale for 32-bit results is 2^31 whichever value the flag has, so one expected table serves both
// passes; 16-bit results depend on the flag and get a table per flag value.
TEST(IPPConvert, ToIntegersRoundToEvenAndSaturate)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    // 1.5 and 2.5 steps of 2^-31 are both ties and both go to 2, which rounding half up would miss
    // (2 and 3). 1.0 scales to 2^31, one more than int32_t holds, so it saturates to 2147483647,
    // while -1.0 lands exactly on INT32_MIN. NaN becomes 0.
    const std::vector<double> Src = {1.0, 0.5, -1.0, -2.0, 2.0, 0.25, 1.5 / 2147483648.0, 2.5 / 2147483648.0, dNaN};
    const std::vector<int32_t> Want32 = {2147483647, 1073741824, INT32_MIN, INT32_MIN, 2147483647, 536870912, 2, 2, 0};
    const int32_t n = int32_t(Src.size());
    for (bool bFlag : {false, true})
    {
        std::vector<int32_t> D(n), F(n);
        std::vector<float> SrcF(Src.begin(), Src.end());
        spOp->Convert(D.data(), Src.data(), n, bFlag);
        spOp->Convert(F.data(), SrcF.data(), n, bFlag);
        EXPECT_EQ(D, Want32) << "from double, flag " << bFlag;
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(F[i], Want32[i]) << "from float " << i << ", flag " << bFlag;
        EXPECT_EQ(F[n - 1], 0);
    }
    const std::vector<float> S16 = {1.0f, 0.5f, -1.0f, 3.0f, 0.5f / 32768.0f, 1.5f / 32768.0f, -2.5f / 32768.0f};
    struct Row
    {
        bool b12Bit;
        std::vector<int16_t> Want;
    };
    // The flag swaps the 16-bit scale from 32768 to 2048 but leaves the saturation range at the
    // full int16_t: 3.0 becomes 6144 with the flag set and saturates to 32767 without it. The last
    // three sources are ties only at 32768, where 0.5, 1.5 and -2.5 go to 0, 2 and -2; at 2048
    // they shrink to a sixteenth of that and all round to 0.
    const Row Rows[] = {
        {false, {32767, 16384, -32768, 32767, 0, 2, -2}},
        {true, {2048, 1024, -2048, 6144, 0, 0, 0}},
    };
    for (const Row &r : Rows)
    {
        std::vector<int16_t> D(S16.size());
        spOp->Convert(D.data(), S16.data(), int32_t(S16.size()), r.b12Bit);
        EXPECT_EQ(D, r.Want) << "12-bit flag " << r.b12Bit;
    }
}

TEST(IPPConvert, FromIntegersScaleByPowersOfTwo)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    // Each of these has few significant bits, so the quotient by 2^31 is exact in float as well as
    // in double and EXPECT_EQ can compare without a tolerance.
    const std::vector<int32_t> I32 = {INT32_MIN, -1, 0, 255, 1073741824};
    const std::vector<int16_t> I16 = {-32768, -1, 0, 2048, 16384};
    for (bool bFlag : {false, true})
    {
        std::vector<double> D(5);
        std::vector<float> F(5);
        spOp->Convert(D.data(), I32.data(), 5, bFlag);
        spOp->Convert(F.data(), I32.data(), 5, bFlag);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(D[i], std::ldexp(double(I32[i]), -31)) << i;
            EXPECT_EQ(F[i], float(std::ldexp(double(I32[i]), -31))) << i;
        }
        // Only the 16-bit sources follow the flag: 2048 reads as 1.0 with exponent 11 and as
        // 0.0625 with exponent 15, and -32768 reads as -16.0 or -1.0.
        const int iExp = bFlag ? 11 : 15;
        spOp->Convert(D.data(), I16.data(), 5, bFlag);
        spOp->Convert(F.data(), I16.data(), 5, bFlag);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(D[i], std::ldexp(double(I16[i]), -iExp)) << i;
            EXPECT_EQ(F[i], float(std::ldexp(double(I16[i]), -iExp))) << i;
        }
    }
    // Widening and narrowing, and empty counts.
    const std::vector<double> Wide = {0.1, -1e-40, 3.0};
    std::vector<float> Narrow(3);
    // 9.0 marks elements as untouched: the call with count 0 must leave it in place before the
    // call with count 3 overwrites it.
    std::vector<double> Back(3, 9.0);
    spOp->Convert(Narrow.data(), Wide.data(), 3);
    spOp->Convert(Back.data(), Narrow.data(), 0);
    EXPECT_EQ(Back[0], 9.0);
    spOp->Convert(Back.data(), Narrow.data(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Narrow[i], float(Wide[i]));
        EXPECT_EQ(Back[i], double(Narrow[i]));
    }
}

// The overloads the variant does not replace give the portable results.
TEST(IPPConvert, KeptOverloadsMatchThePortableOnes)
{
    auto spP = MakeDSPOp(clDSPVariant::Portable);
    auto spV = MakeDSPOp(clDSPVariant::IPP);
    // All sources lie strictly inside -1 to 1. The two variants are compared with each other, not
    // with fixed numbers, so this test holds them to agreement rather than to a particular
    // rounding.
    const std::vector<double> Src = {0.9, -0.3, 0.0, 0.61, -0.99};
    std::vector<int16_t> P16(5), V16(5);
    spP->Convert(P16.data(), Src.data(), 5, false);
    spV->Convert(V16.data(), Src.data(), 5, false);
    EXPECT_EQ(P16, V16);
    std::vector<uint8_t> P8(5), V8(5);
    spP->Convert(P8.data(), Src.data(), 5);
    spV->Convert(V8.data(), Src.data(), 5);
    EXPECT_EQ(P8, V8);
}

// Equal values, -0 apart from 0, any NaN equal to any NaN.
template <class T>
bool Same(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        // NaN compares unequal even to itself, so it has to be settled before the == below; one
        // NaN against a number is a mismatch.
        if (std::isnan(a) || std::isnan(b))
            return std::isnan(a) && std::isnan(b);
        // == alone takes -0.0 and 0.0 as equal; the sign bits tell them apart, which matters where
        // a negative value underflows to -0.
        return std::signbit(a) == std::signbit(b) && a == b;
    }
    else
        return a == b;
}

// Runs fnConvert on every count from 0 to 67 and on the block less 3, with
// source and destination offset by 0 to 3 elements against each other:
// every element written must be Want's, every other one left alone.
template <class D, class S>
void CheckSpans(const std::function<void(D *, const S *, int32_t)> &fnConvert,
                const std::vector<S> &Src, const std::vector<D> &Want)
{
    // Want must be as long as Src and match it index by index. Both need more than 70 elements for
    // the long count n - 3 to lie beyond the run of short ones.
    const int32_t n = int32_t(Src.size());
    // 77 is exact in every destination type used here, so an untouched element compares equal to
    // it. Guards in front of the offset and after the count catch writes outside the span.
    const D tGuard = D(77);
    const std::pair<int32_t, int32_t> Offsets[] = {{0, 0}, {1, 1}, {2, 3}, {3, 0}, {0, 1}};
    for (const auto &[lOffS, lOffD] : Offsets)
    {
        std::vector<S> Source(size_t(n) + 4);
        std::copy(Src.begin(), Src.end(), Source.begin() + lOffS);
        // Counts go 0, 1, ... 67 and then jump to n - 3; with 203 sources that is 200. From there
        // the step yields n - 3 again, so the loop condition never turns false and the break at
        // the end of the body is what stops it.
        for (int32_t lCount = 0; lCount <= n - 3; lCount = lCount < 67 ? lCount + 1 : n - 3)
        {
            // The buffer is filled afresh for each count, so results of an earlier, longer or
            // shorter run cannot pass for those of this one. With the largest offset 3 and count n
            // - 3, at least 8 guards remain behind the span.
            std::vector<D> Dst(size_t(n) + 8, tGuard);
            fnConvert(Dst.data() + lOffD, Source.data() + lOffS, lCount);
            int32_t lBad = 0;
            for (int32_t i = 0; i < int32_t(Dst.size()); ++i)
            {
                const bool bInside = i >= lOffD && i < lOffD + lCount;
                const D tWant = bInside ? Want[i - lOffD] : tGuard;
                // lBad rises only on a mismatch, since && skips it otherwise, and limits the
                // report to three elements per call.
                if (!Same(Dst[i], tWant) && lBad++ < 3)
                    ADD_FAILURE() << "count " << lCount << ", offsets " << lOffS << "/" << lOffD
                                  << ": element " << i - lOffD << " of source "
                                  << (bInside ? double(Src[i - lOffD]) : 0.0) << " is "
                                  << double(Dst[i]) << ", want " << double(tWant);
            }
            if (lCount == n - 3)
                break;
        }
    }
}

// Specials, ties and neighbours of the limits for a scale of 2^iExp, then
// noise reaching past the limits.
template <class S>
std::vector<S> ToIntSources(int iExp, long double ldLimit)
{
    // ldLimit is the first integer above the destination's range, in destination units; dividing
    // by 2^iExp turns it into a source value.
    const S tInf = std::numeric_limits<S>::infinity();
    const S tNaN = std::numeric_limits<S>::quiet_NaN();
    std::vector<S> v = {S(0),
                        -S(0),
                        tNaN,
                        -tNaN,
                        tInf,
                        -tInf,
                        std::numeric_limits<S>::max(),
                        std::numeric_limits<S>::lowest(),
                        std::numeric_limits<S>::denorm_min(),
                        -std::numeric_limits<S>::denorm_min(),
                        S(1),
                        S(-1),
                        std::nextafter(S(1), S(0)),
                        std::nextafter(S(1), S(2)),
                        std::nextafter(S(-1), S(0)),
                        std::nextafter(S(-1), S(-2))};
    // Halves: ties to even near 0 and below both limits.
    for (long double ldBase : {0.0L, ldLimit - 4, -ldLimit - 3})
        for (int i = -3; i <= 6; ++i)
            for (long double ldFrac : {0.0L, 0.5L, 0.25L, 0.75L})
                v.push_back(S(std::ldexp(ldBase + i + ldFrac, -iExp)));
    // The seed depends only on the exponent and the source type, so a failing element is the same
    // on every run.
    std::mt19937 Gen(unsigned(iExp) * 7919u + sizeof(S));
    std::uniform_real_distribution<double> Dist(-1.25, 1.25);
    // Noise spans 2.5 times the limit either way. For limit 32768 and iExp 15 the factor is 2^(15
    // + 1 - 15) = 2, giving -2.5 to 2.5 where saturation starts near 1.0; for iExp 11 it is 32,
    // giving -40 to 40 around 16.
    while (v.size() < 203)
        v.push_back(S(std::ldexp(Dist(Gen), int(std::log2(ldLimit)) + 1 - iExp)));
    return v;
}

template <class I, class S>
void CheckToInt(const std::function<void(I *, const S *, int32_t)> &fnConvert, int iExp)
{
    // Adding 1.0L moves the sum to long double, so max() + 1 does not overflow the integer type.
    // For int16_t the values around the limits then run from 32761 to 32770.75 and from -32774 to
    // -32764.25.
    const std::vector<S> Src = ToIntSources<S>(iExp, std::numeric_limits<I>::max() + 1.0L);
    std::vector<I> Want;
    // The reference takes s after its rounding to S. In float, 2^31 - 4 is already 2^31, because
    // floats just below are 128 apart, and the expected result is the saturated one.
    for (S s : Src)
        Want.push_back(NearestSaturated<I>(s, iExp));
    CheckSpans<I, S>(fnConvert, Src, Want);
    // Quiet NaNs and the limits raise no invalid flag.
    std::vector<I> Dst(Src.size());
    // Flags are sticky, so whatever the reference and the span checks raised has to be cleared
    // right before the call. x86 float-to-integer instructions raise invalid for NaN and for
    // values out of range, so the conversion has to keep such inputs away from them.
    std::feclearexcept(FE_ALL_EXCEPT);
    fnConvert(Dst.data(), Src.data(), int32_t(Src.size()));
    EXPECT_FALSE(std::fetestexcept(FE_INVALID));
}

// Extremes, ones, and 32-bit values between floats (ties to even at 2^24).
template <class I>
std::vector<I> IntSources()
{
    std::vector<I> v = {std::numeric_limits<I>::min(), std::numeric_limits<I>::max(),
                        I(std::numeric_limits<I>::min() + 1), I(-1), I(0), I(1), I(2), I(-2)};
    // These values do not fit 16 bits. 16777217 is a tie that goes down to 16777216, 16777219 one
    // that goes up to 16777220. Near the top, 2147483583 rounds to 2147483520, while the tie
    // 2147483584 already goes to 2^31.
    if constexpr (sizeof(I) == 4)
        for (int32_t i : {16777217, 16777219, -16777219, 2147483583, 2147483584, 2147483585, 33554438})
            v.push_back(i);
    std::mt19937 Gen(sizeof(I));
    std::uniform_int_distribution<I> Dist(std::numeric_limits<I>::min(), std::numeric_limits<I>::max());
    while (v.size() < 150)
        v.push_back(Dist(Gen));
    return v;
}

template <class D, class I>
void CheckFromInt(const std::function<void(D *, const I *, int32_t)> &fnConvert, int iExp)
{
    const std::vector<I> Src = IntSources<I>();
    std::vector<D> Want;
    // long double holds every 32-bit integer and its scaled value exactly, so the cast to D is the
    // single rounding in the expected result.
    for (I i : Src)
        Want.push_back(D(std::ldexp(static_cast<long double>(i), -iExp)));
    CheckSpans<D, I>(fnConvert, Src, Want);
}

class VectorLibraryConvertLevels : public clDSPLevelTest
{
protected:
    // The start-up sets flush-to-zero and denormals-are-zero for the thread;
    // the conversions are checked in IEEE arithmetic, denormals kept.
    void SetUp() override
    {
        clDSPLevelTest::SetUp();
        spOp = MakeDSPOp(clDSPVariant::IPP);
        // The control register is saved before the two mode bits are cleared. With them set,
        // denorm_min would be read as 0 and denormal results flushed, against the expected values.
        uiCsr = _mm_getcsr();
        _mm_setcsr(uiCsr & ~0x8040u);
    }
    void TearDown() override
    {
        // The register belongs to the thread, so without this the changed mode would carry over
        // into tests run later on it.
        _mm_setcsr(uiCsr);
        clDSPLevelTest::TearDown();
    }
    std::unique_ptr<clDSPOp> spOp;
    unsigned int uiCsr = 0;
};

TEST_P(VectorLibraryConvertLevels, ToIntegersAreNearestSaturated)
{
    for (bool bFlag : {false, true})
    {
        SCOPED_TRACE(bFlag ? "flag set" : "flag clear");
        // Both 32-bit checks pass exponent 31 for either flag value, which fails if the flag ever
        // alters their scale; only the int16_t check moves to 11.
        CheckToInt<int32_t, double>([&](int32_t *d, const double *s, int32_t n) { spOp->Convert(d, s, n, bFlag); }, 31);
        CheckToInt<int32_t, float>([&](int32_t *d, const float *s, int32_t n) { spOp->Convert(d, s, n, bFlag); }, 31);
        CheckToInt<int16_t, float>([&](int16_t *d, const float *s, int32_t n) { spOp->Convert(d, s, n, bFlag); },
                                   bFlag ? 11 : 15);
    }
}

TEST_P(VectorLibraryConvertLevels, FromIntegersAreExactlyScaled)
{
    for (bool bFlag : {false, true})
    {
        SCOPED_TRACE(bFlag ? "flag set" : "flag clear");
        const int iExp16 = bFlag ? 11 : 15;
        CheckFromInt<double, int32_t>([&](double *d, const int32_t *s, int32_t n) { spOp->Convert(d, s, n, bFlag); }, 31);
        CheckFromInt<float, int32_t>([&](float *d, const int32_t *s, int32_t n) { spOp->Convert(d, s, n, bFlag); }, 31);
        CheckFromInt<double, int16_t>([&](double *d, const int16_t *s, int32_t n) { spOp->Convert(d, s, n, bFlag); }, iExp16);
        CheckFromInt<float, int16_t>([&](float *d, const int16_t *s, int32_t n) { spOp->Convert(d, s, n, bFlag); }, iExp16);
    }
}

TEST_P(VectorLibraryConvertLevels, WideningIsExactNarrowingNearest)
{
    const float fMax = std::numeric_limits<float>::max();
    const float fTiny = std::numeric_limits<float>::denorm_min();
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    // Narrowing with its results: ties to even, overflow, underflow, -0, NaN.
    struct Row
    {
        double dSrc;
        float fWant;
    };
    // 1 + 2^-24 lies halfway between 1 and the next float and goes down to the even 1; 1 + 3 *
    // 2^-24 is the next tie and goes up. Floats near fMax are 2^104 apart, so adding 2^103 is a
    // tie that overflows to infinity and adding 2^102 falls back to fMax. 2^-150 is half the
    // smallest denormal and ties to 0, while 3 * 2^-151 is three quarters of it and rounds up.
    std::vector<Row> Rows = {
        {1.0 + 0x1p-24, 1.0f},
        {1.0 + 0x3p-24, 1.0f + 0x1p-22f},
        {-(1.0 + 0x3p-24), -(1.0f + 0x1p-22f)},
        {double(fMax) + std::ldexp(1.0, 103), std::numeric_limits<float>::infinity()},
        {double(fMax) + std::ldexp(1.0, 102), fMax},
        {1e300, std::numeric_limits<float>::infinity()},
        {-1e300, -std::numeric_limits<float>::infinity()},
        {std::ldexp(1.0, -150), 0.0f},
        {std::ldexp(3.0, -151), fTiny},
        {-std::ldexp(1.0, -151), -0.0f},
        {-0.0, -0.0f},
        {dNaN, std::numeric_limits<float>::quiet_NaN()},
        {0.1, 0.1f},
    };
    std::mt19937 Gen(5);
    std::uniform_real_distribution<double> Dist(-4.0, 4.0);
    while (Rows.size() < 150)
    {
        const double d = Dist(Gen);
        Rows.push_back({d, float(static_cast<long double>(d))});
    }
    std::vector<double> Src;
    std::vector<float> Want;
    for (const Row &r : Rows)
    {
        Src.push_back(r.dSrc);
        Want.push_back(r.fWant);
    }
    CheckSpans<float, double>([&](float *d, const double *s, int32_t n) { spOp->Convert(d, s, n); }, Src, Want);
    // Widening of the narrowed values and the float extremes is exact.
    std::vector<float> Narrow = Want;
    Narrow.insert(Narrow.end(), {fMax, -fMax, fTiny, -fTiny});
    std::vector<double> Wide;
    for (float f : Narrow)
        Wide.push_back(static_cast<long double>(f));
    CheckSpans<double, float>([&](double *d, const float *s, int32_t n) { spOp->Convert(d, s, n); }, Narrow, Wide);
}

DSP_LEVEL_TEST_SUITE(VectorLibraryConvertLevels);

}  // namespace
