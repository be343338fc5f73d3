// Per-level bodies of the table resampler's output.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

// One output of the 127-tap kernel: taps t < 64 are dG * dpLow[t] + dF *
// dpLow[t + lRow], taps 64 to 126 dG1 * dpHigh[t] + dF1 * dpHigh[t + lRow];
// the kernel is scaled by 1 / its sum as clDSPOp::Mul does, and its dot
// product with dpHistory is returned, summed as clDSPOp::Sum and
// clDSPOp::DotProduct sum at the level.
DSP_LEVEL_DECLARE(
    double ReSamplerOutput(const double *dpLow, double dG, double dF, const double *dpHigh,
                           double dG1, double dF1, int32_t lRow, const double *dpHistory);)
