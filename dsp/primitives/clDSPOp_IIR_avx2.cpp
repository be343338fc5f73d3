// The IIR filters at the avx2 level.
#define DSP_LEVEL_NS dsp_level_avx2
#include "dsp/primitives/clDSPOp_IIR_body.h"
