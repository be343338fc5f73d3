// The IIR filters at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "dsp/primitives/clDSPOp_IIR_body.h"
