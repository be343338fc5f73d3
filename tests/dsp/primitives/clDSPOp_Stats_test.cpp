// Reductions, statistics and vector transforms of clDSPOp, checked against
// sums in long double and against the defining sequential rules.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

constexpr int32_t kCounts[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257, 1000};

template <class T>
bool SameBits(T tA, T tB)
{
    return std::memcmp(&tA, &tB, sizeof(T)) == 0;
}

template <class T>
std::vector<T> Uniform(int32_t lCount, T tLow, T tHigh, uint32_t uiSeed)
{
    std::mt19937 Gen(uiSeed);
    std::uniform_real_distribution<double> Dist(tLow, tHigh);
    std::vector<T> Values(static_cast<size_t>(lCount));
    for (T &t : Values)
        t = T(Dist(Gen));
    return Values;
}

class clDSPOpStatsLevelTest : public clDSPLevelTest
{
protected:
    std::unique_ptr<clDSPOp> spOp = MakeDSPOp(clDSPVariant::Portable);
};

// ---- MinMax -----------------------------------------------------------------

template <class T>
void MinMaxReference(T *tpMin, T *tpMax, const std::vector<T> &Src)
{
    T tMin = std::numeric_limits<T>::max();
    T tMax = -std::numeric_limits<T>::max();
    for (T t : Src)
    {
        if (std::isnan(tMin) || t < tMin)
            tMin = t;
        if (std::isnan(tMax) || t > tMax)
            tMax = t;
    }
    *tpMin = tMin;
    *tpMax = tMax;
}

template <class T>
void CheckMinMaxLadenBlocks(clDSPOp &Op)
{
    const T tNaN = std::numeric_limits<T>::quiet_NaN();
    const T tInf = std::numeric_limits<T>::infinity();
    for (int32_t lCount : kCounts)
    {
        for (uint32_t uiSeed = 1; uiSeed <= 3; uiSeed++)
        {
            std::vector<T> Src = Uniform<T>(lCount, T(-100), T(100), uiSeed * 977u + uint32_t(lCount));
            std::mt19937 Gen(uiSeed);
            // NaNs, signed zeros and (for one seed) infinities at random places.
            for (int32_t k = 0; k < lCount / 3 + 1; k++)
                Src[Gen() % uint32_t(lCount)] = tNaN;
            if (uiSeed == 2)
            {
                for (T &t : Src)
                    t = std::isnan(t) ? t : (Gen() % 2 ? T(0) : T(-0.0));
            }
            if (uiSeed == 3)
            {
                Src[Gen() % uint32_t(lCount)] = tInf;
                Src[Gen() % uint32_t(lCount)] = -tInf;
            }
            T tMin, tMax, tRefMin, tRefMax;
            Op.MinMax(&tMin, &tMax, Src.data(), lCount);
            MinMaxReference(&tRefMin, &tRefMax, Src);
            EXPECT_TRUE(SameBits(tMin, tRefMin)) << lCount << " seed " << uiSeed << ": " << tMin;
            EXPECT_TRUE(SameBits(tMax, tRefMax)) << lCount << " seed " << uiSeed << ": " << tMax;
        }
        // A block of NaNs leaves the start values.
        const std::vector<T> AllNaN(static_cast<size_t>(lCount), tNaN);
        T tMin, tMax;
        Op.MinMax(&tMin, &tMax, AllNaN.data(), lCount);
        EXPECT_EQ(tMin, std::numeric_limits<T>::max()) << lCount;
        EXPECT_EQ(tMax, -std::numeric_limits<T>::max()) << lCount;
    }
}

TEST_P(clDSPOpStatsLevelTest, MinMaxSkipsNaNsAndKeepsTheFirstZero)
{
    CheckMinMaxLadenBlocks<double>(*spOp);
    CheckMinMaxLadenBlocks<float>(*spOp);
}

TEST_P(clDSPOpStatsLevelTest, MinMaxStartValuesAndInfinities)
{
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    const double dInf = std::numeric_limits<double>::infinity();
    struct Case
    {
        std::vector<double> Src;
        int32_t lCount;
        double dMin, dMax;
    };
    const Case Cases[] = {
        {{2, dNaN, -1}, 3, -1, 2},
        {{5}, 0, DBL_MAX, -DBL_MAX},
        {{5}, -4, DBL_MAX, -DBL_MAX},
        {{dInf}, 1, DBL_MAX, dInf},
        {{-dInf, 1}, 2, -dInf, 1},
    };
    for (const Case &c : Cases)
    {
        double dMin = 0, dMax = 0;
        spOp->MinMax(&dMin, &dMax, c.Src.data(), c.lCount);
        EXPECT_EQ(dMin, c.dMin) << c.lCount;
        EXPECT_EQ(dMax, c.dMax) << c.lCount;
        std::vector<float> SrcF(c.Src.begin(), c.Src.end());
        float fMin = 0, fMax = 0;
        spOp->MinMax(&fMin, &fMax, SrcF.data(), c.lCount);
        const float fRefMin = std::fabs(c.dMin) == DBL_MAX ? std::copysign(FLT_MAX, float(c.dMin)) : float(c.dMin);
        const float fRefMax = std::fabs(c.dMax) == DBL_MAX ? std::copysign(FLT_MAX, float(c.dMax)) : float(c.dMax);
        EXPECT_EQ(fMin, fRefMin) << c.lCount;
        EXPECT_EQ(fMax, fRefMax) << c.lCount;
    }
}

DSP_LEVEL_TEST_SUITE(clDSPOpStatsLevelTest);

}  // namespace
