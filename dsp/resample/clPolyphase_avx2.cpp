// The polyphase dot products at the avx2 level.
#define DSP_LEVEL_NS dsp_level_avx2
#include "dsp/resample/clPolyphase_body.h"
