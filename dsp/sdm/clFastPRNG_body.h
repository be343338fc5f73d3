// The clFastPRNG fills, compiled once per processor level (DSP_LEVEL_NS
// names the level's namespace): the integer steps run in chunks into a small
// buffer, whose scaling the compiler vectorises for the level.

#include <algorithm>
#include <cmath>

#include "dsp/sdm/clFastPRNG_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

constexpr int32_t kChunk = 128;

}  // namespace

void KissFillK(clKissState &State, double *dpDst, double dMul, double dAdd, int32_t lCount)
{
    alignas(64) uint32_t uiBuf[kChunk];
    for (int32_t lDone = 0; lDone < lCount; lDone += kChunk)
    {
        const int32_t lRun = std::min(kChunk, lCount - lDone);
        KissSteps(State, uiBuf, lRun);
        double *dpOut = dpDst + lDone;
        for (int32_t i = 0; i < lRun; i++)
#if defined(__FMA__)
            dpOut[i] = std::fma(double(uiBuf[i]), dMul, dAdd);
#else
            dpOut[i] = double(uiBuf[i]) * dMul + dAdd;
#endif
    }
}

void KissFillK(clKissState &State, float *fpDst, int32_t lCount)
{
    alignas(64) uint32_t uiBuf[kChunk];
    for (int32_t lDone = 0; lDone < lCount; lDone += kChunk)
    {
        const int32_t lRun = std::min(kChunk, lCount - lDone);
        KissSteps(State, uiBuf, lRun);
        float *fpOut = fpDst + lDone;
        // The product with 2^-31 is exact, so fusing would change nothing.
        for (int32_t i = 0; i < lRun; i++)
            fpOut[i] = float(uiBuf[i]) * 0x1p-31f - 1.0f;
    }
}

}  // namespace DSP_LEVEL_NS
