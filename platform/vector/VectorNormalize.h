// Normalisation of the vector library: d[i] = (s[i] - sub) / div, each step
// rounded in the element type; d may be s. Counts of 0 or below do nothing.
#pragma once

#include <cstdint>

namespace platform
{

void VectorNormalize(double *dpDst, const double *dpSrc, double dSub, double dDiv, int32_t lCount);
void VectorNormalize(float *fpDst, const float *fpSrc, float fSub, float fDiv, int32_t lCount);

}  // namespace platform
