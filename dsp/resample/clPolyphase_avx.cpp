// The polyphase dot products at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "dsp/resample/clPolyphase_body.h"
