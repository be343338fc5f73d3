// The polyphase dot products at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "dsp/resample/clPolyphase_body.h"
