// The signal operations' loops at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "dsp/primitives/clDSPOp_Signal_body.h"
