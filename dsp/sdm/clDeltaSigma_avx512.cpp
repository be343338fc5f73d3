// The converter's 1-bit unpacking at the avx512 level.
#define DSP_LEVEL_NS dsp_level_avx512
#include "dsp/sdm/clDeltaSigma_body.h"
