// The statistics operations at the avx2 level.
#define DSP_LEVEL_NS dsp_level_avx2
#include "dsp/primitives/clDSPOp_Stats_body.h"
