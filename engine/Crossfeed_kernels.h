// Per-level bodies of the crossfeed's sample loop (Crossfeed.h).
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

struct CrossfeedState;

DSP_LEVEL_DECLARE(
    // The filter over u64Count sample pairs in place; see CrossfeedProcessDouble.
    void CrossfeedRun(CrossfeedState *pState, double *dpChannel0, double *dpChannel1, uint64_t u64Count);)
