// Scaled sample conversions of the vector library: to integers the product
// s * 2^iScaleExp is rounded to nearest (ties to even) and saturated at the
// integer type's limits (NaN gives 0); from integers the result is
// s * 2^-iScaleExp. Counts of 0 or below convert nothing.
#pragma once

#include <cstdint>

namespace platform
{

void VectorToInt32(int32_t *ipDst, const double *dpSrc, int iScaleExp, int32_t lCount);
void VectorToInt32(int32_t *ipDst, const float *fpSrc, int iScaleExp, int32_t lCount);
void VectorToInt16(int16_t *ipDst, const float *fpSrc, int iScaleExp, int32_t lCount);
void VectorFromInt(double *dpDst, const int32_t *ipSrc, int iScaleExp, int32_t lCount);
void VectorFromInt(float *fpDst, const int32_t *ipSrc, int iScaleExp, int32_t lCount);
void VectorFromInt(double *dpDst, const int16_t *ipSrc, int iScaleExp, int32_t lCount);
void VectorFromInt(float *fpDst, const int16_t *ipSrc, int iScaleExp, int32_t lCount);
// Plain widening and narrowing (to the nearest float).
void VectorConvert(double *dpDst, const float *fpSrc, int32_t lCount);
void VectorConvert(float *fpDst, const double *dpSrc, int32_t lCount);

}  // namespace platform
