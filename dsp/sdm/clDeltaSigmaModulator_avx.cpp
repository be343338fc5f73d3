// The clDeltaSigmaModulator loops at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "dsp/sdm/clDeltaSigmaModulator_body.h"
