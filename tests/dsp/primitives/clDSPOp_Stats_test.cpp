// Reductions, statistics and vector transforms of clDSPOp, checked against
// sums in long double and against the defining sequential rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

// Lengths at and on both sides of powers of two (7, 8, 9, then 15, 16, 17 and so on), so a loop
// that takes several elements at a time runs with no remainder, with one element over and with one
// element short. Every length is at least 1, which the checks below rely on when they take Gen() %
// lCount or write to Src[0].
constexpr int32_t kCounts[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257, 1000};

// Values are drawn in double and then converted, so a float and a double block of the same range
// and seed hold the same numbers up to rounding. The fixed seed makes a failure repeatable. lCount
// must not be negative, since it is cast to size_t for the allocation.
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

// Distance of tGot from the exact ldRef in units in the last place of T at ldRef.
template <class T>
long double UlpError(T tGot, long double ldRef)
{
    // The exponent is clamped at that of the smallest normal number, because the spacing of T
    // stays constant below it. A reference of 0 is treated as that smallest normal, as ilogb(0)
    // gives no usable exponent.
    const int iExp = std::max(std::ilogb(ldRef == 0 ? std::numeric_limits<T>::min() : ldRef),
                              std::numeric_limits<T>::min_exponent - 1);
    // For double at ldRef = 1.5, iExp is 0 and digits is 53, so one unit is 2^-52; for float at 28
    // it is 2^(4 - 23) = 2^-19.
    const long double ldUlp = std::ldexp(1.0L, iExp - (std::numeric_limits<T>::digits - 1));
    // A NaN in tGot makes the result NaN, and EXPECT_LE then fails, so callers need no NaN check
    // of their own.
    return std::fabs(static_cast<long double>(tGot) - ldRef) / ldUlp;
}

// Bound for a sum of n terms of one sign whatever the grouping: rounding
// errors of partial sums add up like a random walk; 3 sqrt(n) + 4 ulps
// leaves room for that and catches any lost or doubled term.
long double UlpBound(int32_t lCount)
{
    // For 1000 terms the bound is about 99 units. If one term between 0.5 and 1 is lost from a sum
    // of at most 1000, the error is over 4000 float units, so the two cases stay far apart.
    return 3.0L * std::sqrt(static_cast<long double>(lCount)) + 4.0L;
}

// gtest builds a new fixture for every test, and the member initializer creates the operation
// object after the base class is constructed and before SetUp() runs. Each TEST_P body therefore
// works on its own object.
class clDSPOpStatsLevelTest : public clDSPLevelTest
{
protected:
    std::unique_ptr<clDSPOp> spOp = MakeDSPOp(clDSPVariant::Portable);
};

// ---- MinMax -----------------------------------------------------------------

template <class T>
void MinMaxReference(T *tpMin, T *tpMax, const std::vector<T> &Src)
{
    // The start values are finite, so +infinity never replaces the minimum and -infinity never
    // replaces the maximum. The strict comparisons keep the first of equal values, which decides
    // the sign when 0 and -0 both occur, and a NaN in Src fails them and is passed over.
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

// Runs three kinds of block for each length: finite values with NaNs, zeros of random sign with
// NaNs, and finite values with NaNs and infinities. Results must agree with the sequential
// reference in every bit, so an implementation that works on several lanes must still find the
// first zero.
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
                // Every number becomes a zero, so minimum and maximum are both the first zero that
                // is not hidden by a NaN, and only its sign bit tells a right answer from a wrong
                // one.
                for (T &t : Src)
                    t = std::isnan(t) ? t : (Gen() % 2 ? T(0) : T(-0.0));
            }
            if (uiSeed == 3)
            {
                // Both picks may hit the same place, and then only -infinity remains. With one
                // element the block is {-inf}: the minimum is -infinity and the maximum stays at
                // its start value.
                Src[Gen() % uint32_t(lCount)] = tInf;
                Src[Gen() % uint32_t(lCount)] = -tInf;
            }
            T tMin, tMax, tRefMin, tRefMax;
            Op.MinMax(&tMin, &tMax, Src.data(), lCount);
            MinMaxReference(&tRefMin, &tRefMax, Src);
            // Bits are compared because 0.0 == -0.0 holds, so EXPECT_EQ would accept a zero of the
            // wrong sign.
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
    // A count of 0 or -4 must ignore the stored 5 and still write the start values. For {inf} the
    // minimum stays DBL_MAX, as infinity is not below it, while the maximum does become infinity.
    const Case Cases[] = {
        {{2, dNaN, -1}, 3, -1, 2},
        {{5}, 0, DBL_MAX, -DBL_MAX},
        {{5}, -4, DBL_MAX, -DBL_MAX},
        {{dInf}, 1, DBL_MAX, dInf},
        {{-dInf, 1}, 2, -dInf, 1},
    };
    for (const Case &c : Cases)
    {
        // Zero is not an expected result of any case, so an output that is never written shows up
        // as a mismatch.
        double dMin = 0, dMax = 0;
        spOp->MinMax(&dMin, &dMax, c.Src.data(), c.lCount);
        EXPECT_EQ(dMin, c.dMin) << c.lCount;
        EXPECT_EQ(dMax, c.dMax) << c.lCount;
        std::vector<float> SrcF(c.Src.begin(), c.Src.end());
        float fMin = 0, fMax = 0;
        spOp->MinMax(&fMin, &fMax, SrcF.data(), c.lCount);
        // DBL_MAX stands for an untouched start value here, and its float counterpart is FLT_MAX.
        // A plain conversion would not give that number, so only the sign is taken from it:
        // -DBL_MAX becomes -FLT_MAX. True infinities do not equal DBL_MAX and convert directly.
        const float fRefMin = std::fabs(c.dMin) == DBL_MAX ? std::copysign(FLT_MAX, float(c.dMin)) : float(c.dMin);
        const float fRefMax = std::fabs(c.dMax) == DBL_MAX ? std::copysign(FLT_MAX, float(c.dMax)) : float(c.dMax);
        EXPECT_EQ(fMin, fRefMin) << c.lCount;
        EXPECT_EQ(fMax, fRefMax) << c.lCount;
    }
}

// ---- Reductions against long double ------------------------------------------

// One reduction: fill the inputs for lCount, run it in T, and give the exact
// value. Data are chosen so that every term has one sign (no cancellation).
template <class T>
struct Reduction
{
    const char *cpName;
    // Takes both sources even when the operation needs one, so that one loop can drive every row.
    // The last argument is the count, as the vectors may hold more elements than are to be used.
    std::function<T(clDSPOp &, const std::vector<T> &, const std::vector<T> &, int32_t)> fRun;
    std::function<long double(const std::vector<T> &, const std::vector<T> &, int32_t)> fRef;
    // Range of the random inputs. Sums use 0.5 to 1, so that all terms are positive. Product uses
    // 0.99 to 1.01, so that 1000 factors stay between about 4e-5 and 2.1e4 and neither overflow
    // nor vanish in float.
    T tLow, tHigh;
    bool bAlternate;  // the first source takes signs + - + - ...
};

// Builds the table that CheckReductions walks. The helper lambdas are captured by value, so the
// stored functions remain valid after this function has returned; capturing them by reference
// would leave them pointing at dead locals.
template <class T>
std::vector<Reduction<T>> Reductions()
{
    using V = std::vector<T>;
    auto fSum = [](const V &A, int32_t n) {
        long double ld = 0;
        for (int32_t i = 0; i < n; i++)
            ld += A[size_t(i)];
        return ld;
    };
    // Divides by n without a test for 0, so these references may only be called with a positive
    // count.
    auto fMean = [=](const V &A, int32_t n) { return fSum(A, n) / n; };
    return {
        {"Sum", [](clDSPOp &Op, const V &A, const V &, int32_t n) { return Op.Sum(A.data(), n); },
         [=](const V &A, const V &, int32_t n) { return fSum(A, n); }, T(0.5), T(1), false},
        {"Mean", [](clDSPOp &Op, const V &A, const V &, int32_t n) { return Op.Mean(A.data(), n); },
         [=](const V &A, const V &, int32_t n) { return fMean(A, n); }, T(0.5), T(1), false},
        {"Product",
         [](clDSPOp &Op, const V &A, const V &, int32_t n) { return Op.Product(A.data(), n); },
         [](const V &A, const V &, int32_t n) {
             long double ld = 1;
             for (int32_t i = 0; i < n; i++)
                 ld *= A[size_t(i)];
             return ld;
         },
         T(0.99), T(1.01), false},
        {"AlternatingSum",
         [](clDSPOp &Op, const V &A, const V &, int32_t n) { return Op.AlternatingSum(A.data(), n); },
         [](const V &A, const V &, int32_t n) {
             // Even indexes are added and odd ones subtracted. With bAlternate the odd elements
             // are themselves negative, so {0.6, -0.8, 0.7} gives 0.6 + 0.8 + 0.7 and nothing
             // cancels.
             long double ld = 0;
             for (int32_t i = 0; i < n; i++)
                 ld += i % 2 ? -(long double)A[size_t(i)] : (long double)A[size_t(i)];
             return ld;
         },
         T(0.5), T(1), true},
        {"Convolve",
         [](clDSPOp &Op, const V &A, const V &B, int32_t n) { return Op.Convolve(A.data(), B.data(), n); },
         [](const V &A, const V &B, int32_t n) {
             // The single-value form pairs the front of A with the back of B: for n = 3 it is a0
             // b2 + a1 b1 + a2 b0. This equals element 0 of the vector form.
             long double ld = 0;
             for (int32_t k = 0; k < n; k++)
                 ld += (long double)A[size_t(k)] * B[size_t(n - 1 - k)];
             return ld;
         },
         T(0.5), T(1), false},
        {"Correlate",
         [](clDSPOp &Op, const V &A, const V &B, int32_t n) { return Op.Correlate(A.data(), B.data(), n); },
         [](const V &A, const V &B, int32_t n) {
             long double ld = 0;
             for (int32_t k = 0; k < n; k++)
                 ld += (long double)A[size_t(k)] * B[size_t(k)];
             return ld / n;
         },
         T(0.5), T(1), false},
        {"AutoCorrelate",
         [](clDSPOp &Op, const V &A, const V &, int32_t n) { return Op.AutoCorrelate(A.data(), n); },
         [](const V &A, const V &, int32_t n) {
             // Squares are never negative, so this row can draw from -1 to 1 and still have terms
             // of one sign.
             long double ld = 0;
             for (int32_t k = 0; k < n; k++)
                 ld += (long double)A[size_t(k)] * A[size_t(k)];
             return ld / n;
         },
         T(-1), T(1), false},
        {"MeanStdDev.mean",
         [](clDSPOp &Op, const V &A, const V &, int32_t n) {
             // MeanStdDev writes both results, the deviation through the first pointer. This row
             // returns the mean and the next one the deviation, so a swap of the two outputs fails
             // in both.
             T tDev, tMean;
             Op.MeanStdDev(&tDev, &tMean, A.data(), n);
             return tMean;
         },
         [=](const V &A, const V &, int32_t n) { return fMean(A, n); }, T(0.5), T(1), false},
        {"MeanStdDev.dev",
         [](clDSPOp &Op, const V &A, const V &, int32_t n) {
             T tDev, tMean;
             Op.MeanStdDev(&tDev, &tMean, A.data(), n);
             return tDev;
         },
         [=](const V &A, const V &, int32_t n) {
             // This is the deviation of the whole population, divided by n and not by n - 1. The
             // mean is kept in long double, because its rounding error would otherwise enter every
             // difference.
             const long double ldMean = fMean(A, n);
             long double ld = 0;
             for (int32_t i = 0; i < n; i++)
                 ld += (A[size_t(i)] - ldMean) * (A[size_t(i)] - ldMean);
             return std::sqrt(ld / n);
         },
         T(0.5), T(1), false},
    };
}

// Runs every row of the table at every length and compares it with the long double reference,
// within a bound that grows with the square root of the length.
template <class T>
void CheckReductions(clDSPOp &Op)
{
    for (const Reduction<T> &r : Reductions<T>())
    {
        for (int32_t lCount : kCounts)
        {
            // Offsets 0 and 1 move the block off the vector alignment.
            for (size_t uiOffset : {0u, 1u})
            {
                // One element more than lCount is drawn, so that lCount are still there after one
                // has been erased.
                std::vector<T> A = Uniform<T>(lCount + 1, r.tLow, r.tHigh, uint32_t(lCount) * 31u + 7u);
                // B gets its own seed. With equal blocks Correlate and AutoCorrelate would have
                // the same result, and reading the wrong source would go unnoticed.
                std::vector<T> B = Uniform<T>(lCount + 1, r.tLow, r.tHigh, uint32_t(lCount) * 17u + 3u);
                A.erase(A.begin(), A.begin() + long(uiOffset));
                B.erase(B.begin(), B.begin() + long(uiOffset));
                // The signs are set after the erase, so index 0 is positive for both offsets and
                // the alternating total is a sum of positive terms.
                if (r.bAlternate)
                    for (size_t i = 1; i < A.size(); i += 2)
                        A[i] = -A[i];
                const T tGot = r.fRun(Op, A, B, lCount);
                const long double ldRef = r.fRef(A, B, lCount);
                // MeanStdDev's deviation: single lone values give exactly 0.
                if (ldRef == 0)
                {
                    // At a reference of 0 the unit would be the smallest subnormal, so the usual
                    // bound has no useful meaning and an exact zero is asked for instead.
                    EXPECT_EQ(tGot, T(0)) << r.cpName << " n=" << lCount;
                    continue;
                }
                EXPECT_LE(UlpError(tGot, ldRef), UlpBound(lCount))
                    << r.cpName << " n=" << lCount << " offset " << uiOffset << ": " << tGot
                    << " vs " << double(ldRef);
            }
        }
    }
}

TEST_P(clDSPOpStatsLevelTest, ReductionsMatchLongDouble)
{
    CheckReductions<double>(*spOp);
    CheckReductions<float>(*spOp);
}

// Vector forms: every output against its own exact sum.
template <class T>
void CheckLagForms(clDSPOp &Op)
{
    // A shorter list than kCounts, because the reference costs n * n products for each of the
    // three operations: 16900 at n = 130.
    for (int32_t lCount : {1, 2, 3, 5, 8, 16, 17, 33, 65, 130})
    {
        const std::vector<T> A = Uniform<T>(lCount, T(0.5), T(1), uint32_t(lCount) + 11u);
        const std::vector<T> B = Uniform<T>(lCount, T(0.5), T(1), uint32_t(lCount) + 12u);
        std::vector<T> Conv(static_cast<size_t>(lCount)), Corr(static_cast<size_t>(lCount)), Auto(static_cast<size_t>(lCount));
        Op.Convolve(Conv.data(), A.data(), B.data(), lCount);
        Op.Correlate(Corr.data(), A.data(), B.data(), lCount);
        Op.AutoCorrelate(Auto.data(), A.data(), lCount);
        for (int32_t i = 0; i < lCount; i++)
        {
            long double ldConv = 0, ldCorr = 0, ldAuto = 0;
            for (int32_t k = 0; k < lCount; k++)
            {
                // The added lCount - 1 keeps the index from going negative at i = 0, where k runs
                // up to lCount - 1. For n = 3 and i = 1 the indexes into B are 0, 2, 1, giving a0
                // b0 + a1 b2 + a2 b1.
                ldConv += (long double)A[size_t(k)] * B[size_t((lCount - 1 + i - k) % lCount)];
                // Here the second source is read forwards and wraps at the end: n = 3 and i = 1
                // gives a0 b1 + a1 b2 + a2 b0.
                ldCorr += (long double)A[size_t(k)] * B[size_t((k + i) % lCount)];
                ldAuto += (long double)A[size_t(k)] * A[size_t((k + i) % lCount)];
            }
            EXPECT_LE(UlpError(Conv[size_t(i)], ldConv), UlpBound(lCount)) << "Convolve n=" << lCount << " i=" << i;
            // Both correlations are divided by the length, while the convolution above is a plain
            // sum.
            EXPECT_LE(UlpError(Corr[size_t(i)], ldCorr / lCount), UlpBound(lCount)) << "Correlate n=" << lCount << " i=" << i;
            EXPECT_LE(UlpError(Auto[size_t(i)], ldAuto / lCount), UlpBound(lCount)) << "AutoCorrelate n=" << lCount << " i=" << i;
        }
    }
}

TEST_P(clDSPOpStatsLevelTest, LagFormsMatchLongDouble)
{
    CheckLagForms<double>(*spOp);
    CheckLagForms<float>(*spOp);
}

// ---- Exact values of short blocks --------------------------------------------

TEST(clDSPOpStats, ConvolutionAndCorrelationOfShortBlocks)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const double A[] = {1, 2, 3}, B[] = {4, 5, 6};
    double D[3] = {0, 0, 0};
    // 1 * 6 + 2 * 5 + 3 * 4 = 28. Products and sums of small integers are exact in double, so
    // EXPECT_EQ holds whatever the order of summation.
    EXPECT_EQ(spOp->Convolve(A, B, 3), 28.0);
    spOp->Convolve(D, A, B, 3);
    // d[i] = sum a[k] b[(2 + i - k) mod 3].
    EXPECT_EQ(D[0], 28.0);
    EXPECT_EQ(D[1], 1 * 4 + 2 * 6 + 3 * 5.0);
    EXPECT_EQ(D[2], 1 * 5 + 2 * 4 + 3 * 6.0);
    const double C1[] = {1, 2}, C2[] = {3, 4};
    EXPECT_EQ(spOp->Correlate(C1, C2, 2), 5.5);
    spOp->Correlate(D, A, B, 3);
    // 32 / 3 has no exact binary form, and dividing or multiplying by a rounded 1 / 3 may differ
    // in the last place. EXPECT_DOUBLE_EQ allows 4 units for that.
    EXPECT_DOUBLE_EQ(D[0], 32.0 / 3);
    EXPECT_DOUBLE_EQ(D[1], 29.0 / 3);
    EXPECT_DOUBLE_EQ(D[2], 29.0 / 3);
    const double X[] = {3, 4};
    EXPECT_EQ(spOp->AutoCorrelate(X, 2), 12.5);
    spOp->AutoCorrelate(D, A, 3);
    EXPECT_DOUBLE_EQ(D[0], 14.0 / 3);
    EXPECT_DOUBLE_EQ(D[1], 11.0 / 3);
    EXPECT_DOUBLE_EQ(D[2], 11.0 / 3);
    // One element: a[0] b[0] everywhere; float likewise.
    const float F1[] = {1.5f}, F2[] = {-2.0f};
    float FD[1] = {0};
    EXPECT_EQ(spOp->Convolve(F1, F2, 1), -3.0f);
    EXPECT_EQ(spOp->Correlate(F1, F2, 1), -3.0f);
    EXPECT_EQ(spOp->AutoCorrelate(F1, 1), 2.25f);
    spOp->Convolve(FD, F1, F2, 1);
    EXPECT_EQ(FD[0], -3.0f);
    // Empty and negative counts: 0 for the convolution, 0 / n for the rest,
    // and the vector forms write nothing.
    EXPECT_EQ(spOp->Convolve(A, B, 0), 0.0);
    EXPECT_TRUE(std::isnan(spOp->Correlate(A, B, 0)));
    EXPECT_TRUE(std::isnan(spOp->AutoCorrelate(A, 0)));
    // The empty sum 0 divided by -3 is -0.0, so a negative count can be told from a count of 0,
    // which gives 0 / 0 = NaN. Only a comparison of bits sees the sign.
    EXPECT_TRUE(SameBits(spOp->Correlate(A, B, -3), -0.0));
    // A marker value: the three calls below have nothing to write and must leave it alone.
    D[0] = 7;
    spOp->Convolve(D, A, B, -3);
    spOp->Correlate(D, A, B, 0);
    spOp->AutoCorrelate(D, A, 0);
    EXPECT_EQ(D[0], 7.0);
}

TEST(clDSPOpStats, SumsProductsAndMomentsOfShortBlocks)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const double D[] = {1, 2, 3, 4};
    const float F[] = {1, 2, 3, 4};
    EXPECT_EQ(spOp->Sum(D, 4), 10.0);
    EXPECT_EQ(spOp->Sum(F, 4), 10.0f);
    EXPECT_EQ(spOp->Product(D, 4), 24.0);
    EXPECT_EQ(spOp->Product(F, 4), 24.0f);
    EXPECT_EQ(spOp->Mean(D, 4), 2.5);
    // An empty sum is 0 and an empty product is 1, the neutral element of each operation. Negative
    // counts are treated as empty.
    for (int32_t lCount : {0, -2})
    {
        EXPECT_EQ(spOp->Sum(D, lCount), 0.0);
        EXPECT_EQ(spOp->Product(F, lCount), 1.0f);
        EXPECT_EQ(spOp->AlternatingSum(D, lCount), 0.0);
    }
    EXPECT_TRUE(std::isnan(spOp->Mean(D, 0)));
    const std::vector<float> Sixteens(40, 16.0f);
    // 16^40 is 2^160, beyond the float range that ends just below 2^128, so the product must run
    // into infinity and not stop at the largest finite value.
    EXPECT_EQ(spOp->Product(Sixteens.data(), 40), std::numeric_limits<float>::infinity());

    double dDev = 0, dMean = 0;
    spOp->MeanStdDev(&dDev, &dMean, D, 4);
    // The squared distances from 2.5 are 2.25, 0.25, 0.25 and 2.25; their sum 5 divided by 4 is
    // 1.25.
    EXPECT_DOUBLE_EQ(dDev, std::sqrt(1.25));
    EXPECT_EQ(dMean, 2.5);
    // Eight halves add up to exactly 4, so the mean is exactly 0.5 and every difference is 0. A
    // deviation that was only close to 0 would be wrong here.
    const std::vector<double> Halves(8, 0.5);
    spOp->MeanStdDev(&dDev, &dMean, Halves.data(), 8);
    EXPECT_EQ(dDev, 0.0);
    EXPECT_EQ(dMean, 0.5);
    spOp->MeanStdDev(&dDev, &dMean, D, 0);
    EXPECT_TRUE(std::isnan(dDev) && std::isnan(dMean));
    float fDev = 1, fMean = 1;
    spOp->MeanStdDev(&fDev, &fMean, F, -1);
    // With count -1 both quotients are 0 / -1 = -0, and the square root of -0 is again -0. The
    // start value 1 shows that both outputs are written.
    EXPECT_TRUE(SameBits(fDev, -0.0f) && SameBits(fMean, -0.0f));

    struct AltCase
    {
        std::vector<double> Src;
        double dSum;
    };
    // {1, -1, 1, -1} adds up to 4 because each subtraction meets a negative number, and 0.5 - 1 +
    // 0.5 cancels to exactly 0.
    for (const AltCase &c : {AltCase{{7}, 7}, AltCase{{1, 1}, 0}, AltCase{{1, -1, 1, -1}, 4},
                             AltCase{{0.5, 1, 0.5}, 0}})
    {
        EXPECT_EQ(spOp->AlternatingSum(c.Src.data(), int32_t(c.Src.size())), c.dSum);
        const std::vector<float> SrcF(c.Src.begin(), c.Src.end());
        EXPECT_EQ(spOp->AlternatingSum(SrcF.data(), int32_t(SrcF.size())), float(c.dSum));
    }
}

TEST_P(clDSPOpStatsLevelTest, SquareAndRunningHalfSum)
{
    double D[] = {-3, 0.5}, DD[2];
    spOp->Square(DD, D, 2);
    EXPECT_EQ(DD[0], 9.0);
    EXPECT_EQ(DD[1], 0.25);
    spOp->Square(D, 2);
    EXPECT_EQ(D[0], 9.0);
    EXPECT_EQ(D[1], 0.25);
    // Squares of a long block match the product exactly, in place too.
    std::vector<float> F = Uniform<float>(1000, -10, 10, 5), FS(1000);
    spOp->Square(FS.data(), F.data(), 1000);
    for (size_t i = 0; i < F.size(); i++)
        ASSERT_EQ(FS[i], F[i] * F[i]) << i;
    spOp->Square(F.data(), 1000);
    // The in-place call has overwritten F, so it is compared with FS, which was checked against
    // the original values before that call.
    EXPECT_EQ(F, FS);

    const double R[] = {2, 4, 6, 8};
    double RD[4];
    // Element i is half the sum of elements 0 to i: 2 / 2, 6 / 2, 12 / 2 and 20 / 2.
    spOp->RunningHalfSum(RD, R, 4);
    EXPECT_EQ(std::vector<double>(RD, RD + 4), (std::vector<double>{1, 3, 6, 10}));
    // 100 ones at every offset, separate and in place.
    for (size_t uiOffset = 0; uiOffset < 4; uiOffset++)
    {
        // 104 elements leave room for 100 results at the largest offset, 3. The separate call has
        // to run first, since the in-place call destroys the ones it reads.
        std::vector<float> Ones(104, 1.0f), Out(104, -1.0f);
        spOp->RunningHalfSum(Out.data() + uiOffset, Ones.data(), 100);
        spOp->RunningHalfSum(Ones.data() + uiOffset, Ones.data() + uiOffset, 100);
        for (size_t i = 0; i < 100; i++)
        {
            // Multiples of 0.5 up to 50 are exact in float, as are all partial sums, so equality
            // holds for any grouping of the additions.
            ASSERT_EQ(Out[uiOffset + i], 0.5f * float(i + 1)) << i;
            ASSERT_EQ(Ones[uiOffset + i], 0.5f * float(i + 1)) << i;
        }
    }
    double dUntouched = 5;
    spOp->RunningHalfSum(&dUntouched, R, 0);
    spOp->Square(&dUntouched, -1);
    EXPECT_EQ(dUntouched, 5.0);
}

// ---- Searches -------------------------------------------------------------------

template <class T>
void CheckSignificance()
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const T tEps = std::numeric_limits<T>::epsilon();
    // The smallest value above epsilon. Together with epsilon itself it pins the comparison down
    // as strict: a magnitude equal to epsilon does not count, the next representable one does.
    const T tAbove = std::nextafter(tEps, T(1));
    const T tNaN = std::numeric_limits<T>::quiet_NaN();
    const T tSub = std::numeric_limits<T>::denorm_min();
    struct Case
    {
        std::vector<T> Src;
        int32_t lCount, lFirst, lLast;
    };
    // Each case lists block, count, first index and last index, with -1 when nothing exceeds the
    // threshold. In {NaN, 0, -1, NaN} both searches must give 2, because a NaN is not significant
    // and the sign does not matter.
    const Case Cases[] = {
        {{0, tEps / 2, tEps * 4, 1}, 4, 2, 3},
        {{0, tEps, -tEps, 0}, 4, -1, -1},
        {{tEps, -tAbove, tAbove, tEps}, 4, 1, 2},
        {{tNaN, 0, -1, tNaN}, 4, 2, 2},
        {{tSub, -tSub}, 2, -1, -1},
        {{1, 0.5, 0, 0}, 4, 0, 1},
        {{0, 0}, 2, -1, -1},
        {{1, 2}, 0, -1, -1},
        {{1, 2}, -4, -1, -1},
    };
    for (const Case &c : Cases)
    {
        EXPECT_EQ(spOp->FindFirstNonZero(c.Src.data(), c.lCount), c.lFirst) << c.Src[0];
        EXPECT_EQ(spOp->FindLastNonZero(c.Src.data(), c.lCount), c.lLast) << c.Src[0];
    }
}

TEST(clDSPOpStats, SignificanceSearchBoundaries)
{
    CheckSignificance<double>();
    CheckSignificance<float>();
    // The example blocks at their own thresholds.
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    // The threshold follows the type: 1e-17 lies below and 3e-16 above the double epsilon of about
    // 2.2e-16, while for float 1e-8 and 2e-7 lie on either side of about 1.2e-7.
    const double D[] = {0, 1e-17, 3e-16, 1};
    const float F[] = {0, 1e-8f, 2e-7f};
    EXPECT_EQ(spOp->FindFirstNonZero(D, 4), 2);
    EXPECT_EQ(spOp->FindFirstNonZero(F, 3), 2);
}

// Compares the index with a sequential search over four kinds of block: small integers, mostly
// NaNs, zeros of one sign, and small integers with one -infinity, which must win by its magnitude.
template <class T>
void CheckAbsMaxIndex(clDSPOp &Op)
{
    const T tNaN = std::numeric_limits<T>::quiet_NaN();
    const T tInf = std::numeric_limits<T>::infinity();
    for (int32_t lCount : kCounts)
    {
        for (uint32_t uiSeed = 0; uiSeed < 4; uiSeed++)
        {
            // Small integers give ties in magnitude; NaNs, zeros and an infinity join in.
            std::mt19937 Gen{uiSeed + uint32_t(lCount)};
            std::vector<T> Src(static_cast<size_t>(lCount));
            // Gen() % 9 - 4 gives whole numbers from -4 to 4, so longer blocks hold the largest
            // magnitude several times and with both signs.
            for (T &t : Src)
                t = T(int(Gen() % 9) - 4);
            if (uiSeed == 1)
                for (T &t : Src)
                    t = Gen() % 3 ? tNaN : t;
            if (uiSeed == 2)
                std::fill(Src.begin(), Src.end(), T(Gen() % 2 ? 0.0 : -0.0));
            if (uiSeed == 3)
                Src[Gen() % uint32_t(lCount)] = -tInf;
            int32_t lRef = 0;
            // Starting from 0 with a strict comparison means that the first of equal magnitudes
            // wins, a NaN is never chosen, and a block of zeros or NaNs gives index 0.
            T tBest = 0;
            for (int32_t i = 0; i < lCount; i++)
            {
                if (std::fabs(Src[size_t(i)]) > tBest)
                {
                    tBest = std::fabs(Src[size_t(i)]);
                    lRef = i;
                }
            }
            EXPECT_EQ(Op.AbsMaxIndex(Src.data(), lCount), lRef) << lCount << " seed " << uiSeed;
        }
    }
    const T Ex[] = {1, -3, 3};
    EXPECT_EQ(Op.AbsMaxIndex(Ex, 3), 1);
    const T ExNaN[] = {tNaN, 2};
    EXPECT_EQ(Op.AbsMaxIndex(ExNaN, 2), 1);
    const T ExZero[] = {-0.0, 0};
    EXPECT_EQ(Op.AbsMaxIndex(ExZero, 2), 0);
    // An empty block also returns 0, so a caller cannot tell it from a hit at the front by the
    // index alone.
    EXPECT_EQ(Op.AbsMaxIndex(Ex, 0), 0);
}

TEST_P(clDSPOpStatsLevelTest, AbsMaxIndexTakesTheFirstLargestMagnitude)
{
    CheckAbsMaxIndex<double>(*spOp);
    CheckAbsMaxIndex<float>(*spOp);
}

// ---- Median and Sort ------------------------------------------------------------

TEST(clDSPOpStats, MedianOfShortBlocksAndLimits)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    struct Case
    {
        std::vector<double> Src;
        double dMedian;
    };
    // With an even count the median is the mean of the two middle values: {4, 1, 3, 2} sorts to 1,
    // 2, 3, 4 and gives 2.5.
    for (const Case &c : {Case{{3, 1, 2}, 2}, Case{{4, 1, 3, 2}, 2.5}, Case{{5}, 5}, Case{{7, 9}, 8}})
    {
        // Finding the median involves ordering, but the caller's block must keep its own order, so
        // a copy is held for comparison.
        const std::vector<double> Before = c.Src;
        EXPECT_EQ(spOp->Median(c.Src.data(), int32_t(c.Src.size())), c.dMedian);
        EXPECT_EQ(c.Src, Before);
        const std::vector<float> SrcF(c.Src.begin(), c.Src.end());
        EXPECT_EQ(spOp->Median(SrcF.data(), int32_t(SrcF.size())), float(c.dMedian));
    }
    // A count of zero or below returns 0 at once; a count whose byte size
    // exceeds 32 bits is refused before the block is read.
    const double dOne = 1;
    const float fOne = 1;
    for (int32_t lCount : {0, -1, std::numeric_limits<int32_t>::min()})
    {
        EXPECT_EQ(spOp->Median(&dOne, lCount), 0.0);
        EXPECT_EQ(spOp->Median(&fOne, lCount), 0.0f);
    }
    // 2^29 floats, like 2^28 doubles below, take 2^31 bytes, one more than the largest int32_t.
    // The pointer refers to a single value, so the exception has to come before any read of the
    // block.
    for (int32_t lCount : {1 << 29, std::numeric_limits<int32_t>::max()})
        EXPECT_THROW(spOp->Median(&fOne, lCount), std::range_error);
    for (int32_t lCount : {1 << 28, std::numeric_limits<int32_t>::max()})
        EXPECT_THROW(spOp->Median(&dOne, lCount), std::range_error);
}

// Checks Sort and Median on the same block, since the expected median is read from the sorted
// copy. The order of Sort is verified first, independently, by sorting the numbers without the
// NaNs.
template <class T>
void CheckSortWithNaNs(clDSPOp &Op)
{
    const T tNaN = std::numeric_limits<T>::quiet_NaN();
    for (int32_t lCount : kCounts)
    {
        std::vector<T> Src = Uniform<T>(lCount, T(-5), T(5), uint32_t(lCount));
        std::mt19937 Gen{uint32_t(lCount)};
        for (T &t : Src)
        {
            // About one element in six becomes a NaN, one a NaN with the sign bit set, and one is
            // rounded to a whole number, which yields duplicates and zeros of either sign.
            const uint32_t ui = Gen() % 6;
            t = ui == 0 ? tNaN : ui == 1 ? -tNaN : ui == 2 ? T(std::round(t)) : t;
        }
        std::vector<T> Sorted = Src;
        Op.Sort(Sorted.data(), lCount);
        // Numbers ascending, then every NaN.
        std::vector<T> Numbers;
        for (T t : Src)
            if (!std::isnan(t))
                Numbers.push_back(t);
        // The NaNs were left out because std::sort needs a strict weak ordering, and operator<
        // does not give one when NaNs are present.
        std::sort(Numbers.begin(), Numbers.end());
        for (size_t i = 0; i < Sorted.size(); i++)
        {
            // EXPECT-style equality treats 0 and -0 as the same, so their order among each other
            // is left open. A failed ASSERT_ leaves only this helper; the calling test goes on.
            if (i < Numbers.size())
                ASSERT_EQ(Sorted[i], Numbers[i]) << lCount << " at " << i;
            else
                ASSERT_TRUE(std::isnan(Sorted[i])) << lCount << " at " << i;
        }
        // Median of the same block: the middle of its sorted copy.
        const std::vector<T> Before = Src;
        const T tMedian = Op.Median(Src.data(), lCount);
        const size_t n = Sorted.size();
        // For n = 8 this averages elements 3 and 4. NaNs count as elements at the end, so the
        // median is NaN once they reach the middle.
        const T tRef = n % 2 ? Sorted[(n - 1) / 2] : (Sorted[n / 2 - 1] + Sorted[n / 2]) * T(0.5);
        // Two NaNs may differ in sign or payload, so any NaN is accepted where one is expected;
        // numbers must agree in every bit.
        EXPECT_TRUE(SameBits(tMedian, tRef) || (std::isnan(tMedian) && std::isnan(tRef))) << lCount;
        // Compared as bytes, because a NaN is unequal to itself and an element-wise comparison
        // would fail on an unchanged block.
        EXPECT_EQ(std::memcmp(Src.data(), Before.data(), n * sizeof(T)), 0);
    }
}

TEST(clDSPOpStats, SortPutsNaNsLast)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    CheckSortWithNaNs<double>(*spOp);
    CheckSortWithNaNs<float>(*spOp);
    double D[] = {3, -1, 2};
    spOp->Sort(D, 3);
    EXPECT_EQ(std::vector<double>(D, D + 3), (std::vector<double>{-1, 2, 3}));
    // The two extreme integers catch a comparison done by subtraction, whose result would
    // overflow.
    int32_t I[] = {5, -7, 0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    spOp->Sort(I, 5);
    EXPECT_EQ(std::vector<int32_t>(I, I + 5),
              (std::vector<int32_t>{std::numeric_limits<int32_t>::min(), -7, 0, 5,
                                    std::numeric_limits<int32_t>::max()}));
    // A negative count is an empty block.
    spOp->Sort(I, -5);
    spOp->Sort(D, -1);
    EXPECT_EQ(D[0], -1.0);
}

// ---- Negate, Reverse, Standardize ------------------------------------------------

template <class T>
void CheckNegateAndReverse(clDSPOp &Op)
{
    for (int32_t lCount : kCounts)
    {
        std::vector<T> Src = Uniform<T>(lCount, T(-3), T(3), uint32_t(lCount) + 99u);
        Src[0] = T(0);
        // With one element this replaces the zero set just before, so that length tests a lone
        // NaN.
        Src[size_t(lCount - 1)] = std::numeric_limits<T>::quiet_NaN();
        std::vector<T> Neg(Src.size()), Rev(Src.size()), InPlace = Src;
        Op.Negate(Neg.data(), Src.data(), lCount);
        for (int32_t i = 0; i < lCount; i++)
        {
            T tFlipped = Src[size_t(i)];
            // Flips the sign bit alone, which also works for zero and NaN. Negating by 0 - x would
            // turn 0 into +0 and fail the bit comparison.
            tFlipped = std::copysign(tFlipped, std::signbit(tFlipped) ? T(1) : T(-1));
            ASSERT_TRUE(SameBits(Neg[size_t(i)], tFlipped)) << lCount << " at " << i;
        }
        Op.Negate(InPlace.data(), lCount);
        ASSERT_EQ(std::memcmp(InPlace.data(), Neg.data(), Src.size() * sizeof(T)), 0) << lCount;

        Op.Reverse(Rev.data(), Src.data(), lCount);
        // Negate has changed this copy, so it is refilled before the in-place reversal.
        InPlace = Src;
        Op.Reverse(InPlace.data(), lCount);
        for (int32_t i = 0; i < lCount; i++)
        {
            ASSERT_TRUE(SameBits(Rev[size_t(i)], Src[size_t(lCount - 1 - i)])) << lCount << " at " << i;
            ASSERT_TRUE(SameBits(InPlace[size_t(i)], Src[size_t(lCount - 1 - i)])) << lCount << " at " << i;
        }
    }
}

// For complex blocks Reverse also conjugates: output i is source element n - 1 - i with the sign
// of its imaginary part flipped. The real overload only changes the order.
template <class C>
void CheckComplexReverse(clDSPOp &Op)
{
    typedef decltype(C::R) T;
    for (int32_t lCount : kCounts)
    {
        const std::vector<T> Parts = Uniform<T>(2 * lCount, T(-3), T(3), uint32_t(lCount) + 5u);
        std::vector<C> Src(static_cast<size_t>(lCount));
        for (size_t i = 0; i < Src.size(); i++)
            Src[i] = {Parts[2 * i], Parts[2 * i + 1]};
        Src[0].I = T(0);  // its conjugate is -0
        std::vector<C> Out(Src.size()), InPlace = Src;
        Op.Reverse(Out.data(), Src.data(), lCount);
        Op.Reverse(InPlace.data(), lCount);
        for (int32_t i = 0; i < lCount; i++)
        {
            const C &s = Src[size_t(lCount - 1 - i)];
            ASSERT_TRUE(SameBits(Out[size_t(i)].R, s.R) && SameBits(Out[size_t(i)].I, T(-s.I)))
                << lCount << " at " << i;
            ASSERT_TRUE(SameBits(InPlace[size_t(i)].R, s.R) && SameBits(InPlace[size_t(i)].I, T(-s.I)))
                << "in place " << lCount << " at " << i;
        }
    }
}

TEST_P(clDSPOpStatsLevelTest, NegateAndReverseFlipBitsExactly)
{
    CheckNegateAndReverse<double>(*spOp);
    CheckNegateAndReverse<float>(*spOp);
    CheckComplexReverse<CplxD>(*spOp);
    CheckComplexReverse<CplxF>(*spOp);
    // The short examples: {(1,1),(2,2),(3,3)} in place; one element conjugated.
    CplxD S[] = {{1, 1}, {2, 2}, {3, 3}};
    spOp->Reverse(S, 3);
    EXPECT_TRUE(S[0].R == 3 && S[0].I == -3 && S[1].R == 2 && S[1].I == -2 && S[2].R == 1 && S[2].I == -1);
    CplxF One[] = {{1, 2}};
    // A single element has no partner to swap with but must still be conjugated, so a shortcut for
    // short counts may not skip it. The real block of one stays as it is.
    spOp->Reverse(One, 1);
    EXPECT_TRUE(One[0].R == 1 && One[0].I == -2);
    float Single[] = {4};
    spOp->Reverse(Single, 1);
    EXPECT_EQ(Single[0], 4.0f);
    double Z[] = {0.0, 1.5};
    spOp->Negate(Z, 2);
    EXPECT_TRUE(SameBits(Z[0], -0.0) && Z[1] == -1.5);
    spOp->Negate(Z, 0);
    spOp->Reverse(Z, -1);
    EXPECT_TRUE(SameBits(Z[0], -0.0) && Z[1] == -1.5);
}

template <class T>
void CheckStandardize(clDSPOp &Op)
{
    const T Ex[] = {1, 2, 3, 4};
    T Out[4];
    Op.Standardize(Out, Ex, 4);
    // (x - 2.5) / sqrt(1.25) for x from 1 to 4. The literals are doubles and serve both types, as
    // the error is measured in units of T.
    const double dExpected[] = {-1.3416407864998738, -0.4472135954999579, 0.4472135954999579,
                                1.3416407864998738};
    for (int i = 0; i < 4; i++)
        EXPECT_LE(UlpError(Out[i], dExpected[i]), 4.0L) << i << ": " << Out[i];
    // A constant block has deviation 0, so each element becomes 0 / 0 = NaN.
    std::vector<T> Halves(8, T(0.5));
    Op.Standardize(Halves.data(), 8);
    for (T t : Halves)
        EXPECT_TRUE(std::isnan(t));
    // Long blocks: values of order 1, so the bound is in ulps of 1.
    for (int32_t lCount : kCounts)
    {
        // A single value also has deviation 0 and no finite reference to compare with.
        if (lCount < 2)
            continue;
        std::vector<T> Src = Uniform<T>(lCount, T(-2), T(6), uint32_t(lCount) + 1234u), Dst(Src.size());
        // The in-place call further down overwrites Src, so the reference must be computed from
        // this copy.
        const std::vector<T> Orig = Src;
        long double ldMean = 0, ldSq = 0;
        for (T t : Src)
            ldMean += t;
        ldMean /= lCount;
        for (T t : Src)
            ldSq += (t - ldMean) * (t - ldMean);
        const long double ldDev = std::sqrt(ldSq / lCount);
        Op.Standardize(Dst.data(), Src.data(), lCount);
        Op.Standardize(Src.data(), lCount);
        for (int32_t i = 0; i < lCount; i++)
        {
            const long double ldRef = (Orig[size_t(i)] - ldMean) / ldDev;
            // Elements near the mean come out close to 0, where a small absolute error is a huge
            // relative one. The error is therefore counted in fixed units of epsilon: at most 34
            // of them for 100 elements.
            EXPECT_LE(std::fabs(Dst[size_t(i)] - ldRef) / std::numeric_limits<T>::epsilon(), UlpBound(lCount))
                << lCount << " at " << i;
            ASSERT_TRUE(SameBits(Src[size_t(i)], Dst[size_t(i)])) << lCount << " at " << i;
        }
    }
}

TEST_P(clDSPOpStatsLevelTest, StandardizeGivesZeroMeanUnitDeviation)
{
    CheckStandardize<double>(*spOp);
    CheckStandardize<float>(*spOp);
}

// ---- Scalings and trimming --------------------------------------------------------

TEST_P(clDSPOpStatsLevelTest, ScalingsMapTheRange)
{
    const double D[] = {0, 5, 10};
    double Out[3];
    // The fused levels round the addend and the multiply-add once.
    spOp->ScaleBipolar(Out, D, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(Out[i], i - 1.0, 2 * DBL_EPSILON) << i;
    spOp->Scale(Out, D, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(Out[i], i * 0.5, DBL_EPSILON) << i;
    // Equal values leave a range of 0, so every element becomes 0 / 0 = NaN.
    float F[] = {2, 2, 2};
    spOp->Scale(F, 3);
    EXPECT_TRUE(std::isnan(F[0]) && std::isnan(F[1]) && std::isnan(F[2]));
    // Random blocks: the extremes land on the ends, every value stays in
    // range, in place equals out of place; a NaN stays NaN.
    for (int32_t lCount : kCounts)
    {
        // One element is made NaN below, and at least two numbers must remain. With only one,
        // minimum and maximum would coincide and the reference would divide by 0.
        if (lCount < 3)
            continue;
        std::vector<float> Src = Uniform<float>(lCount, -7, 3, uint32_t(lCount)), Bi(Src.size()), Uni(Src.size());
        Src[size_t(lCount / 2)] = std::numeric_limits<float>::quiet_NaN();
        float fMin, fMax;
        // The ends of the range come from the object's own MinMax, which skips the NaN, so this
        // check relies on the MinMax tests above.
        spOp->MinMax(&fMin, &fMax, Src.data(), lCount);
        spOp->ScaleBipolar(Bi.data(), Src.data(), lCount);
        spOp->Scale(Uni.data(), Src.data(), lCount);
        for (int32_t i = 0; i < lCount; i++)
        {
            const float s = Src[size_t(i)];
            if (std::isnan(s))
            {
                EXPECT_TRUE(std::isnan(Bi[size_t(i)]) && std::isnan(Uni[size_t(i)]));
                continue;
            }
            // Maps the minimum to -1 and the maximum to 1; the line below maps them to 0 and 1.
            // For {0, 5, 10} that gives -1, 0, 1 and 0, 0.5, 1.
            const long double ldBi = 2.0L * (s - (long double)fMin) / ((long double)fMax - fMin) - 1;
            const long double ldUni = (s - (long double)fMin) / ((long double)fMax - fMin);
            EXPECT_LE(std::fabs(Bi[size_t(i)] - ldBi), 4 * FLT_EPSILON) << lCount << " at " << i;
            EXPECT_LE(std::fabs(Uni[size_t(i)] - ldUni), 4 * FLT_EPSILON) << lCount << " at " << i;
        }
        std::vector<float> InPlace = Src;
        spOp->ScaleBipolar(InPlace.data(), lCount);
        EXPECT_EQ(std::memcmp(InPlace.data(), Bi.data(), Bi.size() * sizeof(float)), 0) << lCount;
    }
}

// Checks both forms of TruncateZeros, which drop the insignificant elements at the two ends and
// return the number kept.
template <class T>
void CheckTruncateZeros(clDSPOp &Op)
{
    const T tEps = std::numeric_limits<T>::epsilon();
    const T tNaN = std::numeric_limits<T>::quiet_NaN();
    struct Case
    {
        std::vector<T> Src;
        int32_t lKept;
        std::vector<T> Kept;
    };
    // Each case lists the block, the count kept and the elements kept. Only the ends are trimmed:
    // in {eps, -eps, 3, eps, 4, -eps} the epsilon between 3 and 4 stays. NaNs at the ends are
    // dropped like zeros.
    const Case Cases[] = {
        {{0, 0, 1, 2, 0}, 2, {1, 2}},
        {{1, 0, 0}, 1, {1}},
        {{0, 0, 0}, 0, {}},
        {{}, 0, {}},
        {{tEps, -tEps, 3, tEps, 4, -tEps}, 3, {3, tEps, 4}},
        {{tNaN, 5, tNaN}, 1, {5}},
        {{1, 2, 0}, 2, {1, 2}},
    };
    for (const Case &c : Cases)
    {
        const int32_t lCount = int32_t(c.Src.size());
        const T tMark = T(-77);
        // The extra element makes Dst[lKept] valid even when everything is kept, and the marker
        // there shows that nothing is written behind the kept stretch.
        std::vector<T> Dst(c.Src.size() + 1, tMark);
        EXPECT_EQ(Op.TruncateZeros(Dst.data(), c.Src.data(), lCount), c.lKept) << lCount;
        for (int32_t i = 0; i < c.lKept; i++)
            EXPECT_EQ(Dst[size_t(i)], c.Kept[size_t(i)]) << lCount << " at " << i;
        EXPECT_EQ(Dst[size_t(c.lKept)], tMark) << lCount;
        // In place: the stretch moves to the front; the samples behind it stay.
        std::vector<T> Vect = c.Src;
        Vect.push_back(tMark);
        EXPECT_EQ(Op.TruncateZeros(Vect.data(), lCount), c.lKept) << lCount;
        for (int32_t i = 0; i < c.lKept; i++)
            EXPECT_EQ(Vect[size_t(i)], c.Kept[size_t(i)]) << lCount << " at " << i;
        // Looks at the last sample, unless it belongs to the kept stretch: for {0, 0, 1, 2, 0}
        // this is index 4. Bits are compared because that sample may be a NaN.
        for (int32_t i = std::max(c.lKept, lCount - 1); i < lCount; i++)
            EXPECT_TRUE(SameBits(Vect[size_t(i)], c.Src[size_t(i)])) << lCount << " at " << i;
    }
    T tOne = 1;
    EXPECT_EQ(Op.TruncateZeros(&tOne, -3), 0);
}

TEST(clDSPOpStats, TruncateZerosKeepsTheSignificantStretch)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    CheckTruncateZeros<double>(*spOp);
    CheckTruncateZeros<float>(*spOp);
}

// ---- Built on other operations through the table ----------------------------------

// Replaces the inner operations and records that the outer ones used them.
struct clRoutingProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    // Names of the inner operations in the order they ran, each followed by a space. Only double
    // overloads are replaced, so the test has to stay with double data.
    std::string Calls;
    void MinMax(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount) override
    {
        Calls += "MinMax ";
        // The qualified name calls the base version directly; an unqualified call would come back
        // to this override without end.
        clDSPOp::MinMax(dpMin, dpMax, dpSrc, lCount);
    }
    void MeanStdDev(double *dpDev, double *dpMean, const double *dpSrc, int32_t lCount) override
    {
        Calls += "MeanStdDev ";
        clDSPOp::MeanStdDev(dpDev, dpMean, dpSrc, lCount);
    }
    void Sort(double *dpVect, int32_t lCount) override
    {
        Calls += "Sort ";
        clDSPOp::Sort(dpVect, lCount);
    }
    int32_t FindFirstNonZero(const double *dpSrc, int32_t lCount) override
    {
        Calls += "FindFirstNonZero ";
        return clDSPOp::FindFirstNonZero(dpSrc, lCount);
    }
    // A search that disagrees with the other one.
    int32_t FindLastNonZero(const double *, int32_t) override
    {
        Calls += "FindLastNonZero ";
        // The block is not searched. Whenever the first significant element is not at index 0,
        // this answer lies before it, a state that two consistent searches cannot produce.
        return 0;
    }
};

TEST(clDSPOpStats, OuterOperationsCallTheTable)
{
    ASSERT_EQ(dsp_init(), 0);
    clRoutingProbe Probe(dspop_magic);
    double D[] = {0, 1, 2};
    double Out[3];
    Probe.Scale(Out, D, 3);
    // Works in place and turns D into {-1, 0, 1}, which is why the median further down is 0 and
    // not 1.
    Probe.ScaleBipolar(D, 3);
    Probe.Standardize(Out, D, 3);
    // An empty block is still passed on to MeanStdDev, so the expected log has that name twice.
    Probe.Standardize(Out, D, 0);
    EXPECT_EQ(Probe.Median(D, 3), 0.0);
    EXPECT_EQ(Probe.Calls, "MinMax MinMax MeanStdDev MeanStdDev Sort ");
    Probe.Calls.clear();
    const double T[] = {0, 0, 1, 2};
    // EXPECT_THROW checks only the type, so the inner try compares the message and then throws the
    // exception on for the macro to see.
    EXPECT_THROW(
        {
            try
            {
                Probe.TruncateZeros(Out, T, 4);
            }
            catch (const std::runtime_error &e)
            {
                EXPECT_STREQ(e.what(), "clDSPOp::TruncateZeros(): last < first");
                throw;
            }
        },
        std::runtime_error);
    // The first search finds index 2 and the replaced one reports 0, so both have to run, in this
    // order, before the contradiction can show.
    EXPECT_EQ(Probe.Calls, "FindFirstNonZero FindLastNonZero ");
    double Vect[] = {0, 0, 1, 2};
    EXPECT_THROW(Probe.TruncateZeros(Vect, 4), std::runtime_error);
    // Had the stretch been moved before the check, the 1 would now be at the front.
    EXPECT_EQ(Vect[0], 0.0);
}

DSP_LEVEL_TEST_SUITE(clDSPOpStatsLevelTest);

}  // namespace
