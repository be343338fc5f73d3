// The IIR filters at the avx512 level.
#define DSP_LEVEL_NS dsp_level_avx512
#include "dsp/primitives/clDSPOp_IIR_body.h"
