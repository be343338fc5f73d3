// The clDeltaSigmaModulator loops at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "dsp/sdm/clDeltaSigmaModulator_body.h"
