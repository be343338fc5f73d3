// The pool's FIR job at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "dsp/primitives/clDSPOp_Pool_body.h"
