// The block loops' sample moves, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace). Plain loops over contiguous
// memory that the compiler vectorises with the level's instructions.

#include <cstring>

#include "engine/BlockSamples_kernels.h"

namespace DSP_LEVEL_NS
{

void Int16ToDouble(double *dpDst, const uint8_t *ucpSrc, uint64_t uiCount, double dScale)
{
    for (uint64_t i = 0; i < uiCount; i++)
    {
        int16_t iSample;
        // Copying the bytes into a local allows a source address that is not aligned for the
        // sample type.
        std::memcpy(&iSample, ucpSrc + 2 * i, sizeof(iSample));
        dpDst[i] = double(iSample) * dScale;
    }
}

void Packed24ToDouble(double *dpDst, const uint8_t *ucpSrc, uint64_t uiCount, int32_t iShift, double dScale)
{
    for (uint64_t i = 0; i < uiCount; i++)
    {
        // The bytes are joined as unsigned values, so a top byte of 0x80 or more can reach the
        // sign bit without a signed shift overflowing.
        const uint8_t *ucpSample = ucpSrc + 3 * i;
        // The sample in the top 24 bits, then arithmetic shifts down.
        const auto iSample = int32_t(uint32_t(ucpSample[0]) << 8 | uint32_t(ucpSample[1]) << 16 |
                                     uint32_t(ucpSample[2]) << 24);
        // The sign comes down with the shift: bytes 00 00 80 give 0x80000000, which becomes
        // -8388608 and, times 2^-23, -1.0. With iShift 4 it is -524288, times 2^-19 again -1.0.
        dpDst[i] = double(iSample >> (8 + iShift)) * dScale;
    }
}

void Int32ToDouble(double *dpDst, const uint8_t *ucpSrc, uint64_t uiCount, int32_t iShift, double dScale)
{
    for (uint64_t i = 0; i < uiCount; i++)
    {
        int32_t iSample;
        std::memcpy(&iSample, ucpSrc + 4 * i, sizeof(iSample));
        // The arithmetic shift rounds towards minus infinity, so -1 >> 4 stays -1 while 15 >> 4 is
        // 0.
        dpDst[i] = double(iSample >> iShift) * dScale;
    }
}

void FloatToDouble(double *dpDst, const uint8_t *ucpSrc, uint64_t uiCount)
{
    for (uint64_t i = 0; i < uiCount; i++)
    {
        float fSample;
        std::memcpy(&fSample, ucpSrc + 4 * i, sizeof(fSample));
        // Every finite float is exactly representable as a double, so nothing is rounded; values
        // beyond +-1 pass unchanged.
        dpDst[i] = double(fSample);
    }
}

void GatherDouble(double *dpDst, const double *dpSrc, uint64_t uiCount, uint64_t uiStride)
{
    // A single channel is already contiguous; the copy needs buffers that do not overlap.
    if (uiStride == 1)
    {
        std::memcpy(dpDst, dpSrc, uiCount * sizeof(double));
        return;
    }
    for (uint64_t i = 0; i < uiCount; i++)
        dpDst[i] = dpSrc[uiStride * i];
}

void ScatterInt32(int32_t *ipDst, const int32_t *ipSrc, uint64_t uiCount, uint64_t uiStride)
{
    if (uiStride == 1)
    {
        std::memcpy(ipDst, ipSrc, uiCount * sizeof(int32_t));
        return;
    }
    // With stride 2, samples 0, 1, 2 land in slots 0, 2, 4.
    for (uint64_t i = 0; i < uiCount; i++)
        ipDst[uiStride * i] = ipSrc[i];
}

}  // namespace DSP_LEVEL_NS
