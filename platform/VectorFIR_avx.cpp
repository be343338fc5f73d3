// The direct form of platform::VectorFIR at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "platform/VectorFIR_body.h"
