// The direct form of platform::VectorFIR at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "platform/VectorFIR_body.h"
