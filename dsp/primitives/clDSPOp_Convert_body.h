// The conversion loops, compiled once per processor level (DSP_LEVEL_NS
// names the level's namespace). Plain loops the compiler vectorises for the
// level; only the 8-bit rule differs between levels (fused with FMA).

#include "dsp/primitives/clDSPOp_Convert_kernels.h"
#include "platform/vector/LevelMulAdd.h"

namespace DSP_LEVEL_NS
{

// The shift runs on the signed integer before scaling, so it rounds towards minus infinity: with
// lShift 8, 256 becomes 1 while -1 stays -1. lShift must lie in 0 to 31.
void IntToReal(double *dpDst, const int32_t *ipSrc, int32_t lCount, int32_t lShift,
               double dScale)
{
    for (int32_t i = 0; i < lCount; i++)
        dpDst[i] = static_cast<double>(ipSrc[i] >> lShift) * dScale;
}

// A float holds 24 significant bits, so a shifted value beyond 2^24 may be rounded before fScale
// is applied: 16777217 becomes 16777216.
void IntToReal(float *fpDst, const int32_t *ipSrc, int32_t lCount, int32_t lShift,
               float fScale)
{
    for (int32_t i = 0; i < lCount; i++)
        fpDst[i] = static_cast<float>(ipSrc[i] >> lShift) * fScale;
}

void IntToReal(double *dpDst, const int16_t *ipSrc, int32_t lCount, double dScale)
{
    for (int32_t i = 0; i < lCount; i++)
        dpDst[i] = static_cast<double>(ipSrc[i]) * dScale;
}

void IntToReal(float *fpDst, const int16_t *ipSrc, int32_t lCount, float fScale)
{
    for (int32_t i = 0; i < lCount; i++)
        fpDst[i] = static_cast<float>(ipSrc[i]) * fScale;
}

// Maps bytes to a signed range: with dRecip = 1/256, 0 gives -1, 128 gives 0 and 255 gives
// 0.9921875. Doubling after the subtraction is exact and adds no rounding.
void ByteToReal(double *dpDst, const uint8_t *ucpSrc, int32_t lCount, double dRecip)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        dpDst[i] = MulAdd(static_cast<double>(ucpSrc[i]), dRecip, -0.5) * 2.0;
    }
}

void ByteToReal(float *fpDst, const uint8_t *ucpSrc, int32_t lCount, float fRecip)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        fpDst[i] = MulAdd(static_cast<float>(ucpSrc[i]), fRecip, -0.5f) * 2.0f;
    }
}

void Widen(double *dpDst, const float *fpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        dpDst[i] = static_cast<double>(fpSrc[i]);
}

// Each value is rounded to float precision, so Widen cannot bring back the lost digits.
void Narrow(float *fpDst, const double *dpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        fpDst[i] = static_cast<float>(dpSrc[i]);
}

}  // namespace DSP_LEVEL_NS
