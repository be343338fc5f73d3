// clDSPOp_SSE: rounding by the processor's conversion; clipping and extremes
// one element per step on the SSE minimum and maximum. MAXSD/MINSD return
// their second operand when the comparison is unordered, which lets a NaN
// element pass every clip unchanged.

#include "dsp/primitives/clDSPOp_SSE.h"

#include <emmintrin.h>

#include <limits>

namespace
{

// These overloads give the templates below one name for double and float, working on the lowest
// lane alone. The order of operands matters: the second comes back when either is a NaN or both
// are zeros, so a clip passes its limit first and the element second.
inline __m128d Max(__m128d a, __m128d b)
{
    return _mm_max_sd(a, b);
}

inline __m128 Max(__m128 a, __m128 b)
{
    return _mm_max_ss(a, b);
}

inline __m128d Min(__m128d a, __m128d b)
{
    return _mm_min_sd(a, b);
}

inline __m128 Min(__m128 a, __m128 b)
{
    return _mm_min_ss(a, b);
}

// Reads exactly one element and clears the other lanes, so the loops never touch memory past
// lCount and need no alignment.
inline __m128d Load(const double *dpSrc)
{
    return _mm_load_sd(dpSrc);
}

inline __m128 Load(const float *fpSrc)
{
    return _mm_load_ss(fpSrc);
}

// Writes the lowest lane only, leaving the neighbouring elements of the destination alone.
inline void Store(double *dpDst, __m128d v)
{
    _mm_store_sd(dpDst, v);
}

inline void Store(float *fpDst, __m128 v)
{
    _mm_store_ss(fpDst, v);
}

// Sets the lowest lane and zeroes the upper one, which suffices because the loops work on one
// element at a time.
inline __m128d Splat(double dX)
{
    return _mm_set_sd(dX);
}

inline __m128 Splat(float fX)
{
    return _mm_set_ss(fX);
}

// t = (lower > x) ? lower : x, then (upper < t) ? upper : t.
template <class T>
void ClipBoth(T *tpDst, const T *tpSrc, T tMin, T tMax, int32_t lCount)
{
    // For limits -1 and 1, an element 3 stays 3 after Max and becomes 1 in Min; -5 becomes -1 in
    // Max and stays so. Since an element is loaded before its result is stored, source and
    // destination may be the same array.
    const auto vMin = Splat(tMin);
    const auto vMax = Splat(tMax);
    for (int32_t i = 0; i < lCount; i++)
        Store(tpDst + i, Min(vMax, Max(vMin, Load(tpSrc + i))));
}

// (upper < x) ? upper : x.
template <class T>
void ClipAbove(T *tpDst, const T *tpSrc, T tMax, int32_t lCount)
{
    const auto vMax = Splat(tMax);
    for (int32_t i = 0; i < lCount; i++)
        Store(tpDst + i, Min(vMax, Load(tpSrc + i)));
}

// (0 > x) ? +0 : x.
template <class T>
void ClipBelowZero(T *tpDst, const T *tpSrc, int32_t lCount)
{
    // An element of -0 is not below +0, so it is stored as -0.
    const auto vZero = Splat(T(0));
    for (int32_t i = 0; i < lCount; i++)
        Store(tpDst + i, Max(vZero, Load(tpSrc + i)));
}

// The unit clip, counting the elements outside -1..1.
template <class T>
int32_t ClipToUnit(T *tpDst, const T *tpSrc, int32_t lCount)
{
    const auto vMin = Splat(T(-1));
    const auto vMax = Splat(T(1));
    int32_t lChanged = 0;
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tX = tpSrc[i];
        // Counted before the store, because in the in-place calls the store overwrites the
        // element. Both comparisons are false for a NaN, so it is not counted: -2, 0.5, 1 and NaN
        // give a count of 1.
        lChanged += (__builtin_isless(tX, T(-1)) || __builtin_isgreater(tX, T(1))) ? 1 : 0;
        Store(tpDst + i, Min(vMax, Max(vMin, Load(tpSrc + i))));
    }
    return lChanged;
}

// min = (min < x) ? min : x and max = (max > x) ? max : x for each element
// that is not a NaN, from the largest finite value and its negative.
template <class T>
void Extremes(T *tpMin, T *tpMax, const T *tpSrc, int32_t lCount)
{
    // Starting from the opposite ends lets the first finite element replace both values.
    auto vMin = Splat(std::numeric_limits<T>::max());
    auto vMax = Splat(-std::numeric_limits<T>::max());
    for (int32_t i = 0; i < lCount; i++)
    {
        // Without this skip a NaN would replace the running value, and the next element would then
        // replace the NaN: 1, NaN, 5 would end with a minimum of 5.
        if (__builtin_isnan(tpSrc[i]))
            continue;
        const auto vX = Load(tpSrc + i);
        vMin = Min(vMin, vX);
        vMax = Max(vMax, vX);
    }
    Store(tpMin, vMin);
    Store(tpMax, vMax);
}

}  // namespace

// With the default rounding mode 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. A thread that changes
// the mode in MXCSR changes these results.
int64_t clDSPOp_SSE::Round(double dValue)
{
    return _mm_cvtsd_si64(_mm_set_sd(dValue));
}

int64_t clDSPOp_SSE::Round(float fValue)
{
    return _mm_cvtss_si64(_mm_set_ss(fValue));
}

void clDSPOp_SSE::Clip(double *dpDst, const double *dpSrc, double dMin, double dMax, int32_t lCount)
{
    ClipBoth(dpDst, dpSrc, dMin, dMax, lCount);
}

void clDSPOp_SSE::Clip(float *fpDst, const float *fpSrc, float fMin, float fMax, int32_t lCount)
{
    ClipBoth(fpDst, fpSrc, fMin, fMax, lCount);
}

// In place: the one array is passed as both destination and source.
void clDSPOp_SSE::Clip(double *dpVect, double dMin, double dMax, int32_t lCount)
{
    ClipBoth(dpVect, dpVect, dMin, dMax, lCount);
}

void clDSPOp_SSE::Clip(float *fpVect, float fMin, float fMax, int32_t lCount)
{
    ClipBoth(fpVect, fpVect, fMin, fMax, lCount);
}

// With no lower limit, minus infinity and large negative elements pass unchanged.
void clDSPOp_SSE::Clip(double *dpDst, const double *dpSrc, double dMax, int32_t lCount)
{
    ClipAbove(dpDst, dpSrc, dMax, lCount);
}

void clDSPOp_SSE::Clip(float *fpDst, const float *fpSrc, float fMax, int32_t lCount)
{
    ClipAbove(fpDst, fpSrc, fMax, lCount);
}

void clDSPOp_SSE::Clip(double *dpVect, double dMax, int32_t lCount)
{
    ClipAbove(dpVect, dpVect, dMax, lCount);
}

void clDSPOp_SSE::Clip(float *fpVect, float fMax, int32_t lCount)
{
    ClipAbove(fpVect, fpVect, fMax, lCount);
}

void clDSPOp_SSE::ClipZero(double *dpDst, const double *dpSrc, int32_t lCount)
{
    ClipBelowZero(dpDst, dpSrc, lCount);
}

void clDSPOp_SSE::ClipZero(float *fpDst, const float *fpSrc, int32_t lCount)
{
    ClipBelowZero(fpDst, fpSrc, lCount);
}

void clDSPOp_SSE::ClipZero(double *dpVect, int32_t lCount)
{
    ClipBelowZero(dpVect, dpVect, lCount);
}

void clDSPOp_SSE::ClipZero(float *fpVect, int32_t lCount)
{
    ClipBelowZero(fpVect, fpVect, lCount);
}

// Returns how many elements lay outside the range, so 0 means that none was clipped.
int32_t clDSPOp_SSE::ClipUnit(double *dpDst, const double *dpSrc, int32_t lCount)
{
    return ClipToUnit(dpDst, dpSrc, lCount);
}

int32_t clDSPOp_SSE::ClipUnit(float *fpDst, const float *fpSrc, int32_t lCount)
{
    return ClipToUnit(fpDst, fpSrc, lCount);
}

int32_t clDSPOp_SSE::ClipUnit(double *dpVect, int32_t lCount)
{
    return ClipToUnit(dpVect, dpVect, lCount);
}

int32_t clDSPOp_SSE::ClipUnit(float *fpVect, int32_t lCount)
{
    return ClipToUnit(fpVect, fpVect, lCount);
}

// The running values are kept in registers and written after the loop, once each.
void clDSPOp_SSE::MinMax(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount)
{
    Extremes(dpMin, dpMax, dpSrc, lCount);
}

void clDSPOp_SSE::MinMax(float *fpMin, float *fpMax, const float *fpSrc, int32_t lCount)
{
    Extremes(fpMin, fpMax, fpSrc, lCount);
}
