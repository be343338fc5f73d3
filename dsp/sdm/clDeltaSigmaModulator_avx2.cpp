// The clDeltaSigmaModulator loops at the avx2 level.
#define DSP_LEVEL_NS dsp_level_avx2
#include "dsp/sdm/clDeltaSigmaModulator_body.h"
