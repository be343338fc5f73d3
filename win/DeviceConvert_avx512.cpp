// The device conversion loops at the avx512 level.
#define DSP_LEVEL_NS dsp_level_avx512
#include "win/DeviceConvert_body.h"
