// dsp_dot_product: the dot product of two vectors, summed in the element
// type at the processor level of the call (fused multiply-adds where the
// level has them; the order of the partial sums is the level's).
#pragma once

#include <cstdint>

// x[0] y[0] + ... + x[n-1] y[n-1]; 0 for lCount <= 0. Reentrant, throws nothing.
double dsp_dot_product(const double *dpX, const double *dpY, int32_t lCount);
float dsp_dot_product(const float *fpX, const float *fpY, int32_t lCount);
