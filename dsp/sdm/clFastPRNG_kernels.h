// Per-level bodies of the clFastPRNG fills (see platform/ProcessorLevel.h).
// Each takes one KISS step per element in array order; the levels with fused
// multiply-add fuse the scaling of the double fills, so those values may
// differ from the plain form in the last bit. Counts of 0 or less do nothing.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"
#include "dsp/sdm/clKissStep.h"

DSP_LEVEL_DECLARE(
    // d[i] = K * dMul + dAdd in double precision.
    void KissFillK(clKissState &State, double *dpDst, double dMul, double dAdd, int32_t lCount);
    // f[i] = float(K) * 2^-31 - 1 in single precision.
    void KissFillK(clKissState &State, float *fpDst, int32_t lCount);)
