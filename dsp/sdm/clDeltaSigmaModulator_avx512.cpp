// The clDeltaSigmaModulator loops at the avx512 level.
#define DSP_LEVEL_NS dsp_level_avx512
#include "dsp/sdm/clDeltaSigmaModulator_body.h"
