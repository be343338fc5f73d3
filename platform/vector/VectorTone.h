// Tone generator of the vector library: d[k] = cos(phase + 2 pi f k) for
// k < n, f in cycles per sample (any finite value), computed in double;
// *phase then advances by 2 pi f n, reduced into [0, 2 pi). A non-finite f
// or phase writes nothing, keeps the phase and returns BadArgument.
#pragma once

#include <cstdint>

#include "platform/vector/VectorStatus.h"

namespace platform
{

VectorStatus VectorTone(double *dpDst, int32_t lCount, double dFreq, double *dpPhase);
VectorStatus VectorTone(float *fpDst, int32_t lCount, double dFreq, float *fpPhase);

}  // namespace platform
