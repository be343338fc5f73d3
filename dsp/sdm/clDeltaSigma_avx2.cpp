// The converter's 1-bit unpacking at the avx2 level.
#define DSP_LEVEL_NS dsp_level_avx2
#include "dsp/sdm/clDeltaSigma_body.h"
