// Per-level bodies of the statistics operations of clDSPOp.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"
#include "dsp/primitives/clDSPTypes.h"

// A count of zero or below gives the empty result (0, or 1 for a product)
// and writes nothing. Sums and products keep vector partial results, so
// their grouping follows the level; the levels with fused multiply-add fuse
// the products of SumSqDevK, DotK and DotRevK. Selections are exact.
DSP_LEVEL_DECLARE(
    // Smallest and largest value, NaNs skipped; *min starts at the largest
    // finite value, *max at its negative. Among equal values (+0 and -0) the
    // first one in order wins. Needs lCount >= 1.
    void MinMaxK(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount);
    void MinMaxK(float *fpMin, float *fpMax, const float *fpSrc, int32_t lCount);
    // Index of the first element of largest magnitude above 0; 0 if none.
    int32_t AbsMaxIndexK(const double *dpSrc, int32_t lCount);
    int32_t AbsMaxIndexK(const float *fpSrc, int32_t lCount);
    // Sum, product, and sum of (s[i] - mean)^2.
    double SumK(const double *dpSrc, int32_t lCount);
    float SumK(const float *fpSrc, int32_t lCount);
    double ProductK(const double *dpSrc, int32_t lCount);
    float ProductK(const float *fpSrc, int32_t lCount);
    double SumSqDevK(const double *dpSrc, double dMean, int32_t lCount);
    float SumSqDevK(const float *fpSrc, float fMean, int32_t lCount);
    // Sum of a[k] * b[k], and of a[k] * b[n - 1 - k].
    double DotK(const double *dpA, const double *dpB, int32_t lCount);
    float DotK(const float *fpA, const float *fpB, int32_t lCount);
    double DotRevK(const double *dpA, const double *dpB, int32_t lCount);
    float DotRevK(const float *fpA, const float *fpB, int32_t lCount);
    // x[0] - x[1] + x[2] - ...
    double AltSumK(const double *dpSrc, int32_t lCount);
    float AltSumK(const float *fpSrc, int32_t lCount);
    // Element-wise: d[i] = -s[i] (sign flip), s[i] * s[i], (s[i] - mean) / dev;
    // d may be s.
    void NegateK(double *dpDst, const double *dpSrc, int32_t lCount);
    void NegateK(float *fpDst, const float *fpSrc, int32_t lCount);
    void SquareK(double *dpDst, const double *dpSrc, int32_t lCount);
    void SquareK(float *fpDst, const float *fpSrc, int32_t lCount);
    void StandardizeK(double *dpDst, const double *dpSrc, double dMean, double dDev,
                      int32_t lCount);
    void StandardizeK(float *fpDst, const float *fpSrc, float fMean, float fDev, int32_t lCount);
    // d[i] = s[n - 1 - i], conjugated for complex; d and s do not overlap.
    void ReverseK(CplxD *spDst, const CplxD *spSrc, int32_t lCount);
    void ReverseK(CplxF *spDst, const CplxF *spSrc, int32_t lCount);
    void ReverseK(double *dpDst, const double *dpSrc, int32_t lCount);
    void ReverseK(float *fpDst, const float *fpSrc, int32_t lCount);
    // The same in place; the middle element of an odd complex count is
    // conjugated too.
    void ReverseK(CplxD *spVect, int32_t lCount);
    void ReverseK(CplxF *spVect, int32_t lCount);
    void ReverseK(double *dpVect, int32_t lCount);
    void ReverseK(float *fpVect, int32_t lCount);)
