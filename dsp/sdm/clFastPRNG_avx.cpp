// The clFastPRNG fills at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "dsp/sdm/clFastPRNG_body.h"
