// The polyphase dot products at the avx512 level.
#define DSP_LEVEL_NS dsp_level_avx512
#include "dsp/resample/clPolyphase_body.h"
