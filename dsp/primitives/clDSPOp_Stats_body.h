// The statistics operations, compiled once per processor level (DSP_LEVEL_NS
// names the level's namespace). Reductions run on vectors of the level's
// width in GCC's vector extension, two vectors of partial results at a time,
// joined pairwise over the lanes, then the scalar tail in order.

#include <immintrin.h>

#include <cfloat>
#include <cstddef>
#include <utility>

#include "dsp/primitives/clDSPOp_Stats_kernels.h"
#include "dsp/primitives/clLevelVectors.h"

namespace DSP_LEVEL_NS
{

namespace
{

// Comparing vectors of double yields 64-bit integer lanes, so this type can hold both the masks
// and the indices that belong to them. VecI32 does the same for float.
typedef int64_t VecI64 __attribute__((vector_size(kBytes)));
typedef int32_t VecI32 __attribute__((vector_size(kBytes)));

// The index vector, the bits and the largest finite value of each type.
template <class T>
struct VecOf;
template <>
struct VecOf<double>
{
    typedef VecI64 Index;
    typedef int64_t Bits;
    // Starting value for the extremes in MinMaxT, and the minimum that clDSPOp::MinMax reports for
    // an empty block.
    static constexpr double tLargest = DBL_MAX;
};
template <>
struct VecOf<float>
{
    typedef VecI32 Index;
    typedef int32_t Bits;
    static constexpr float tLargest = FLT_MAX;
};

template <class T>
using VecIndex = typename VecOf<T>::Index;

template <class V, size_t... I>
inline V ReverseLanes(V vValue, std::index_sequence<I...>)
{
    return __builtin_shufflevector(vValue, vValue, (sizeof...(I) - 1 - I)...);
}

// The vector loaded from tpSrc[-(L-1)] ... tpSrc[0], lanes in reverse order.
template <class T>
inline Vec<T> LoadReversed(const T *tpLast)
{
    // The load begins L - 1 elements before tpLast, so those elements must belong to the array.
    return ReverseLanes(Load(tpLast - (kLanes<T> - 1)),
                        std::make_index_sequence<size_t(kLanes<T>)>());
}

// A reduction of lCount terms: fVecStep(acc, i) takes the terms i .. i+L-1
// into a vector of partial results, fStep(acc, i) term i into a scalar one;
// fJoin joins partial results.
template <class T, class VS, class S, class J>
inline T Reduce(int32_t lCount, T tIdentity, VS fVecStep, S fStep, J fJoin)
{
    // Regrouping the terms into lanes changes the rounding against a plain loop, and the lane
    // count is part of the grouping. Floating-point results may therefore differ between levels in
    // their last bits.
    constexpr int32_t L = kLanes<T>;
    T tAcc = tIdentity;
    int32_t i = 0;
    // A block shorter than two vectors is handled wholly by the scalar loop, even if it would fill
    // one vector.
    if (lCount >= 2 * L)
    {
        Vec<T> vAcc0 = Splat(tIdentity);
        Vec<T> vAcc1 = vAcc0;
        // With L = 4 and 15 terms, this loop takes 0 to 7, the single step after it 8 to 11, and
        // the scalar loop 12 to 14. The index passed to fVecStep is always a multiple of L, which
        // AltSumT depends on.
        for (; lCount - i >= 2 * L; i += 2 * L)
        {
            vAcc0 = fVecStep(vAcc0, i);
            vAcc1 = fVecStep(vAcc1, i + L);
        }
        // Fewer than 2L terms are left here, so at most one full vector remains.
        if (lCount - i >= L)
        {
            vAcc0 = fVecStep(vAcc0, i);
            i += L;
        }
        // The identity in unused lanes must not alter the result, which is why sums start from 0
        // and products from 1.
        tAcc = JoinLanes<T>(fJoin(vAcc0, vAcc1), fJoin);
    }
    // The tail continues from the joined value; for short blocks that is still the identity.
    for (; i < lCount; i++)
        tAcc = fStep(tAcc, i);
    return tAcc;
}

// The generic parameters let the same join work on whole vectors and on single values.
const auto fAdd = [](auto a, auto b) { return a + b; };
const auto fMul = [](auto a, auto b) { return a * b; };

// Keeps two vectors of running extremes, folds their lanes and finishes in scalar code. A block
// holding only NaNs returns the starting values, because no comparison succeeds.
template <class T>
void MinMaxT(T *tpMin, T *tpMax, const T *tpSrc, int32_t lCount)
{
    constexpr int32_t L = kLanes<T>;
    const T tLargest = VecOf<T>::tLargest;
    T tMin = tLargest;
    T tMax = -tLargest;
    int32_t i = 0;
    if (lCount >= 2 * L)
    {
        // A NaN lane never compares, so it never replaces.
        Vec<T> vMin0 = Splat(tLargest), vMin1 = vMin0;
        Vec<T> vMax0 = Splat(-tLargest), vMax1 = vMax0;
        // There is no single-vector step as in Reduce, so up to 2L - 1 samples are left to the
        // scalar loop.
        for (; lCount - i >= 2 * L; i += 2 * L)
        {
            const Vec<T> vX0 = Load(tpSrc + i);
            const Vec<T> vX1 = Load(tpSrc + i + L);
            vMin0 = vX0 < vMin0 ? vX0 : vMin0;
            vMin1 = vX1 < vMin1 ? vX1 : vMin1;
            vMax0 = vX0 > vMax0 ? vX0 : vMax0;
            vMax1 = vX1 > vMax1 ? vX1 : vMax1;
        }
        // The lane order of this fold does not follow the sample order, so equal values of
        // different sign need the correction further down.
        for (int32_t j = 0; j < L; j++)
        {
            tMin = vMin0[j] < tMin ? vMin0[j] : tMin;
            tMin = vMin1[j] < tMin ? vMin1[j] : tMin;
            tMax = vMax0[j] > tMax ? vMax0[j] : tMax;
            tMax = vMax1[j] > tMax ? vMax1[j] : tMax;
        }
    }
    // Remembers whether the vector loop ran. A purely scalar scan needs no correction, since its
    // strict comparisons already keep the first of equal values.
    const int32_t lVector = i;
    for (; i < lCount; i++)
    {
        tMin = tpSrc[i] < tMin ? tpSrc[i] : tMin;
        tMax = tpSrc[i] > tMax ? tpSrc[i] : tMax;
    }
    // Lanes lose the order only between +0 and -0: the first zero in the
    // block is the one a scan in order keeps.
    if (lVector > 0 && (tMin == T(0) || tMax == T(0)))
    {
        for (int32_t k = 0; k < lCount; k++)
        {
            // -0 compares equal to 0, so this finds a zero of either sign, and the assignments
            // below copy its sign into whichever extreme is zero.
            if (tpSrc[k] == T(0))
            {
                if (tMin == T(0))
                    tMin = tpSrc[k];
                if (tMax == T(0))
                    tMax = tpSrc[k];
                // Later zeros are irrelevant: a scan in order would not replace the first with an
                // equal value.
                break;
            }
        }
    }
    *tpMin = tMin;
    *tpMax = tMax;
}

// Returns the lowest index holding the largest magnitude. The best value starts at 0 and only a
// strictly greater one replaces it, so blocks of zeros or NaNs give index 0.
template <class T>
int32_t AbsMaxIndexT(const T *tpSrc, int32_t lCount)
{
    typedef typename VecOf<T>::Bits Bits;
    constexpr int32_t L = kLanes<T>;
    T tBest = T(0);
    int32_t lBest = 0;
    int32_t i = 0;
    if (lCount >= L)
    {
        // Per lane the first index of its largest magnitude (strictly
        // greater replaces); then the lowest index among the best lanes.
        const VecIndex<T> vSignless = VecIndex<T>{} + ~(Bits(1) << (8 * sizeof(T) - 1));
        Vec<T> vBest = Splat(T(0));
        VecIndex<T> vIndex = VecIndex<T>{};
        VecIndex<T> vAt;
        // Lane j begins at sample j, and adding L after each vector keeps vAt equal to the sample
        // indices being compared.
        for (int32_t j = 0; j < L; j++)
            vAt[j] = j;
        for (; lCount - i >= L; i += L)
        {
            // The casts reinterpret the bits instead of converting the values; clearing the sign
            // bit then gives the absolute value.
            const Vec<T> vMagn = (Vec<T>)((VecIndex<T>)Load(tpSrc + i) & vSignless);
            const VecIndex<T> vGreater = vMagn > vBest;
            vBest = vGreater ? vMagn : vBest;
            vIndex = vGreater ? vAt : vIndex;
            vAt += L;
        }
        for (int32_t j = 0; j < L; j++)
            tBest = vBest[j] > tBest ? vBest[j] : tBest;
        // If the best is still 0, no lane was ever replaced and index 0 stands.
        if (tBest > T(0))
        {
            // lCount lies above every valid index, so the first matching lane replaces it.
            lBest = lCount;
            for (int32_t j = 0; j < L; j++)
            {
                // Equal magnitudes can sit in different lanes. With four lanes, -5 at index 1 and
                // 5 at index 4 are held by lanes 1 and 0; the lower index, 1, wins although lane 0
                // is visited first.
                if (vBest[j] == tBest && int32_t(vIndex[j]) < lBest)
                    lBest = int32_t(vIndex[j]);
            }
        }
    }
    for (; i < lCount; i++)
    {
        const T tMagn = __builtin_fabs(tpSrc[i]);
        // Strictly greater again, so a tail sample equal to the vector result does not displace
        // the earlier index.
        if (tMagn > tBest)
        {
            tBest = tMagn;
            lBest = i;
        }
    }
    return lBest;
}

template <class T>
T SumT(const T *tpSrc, int32_t lCount)
{
    return Reduce(
        lCount, T(0), [=](Vec<T> vAcc, int32_t i) { return vAcc + Load(tpSrc + i); },
        [=](T tAcc, int32_t i) { return tAcc + tpSrc[i]; }, fAdd);
}

template <class T>
T ProductT(const T *tpSrc, int32_t lCount)
{
    return Reduce(
        lCount, T(1), [=](Vec<T> vAcc, int32_t i) { return vAcc * Load(tpSrc + i); },
        [=](T tAcc, int32_t i) { return tAcc * tpSrc[i]; }, fMul);
}

template <class T>
T SumSqDevT(const T *tpSrc, T tMean, int32_t lCount)
{
    // The mean is the caller's value and is not recomputed; the result is the sum of squares about
    // that value, not yet divided by the count.
    const Vec<T> vMean = Splat(tMean);
    return Reduce(
        lCount, T(0),
        [=](Vec<T> vAcc, int32_t i) {
            const Vec<T> vDev = Load(tpSrc + i) - vMean;
            return MulAdd(vDev, vDev, vAcc);
        },
        [=](T tAcc, int32_t i) {
            const T tDev = tpSrc[i] - tMean;
            return MulAdd(tDev, tDev, tAcc);
        },
        fAdd);
}

template <class T>
T DotT(const T *tpA, const T *tpB, int32_t lCount)
{
    return Reduce(
        lCount, T(0),
        [=](Vec<T> vAcc, int32_t i) { return MulAdd(Load(tpA + i), Load(tpB + i), vAcc); },
        [=](T tAcc, int32_t i) { return MulAdd(tpA[i], tpB[i], tAcc); }, fAdd);
}

template <class T>
T DotRevT(const T *tpA, const T *tpB, int32_t lCount)
{
    // Points at b[n - 1] and walks down while a walks up, so term i is a[i] * b[n - 1 - i].
    const T *tpLast = tpB + (lCount - 1);
    return Reduce(
        lCount, T(0),
        [=](Vec<T> vAcc, int32_t i) {
            // With L = 4 and n = 8, i = 0 pairs a[0..3] with b[7..4] and i = 4 pairs a[4..7] with
            // b[3..0]. Since i + L never exceeds n, the load does not reach below b[0].
            return MulAdd(Load(tpA + i), LoadReversed(tpLast - i), vAcc);
        },
        [=](T tAcc, int32_t i) { return MulAdd(tpA[i], tpLast[-i], tAcc); }, fAdd);
}

template <class T>
T AltSumT(const T *tpSrc, int32_t lCount)
{
    // Lanes start at even indices, so each lane keeps its sign.
    Vec<T> vSign;
    // Even lanes add and odd lanes subtract. This matches the sample index because vectors start
    // at multiples of L and L is even.
    for (int32_t j = 0; j < kLanes<T>; j++)
        vSign[j] = j % 2 ? T(-1) : T(1);
    // The scalar step takes the sign from the index in the whole block, so the tail continues the
    // alternation correctly wherever the vectors stopped.
    return Reduce(
        lCount, T(0), [=](Vec<T> vAcc, int32_t i) { return vAcc + Load(tpSrc + i) * vSign; },
        [=](T tAcc, int32_t i) { return i % 2 ? tAcc - tpSrc[i] : tAcc + tpSrc[i]; }, fAdd);
}

template <class T>
void NegateT(T *tpDst, const T *tpSrc, int32_t lCount)
{
    // No __restrict here: the in-place Negate passes the same array twice. SquareT is used in the
    // same way.
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = -tpSrc[i];
}

template <class T>
void SquareT(T *tpDst, const T *tpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = tpSrc[i] * tpSrc[i];
}

template <class T>
void StandardizeT(T *tpDst, const T *tpSrc, T tMean, T tDev, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = (tpSrc[i] - tMean) / tDev;
}

// __restrict promises the compiler separate arrays; in-place calls must use the overload without a
// source pointer.
template <class T>
void ReverseT(T *__restrict tpDst, const T *__restrict tpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = tpSrc[lCount - 1 - i];
}

template <class C>
void ReverseCplxT(C *__restrict spDst, const C *__restrict spSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        // Fields R = 1, I = 2 followed by R = 3, I = 4 become R = 3, I = -4 followed by R = 1, I =
        // -2.
        spDst[i].R = spSrc[lCount - 1 - i].R;
        spDst[i].I = -spSrc[lCount - 1 - i].I;
    }
}

template <class T>
void ReverseT(T *tpVect, int32_t lCount)
{
    // Swaps from both ends until the indices meet; the middle element of an odd count stays put.
    for (int32_t i = 0, k = lCount - 1; i < k; i++, k--)
    {
        const T tLow = tpVect[i];
        tpVect[i] = tpVect[k];
        tpVect[k] = tLow;
    }
}

template <class C>
void ReverseCplxT(C *spVect, int32_t lCount)
{
    int32_t i = 0, k = lCount - 1;
    for (; i < k; i++, k--)
    {
        // The whole low element is saved first, because both of its fields are overwritten before
        // they are needed for the high end.
        const C sLow = spVect[i];
        spVect[i].R = spVect[k].R;
        spVect[i].I = -spVect[k].I;
        spVect[k].R = sLow.R;
        spVect[k].I = -sLow.I;
    }
    if (i == k)
        spVect[i].I = -spVect[i].I;
}

}  // namespace

// These overloads have external linkage inside the level's namespace, while the templates above
// stay private to each translation unit.
void MinMaxK(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount)
{
    MinMaxT(dpMin, dpMax, dpSrc, lCount);
}

void MinMaxK(float *fpMin, float *fpMax, const float *fpSrc, int32_t lCount)
{
    MinMaxT(fpMin, fpMax, fpSrc, lCount);
}

int32_t AbsMaxIndexK(const double *dpSrc, int32_t lCount)
{
    return AbsMaxIndexT(dpSrc, lCount);
}

int32_t AbsMaxIndexK(const float *fpSrc, int32_t lCount)
{
    return AbsMaxIndexT(fpSrc, lCount);
}

double SumK(const double *dpSrc, int32_t lCount)
{
    return SumT(dpSrc, lCount);
}

float SumK(const float *fpSrc, int32_t lCount)
{
    return SumT(fpSrc, lCount);
}

double ProductK(const double *dpSrc, int32_t lCount)
{
    return ProductT(dpSrc, lCount);
}

float ProductK(const float *fpSrc, int32_t lCount)
{
    return ProductT(fpSrc, lCount);
}

// The second pass of MeanStdDevT, which passes the mean it has just formed from SumK.
double SumSqDevK(const double *dpSrc, double dMean, int32_t lCount)
{
    return SumSqDevT(dpSrc, dMean, lCount);
}

float SumSqDevK(const float *fpSrc, float fMean, int32_t lCount)
{
    return SumSqDevT(fpSrc, fMean, lCount);
}

double DotK(const double *dpA, const double *dpB, int32_t lCount)
{
    return DotT(dpA, dpB, lCount);
}

float DotK(const float *fpA, const float *fpB, int32_t lCount)
{
    return DotT(fpA, fpB, lCount);
}

// Besides the scalar Convolve, ConvolveT uses this on partial ranges, so pointers into the middle
// of an array are normal.
double DotRevK(const double *dpA, const double *dpB, int32_t lCount)
{
    return DotRevT(dpA, dpB, lCount);
}

float DotRevK(const float *fpA, const float *fpB, int32_t lCount)
{
    return DotRevT(fpA, fpB, lCount);
}

double AltSumK(const double *dpSrc, int32_t lCount)
{
    return AltSumT(dpSrc, lCount);
}

float AltSumK(const float *fpSrc, int32_t lCount)
{
    return AltSumT(fpSrc, lCount);
}

void NegateK(double *dpDst, const double *dpSrc, int32_t lCount)
{
    NegateT(dpDst, dpSrc, lCount);
}

void NegateK(float *fpDst, const float *fpSrc, int32_t lCount)
{
    NegateT(fpDst, fpSrc, lCount);
}

void SquareK(double *dpDst, const double *dpSrc, int32_t lCount)
{
    SquareT(dpDst, dpSrc, lCount);
}

void SquareK(float *fpDst, const float *fpSrc, int32_t lCount)
{
    SquareT(fpDst, fpSrc, lCount);
}

// Mean before deviation; the two share a type, so the compiler cannot catch an exchange.
void StandardizeK(double *dpDst, const double *dpSrc, double dMean, double dDev, int32_t lCount)
{
    StandardizeT(dpDst, dpSrc, dMean, dDev, lCount);
}

void StandardizeK(float *fpDst, const float *fpSrc, float fMean, float fDev, int32_t lCount)
{
    StandardizeT(fpDst, fpSrc, fMean, fDev, lCount);
}

void ReverseK(CplxD *spDst, const CplxD *spSrc, int32_t lCount)
{
    ReverseCplxT(spDst, spSrc, lCount);
}

void ReverseK(CplxF *spDst, const CplxF *spSrc, int32_t lCount)
{
    ReverseCplxT(spDst, spSrc, lCount);
}

void ReverseK(double *dpDst, const double *dpSrc, int32_t lCount)
{
    ReverseT(dpDst, dpSrc, lCount);
}

void ReverseK(float *fpDst, const float *fpSrc, int32_t lCount)
{
    ReverseT(fpDst, fpSrc, lCount);
}

// Overload resolution separates this from the two-buffer form by the number of arguments, and it
// selects the swapping version of ReverseCplxT.
void ReverseK(CplxD *spVect, int32_t lCount)
{
    ReverseCplxT(spVect, lCount);
}

void ReverseK(CplxF *spVect, int32_t lCount)
{
    ReverseCplxT(spVect, lCount);
}

void ReverseK(double *dpVect, int32_t lCount)
{
    ReverseT(dpVect, lCount);
}

void ReverseK(float *fpVect, int32_t lCount)
{
    ReverseT(fpVect, lCount);
}

}  // namespace DSP_LEVEL_NS
