// The signal operations' loops at the avx512 level.
#define DSP_LEVEL_NS dsp_level_avx512
#include "dsp/primitives/clDSPOp_Signal_body.h"
