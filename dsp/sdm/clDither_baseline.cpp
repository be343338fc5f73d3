// The clDither quantiser loops at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "dsp/sdm/clDither_body.h"
