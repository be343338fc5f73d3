// The converter's 1-bit unpacking at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "dsp/sdm/clDeltaSigma_body.h"
