// The converter's 1-bit unpacking at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "dsp/sdm/clDeltaSigma_body.h"
