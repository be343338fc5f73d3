// Sample reduction shared by the lossless writers.
#pragma once

#include <cstddef>
#include <cstdint>

// ipDst[i] := ipSrc[i] shifted right arithmetically by uShift (0 to 31): the
// low bits are dropped without rounding. A plain loop the compiler vectorises.
inline void ReduceSamples(int32_t *__restrict ipDst, const int32_t *__restrict ipSrc, size_t sizeCount,
                          uint32_t uShift)
{
    for (size_t i = 0; i < sizeCount; i++)
        ipDst[i] = ipSrc[i] >> uShift;
}

// The stream width the lossless writers encode uBits valid bits in: 16, 24 or 32.
inline uint32_t GetOutputBits(uint32_t uBits)
{
    return (uBits <= 16) ? 16 : (uBits <= 24) ? 24 : 32;
}
