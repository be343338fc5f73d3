// The scaled conversion loops at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "platform/VectorConvert_body.h"
