// The direct form of platform::VectorFIR at the avx2 level.
#define DSP_LEVEL_NS dsp_level_avx2
#include "platform/VectorFIR_body.h"
