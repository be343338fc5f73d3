// The converter's 1-bit unpacking, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace). Each bit b gives
// b * 2v - v, exact for both values, so the loop vectorises without a
// table or a branch.

#include <cstddef>

#include "dsp/sdm/clDeltaSigma_kernels.h"

namespace DSP_LEVEL_NS
{

void UnpackBitsK(double *dpDst, const uint8_t *pSrc, int32_t lBytes, double dValue)
{
    const double dTwice = 2.0 * dValue;
    for (int32_t i = 0; i < lBytes; i++)
    {
        const uint32_t uiByte = pSrc[i];
        double *dpOut = dpDst + size_t(i) * 8;
        for (int32_t j = 0; j < 8; j++)
            dpOut[j] = double((uiByte >> (7 - j)) & 1u) * dTwice - dValue;
    }
}

}  // namespace DSP_LEVEL_NS
