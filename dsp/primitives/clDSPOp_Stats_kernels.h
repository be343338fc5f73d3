// Per-level bodies of the statistics operations of clDSPOp.
#pragma once

#include <cstdint>

#include "dsp/primitives/clDSPLevel.h"

// All of them take lCount >= 1. Sums and products keep vector partial
// results, so their grouping follows the level; selections are exact.
DSP_LEVEL_DECLARE(
    // Smallest and largest value, NaNs skipped; *min starts at the largest
    // finite value, *max at its negative. Among equal values (+0 and -0) the
    // first one in order wins.
    void MinMaxK(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount);
    void MinMaxK(float *fpMin, float *fpMax, const float *fpSrc, int32_t lCount);)
