// The IIR filters at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "dsp/primitives/clDSPOp_IIR_body.h"
