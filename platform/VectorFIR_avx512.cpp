// The direct form of platform::VectorFIR at the avx512 level.
#define DSP_LEVEL_NS dsp_level_avx512
#include "platform/VectorFIR_body.h"
