// The pool's FIR job at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "dsp/primitives/clDSPOp_Pool_body.h"
