// Clipping of the portable object at every level and of clDSPOp_SSE, and
// the rounding of clDSPOp_SSE.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

const float fNaN = std::numeric_limits<float>::quiet_NaN();

// Takes v by value, so the in-place form changes a private copy and both forms hand back a result
// that one expected list can check. The destination starts at 99, a value in no expected list
// here, so an element the call leaves unwritten shows up.
template <class T>
std::vector<T> ClipBoth(clDSPOp &DSP, std::vector<T> v, T tMin, T tMax, bool bInPlace)
{
    std::vector<T> d(v.size(), T(99));
    if (bInPlace)
    {
        DSP.Clip(v.data(), tMin, tMax, static_cast<int32_t>(v.size()));
        return v;
    }
    DSP.Clip(d.data(), v.data(), tMin, tMax, static_cast<int32_t>(v.size()));
    return d;
}

// The three-argument Clip has an upper limit and no lower one: with a limit of 1, -5 is expected
// back as it was while 2 becomes 1.
template <class T>
std::vector<T> ClipAbove(clDSPOp &DSP, std::vector<T> v, T tMax, bool bInPlace)
{
    std::vector<T> d(v.size(), T(99));
    if (bInPlace)
    {
        DSP.Clip(v.data(), tMax, static_cast<int32_t>(v.size()));
        return v;
    }
    DSP.Clip(d.data(), v.data(), tMax, static_cast<int32_t>(v.size()));
    return d;
}

template <class T>
std::vector<T> ClipZero(clDSPOp &DSP, std::vector<T> v, bool bInPlace)
{
    std::vector<T> d(v.size(), T(99));
    if (bInPlace)
    {
        DSP.ClipZero(v.data(), static_cast<int32_t>(v.size()));
        return v;
    }
    DSP.ClipZero(d.data(), v.data(), static_cast<int32_t>(v.size()));
    return d;
}

// v is both input and result, because the return value is already taken by the count. For the
// destination form the source is copied to s first, so that v can receive the output without
// overlapping it.
template <class T>
int32_t ClipUnit(clDSPOp &DSP, std::vector<T> &v, bool bInPlace)
{
    if (bInPlace)
        return DSP.ClipUnit(v.data(), static_cast<int32_t>(v.size()));
    std::vector<T> s = v;
    return DSP.ClipUnit(v.data(), s.data(), static_cast<int32_t>(v.size()));
}

// The behaviour both variants share, in double and float, both forms.
template <class T>
void CheckCommonClips(clDSPOp &DSP, T tNaN)
{
    const T tInf = std::numeric_limits<T>::infinity();
    for (bool bInPlace : {false, true})
    {
        SCOPED_TRACE(bInPlace ? "in place" : "to a destination");
        EXPECT_TRUE(SameBits(ClipAbove<T>(DSP, {-5, 0.5, 2}, 1, bInPlace), {-5, 0.5, 1}));
        EXPECT_TRUE(SameBits(ClipBoth<T>(DSP, {-5, 0.5, 2}, -1, 1, bInPlace), {-1, 0.5, 1}));
        // -0.0 does not compare below zero, so it is expected back with its sign rather than
        // replaced by 0. SameBits is used because == would take -0.0 for 0 and would fail for the
        // NaN.
        EXPECT_TRUE(SameBits(ClipZero<T>(DSP, {-0.25, -0.0, 0.25, tNaN}, bInPlace),
                             {0, -0.0, 0.25, tNaN}));
        // Infinities are clipped like finite values, while a NaN fails both comparisons and passes
        // through.
        EXPECT_TRUE(SameBits(ClipBoth<T>(DSP, {-tInf, tNaN, tInf}, -1, 1, bInPlace), {-1, tNaN, 1}));
        // A NaN limit changes nothing on its side.
        EXPECT_TRUE(SameBits(ClipAbove<T>(DSP, {-5, 0.5, 2}, tNaN, bInPlace), {-5, 0.5, 2}));
        // With a NaN as the lower limit -5 stays, and the upper limit still cuts 2 to 1. The next
        // check is the mirror case: -5 rises to -1 and 2 stays.
        EXPECT_TRUE(SameBits(ClipBoth<T>(DSP, {-5, 0.5, 2}, tNaN, 1, bInPlace), {-5, 0.5, 1}));
        EXPECT_TRUE(SameBits(ClipBoth<T>(DSP, {-5, 0.5, 2}, -1, tNaN, bInPlace), {-1, 0.5, 2}));

        // ClipUnit counts the values it changed.
        std::vector<T> v = {-3, 0.5, 3, tNaN, -1, 1};
        // Of the six values -3 and 3 are changed, hence 2. The elements equal to a limit, -1 and
        // 1, do not count, and neither does the NaN.
        EXPECT_EQ(ClipUnit(DSP, v, bInPlace), 2);
        EXPECT_TRUE(SameBits(v, {-1, 0.5, 1, tNaN, -1, 1}));
    }
    // Counts of zero and below touch nothing.
    T tV[] = {5, -5};
    // The source values 5 and -5 lie outside the limits used below, so a single element processed
    // by mistake would alter tV in place or replace a 7 in tD.
    T tD[] = {7, 7};
    for (int32_t lCount : {0, -3})
    {
        DSP.Clip(tV, T(-1), T(1), lCount);
        DSP.Clip(tD, tV, T(1), lCount);
        DSP.ClipZero(tV, lCount);
        EXPECT_EQ(DSP.ClipUnit(tV, lCount), 0);
        EXPECT_EQ(DSP.ClipUnit(tD, tV, lCount), 0);
    }
    EXPECT_EQ(tV[0], 5);
    EXPECT_EQ(tV[1], -5);
    EXPECT_EQ(tD[0], 7);
}

class clDSPOpClipTest : public clDSPLevelTest
{
};

TEST_P(clDSPOpClipTest, PortableClips)
{
    auto spDSP = MakeDSPOp(clDSPVariant::Portable);
    CheckCommonClips<double>(*spDSP, dNaN);
    CheckCommonClips<float>(*spDSP, fNaN);
    // Lower above upper: the lower limit is tested first.
    for (bool bInPlace : {false, true})
    {
        // With lower 1 and upper -1, -5 and 0.5 are below 1 and become 1 without a look at the
        // upper limit. 2 is not below 1, so the upper limit is tested and gives -1.
        EXPECT_TRUE(SameBits(ClipBoth<double>(*spDSP, {-5, 0.5, 2}, 1, -1, bInPlace), {1, 1, -1}));
        EXPECT_TRUE(SameBits(ClipBoth<float>(*spDSP, {-5, 0.5, 2}, 1, -1, bInPlace), {1, 1, -1}));
    }
}

// The comparisons are quiet: NaN elements and limits raise no invalid flag.
template <class T>
void CheckQuiet(clDSPOp &DSP)
{
    // A signalling comparison raises FE_INVALID even for a quiet NaN, and the plain < and >
    // operators may compile to one. Code under this check therefore has to use quiet compares in
    // its vector loops and in its scalar tails.
    const T tNaN = std::numeric_limits<T>::quiet_NaN();
    // The counts are odd, so a loop over two or more elements at a time leaves a remainder, and
    // both paths meet NaNs.
    for (int32_t lCount : {1, 3, 7, 17, 33})
    {
        std::vector<T> Src(static_cast<size_t>(lCount), T(3));
        // Starts at element 0, so even the run with one element holds a NaN.
        for (size_t i = 0; i < Src.size(); i += 2)
            Src[i] = tNaN;
        // The vectors are built before the flags are cleared, which leaves just the clip calls
        // between the clearing and the check.
        std::vector<T> v = Src, d(Src.size());
        std::feclearexcept(FE_ALL_EXCEPT);
        DSP.Clip(d.data(), Src.data(), T(-1), T(1), lCount);
        DSP.Clip(d.data(), Src.data(), tNaN, tNaN, lCount);
        DSP.Clip(v.data(), T(-1), T(1), lCount);
        // v was clipped in place one call earlier, but its NaNs passed through, so this and the
        // later in-place calls still have NaN elements to compare.
        DSP.Clip(v.data(), tNaN, T(1), lCount);
        DSP.Clip(d.data(), Src.data(), T(1), lCount);
        DSP.Clip(v.data(), tNaN, lCount);
        DSP.ClipZero(d.data(), Src.data(), lCount);
        DSP.ClipZero(v.data(), lCount);
        DSP.ClipUnit(d.data(), Src.data(), lCount);
        DSP.ClipUnit(v.data(), lCount);
        EXPECT_FALSE(std::fetestexcept(FE_INVALID)) << "n " << lCount;
    }
}

TEST_P(clDSPOpClipTest, ComparisonsAreQuiet)
{
    auto spDSP = MakeDSPOp(clDSPVariant::Portable);
    CheckQuiet<double>(*spDSP);
    CheckQuiet<float>(*spDSP);
}

DSP_LEVEL_TEST_SUITE(clDSPOpClipTest);

TEST(clDSPOpSSETest, Clips)
{
    auto spDSP = MakeDSPOp(clDSPVariant::SSE);
    CheckCommonClips<double>(*spDSP, dNaN);
    CheckCommonClips<float>(*spDSP, fNaN);
    // Lower above upper: every element but a NaN becomes upper.
    for (bool bInPlace : {false, true})
    {
        // The result is that of raising each element to the lower limit and then cutting it to the
        // upper: -5 goes to 1 and then to -1. The portable object gives {1, 1, -1} for the same
        // first three values, so callers with crossed limits see the variants differ.
        EXPECT_TRUE(SameBits(ClipBoth<double>(*spDSP, {-5, 0.5, 2, dNaN}, 1, -1, bInPlace),
                             {-1, -1, -1, dNaN}));
        EXPECT_TRUE(SameBits(ClipBoth<float>(*spDSP, {-5, 0.5, 2}, 1, -1, bInPlace), {-1, -1, -1}));
    }
}

// With ordered limits and no NaN, clDSPOp_SSE clips as the portable object does.
TEST(clDSPOpSSETest, ClipsAsPortableOnOrdinaryData)
{
    auto spSSE = MakeDSPOp(clDSPVariant::SSE);
    auto spPortable = MakeDSPOp(clDSPVariant::Portable);
    // The fixed seed gives the same data on each run, and the range -3 to 3 puts values inside and
    // outside the limits used below.
    std::mt19937 Gen(3);
    std::uniform_real_distribution<double> Dist(-3, 3);
    std::vector<double> dSrc(1000);
    for (double &d : dSrc)
        d = Dist(Gen);
    // Index 10 is reached by the counts 17 and 1000. It checks that both variants treat a negative
    // zero alike, above all in ClipZero.
    dSrc[10] = -0.0;
    std::vector<float> fSrc(dSrc.begin(), dSrc.end());
    for (int32_t lCount : {1, 7, 17, 1000})
    {
        // Both results start as zeros and are compared over all 1000 elements, so a write past
        // lCount by one variant shows as a difference.
        std::vector<double> dA(1000), dB(1000);
        std::vector<float> fA(1000), fB(1000);
        spSSE->Clip(dA.data(), dSrc.data(), -1.5, 2.0, lCount);
        spPortable->Clip(dB.data(), dSrc.data(), -1.5, 2.0, lCount);
        EXPECT_TRUE(SameBits(dA, dB));
        spSSE->Clip(fA.data(), fSrc.data(), 0.5f, lCount);
        spPortable->Clip(fB.data(), fSrc.data(), 0.5f, lCount);
        EXPECT_TRUE(SameBits(fA, fB));
        spSSE->ClipZero(dA.data(), dSrc.data(), lCount);
        spPortable->ClipZero(dB.data(), dSrc.data(), lCount);
        EXPECT_TRUE(SameBits(dA, dB));
        std::vector<float> fC = fSrc, fD = fSrc;
        // Both the number of changed values and the values themselves must agree. fC and fD are
        // full copies of the source, so the elements after lCount must also stay alike.
        EXPECT_EQ(spSSE->ClipUnit(fC.data(), lCount), spPortable->ClipUnit(fD.data(), lCount));
        EXPECT_TRUE(SameBits(fC, fD));
    }
}

TEST(clDSPOpSSETest, RoundsHalvesToEven)
{
    auto spSSE = MakeDSPOp(clDSPVariant::SSE);
    auto spPortable = MakeDSPOp(clDSPVariant::Portable);
    struct Row
    {
        double dX;
        int64_t llSSE, llPortable;
    };
    // Halves separate the variants: clDSPOp_SSE takes 2.5 to the even 2, the portable object away
    // from zero to 3. 3.5 gives 4 either way, and 1.25 and -7.75 are no halves, so there both
    // agree. Each value is exact in float, so one expected column serves both precisions.
    const Row Rows[] = {{2.5, 2, 3}, {3.5, 4, 4}, {-0.5, 0, -1}, {0.5, 0, 1}, {-2.5, -2, -3},
                        {1.25, 1, 1}, {-7.75, -8, -8}};
    for (const Row &R : Rows)
    {
        EXPECT_EQ(spSSE->Round(R.dX), R.llSSE) << R.dX;
        EXPECT_EQ(spSSE->Round(static_cast<float>(R.dX)), R.llSSE) << R.dX;
        EXPECT_EQ(spPortable->Round(R.dX), R.llPortable) << R.dX;
        EXPECT_EQ(spPortable->Round(static_cast<float>(R.dX)), R.llPortable) << R.dX;
    }
    // The smallest int64_t is what the x86 conversion instructions return for a NaN or a value
    // that does not fit, such as 1e300.
    EXPECT_EQ(spSSE->Round(dNaN), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(spSSE->Round(1e300), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(spSSE->Round(fNaN), std::numeric_limits<int64_t>::min());
}

// Extremes of clDSPOp_SSE: NaNs are skipped as in the portable object, so a
// NaN anywhere leaves the other elements' extremes; of equal values the
// later one wins, which shows between -0 and +0.
template <class T>
void CheckSSEExtremes(clDSPOp &SSE, clDSPOp &Portable)
{
    const T tNaN = std::numeric_limits<T>::quiet_NaN();
    const T tMax = std::numeric_limits<T>::max();
    const T tInf = std::numeric_limits<T>::infinity();
    struct Row
    {
        std::vector<T> Src;
        T tMin, tMax;
    };
    // The minimum starts from the largest finite value and the maximum from its negative, and
    // these come back when no element replaces them, as for empty or all-NaN input. The same start
    // explains {tInf}: infinity is not below tMax, so the minimum stays tMax.
    const Row Rows[] = {{{2, tNaN, -1}, -1, 2},
                        {{tNaN, 2, -1}, -1, 2},
                        {{2, -1, tNaN}, -1, 2},
                        {{tNaN, tNaN}, tMax, -tMax},
                        {{}, tMax, -tMax},
                        {{tInf}, tMax, tInf},
                        {{-tInf, 3}, -tInf, 3},
                        {{0, -0.0}, -0.0, -0.0},
                        {{-0.0, 0}, 0, 0}};
    for (const Row &R : Rows)
    {
        // 7 appears in no row, so a result that MinMax does not store is noticed.
        T tMinGot = 7, tMaxGot = 7;
        SSE.MinMax(&tMinGot, &tMaxGot, R.Src.data(), static_cast<int32_t>(R.Src.size()));
        EXPECT_TRUE(SameBits(std::vector<T>{tMinGot, tMaxGot}, std::vector<T>{R.tMin, R.tMax}))
            << R.Src.size() << " elements: " << tMinGot << ", " << tMaxGot;
    }
    T tMinGot = 7, tMaxGot = 7;
    // The array holds an element, yet a count of -2 must give the result of empty input.
    const T tOne[] = {1};
    SSE.MinMax(&tMinGot, &tMaxGot, tOne, -2);
    EXPECT_EQ(tMinGot, tMax);
    EXPECT_EQ(tMaxGot, -tMax);

    // Without NaNs and signed zeros the results equal the portable ones.
    std::mt19937 Gen(9);
    std::uniform_real_distribution<double> Dist(-100, 100);
    std::vector<T> Src(1000);
    for (T &t : Src)
        t = static_cast<T>(Dist(Gen));
    // The NaN lies within the run of 1000 alone. Both variants have to skip it there, or the
    // extremes would differ.
    Src[500] = tNaN;
    for (int32_t lCount : {1, 3, 17, 1000})
    {
        T tMinS, tMaxS, tMinP, tMaxP;
        SSE.MinMax(&tMinS, &tMaxS, Src.data(), lCount);
        Portable.MinMax(&tMinP, &tMaxP, Src.data(), lCount);
        EXPECT_EQ(tMinS, tMinP) << lCount;
        EXPECT_EQ(tMaxS, tMaxP) << lCount;
    }
}

TEST(clDSPOpSSETest, ExtremesSkipNaNs)
{
    auto spSSE = MakeDSPOp(clDSPVariant::SSE);
    auto spPortable = MakeDSPOp(clDSPVariant::Portable);
    CheckSSEExtremes<double>(*spSSE, *spPortable);
    CheckSSEExtremes<float>(*spSSE, *spPortable);
}

}  // namespace
