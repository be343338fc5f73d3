// The writers' sample loops at the avx512 level.
#define DSP_LEVEL_NS dsp_level_avx512
#include "formats/WriterSamples_body.h"
