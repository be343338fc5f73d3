// Reductions, statistics and vector transforms of clDSPOp.

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOp_Stats_kernels.h"
#include "platform/ProcessorLevel.h"

namespace
{

// d[i] = sum a[k] * b[(n - 1 + i - k) mod n]: the terms with k < i wrap.
template <class T>
void ConvolveT(T *tpDst, const T *tpA, const T *tpB, int32_t lCount)
{
    // DotRevK pairs a[k] with b[n - 1 - k], which is the case i = 0 where no term wraps. Each
    // output reads the whole of both inputs, so the destination must not overlap either of them.
    tpDst[0] = DSP_LEVEL_CALL(DotRevK, tpA, tpB, lCount);
    // Starting at 1 gives both partial products at least one term. With n = 3 and i = 1 the first
    // call gives a[0] * b[0] and the second a[1] * b[2] + a[2] * b[1].
    for (int32_t i = 1; i < lCount; i++)
        tpDst[i] = DSP_LEVEL_CALL(DotRevK, tpA, tpB, i) +
                   DSP_LEVEL_CALL(DotRevK, tpA + i, tpB + i, lCount - i);
}

// d[i] = sum a[k] * b[(k + i) mod n] / n: the terms with k >= n - i wrap.
template <class T>
void CorrelateT(T *tpDst, const T *tpA, const T *tpB, int32_t lCount)
{
    // The divisor is the full block length at every lag, because the wrapped terms keep the number
    // of products at n.
    const T tCount = T(lCount);
    tpDst[0] = DSP_LEVEL_CALL(DotK, tpA, tpB, lCount) / tCount;
    // With n = 3 and i = 1 the first call gives a[0] * b[1] + a[1] * b[2], the second the wrapped
    // a[2] * b[0]. As in ConvolveT, the destination must be separate from the inputs, which are
    // read again for each lag.
    for (int32_t i = 1; i < lCount; i++)
        tpDst[i] = (DSP_LEVEL_CALL(DotK, tpA, tpB + i, lCount - i) +
                    DSP_LEVEL_CALL(DotK, tpA + (lCount - i), tpB, i)) /
                   tCount;
}

// Returns the index of the first sample whose magnitude exceeds the machine epsilon of T, or -1
// when there is none, which includes an empty block.
template <class T>
int32_t FindFirstNonZeroT(const T *tpSrc, int32_t lCount)
{
    // The threshold is absolute, not relative to the signal's level: about 2.2e-16 for double and
    // 1.2e-7 for float. A quieter sample counts as zero.
    const T tEpsilon = std::numeric_limits<T>::epsilon();
    for (int32_t i = 0; i < lCount; i++)
    {
        // The comparison is false for a NaN, so a NaN is passed over like a zero.
        if (std::fabs(tpSrc[i]) > tEpsilon)
            return i;
    }
    return -1;
}

// The same test as FindFirstNonZeroT, run from the end. Sharing the threshold matters:
// TruncateZerosT relies on both searches agreeing about which samples are zero.
template <class T>
int32_t FindLastNonZeroT(const T *tpSrc, int32_t lCount)
{
    const T tEpsilon = std::numeric_limits<T>::epsilon();
    for (int32_t i = lCount - 1; i >= 0; i--)
    {
        if (std::fabs(tpSrc[i]) > tEpsilon)
            return i;
    }
    return -1;
}

// Sorts a scratch copy and takes the middle, so the source keeps its order. An empty block gives
// 0, where Mean gives NaN.
template <class T>
T MedianT(clDSPOp &Op, const T *tpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return T(0);
    // The byte count is formed in 64 bits because an int32_t product could overflow: 268435456
    // doubles already need 2147483648 bytes, one more than int32_t holds.
    const int64_t lBytes = int64_t(lCount) * int64_t(sizeof(T));
    if (lBytes > std::numeric_limits<int32_t>::max())
        throw std::range_error("clDSPOp::Median(): block too large");
    // The narrowing cast loses nothing only because the range check comes first.
    clDSPAlloc Scratch(static_cast<int32_t>(lBytes));
    T *tpSorted = static_cast<T *>(Scratch.GetPtr());
    Op.Copy(tpSorted, tpSrc, lCount);
    Op.Sort(tpSorted, lCount);
    // An odd count has one middle element: for 5 samples it is index 2.
    if (lCount % 2)
        return tpSorted[(lCount - 1) / 2];
    // An even count averages the two middle elements: sorted 1, 2, 4, 9 gives (2 + 4) * 0.5 = 3.
    return (tpSorted[lCount / 2 - 1] + tpSorted[lCount / 2]) * T(0.5);
}

// Subtracts the mean and divides by the standard deviation. The statistics are complete before the
// first write, so the destination may be the source itself.
template <class T>
void StandardizeT(clDSPOp &Op, T *tpDst, const T *tpSrc, int32_t lCount)
{
    T tDev, tMean;
    // For a count of 0 this merely sets the two locals to NaN; the return below then leaves the
    // destination untouched.
    Op.MeanStdDev(&tDev, &tMean, tpSrc, lCount);
    if (lCount <= 0)
        return;
    // The argument order turns round here: MeanStdDev writes the deviation first, while
    // StandardizeK takes the mean first. Both have type T, so a swap would compile unnoticed.
    DSP_LEVEL_CALL(StandardizeK, tpDst, tpSrc, tMean, tDev, lCount);
}

// c = 2 / (max - min), a = 1 - max * c (one rounding on the FMA levels).
template <class T>
void ScaleBipolarT(clDSPOp &Op, T *tpDst, const T *tpSrc, int32_t lCount)
{
    // Without this return, the empty-block values of MinMax (a minimum above the maximum) would go
    // into the factor.
    if (lCount <= 0)
        return;
    T tMin, tMax;
    Op.MinMax(&tMin, &tMax, tpSrc, lCount);
    // Maps the minimum to -1 and the maximum to 1. With min = 2 and max = 6 the factor is 0.5 and
    // the addend 1 - 3 = -2, so 2 becomes -1 and 6 becomes 1.
    const T tFactor = T(2) / (tMax - tMin);
    // The fused form rounds once and the other twice, so the last bits of the result can depend on
    // the active processor level.
    const T tAddend = DSPLevelActive() >= clDSPLevel::AVX2 ? std::fma(-tMax, tFactor, T(1))
                                                           : T(1) - tMax * tFactor;
    // Only identical pointers select the in-place overload; a partial overlap is not detected and
    // goes to the two-buffer one.
    if (tpDst == tpSrc)
        Op.MulAdd(tpDst, tFactor, tAddend, lCount);
    else
        Op.MulAdd(tpDst, tpSrc, tFactor, tAddend, lCount);
}

// c = 1 / (max - min), a = -(min * c).
template <class T>
void ScaleT(clDSPOp &Op, T *tpDst, const T *tpSrc, int32_t lCount)
{
    // As in ScaleBipolarT, an empty block has no usable extremes and the destination is left
    // alone.
    if (lCount <= 0)
        return;
    T tMin, tMax;
    Op.MinMax(&tMin, &tMax, tpSrc, lCount);
    // Maps the minimum to 0 and the maximum to 1. With min = 2 and max = 6 the factor is 0.25 and
    // the addend -0.5, so 2 becomes 0 and 6 becomes 1.
    const T tFactor = T(1) / (tMax - tMin);
    const T tAddend = -(tMin * tFactor);
    if (tpDst == tpSrc)
        Op.MulAdd(tpDst, tFactor, tAddend, lCount);
    else
        Op.MulAdd(tpDst, tpSrc, tFactor, tAddend, lCount);
}

template <class T>
void SortT(T *tpVect, int32_t lCount)
{
    // Blocks of 0 or 1 elements are already in order. The test also keeps a negative count from
    // turning into a huge size_t.
    if (lCount > 1)
        std::qsort(tpVect, size_t(lCount), sizeof(T), clDSPOp::SortCompare<T>);
}

// Trims both ends in place and returns the number of samples kept; zeros between kept samples
// stay. For 0, 0, 5, 0, 3, 0 the searches give 2 and 4, so 5, 0, 3 moves to the front and 3 is
// returned.
template <class T>
int32_t TruncateZerosT(clDSPOp &Op, T *tpVect, int32_t lCount)
{
    const int32_t lFirst = Op.FindFirstNonZero(tpVect, lCount);
    const int32_t lLast = Op.FindLastNonZero(tpVect, lCount);
    // Index 0 means there is nothing to shift, only a tail to drop. Index -1 means that no sample
    // passed the threshold; the last index is then -1 too and the result is 0.
    if (lFirst <= 0)
        return lLast + 1;
    if (lLast < lFirst)
        throw std::runtime_error("clDSPOp::TruncateZeros(): last < first");
    const int32_t lKept = lLast - lFirst + 1;
    // Source and destination lie in the same array and can overlap, hence Move and not Copy. The
    // returned count is the sole mark of the new end.
    Op.Move(tpVect, tpVect + lFirst, lKept);
    return lKept;
}

// The same trimming into a second buffer. The source is unchanged, and the destination needs room
// for up to lCount samples, since a block without outer zeros is copied whole.
template <class T>
int32_t TruncateZerosT(clDSPOp &Op, T *tpDst, const T *tpSrc, int32_t lCount)
{
    const int32_t lFirst = Op.FindFirstNonZero(tpSrc, lCount);
    const int32_t lLast = Op.FindLastNonZero(tpSrc, lCount);
    if (lFirst > 0 && lLast < lFirst)
        throw std::runtime_error("clDSPOp::TruncateZeros(): last < first");
    // A first index of -1 becomes 0; together with a last index of -1 the length is then -1 - 0 +
    // 1 = 0 and nothing is copied.
    const int32_t lStart = lFirst > 0 ? lFirst : 0;
    const int32_t lKept = lLast - lStart + 1;
    if (lKept > 0)
        Op.Copy(tpDst, tpSrc + lStart, lKept);
    return lKept;
}

// Two passes: the mean first, then the squared deviations from it. The sum is divided by n, not n
// - 1: for 1 and 3 the mean is 2, the squares sum to 2 and the deviation is 1.
template <class T>
void MeanStdDevT(T *tpStdDev, T *tpMean, const T *tpSrc, int32_t lCount)
{
    const T tCount = T(lCount);
    // With a count of 0 this is 0 / 0, so both the mean and the deviation come out as NaN.
    const T tMean = (lCount > 0 ? DSP_LEVEL_CALL(SumK, tpSrc, lCount) : T(0)) / tCount;
    const T tSquares = lCount > 0 ? DSP_LEVEL_CALL(SumSqDevK, tpSrc, tMean, lCount) : T(0);
    *tpStdDev = std::sqrt(tSquares / tCount);
    *tpMean = tMean;
}

// d[i] is half the sum of the samples 0 to i: 2, 4, 6 gives 1, 3, 6.
template <class T>
void RunningHalfSumT(T *tpDst, const T *tpSrc, int32_t lCount)
{
    T tAcc = T(0);
    for (int32_t i = 0; i < lCount; i++)
    {
        // The sample is read before its slot is written, so the destination may be the source
        // array. Each step needs the previous total, which ties the loop to this order.
        tAcc = tAcc + tpSrc[i] * T(0.5);
        tpDst[i] = tAcc;
    }
}

}  // namespace

// ---- Convolution and correlation ---------------------------------------------

void clDSPOp::Convolve(double *dpDst, const double *dpA, const double *dpB, int32_t lCount)
{
    // ConvolveT writes element 0 without looking at the count, so an empty block has to stop here.
    if (lCount <= 0)
        return;
    ConvolveT(dpDst, dpA, dpB, lCount);
}

void clDSPOp::Convolve(float *fpDst, const float *fpA, const float *fpB, int32_t lCount)
{
    if (lCount <= 0)
        return;
    ConvolveT(fpDst, fpA, fpB, lCount);
}

// Gives just element 0 of the vector form, the sum of a[k] * b[n - 1 - k], and 0 for an empty
// block.
double clDSPOp::Convolve(const double *dpA, const double *dpB, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(DotRevK, dpA, dpB, lCount) : 0.0;
}

float clDSPOp::Convolve(const float *fpA, const float *fpB, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(DotRevK, fpA, fpB, lCount) : 0.0f;
}

void clDSPOp::Correlate(double *dpDst, const double *dpA, const double *dpB, int32_t lCount)
{
    // CorrelateT also writes element 0 unconditionally.
    if (lCount <= 0)
        return;
    CorrelateT(dpDst, dpA, dpB, lCount);
}

void clDSPOp::Correlate(float *fpDst, const float *fpA, const float *fpB, int32_t lCount)
{
    if (lCount <= 0)
        return;
    CorrelateT(fpDst, fpA, fpB, lCount);
}

// The value at lag 0, divided by the count. For a count of 0 the division gives NaN, unlike the
// scalar Convolve, which returns 0.
double clDSPOp::Correlate(const double *dpA, const double *dpB, int32_t lCount)
{
    return (lCount > 0 ? DSP_LEVEL_CALL(DotK, dpA, dpB, lCount) : 0.0) / double(lCount);
}

float clDSPOp::Correlate(const float *fpA, const float *fpB, int32_t lCount)
{
    return (lCount > 0 ? DSP_LEVEL_CALL(DotK, fpA, fpB, lCount) : 0.0f) / float(lCount);
}

void clDSPOp::AutoCorrelate(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    // One array serves as both inputs, so element 0 is the mean of the squares. The destination
    // must still be a different array.
    CorrelateT(dpDst, dpSrc, dpSrc, lCount);
}

void clDSPOp::AutoCorrelate(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    CorrelateT(fpDst, fpSrc, fpSrc, lCount);
}

double clDSPOp::AutoCorrelate(const double *dpSrc, int32_t lCount)
{
    // Equals element 0 of the vector form; a count of 0 gives NaN.
    return (lCount > 0 ? DSP_LEVEL_CALL(DotK, dpSrc, dpSrc, lCount) : 0.0) / double(lCount);
}

float clDSPOp::AutoCorrelate(const float *fpSrc, int32_t lCount)
{
    return (lCount > 0 ? DSP_LEVEL_CALL(DotK, fpSrc, fpSrc, lCount) : 0.0f) / float(lCount);
}

// ---- Extremes, searches, mean and median -------------------------------------

void clDSPOp::MinMax(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount)
{
    // An empty block reports a minimum above its maximum. These are the values the kernel starts
    // from, so any finite sample merged in later replaces or equals them.
    if (lCount <= 0)
    {
        *dpMin = DBL_MAX;
        *dpMax = -DBL_MAX;
        return;
    }
    DSP_LEVEL_CALL(MinMaxK, dpMin, dpMax, dpSrc, lCount);
}

void clDSPOp::MinMax(float *fpMin, float *fpMax, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0)
    {
        *fpMin = FLT_MAX;
        *fpMax = -FLT_MAX;
        return;
    }
    DSP_LEVEL_CALL(MinMaxK, fpMin, fpMax, fpSrc, lCount);
}

int32_t clDSPOp::FindFirstNonZero(const double *dpSrc, int32_t lCount)
{
    return FindFirstNonZeroT(dpSrc, lCount);
}

int32_t clDSPOp::FindFirstNonZero(const float *fpSrc, int32_t lCount)
{
    return FindFirstNonZeroT(fpSrc, lCount);
}

int32_t clDSPOp::FindLastNonZero(const double *dpSrc, int32_t lCount)
{
    return FindLastNonZeroT(dpSrc, lCount);
}

int32_t clDSPOp::FindLastNonZero(const float *fpSrc, int32_t lCount)
{
    return FindLastNonZeroT(fpSrc, lCount);
}

// Result 0 is ambiguous: it is returned for an empty block, for a block of zeros and when the
// first sample is the largest. Callers that care must check the count.
int32_t clDSPOp::AbsMaxIndex(const double *dpSrc, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(AbsMaxIndexK, dpSrc, lCount) : 0;
}

int32_t clDSPOp::AbsMaxIndex(const float *fpSrc, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(AbsMaxIndexK, fpSrc, lCount) : 0;
}

double clDSPOp::Mean(const double *dpSrc, int32_t lCount)
{
    // A count of 0 yields NaN here, whereas Sum returns 0.
    return (lCount > 0 ? DSP_LEVEL_CALL(SumK, dpSrc, lCount) : 0.0) / double(lCount);
}

float clDSPOp::Mean(const float *fpSrc, int32_t lCount)
{
    return (lCount > 0 ? DSP_LEVEL_CALL(SumK, fpSrc, lCount) : 0.0f) / float(lCount);
}

double clDSPOp::Median(const double *dpSrc, int32_t lCount)
{
    return MedianT(*this, dpSrc, lCount);
}

float clDSPOp::Median(const float *fpSrc, int32_t lCount)
{
    return MedianT(*this, fpSrc, lCount);
}

// ---- Negation, standardisation, product, reversal, scaling, sorting, trimming

void clDSPOp::Negate(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(NegateK, dpDst, dpSrc, lCount);
}

void clDSPOp::Negate(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(NegateK, fpDst, fpSrc, lCount);
}

void clDSPOp::Negate(double *dpVect, int32_t lCount)
{
    // The kernel works element by element, so passing one array as both source and destination is
    // allowed.
    if (lCount > 0)
        DSP_LEVEL_CALL(NegateK, dpVect, dpVect, lCount);
}

void clDSPOp::Negate(float *fpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(NegateK, fpVect, fpVect, lCount);
}

void clDSPOp::Standardize(double *dpDst, const double *dpSrc, int32_t lCount)
{
    StandardizeT(*this, dpDst, dpSrc, lCount);
}

void clDSPOp::Standardize(float *fpDst, const float *fpSrc, int32_t lCount)
{
    StandardizeT(*this, fpDst, fpSrc, lCount);
}

void clDSPOp::Standardize(double *dpVect, int32_t lCount)
{
    StandardizeT(*this, dpVect, dpVect, lCount);
}

void clDSPOp::Standardize(float *fpVect, int32_t lCount)
{
    StandardizeT(*this, fpVect, fpVect, lCount);
}

double clDSPOp::Product(const double *dpSrc, int32_t lCount)
{
    // An empty product is 1, the identity that the kernel also starts from.
    return lCount > 0 ? DSP_LEVEL_CALL(ProductK, dpSrc, lCount) : 1.0;
}

float clDSPOp::Product(const float *fpSrc, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(ProductK, fpSrc, lCount) : 1.0f;
}

void clDSPOp::Reverse(CplxD *spDst, const CplxD *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ReverseK, spDst, spSrc, lCount);
}

void clDSPOp::Reverse(CplxF *spDst, const CplxF *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ReverseK, spDst, spSrc, lCount);
}

// The two-buffer kernel declares its pointers __restrict, so the arrays must not overlap; the
// overload without a source pointer exists for reversal in place.
void clDSPOp::Reverse(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ReverseK, dpDst, dpSrc, lCount);
}

void clDSPOp::Reverse(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ReverseK, fpDst, fpSrc, lCount);
}

void clDSPOp::Reverse(CplxD *spVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ReverseK, spVect, lCount);
}

void clDSPOp::Reverse(CplxF *spVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ReverseK, spVect, lCount);
}

void clDSPOp::Reverse(double *dpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ReverseK, dpVect, lCount);
}

void clDSPOp::Reverse(float *fpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ReverseK, fpVect, lCount);
}

void clDSPOp::ScaleBipolar(double *dpDst, const double *dpSrc, int32_t lCount)
{
    ScaleBipolarT(*this, dpDst, dpSrc, lCount);
}

void clDSPOp::ScaleBipolar(float *fpDst, const float *fpSrc, int32_t lCount)
{
    ScaleBipolarT(*this, fpDst, fpSrc, lCount);
}

void clDSPOp::ScaleBipolar(double *dpVect, int32_t lCount)
{
    // Passing the same pointer twice is what makes ScaleBipolarT choose the in-place MulAdd.
    ScaleBipolarT(*this, dpVect, dpVect, lCount);
}

void clDSPOp::ScaleBipolar(float *fpVect, int32_t lCount)
{
    ScaleBipolarT(*this, fpVect, fpVect, lCount);
}

void clDSPOp::Scale(double *dpDst, const double *dpSrc, int32_t lCount)
{
    ScaleT(*this, dpDst, dpSrc, lCount);
}

void clDSPOp::Scale(float *fpDst, const float *fpSrc, int32_t lCount)
{
    ScaleT(*this, fpDst, fpSrc, lCount);
}

void clDSPOp::Scale(double *dpVect, int32_t lCount)
{
    ScaleT(*this, dpVect, dpVect, lCount);
}

void clDSPOp::Scale(float *fpVect, int32_t lCount)
{
    ScaleT(*this, fpVect, fpVect, lCount);
}

void clDSPOp::Sort(int32_t *ipVect, int32_t lCount)
{
    SortT(ipVect, lCount);
}

void clDSPOp::Sort(double *dpVect, int32_t lCount)
{
    SortT(dpVect, lCount);
}

void clDSPOp::Sort(float *fpVect, int32_t lCount)
{
    SortT(fpVect, lCount);
}

int32_t clDSPOp::TruncateZeros(double *dpDst, const double *dpSrc, int32_t lCount)
{
    // The return value is the number of samples written to the destination, possibly 0.
    return TruncateZerosT(*this, dpDst, dpSrc, lCount);
}

int32_t clDSPOp::TruncateZeros(float *fpDst, const float *fpSrc, int32_t lCount)
{
    return TruncateZerosT(*this, fpDst, fpSrc, lCount);
}

int32_t clDSPOp::TruncateZeros(double *dpVect, int32_t lCount)
{
    return TruncateZerosT(*this, dpVect, lCount);
}

int32_t clDSPOp::TruncateZeros(float *fpVect, int32_t lCount)
{
    return TruncateZerosT(*this, fpVect, lCount);
}

// ---- Sums, products and moments ----------------------------------------------

void clDSPOp::MeanStdDev(double *dpStdDev, double *dpMean, const double *dpSrc, int32_t lCount)
{
    MeanStdDevT(dpStdDev, dpMean, dpSrc, lCount);
}

void clDSPOp::MeanStdDev(float *fpStdDev, float *fpMean, const float *fpSrc, int32_t lCount)
{
    MeanStdDevT(fpStdDev, fpMean, fpSrc, lCount);
}

double clDSPOp::Sum(const double *dpSrc, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(SumK, dpSrc, lCount) : 0.0;
}

float clDSPOp::Sum(const float *fpSrc, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(SumK, fpSrc, lCount) : 0.0f;
}

void clDSPOp::Square(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(SquareK, dpDst, dpSrc, lCount);
}

void clDSPOp::Square(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(SquareK, fpDst, fpSrc, lCount);
}

void clDSPOp::Square(double *dpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(SquareK, dpVect, dpVect, lCount);
}

void clDSPOp::Square(float *fpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(SquareK, fpVect, fpVect, lCount);
}

void clDSPOp::RunningHalfSum(double *dpDst, const double *dpSrc, int32_t lCount)
{
    // No count test is needed, as the loop does not run for a count of 0 or less.
    RunningHalfSumT(dpDst, dpSrc, lCount);
}

void clDSPOp::RunningHalfSum(float *fpDst, const float *fpSrc, int32_t lCount)
{
    RunningHalfSumT(fpDst, fpSrc, lCount);
}

// ---- Alternating sum ---------------------------------------------------------

double clDSPOp::AlternatingSum(const double *dpSrc, int32_t lCount)
{
    // Even indices are added and odd ones subtracted: 5, 2, 4 gives 5 - 2 + 4 = 7.
    return lCount > 0 ? DSP_LEVEL_CALL(AltSumK, dpSrc, lCount) : 0.0;
}

float clDSPOp::AlternatingSum(const float *fpSrc, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(AltSumK, fpSrc, lCount) : 0.0f;
}
