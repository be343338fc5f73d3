// Track record and sample preparation shared by the lossless writers. The
// sample loops run at the processor's best level (platform/ProcessorLevel.h);
// every level gives the same result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/WriterSamples_kernels.h"
#include "platform/ProcessorLevel.h"
#include "track/clTrackInfo.h"

// ipDst[i] := ipSrc[i] shifted right arithmetically by uShift (0 to 31): the
// low bits are dropped without rounding.
inline void ReduceSamples(int32_t *ipDst, const int32_t *ipSrc, size_t sizeCount, uint32_t uShift)
{
    DSP_LEVEL_CALL(ReduceSamples, ipDst, ipSrc, sizeCount, uShift);
}

// ipDst[i] := the byte ucpSrc[i] as a signed 32-bit sample (its 8 bits low).
inline void WidenBytes(int32_t *ipDst, const uint8_t *ucpSrc, size_t sizeCount)
{
    DSP_LEVEL_CALL(WidenBytes, ipDst, ucpSrc, sizeCount);
}

// Dst := a copy of Src whose rate, bits and channel count become uRate,
// uBits and uChannels where those are not 0.
inline void AssignTrack(clTrackInfo &Dst, const clTrackInfo &Src, uint32_t uRate, uint32_t uBits, uint32_t uChannels)
{
    Dst = Src;
    if (uRate != 0)
        Dst.uSampleRate = uRate;
    if (uBits != 0)
        Dst.uBits = uBits;
    if (uChannels != 0)
        Dst.uChannels = uChannels;
}

// The stream width the lossless writers encode uBits valid bits in: 16, 24 or 32.
inline uint32_t GetOutputBits(uint32_t uBits)
{
    return (uBits <= 16) ? 16 : (uBits <= 24) ? 24 : 32;
}
