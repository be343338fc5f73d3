// The scaled conversion loops at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "platform/VectorConvert_body.h"
