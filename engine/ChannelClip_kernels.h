// Per-level bodies of the PCM inner loop's clipping mode.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

DSP_LEVEL_DECLARE(
    // Scales lCount samples in place by dGain and holds each within -1 .. 1;
    // returns how many were beyond (NaN stays and is not counted).
    int64_t ClipScaled(double *dpBuffer, int32_t lCount, double dGain);)
