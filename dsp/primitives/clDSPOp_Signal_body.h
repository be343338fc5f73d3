// The signal operations' loops, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace). Transcendental functions come
// from SLEEF's 1-ulp vector forms (hypot 0.5 ulp): two doubles or four floats
// per step on the baseline level, four doubles or eight floats on the others
// (the FMA form from AVX2 on). Products are fused into sums only where the
// level has FMA.

#include <immintrin.h>
#include <math.h>
#include <sleef.h>

#include <cstdint>

#include "dsp/primitives/clDSPOp_Signal_kernels.h"
#include "platform/vector/LevelMulAdd.h"

#if defined(__AVX__)
// Elements per 32-byte register. SLEEF builds the width into its function names, so these must
// stay bare digits; an expression such as (8 / 2) could not be pasted.
#define SIG_WD 4
#define SIG_WF 8
#if defined(__FMA__)
// The avx2 functions contain FMA instructions, which a processor with plain AVX cannot run, so the
// test is on FMA and a build without it takes the avx names.
#define SIG_ISA avx2
#else
#define SIG_ISA avx
#endif
#else
#define SIG_WD 2
#define SIG_WF 4
#define SIG_ISA sse2
#endif

#define SIG_PASTE(a, b, c, d) a##b##c##d
// The extra macro step lets SIG_WD and SIG_ISA expand before ## joins them; pasting directly would
// join the macro names themselves. With FMA, Sleef_hypotd, SIG_WD, _u05 and SIG_ISA become
// Sleef_hypotd4_u05avx2.
#define SIG_SLEEF(name, width, ulp, isa) SIG_PASTE(name, width, ulp, isa)

namespace DSP_LEVEL_NS
{

namespace
{

// One vector of the level's width with the SLEEF functions of that width.
template <class T>
struct SignalVector;

// Gives the templates below one set of names for either register width. Loads and stores are the
// unaligned forms, so they put no alignment demand on the pointer.
template <>
struct SignalVector<double>
{
#if defined(__AVX__)
    using Type = __m256d;
    static Type Load(const double *dp) { return _mm256_loadu_pd(dp); }
    static void Store(double *dp, Type v) { _mm256_storeu_pd(dp, v); }
    static Type Mul(Type a, Type b) { return _mm256_mul_pd(a, b); }
    static Type Set(double d) { return _mm256_set1_pd(d); }
#else
    using Type = __m128d;
    static Type Load(const double *dp) { return _mm_loadu_pd(dp); }
    static void Store(double *dp, Type v) { _mm_storeu_pd(dp, v); }
    static Type Mul(Type a, Type b) { return _mm_mul_pd(a, b); }
    static Type Set(double d) { return _mm_set1_pd(d); }
#endif
    // Must equal the number of elements in Type, because the conversion loops size their buffers
    // and advance by W while Load and Store move a whole Type.
    static constexpr int32_t W = SIG_WD;
    static Type Hypot(Type a, Type b) { return SIG_SLEEF(Sleef_hypotd, SIG_WD, _u05, SIG_ISA)(a, b); }
    static Type Atan2(Type y, Type x) { return SIG_SLEEF(Sleef_atan2d, SIG_WD, _u10, SIG_ISA)(y, x); }
    static Type Log10(Type a) { return SIG_SLEEF(Sleef_log10d, SIG_WD, _u10, SIG_ISA)(a); }
    static void SinCos(Type a, Type *vpSin, Type *vpCos)
    {
        // SLEEF returns both results in one struct, sine in x and cosine in y, so one call serves
        // both outputs.
        const auto r = SIG_SLEEF(Sleef_sincosd, SIG_WD, _u10, SIG_ISA)(a);
        *vpSin = r.x;
        *vpCos = r.y;
    }
};

// Mirrors the double version member for member, since the conversion templates are instantiated
// with both types.
template <>
struct SignalVector<float>
{
#if defined(__AVX__)
    using Type = __m256;
    static Type Load(const float *fp) { return _mm256_loadu_ps(fp); }
    static void Store(float *fp, Type v) { _mm256_storeu_ps(fp, v); }
    static Type Mul(Type a, Type b) { return _mm256_mul_ps(a, b); }
    static Type Set(float f) { return _mm256_set1_ps(f); }
#else
    using Type = __m128;
    static Type Load(const float *fp) { return _mm_loadu_ps(fp); }
    static void Store(float *fp, Type v) { _mm_storeu_ps(fp, v); }
    static Type Mul(Type a, Type b) { return _mm_mul_ps(a, b); }
    static Type Set(float f) { return _mm_set1_ps(f); }
#endif
    static constexpr int32_t W = SIG_WF;
    static Type Hypot(Type a, Type b) { return SIG_SLEEF(Sleef_hypotf, SIG_WF, _u05, SIG_ISA)(a, b); }
    static Type Atan2(Type y, Type x) { return SIG_SLEEF(Sleef_atan2f, SIG_WF, _u10, SIG_ISA)(y, x); }
    static Type Log10(Type a) { return SIG_SLEEF(Sleef_log10f, SIG_WF, _u10, SIG_ISA)(a); }
    static void SinCos(Type a, Type *vpSin, Type *vpCos)
    {
        const auto r = SIG_SLEEF(Sleef_sincosf, SIG_WF, _u10, SIG_ISA)(a);
        *vpSin = r.x;
        *vpCos = r.y;
    }
};

// Overloaded on type so that CorrCoefT<float> takes its root in single precision without widening
// to double.
inline double SquareRoot(double d)
{
    return __builtin_sqrt(d);
}

inline float SquareRoot(float f)
{
    return __builtin_sqrtf(f);
}

// Partial sums: lane k of every block of Lanes elements adds into its own
// accumulator; the tail adds in order after the lanes are combined.
template <class T>
constexpr int32_t Lanes = sizeof(T) == 8 ? 8 : 16;

// The lane count depends on the element type and not on the register width, so the additions are
// grouped alike on each level. For 19 doubles, elements 0 to 15 go through the lanes and 16 to 18
// are added afterwards one by one. Changing the grouping changes the rounding of the result.
template <class T>
T SumT(const T *tpSrc, int32_t lCount)
{
    constexpr int32_t L = Lanes<T>;
    T tAcc[L] = {};
    int32_t i = 0;
    // Runs whole blocks only. A count below L skips straight to the tail, and a count of zero or
    // less skips both loops and returns 0.
    for (; i + L <= lCount; i += L)
        for (int32_t k = 0; k < L; k++)
            tAcc[k] += tpSrc[i + k];
    T tSum = T(0);
    for (int32_t k = 0; k < L; k++)
        tSum += tAcc[k];
    for (; i < lCount; i++)
        tSum += tpSrc[i];
    return tSum;
}

// Has the same lane layout as SumT, but accumulates through MulAdd. A fused step rounds once
// instead of twice, so the last bits can differ between levels with and without FMA.
template <class T>
T SumSquaresT(const T *tpSrc, int32_t lCount)
{
    constexpr int32_t L = Lanes<T>;
    T tAcc[L] = {};
    int32_t i = 0;
    for (; i + L <= lCount; i += L)
        for (int32_t k = 0; k < L; k++)
            tAcc[k] = MulAdd(tpSrc[i + k], tpSrc[i + k], tAcc[k]);
    T tSum = T(0);
    for (int32_t k = 0; k < L; k++)
        tSum += tAcc[k];
    // The tail continues from the combined sum, so it must run after the lanes are added up.
    for (; i < lCount; i++)
        tSum = MulAdd(tpSrc[i], tpSrc[i], tSum);
    return tSum;
}

// (Sxy g) / (g sqrt(Sxx Syy)), g = 1 / n: NaN for n <= 0 or a silent vector.
template <class T>
T CorrCoefT(const T *tpX, const T *tpY, int32_t lCount)
{
    constexpr int32_t L = Lanes<T>;
    // All three sums are gathered in one pass with the same grouping, so a vector compared with
    // itself gives three identical sums.
    T tXY[L] = {}, tXX[L] = {}, tYY[L] = {};
    int32_t i = 0;
    for (; i + L <= lCount; i += L)
        for (int32_t k = 0; k < L; k++)
        {
            // No mean is subtracted from either input, so a constant offset in both signals counts
            // as correlation.
            tXY[k] = MulAdd(tpX[i + k], tpY[i + k], tXY[k]);
            tXX[k] = MulAdd(tpX[i + k], tpX[i + k], tXX[k]);
            tYY[k] = MulAdd(tpY[i + k], tpY[i + k], tYY[k]);
        }
    T tSxy = T(0), tSxx = T(0), tSyy = T(0);
    for (int32_t k = 0; k < L; k++)
    {
        tSxy += tXY[k];
        tSxx += tXX[k];
        tSyy += tYY[k];
    }
    for (; i < lCount; i++)
    {
        tSxy = MulAdd(tpX[i], tpY[i], tSxy);
        tSxx = MulAdd(tpX[i], tpX[i], tSxx);
        tSyy = MulAdd(tpY[i], tpY[i], tSyy);
    }
    // No branch guards a count of zero or less, where all sums stay 0. For zero, tG is infinite
    // and 0 times infinity is NaN; for a negative count, the quotient is 0 / 0, also NaN.
    const T tG = T(1) / static_cast<T>(lCount);
    // For x = {1, 2} and y = {2, 4} the sums are 10, 5 and 20 and tG is 0.5, giving 5 / (0.5 * 10)
    // = 1. Cancelling tG would lose the NaN for an infinite tG only by luck of the sums and could
    // alter the rounding.
    return (tSxy * tG) / (tG * SquareRoot(tSxx * tSyy));
}

// Correlates tpX with tpY shifted by each listed delay. Results are independent and go to the slot
// of their delay's position in the list, so delays may repeat and come in any order. Delays must
// not be negative, as that would index before tpY and stretch the overlap beyond lCount.
template <class T>
void DelCrossCorrT(T *tpDst, const T *tpX, const T *tpY, int32_t lCount,
                   const int32_t *lpDelays, int32_t lDelayCount)
{
    // Team threads compute with the caller's flush-to-zero and rounding mode.
    const unsigned int uiCallerCsr = _mm_getcsr();
#pragma omp parallel
    {
        // The control register belongs to each thread, so every team member saves its own copy
        // before taking over the caller's.
        const unsigned int uiOwnCsr = _mm_getcsr();
        _mm_setcsr(uiCallerCsr);
#pragma omp for schedule(static)
        // Each iteration writes only tpDst[k], so the threads need no locking. The loop ends in a
        // barrier, after which the registers are put back.
        for (int32_t k = 0; k < lDelayCount; k++)
        {
            const int32_t lDelay = lpDelays[k];
            // With 100 samples and a delay of 30, the overlap is 70: x[0..69] is paired with
            // y[30..99].
            const int32_t lOverlap = lCount - lDelay;
            // Without overlap, null pointers are passed and never read, because both loops in
            // CorrCoefT are skipped; the result is NaN. This also avoids forming tpY + lDelay
            // beyond the end of the data.
            tpDst[k] = lOverlap >= 1 ? CorrCoefT(tpX, tpY + lDelay, lOverlap)
                                     : CorrCoefT<T>(nullptr, nullptr, lOverlap);
        }
        // OpenMP runtimes commonly reuse team threads, so the borrowed mode must not leak into
        // later parallel work.
        _mm_setcsr(uiOwnCsr);
    }
}

// Gathers strided input into small buffers, computes a full vector and scatters the results. Each
// chunk is read completely before it is written, so the outputs may replace the inputs element for
// element when both strides are equal.
template <class T>
void CartToPolarT(T *tpMagn, T *tpPhase, int32_t lOutStride, const T *tpRe, const T *tpIm,
                  int32_t lInStride, int32_t lMode, int32_t lCount)
{
    using V = SignalVector<T>;
    constexpr int32_t W = V::W;
    alignas(64) T tRe[W], tIm[W], tMagn[W], tPhase[W];
    // An output pointer is only touched when its bit is set, so the pointer for an output that was
    // not requested may be null. The decibel bit has effect only within the magnitude branch.
    const bool bMagn = (lMode & SignalMagnitude) != 0;
    const bool bDecibels = (lMode & SignalDecibels) != 0;
    const bool bPhase = (lMode & SignalPhase) != 0;
    for (int32_t i = 0; i < lCount; i += W)
    {
        // With W = 4 and ten elements, the chunks are 4, 4 and 2.
        const int32_t lChunk = lCount - i < W ? lCount - i : W;
        for (int32_t k = 0; k < W; k++)
        {
            // The product is formed in 64 bits because index times stride can exceed 32: 100000 *
            // 30000 is 3000000000.
            const int64_t llIn = static_cast<int64_t>(i + k) * lInStride;
            // Unused lanes are filled with 1 + 0i, whose magnitude is 1, level 0 dB and phase 0.
            // Zeros would send log10(0) through the vector, and reading on would pass the end of
            // the input.
            tRe[k] = k < lChunk ? tpRe[llIn] : T(1);
            tIm[k] = k < lChunk ? tpIm[llIn] : T(0);
        }
        const typename V::Type vRe = V::Load(tRe);
        const typename V::Type vIm = V::Load(tIm);
        if (bMagn)
        {
            // Hypot avoids the overflow and underflow that squaring large or tiny parts would
            // cause.
            typename V::Type vMagn = V::Hypot(vRe, vIm);
            // A magnitude of 10 becomes 20 dB and a magnitude of 0 becomes minus infinity; no
            // floor is applied.
            if (bDecibels)
                vMagn = V::Mul(V::Set(T(20)), V::Log10(vMagn));
            V::Store(tMagn, vMagn);
        }
        // The imaginary part goes first, as in atan2(y, x). The phase is in radians between -pi
        // and pi.
        if (bPhase)
            V::Store(tPhase, V::Atan2(vIm, vRe));
        // Copies only the lanes that came from input, so the padding never reaches the caller.
        for (int32_t k = 0; k < lChunk; k++)
        {
            const int64_t llOut = static_cast<int64_t>(i + k) * lOutStride;
            if (bMagn)
                tpMagn[llOut] = tMagn[k];
            if (bPhase)
                tpPhase[llOut] = tPhase[k];
        }
    }
}

// Inverse of CartToPolarT for linear magnitudes and phases in radians; decibel values must be
// converted beforehand. Chunks are buffered in the same way, so equal strides again allow the
// outputs to replace the inputs.
template <class T>
void PolarToCartT(T *tpRe, T *tpIm, int32_t lOutStride, const T *tpMagn, const T *tpPhase,
                  int32_t lInStride, int32_t lCount)
{
    using V = SignalVector<T>;
    constexpr int32_t W = V::W;
    alignas(64) T tMagn[W], tPhase[W], tRe[W], tIm[W];
    for (int32_t i = 0; i < lCount; i += W)
    {
        const int32_t lChunk = lCount - i < W ? lCount - i : W;
        for (int32_t k = 0; k < W; k++)
        {
            const int64_t llIn = static_cast<int64_t>(i + k) * lInStride;
            tMagn[k] = k < lChunk ? tpMagn[llIn] : T(0);
            tPhase[k] = k < lChunk ? tpPhase[llIn] : T(0);
        }
        const typename V::Type vMagn = V::Load(tMagn);
        typename V::Type vSin, vCos;
        V::SinCos(V::Load(tPhase), &vSin, &vCos);
        // The real part takes the cosine and the imaginary part the sine: magnitude 2 at phase pi
        // / 2 gives about 0 and 2.
        V::Store(tRe, V::Mul(vMagn, vCos));
        V::Store(tIm, V::Mul(vMagn, vSin));
        for (int32_t k = 0; k < lChunk; k++)
        {
            const int64_t llOut = static_cast<int64_t>(i + k) * lOutStride;
            tpRe[llOut] = tRe[k];
            tpIm[llOut] = tIm[k];
        }
    }
}

// Keeps the first sample of each whole group. Ten samples with factor 3 give three outputs, from
// indices 0, 3 and 6, and sample 9 is dropped. lFactor must not be zero, since it is an integer
// divisor.
template <class T>
void DecimateT(T *tpDst, const T *tpSrc, int32_t lFactor, int32_t lCount)
{
    const int32_t lOut = lCount / lFactor;
    for (int32_t i = 0; i < lOut; i++)
        tpDst[i] = tpSrc[static_cast<int64_t>(i) * lFactor];
}

// Averages each whole group and ignores the remainder: {1, 2, 3, 4, 5, 6, 7} with factor 3 gives 2
// and 5. Group i starts at or after output i, so writing over the source from its start is
// possible.
template <class T>
void DecimateAvgT(T *tpDst, const T *tpSrc, int32_t lFactor, int32_t lCount)
{
    const int32_t lOut = lCount / lFactor;
    const T tFactor = static_cast<T>(lFactor);
    for (int32_t i = 0; i < lOut; i++)
    {
        const T *tpGroup = tpSrc + static_cast<int64_t>(i) * lFactor;
        T tSum = T(0);
        for (int32_t j = 0; j < lFactor; j++)
            tSum += tpGroup[j];
        tpDst[i] = tSum / tFactor;
    }
}

// Puts lFactor - 1 zeros after each sample, so {5, 7} with factor 3 becomes 5, 0, 0, 7, 0, 0.
// tpDst needs lCount * lFactor elements and must not share the source's storage, as the first
// zeros would overwrite samples not yet read.
template <class T>
void InterpolateT(T *tpDst, const T *tpSrc, int32_t lFactor, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        T *tpOut = tpDst + static_cast<int64_t>(i) * lFactor;
        tpOut[0] = tpSrc[i];
        for (int32_t j = 1; j < lFactor; j++)
            tpOut[j] = T(0);
    }
}

// Draws a straight line from each sample towards the next. The last sample has no successor, so
// its line continues the slope of the previous pair.
template <class T>
void InterpolateLinearT(T *tpDst, const T *tpSrc, int32_t lFactor, int32_t lCount)
{
    const T tFactor = static_cast<T>(lFactor);
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tA = tpSrc[i];
        T tB;
        if (i + 1 < lCount)
            tB = tpSrc[i + 1];
        else if (lCount >= 2)
        {
#if defined(__FMA__)
            // For {1, 3} the continued value is 2 * 3 - 1 = 5, so factor 2 yields 1, 2, 3, 4. The
            // fused form rounds once, while the other branch also rounds the difference.
            tB = MulAdd(T(2), tA, -tpSrc[lCount - 2]);
#else
            tB = (tA - tpSrc[lCount - 2]) + tA;
#endif
        }
        else
            tB = tA;  // one sample: no slope to continue
        T *tpOut = tpDst + static_cast<int64_t>(i) * lFactor;
        tpOut[0] = tA;
        for (int32_t j = 1; j < lFactor; j++)
        {
            // The weights are computed afresh from j, so no rounding error builds up along the
            // line. With factor 4 and j = 1 they are 0.75 for tA and 0.25 for tB.
            const T tW0 = static_cast<T>(lFactor - j) / tFactor;
            const T tW1 = static_cast<T>(j) / tFactor;
            tpOut[j] = MulAdd(tW0, tA, tW1 * tB);
        }
    }
}

template <class T>
void InterpolateHoldT(T *tpDst, const T *tpSrc, int32_t lFactor, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        T *tpOut = tpDst + static_cast<int64_t>(i) * lFactor;
        const T tValue = tpSrc[i];
        for (int32_t j = 0; j < lFactor; j++)
            tpOut[j] = tValue;
    }
}

// The source index of destination position k: k r + 0.5 truncated, at most
// lLast.
template <class T>
int64_t NearestIndex(int64_t llK, T tRatio, int64_t llLast)
{
    // For ten source and four destination samples the ratio is 2.5, so positions 0 to 3 map to 0,
    // 3, 5 and 8. Truncation acts as rounding down because the operands are not negative.
    const int64_t llIndex = static_cast<int64_t>(MulAdd(static_cast<T>(llK), tRatio, T(0.5)));
    // Rounding can step past the end: with ratio 0.5 and three source samples, position 5 gives 3
    // and is held at 2.
    return llIndex < llLast ? llIndex : llLast;
}

// Picks one source sample per output without blending. Three samples stretched to six use indices
// 0, 1, 1, 2, 2, 2. The source must hold at least one sample whenever output is requested.
template <class T>
void ResampleT(T *tpDst, int32_t lDstCount, const T *tpSrc, int32_t lSrcCount)
{
    const T tRatio = static_cast<T>(lSrcCount) / static_cast<T>(lDstCount);
    for (int32_t k = 0; k < lDstCount; k++)
        tpDst[k] = tpSrc[NearestIndex<T>(k, tRatio, lSrcCount - 1)];
}

template <class T>
void ResampleAvgT(T *tpDst, int32_t lDstCount, const T *tpSrc, int32_t lSrcCount)
{
    const T tRatio = static_cast<T>(lSrcCount) / static_cast<T>(lDstCount);
    const int64_t llLast = lSrcCount - 1;
    // More outputs than inputs leave no groups to average, so this branch blends neighbouring
    // picks instead.
    if (lDstCount > lSrcCount)
    {
        // Copied directly because the blend below would already move the first output towards the
        // second sample.
        tpDst[0] = tpSrc[0];
        for (int32_t k = 1; k < lDstCount; k++)
        {
            const T tA = tpSrc[NearestIndex<T>(k, tRatio, llLast)];
            const T tB = tpSrc[NearestIndex<T>(int64_t(k) + 1, tRatio, llLast)];
            // The blend fraction is the fixed ratio, not the position between samples. {0, 10, 20}
            // stretched to six gives 0, 10, 15, 20, 20, 20; where both picks coincide, the
            // difference is zero and the sample passes unchanged.
            tpDst[k] = MulAdd(tB - tA, tRatio, tA);
        }
        return;
    }
    for (int32_t k = 0; k < lDstCount; k++)
    {
        // The range runs from llLo up to but excluding llHi, and llHi is the next output's llLo,
        // so groups neither overlap nor leave gaps between them. Ten samples reduced to four form
        // the groups 0-2, 3-4, 5-7 and 8.
        const int64_t llLo = NearestIndex<T>(k, tRatio, llLast);
        const int64_t llHi = NearestIndex<T>(int64_t(k) + 1, tRatio, llLast);
        // An empty range would divide by zero, so the sample itself is taken. This happens for the
        // last output of three samples resampled to three, where both bounds are 2.
        if (llHi - llLo < 1)
        {
            tpDst[k] = tpSrc[llLo];
            continue;
        }
        T tSum = T(0);
        for (int64_t j = llLo; j < llHi; j++)
            tSum += tpSrc[j];
        tpDst[k] = tSum / static_cast<T>(llHi - llLo);
    }
}

template <class T>
void BlockMeanT(T *tpDst, const T *tpSrc, int32_t lLength, int32_t lBlocks)
{
    const T tRecip = T(1) / static_cast<T>(lLength);
    for (int32_t b = 0; b < lBlocks; b++)
    {
        // A zero length skips SumT and gives 0 times an infinite reciprocal, so every mean is NaN.
        // The offset is widened first because block number times length can exceed 32 bits.
        const T tSum = lLength > 0 ? SumT(tpSrc + static_cast<int64_t>(b) * lLength, lLength)
                                   : T(0);
        tpDst[b] = tSum * tRecip;
    }
}

// Element i depends only on inputs at i and the pointers are not marked __restrict, so tpDst may
// be the same array as tpA or tpB.
template <class T>
void AverageT(T *tpDst, const T *tpA, const T *tpB, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = (tpA[i] + tpB[i]) * T(0.5);
}

// Reads 2 * lCount elements: {1, 3, 5, 9} with a count of 2 gives 2 and 7. __restrict promises the
// compiler that the arrays do not overlap, so this cannot run in place.
template <class T>
void AveragePairsT(T *__restrict tpDst, const T *__restrict tpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = (tpSrc[2 * int64_t(i)] + tpSrc[2 * int64_t(i) + 1]) * T(0.5);
}

// Writes 2 * lCount elements, turning {1, 2} into 1, -1, 2, -2. The arrays must not overlap.
template <class T>
void InterleaveNegatedT(T *__restrict tpDst, const T *__restrict tpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        tpDst[2 * int64_t(i)] = tpSrc[i];
        tpDst[2 * int64_t(i) + 1] = -tpSrc[i];
    }
}

// Channels count from zero. For channel 1 of 3, the elements read are 1, 4, 7 and so on, one per
// frame.
template <class T>
void DeinterleaveT(T *__restrict tpDst, const T *__restrict tpSrc, int32_t lChannel,
                   int32_t lChannels, int32_t lFrames)
{
    const T *tpChannel = tpSrc + lChannel;
    for (int32_t i = 0; i < lFrames; i++)
        tpDst[i] = tpChannel[static_cast<int64_t>(i) * lChannels];
}

// Writes only the slots of its own channel and leaves the others untouched, so a full buffer takes
// one call per channel.
template <class T>
void InterleaveT(T *__restrict tpDst, const T *__restrict tpSrc, int32_t lChannel,
                 int32_t lChannels, int32_t lCount)
{
    T *tpChannel = tpDst + lChannel;
    for (int32_t i = 0; i < lCount; i++)
        tpChannel[static_cast<int64_t>(i) * lChannels] = tpSrc[i];
}

}  // namespace

// The exported functions live in the level's namespace, so the builds for all levels can be linked
// together. The templates stay in the unnamed namespace, which keeps the linker from merging
// instantiations compiled for different instruction sets.
void CartToPolar(double *dpMagn, double *dpPhase, int32_t lOutStride, const double *dpRe,
                 const double *dpIm, int32_t lInStride, int32_t lMode, int32_t lCount)
{
    CartToPolarT(dpMagn, dpPhase, lOutStride, dpRe, dpIm, lInStride, lMode, lCount);
}

void CartToPolar(float *fpMagn, float *fpPhase, int32_t lOutStride, const float *fpRe,
                 const float *fpIm, int32_t lInStride, int32_t lMode, int32_t lCount)
{
    CartToPolarT(fpMagn, fpPhase, lOutStride, fpRe, fpIm, lInStride, lMode, lCount);
}

void PolarToCart(double *dpRe, double *dpIm, int32_t lOutStride, const double *dpMagn,
                 const double *dpPhase, int32_t lInStride, int32_t lCount)
{
    PolarToCartT(dpRe, dpIm, lOutStride, dpMagn, dpPhase, lInStride, lCount);
}

void PolarToCart(float *fpRe, float *fpIm, int32_t lOutStride, const float *fpMagn,
                 const float *fpPhase, int32_t lInStride, int32_t lCount)
{
    PolarToCartT(fpRe, fpIm, lOutStride, fpMagn, fpPhase, lInStride, lCount);
}

double CorrCoef(const double *dpX, const double *dpY, int32_t lCount)
{
    return CorrCoefT(dpX, dpY, lCount);
}

float CorrCoef(const float *fpX, const float *fpY, int32_t lCount)
{
    return CorrCoefT(fpX, fpY, lCount);
}

// lCount is the length of both inputs before shifting, and dpDst needs lDelayCount elements.
void DelCrossCorr(double *dpDst, const double *dpX, const double *dpY, int32_t lCount,
                  const int32_t *lpDelays, int32_t lDelayCount)
{
    DelCrossCorrT(dpDst, dpX, dpY, lCount, lpDelays, lDelayCount);
}

void DelCrossCorr(float *fpDst, const float *fpX, const float *fpY, int32_t lCount,
                  const int32_t *lpDelays, int32_t lDelayCount)
{
    DelCrossCorrT(fpDst, fpX, fpY, lCount, lpDelays, lDelayCount);
}

double SignalSumSquares(const double *dpSrc, int32_t lCount)
{
    return SumSquaresT(dpSrc, lCount);
}

float SignalSumSquares(const float *fpSrc, int32_t lCount)
{
    return SumSquaresT(fpSrc, lCount);
}

void Decimate(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount)
{
    DecimateT(dpDst, dpSrc, lFactor, lCount);
}

void Decimate(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount)
{
    DecimateT(fpDst, fpSrc, lFactor, lCount);
}

void DecimateAvg(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount)
{
    DecimateAvgT(dpDst, dpSrc, lFactor, lCount);
}

void DecimateAvg(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount)
{
    DecimateAvgT(fpDst, fpSrc, lFactor, lCount);
}

void Interpolate(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount)
{
    InterpolateT(dpDst, dpSrc, lFactor, lCount);
}

void Interpolate(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount)
{
    InterpolateT(fpDst, fpSrc, lFactor, lCount);
}

void InterpolateLinear(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount)
{
    InterpolateLinearT(dpDst, dpSrc, lFactor, lCount);
}

void InterpolateLinear(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount)
{
    InterpolateLinearT(fpDst, fpSrc, lFactor, lCount);
}

// Repeats each sample lFactor times, so {5, 7} with factor 2 becomes 5, 5, 7, 7; dpDst needs
// lCount * lFactor elements.
void InterpolateHold(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount)
{
    InterpolateHoldT(dpDst, dpSrc, lFactor, lCount);
}

void InterpolateHold(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount)
{
    InterpolateHoldT(fpDst, fpSrc, lFactor, lCount);
}

void Resample(double *dpDst, int32_t lDstCount, const double *dpSrc, int32_t lSrcCount)
{
    ResampleT(dpDst, lDstCount, dpSrc, lSrcCount);
}

void Resample(float *fpDst, int32_t lDstCount, const float *fpSrc, int32_t lSrcCount)
{
    ResampleT(fpDst, lDstCount, fpSrc, lSrcCount);
}

void ResampleAvg(double *dpDst, int32_t lDstCount, const double *dpSrc, int32_t lSrcCount)
{
    ResampleAvgT(dpDst, lDstCount, dpSrc, lSrcCount);
}

void ResampleAvg(float *fpDst, int32_t lDstCount, const float *fpSrc, int32_t lSrcCount)
{
    ResampleAvgT(fpDst, lDstCount, fpSrc, lSrcCount);
}

// Oscillator step whose only state is the caller's phase, so consecutive calls must pass the same
// variable. With dPi as pi, dX = 0.5 and a starting phase of 0, the values are about 0, -1, 0, 1
// and then repeat.
double SineStep(double *dpPhase, double dX, double dPi)
{
    // Evaluated before the phase advances, so the first call returns the value for the starting
    // phase. The fmod afterwards keeps the phase below two pi in size, so precision does not fade
    // over long runs.
    const double dValue = ::sin(*dpPhase - dPi);
    *dpPhase = ::fmod(MulAdd(dPi, dX, *dpPhase), 2.0 * dPi);
    return dValue;
}

// Keeps the whole step in single precision, including the wrap, so its phase drifts apart from the
// double version over many calls.
float SineStep(float *fpPhase, float fX, float fPi)
{
    const float fValue = ::sinf(*fpPhase - fPi);
    *fpPhase = ::fmodf(MulAdd(fPi, fX, *fpPhase), 2.0f * fPi);
    return fValue;
}

void BlockMean(double *dpDst, const double *dpSrc, int32_t lLength, int32_t lBlocks)
{
    BlockMeanT(dpDst, dpSrc, lLength, lBlocks);
}

void BlockMean(float *fpDst, const float *fpSrc, int32_t lLength, int32_t lBlocks)
{
    BlockMeanT(fpDst, fpSrc, lLength, lBlocks);
}

void Average(double *dpDst, const double *dpA, const double *dpB, int32_t lCount)
{
    AverageT(dpDst, dpA, dpB, lCount);
}

void Average(float *fpDst, const float *fpA, const float *fpB, int32_t lCount)
{
    AverageT(fpDst, fpA, fpB, lCount);
}

void AveragePairs(double *dpDst, const double *dpSrc, int32_t lCount)
{
    AveragePairsT(dpDst, dpSrc, lCount);
}

void AveragePairs(float *fpDst, const float *fpSrc, int32_t lCount)
{
    AveragePairsT(fpDst, fpSrc, lCount);
}

void InterleaveNegated(double *dpDst, const double *dpSrc, int32_t lCount)
{
    InterleaveNegatedT(dpDst, dpSrc, lCount);
}

void InterleaveNegated(float *fpDst, const float *fpSrc, int32_t lCount)
{
    InterleaveNegatedT(fpDst, fpSrc, lCount);
}

void Deinterleave(double *dpDst, const double *dpSrc, int32_t lChannel, int32_t lChannels,
                  int32_t lFrames)
{
    DeinterleaveT(dpDst, dpSrc, lChannel, lChannels, lFrames);
}

void Deinterleave(float *fpDst, const float *fpSrc, int32_t lChannel, int32_t lChannels,
                  int32_t lFrames)
{
    DeinterleaveT(fpDst, fpSrc, lChannel, lChannels, lFrames);
}

void Interleave(double *dpDst, const double *dpSrc, int32_t lChannel, int32_t lChannels,
                int32_t lCount)
{
    InterleaveT(dpDst, dpSrc, lChannel, lChannels, lCount);
}

void Interleave(float *fpDst, const float *fpSrc, int32_t lChannel, int32_t lChannels,
                int32_t lCount)
{
    InterleaveT(fpDst, fpSrc, lChannel, lChannels, lCount);
}

}  // namespace DSP_LEVEL_NS

#undef SIG_WD
#undef SIG_WF
#undef SIG_ISA
#undef SIG_PASTE
#undef SIG_SLEEF
