// clDSPOp_SSE: the clDSPOp whose rounding, clipping and extremes run as short
// scalar loops on the SSE minimum, maximum and conversion instructions. Made
// by dspop_new() when DSP_USE_IPP is 0; adds no data.
#pragma once

#include "dsp/primitives/clDSPOp.h"

class clDSPOp_SSE : public clDSPOp
{
public:
    // Built as clDSPOp is, with the same magic check.
    explicit clDSPOp_SSE(uint32_t uiMagic) : clDSPOp(uiMagic) {}
    ~clDSPOp_SSE() override = default;

    // ---- Rounding and clipping (defined in clDSPOp_SSE.cpp) -------------

    // The processor's conversion in the current rounding mode (halves to
    // even by default); NaN and values beyond the 64-bit range give INT64_MIN.
    int64_t Round(double dValue) override;
    int64_t Round(float fValue) override;
    // One element per step on the SSE maximum and minimum: two limits give
    // min(upper, max(lower, x)), so with lower above upper every element but
    // a NaN becomes upper; a NaN element passes. ClipUnit counts the
    // elements it changed, as the portable form does.
    void Clip(double *dpDst, const double *dpSrc, double dMin, double dMax, int32_t lCount) override;
    void Clip(float *fpDst, const float *fpSrc, float fMin, float fMax, int32_t lCount) override;
    void Clip(double *dpVect, double dMin, double dMax, int32_t lCount) override;
    void Clip(float *fpVect, float fMin, float fMax, int32_t lCount) override;
    void Clip(double *dpDst, const double *dpSrc, double dMax, int32_t lCount) override;
    void Clip(float *fpDst, const float *fpSrc, float fMax, int32_t lCount) override;
    void Clip(double *dpVect, double dMax, int32_t lCount) override;
    void Clip(float *fpVect, float fMax, int32_t lCount) override;
    void ClipZero(double *dpDst, const double *dpSrc, int32_t lCount) override;
    void ClipZero(float *fpDst, const float *fpSrc, int32_t lCount) override;
    void ClipZero(double *dpVect, int32_t lCount) override;
    void ClipZero(float *fpVect, int32_t lCount) override;
    int32_t ClipUnit(double *dpDst, const double *dpSrc, int32_t lCount) override;
    int32_t ClipUnit(float *fpDst, const float *fpSrc, int32_t lCount) override;
    int32_t ClipUnit(double *dpVect, int32_t lCount) override;
    int32_t ClipUnit(float *fpVect, int32_t lCount) override;

    // ---- Extremes (defined in clDSPOp_SSE.cpp) --------------------------

    // Smallest and largest element on the SSE minimum and maximum, NaNs
    // skipped; of equal values the later one wins (-0 against +0). Always
    // writes both, the largest finite value and its negative for lCount <= 0.
    void MinMax(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount) override;
    void MinMax(float *fpMin, float *fpMax, const float *fpSrc, int32_t lCount) override;
};
