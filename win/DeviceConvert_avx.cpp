// The device conversion loops at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "win/DeviceConvert_body.h"
