// Per-level bodies of the integer-to-floating and floating-point conversions.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

DSP_LEVEL_DECLARE(
    // dst[i] = (src[i] >> lShift) * scale, the shift arithmetic.
    void IntToReal(double *dpDst, const int32_t *ipSrc, int32_t lCount, int32_t lShift,
                   double dScale);
    void IntToReal(float *fpDst, const int32_t *ipSrc, int32_t lCount, int32_t lShift,
                   float fScale);
    // dst[i] = src[i] * scale.
    void IntToReal(double *dpDst, const int16_t *ipSrc, int32_t lCount, double dScale);
    void IntToReal(float *fpDst, const int16_t *ipSrc, int32_t lCount, float fScale);
    // dst[i] = (src[i] * recip - 0.5) * 2, the first product fused where the
    // level has FMA.
    void ByteToReal(double *dpDst, const uint8_t *ucpSrc, int32_t lCount, double dRecip);
    void ByteToReal(float *fpDst, const uint8_t *ucpSrc, int32_t lCount, float fRecip);
    void Widen(double *dpDst, const float *fpSrc, int32_t lCount);
    void Narrow(float *fpDst, const double *dpSrc, int32_t lCount);)
