// The writers' sample loops at the baseline level.
#define DSP_LEVEL_NS dsp_level_baseline
#include "formats/WriterSamples_body.h"
