// The clFastPRNG fills at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "dsp/sdm/clFastPRNG_body.h"
