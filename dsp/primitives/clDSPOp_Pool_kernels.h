// Per-level bodies of the pool's FIR job.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

// dpDst[i] = sum over k < lTaps of dpRev[k] * dpSrc[i + k], for i < lCount;
// zeros when lTaps <= 0.
DSP_LEVEL_DECLARE(
    void FIRRun(double *dpDst, const double *dpSrc, const double *dpRev, int32_t lTaps,
                int32_t lCount);
    void FIRRun(float *fpDst, const float *fpSrc, const float *fpRev, int32_t lTaps,
                int32_t lCount);)
