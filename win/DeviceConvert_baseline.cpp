// The device conversion loops at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "win/DeviceConvert_body.h"
