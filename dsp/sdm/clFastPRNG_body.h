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

// Steps a chunk into a buffer, then scales it with fnScale.
template <class T, class Fn>
[[gnu::always_inline]] inline void ChunkedFill(clKissState &State, T *tpDst, int32_t lCount, Fn fnScale)
{
    alignas(64) uint32_t uiBuf[kChunk];
    for (int32_t lDone = 0; lDone < lCount; lDone += kChunk)
    {
        const int32_t lRun = std::min(kChunk, lCount - lDone);
        KissSteps(State, uiBuf, lRun);
        T *tpOut = tpDst + lDone;
        for (int32_t i = 0; i < lRun; i++)
            tpOut[i] = fnScale(uiBuf[i]);
    }
}

}  // namespace

void KissFillK(clKissState &State, double *dpDst, double dMul, double dAdd, int32_t lCount)
{
    ChunkedFill(State, dpDst, lCount, [dMul, dAdd](uint32_t uiK) {
#if defined(__FMA__)
        return std::fma(double(uiK), dMul, dAdd);
#else
        return double(uiK) * dMul + dAdd;
#endif
    });
}

void KissFillK(clKissState &State, float *fpDst, int32_t lCount)
{
    // The product with 2^-31 is exact, so fusing would change nothing.
    ChunkedFill(State, fpDst, lCount, [](uint32_t uiK) { return float(uiK) * 0x1p-31f - 1.0f; });
}

}  // namespace DSP_LEVEL_NS
