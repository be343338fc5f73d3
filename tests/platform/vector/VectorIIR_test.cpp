// platform::VectorIIR: grouped cascades against one section at a time, a
// direct form of order 2 against one section, statuses and hand-over.
#include "platform/vector/VectorIIR.h"
#include "tests/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace
{

using platform::VectorIIR;
using platform::VectorStatus;

// Stable sections b0 b1 b2 a0 a1 a2 with a0 other than 1.
template <class T>
std::vector<T> Sections(int iCount)
{
    std::vector<T> v;
    for (int s = 0; s < iCount; s++)
    {
        // The pole radius r stays below 1 only up to nine sections: s = 8 gives 0.98, a tenth
        // would give 1.04 and an unstable filter.
        const double r = 0.5 + 0.06 * s, dTheta = 0.3 + 0.4 * s, a0 = 0.75 + 0.5 * s;
        // Each coefficient carries the factor a0, so a set-up that forgot to divide by a0 would
        // give other samples. After the division a1 is -2r cos(dTheta) and a2 is r * r, a
        // conjugate pole pair.
        v.insert(v.end(), {T(0.3 * a0), T(-0.2 * a0), T(0.1 * (s + 1) * a0), T(a0),
                           T(-2 * r * std::cos(dTheta) * a0), T(r * r * a0)});
    }
    return v;
}

template <class T>
class VectorIIRTest : public ::testing::Test
{
};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(VectorIIRTest, Types);

// Sections run in groups of up to four per pass give the samples of one
// section after another, bit for bit, across two blocks.
TYPED_TEST(VectorIIRTest, GroupedSectionsEqualOneAtATime)
{
    using T = TypeParam;
    const std::vector<T> vIn = RandomVector<T>(300, 1);
    // The counts cover full and partial groups: 4 fills one, 5 leaves a single section over, 7
    // leaves three and 9 is two full groups and one section.
    for (int iSections : {2, 3, 4, 5, 7, 9})
    {
        SCOPED_TRACE(iSections);
        const std::vector<T> vC = Sections<T>(iSections);
        VectorIIR<T> All;
        ASSERT_EQ(All.InitCascade(vC.data(), iSections), VectorStatus::Ok);
        std::vector<T> vAll(vIn.size());
        ASSERT_EQ(All.Filter(vAll.data(), vIn.data(), 120), VectorStatus::Ok);
        // The second block has to continue from the delay values the first one left; the reference
        // below filters all 300 samples in one call, so a lost state shows from sample 120 on.
        ASSERT_EQ(All.Filter(vAll.data() + 120, vIn.data() + 120, 180), VectorStatus::Ok);

        // vOne is source and destination of every pass: the output of section s is the input of
        // section s + 1.
        std::vector<T> vOne = vIn;
        for (int s = 0; s < iSections; s++)
        {
            VectorIIR<T> One;
            // A section takes six values, so section s starts at 6 * s.
            ASSERT_EQ(One.InitCascade(vC.data() + 6 * s, 1), VectorStatus::Ok);
            ASSERT_EQ(One.Filter(vOne.data(), vOne.data(), 300), VectorStatus::Ok);
        }
        EXPECT_EQ(vAll, vOne);
    }
}

TYPED_TEST(VectorIIRTest, DirectOrderTwoEqualsOneSection)
{
    using T = TypeParam;
    const std::vector<T> vC = Sections<T>(1);
    // At order 2 the direct form reads three b values and then three a values, which is the layout
    // of one section.
    const T tDirect[6] = {vC[0], vC[1], vC[2], vC[3], vC[4], vC[5]};
    const std::vector<T> vIn = RandomVector<T>(200, 2);
    VectorIIR<T> Direct, Section;
    ASSERT_EQ(Direct.InitDirect(tDirect, 2), VectorStatus::Ok);
    ASSERT_EQ(Section.InitCascade(vC.data(), 1), VectorStatus::Ok);
    std::vector<T> vD(200), vS(200);
    Direct.Filter(vD.data(), vIn.data(), 200);
    Section.Filter(vS.data(), vIn.data(), 200);
    EXPECT_EQ(vD, vS);
    // Equal samples alone would not show equal state, so the two delay values are compared as
    // well.
    T tLineD[2], tLineS[2];
    ASSERT_EQ(Direct.GetDelayLine(tLineD), VectorStatus::Ok);
    ASSERT_EQ(Section.GetDelayLine(tLineS), VectorStatus::Ok);
    EXPECT_EQ(tLineD[0], tLineS[0]);
    EXPECT_EQ(tLineD[1], tLineS[1]);
}

TYPED_TEST(VectorIIRTest, StatusesAndHandOver)
{
    using T = TypeParam;
    const T tNaN = std::numeric_limits<T>::quiet_NaN();
    // After set-up this is y[n] = x[n] + 0.5 * y[n-1], whose impulse response 1, 0.5, 0.25, 0.125
    // is exact in both types.
    const T tOk[6] = {1, 0, 0, 1, T(-0.5), 0};
    const T tZeroA0[6] = {1, 0, 0, 0, T(-0.5), 0};
    const T tNotFinite[6] = {1, tNaN, 0, 1, 0, 0};
    // Both values are finite, so a check of the raw coefficients alone would let this set pass.
    const T tHuge[6] = {std::numeric_limits<T>::max(), 0, 0, T(1e-30), 0, 0};
    VectorIIR<T> F;
    T tX[2] = {1, 1};
    EXPECT_EQ(F.Filter(tX, tX, 2), VectorStatus::NoState);
    // A length of 0 is answered with Ok even without a set-up, where two samples give NoState.
    EXPECT_EQ(F.Filter(tX, tX, 0), VectorStatus::Ok);
    EXPECT_EQ(F.GetDelayLine(tX), VectorStatus::NoState);
    EXPECT_EQ(F.InitDirect(tOk, 0), VectorStatus::BadSize);
    EXPECT_EQ(F.InitCascade(tOk, 0), VectorStatus::BadSize);
    EXPECT_EQ(F.InitCascade(tOk, std::numeric_limits<int32_t>::max()), VectorStatus::BadSize);
    EXPECT_EQ(VectorIIR<T>::DirectBytes(2), int64_t(8 * sizeof(T)));
    EXPECT_EQ(VectorIIR<T>::CascadeBytes(3), int64_t(21 * sizeof(T)));
    EXPECT_EQ(F.InitCascade(tZeroA0, 1), VectorStatus::BadArgument);
    EXPECT_EQ(F.InitCascade(tNotFinite, 1), VectorStatus::BadArgument);
    EXPECT_EQ(F.InitCascade(tHuge, 1), VectorStatus::BadArgument);  // b0 / a0 overflows
    ASSERT_EQ(F.InitCascade(tOk, 1), VectorStatus::Ok);
    EXPECT_EQ(F.DelayLength(), 2);
    // A null pointer is answered with NoState too, although the filter is set up here.
    EXPECT_EQ(F.GetDelayLine(nullptr), VectorStatus::NoState);
    EXPECT_EQ(F.SetDelayLine(nullptr), VectorStatus::NoState);
    // A failed set-up leaves no state.
    EXPECT_EQ(F.InitDirect(tZeroA0, 2), VectorStatus::BadArgument);
    EXPECT_FALSE(F.Ready());

    ASSERT_EQ(F.InitCascade(tOk, 1), VectorStatus::Ok);
    // The impulse is filtered before the move and yields 1 and 0.5. G then gets zeros only, so its
    // 0.25 and 0.125 can come from nothing but the delay values it took over.
    T tImpulse[2] = {1, 0};
    F.Filter(tImpulse, tImpulse, 2);
    VectorIIR<T> G(std::move(F));
    EXPECT_FALSE(F.Ready());
    T tNext[2] = {0, 0};
    ASSERT_EQ(G.Filter(tNext, tNext, 2), VectorStatus::Ok);
    EXPECT_EQ(tNext[0], T(0.25));
    EXPECT_EQ(tNext[1], T(0.125));
    F = std::move(G);
    // Move assignment hands the state back and leaves its source without one, as the move
    // constructor does.
    EXPECT_FALSE(G.Ready());
    EXPECT_EQ(F.DelayLength(), 2);
    F.Release();
    EXPECT_FALSE(F.Ready());
    EXPECT_EQ(F.DelayLength(), 0);
}

}  // namespace
