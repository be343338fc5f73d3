// The writers' sample loops at the avx level.
#define DSP_LEVEL_NS dsp_level_avx
#include "formats/WriterSamples_body.h"
