// The signal operations' loops at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "dsp/primitives/clDSPOp_Signal_body.h"
