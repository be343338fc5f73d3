// clDSPOp_IPP conversions on the scaled conversions of platform/vector/VectorConvert.

#include "dsp/primitives/clDSPOp_IPP.h"
#include "platform/vector/VectorConvert.h"

// Hands each conversion to the vector library in one call, with the scale given as a power of two:
// 31 for 32-bit samples, 15 or 11 for 16-bit ones. The unnamed bool of the 32-bit forms has no
// effect on the result, and float to double and back pass no scale.
void clDSPOp_IPP::Convert(int32_t *ipDst, const double *dpSrc, int32_t lCount, bool)
{
    platform::VectorToInt32(ipDst, dpSrc, 31, lCount);
}

void clDSPOp_IPP::Convert(int32_t *ipDst, const float *fpSrc, int32_t lCount, bool)
{
    platform::VectorToInt32(ipDst, fpSrc, 31, lCount);
}

void clDSPOp_IPP::Convert(int16_t *ipDst, const float *fpSrc, int32_t lCount, bool b12Bit)
{
    // With b12Bit set, 0.5 becomes 1024; without it 0.5 becomes 16384 and 1.0 saturates at 32767.
    platform::VectorToInt16(ipDst, fpSrc, b12Bit ? 11 : 15, lCount);
}

void clDSPOp_IPP::Convert(double *dpDst, const float *fpSrc, int32_t lCount)
{
    platform::VectorConvert(dpDst, fpSrc, lCount);
}

void clDSPOp_IPP::Convert(double *dpDst, const int32_t *ipSrc, int32_t lCount, bool)
{
    platform::VectorFromInt(dpDst, ipSrc, 31, lCount);
}

void clDSPOp_IPP::Convert(double *dpDst, const int16_t *ipSrc, int32_t lCount, bool b12Bit)
{
    // The flag must match the one used for writing: 1024 reads as 0.5 with 11 bits but as 0.03125
    // with 15.
    platform::VectorFromInt(dpDst, ipSrc, b12Bit ? 11 : 15, lCount);
}

void clDSPOp_IPP::Convert(float *fpDst, const double *dpSrc, int32_t lCount)
{
    platform::VectorConvert(fpDst, dpSrc, lCount);
}

void clDSPOp_IPP::Convert(float *fpDst, const int32_t *ipSrc, int32_t lCount, bool)
{
    platform::VectorFromInt(fpDst, ipSrc, 31, lCount);
}

void clDSPOp_IPP::Convert(float *fpDst, const int16_t *ipSrc, int32_t lCount, bool b12Bit)
{
    platform::VectorFromInt(fpDst, ipSrc, b12Bit ? 11 : 15, lCount);
}
