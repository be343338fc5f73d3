// The lossless writers' sample loops, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace); plain loops the compiler
// vectorises.

#include "formats/WriterSamples_kernels.h"

namespace DSP_LEVEL_NS
{

void ReduceSamples(int32_t *__restrict ipDst, const int32_t *__restrict ipSrc, size_t sizeCount, uint32_t uShift)
{
    for (size_t i = 0; i < sizeCount; i++)
        ipDst[i] = ipSrc[i] >> uShift;
}

void WidenBytes(int32_t *__restrict ipDst, const uint8_t *__restrict ucpSrc, size_t sizeCount)
{
    for (size_t i = 0; i < sizeCount; i++)
        ipDst[i] = static_cast<int8_t>(ucpSrc[i]);
}

}  // namespace DSP_LEVEL_NS
