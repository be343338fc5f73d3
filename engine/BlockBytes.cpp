/*
 * Forwards the split and join of interleaved byte blocks to the per-level loops and does the
 * stride change here, frame by frame with memcpy.
 */
#include "engine/BlockBytes.h"

#include <cstring>

#include "engine/BlockBytes_kernels.h"
#include "platform/ProcessorLevel.h"

void DeinterleaveBytes(uint8_t *const *ucppDst, uint64_t uiChannels, const uint8_t *ucpSrc, uint64_t uiStride,
                       uint64_t uiFrames)
{
    DSP_LEVEL_CALL(DeinterleaveBytes, ucppDst, uiChannels, ucpSrc, uiStride, uiFrames);
}

void InterleaveBytes(uint8_t *ucpDst, uint64_t uiStride, const uint8_t *const *ucppSrc, uint64_t uiChannels,
                     uint64_t uiFrames)
{
    DSP_LEVEL_CALL(InterleaveBytes, ucpDst, uiStride, ucppSrc, uiChannels, uiFrames);
}

void RestrideBytes(uint8_t *ucpDst, uint64_t uiDstStride, const uint8_t *ucpSrc, uint64_t uiSrcStride,
                   uint64_t uiChannels, uint64_t uiFrames)
{
    if (uiChannels == 0 || uiFrames == 0)
        return;
    // With no padding bytes on either side the frames lie back to back, so one copy moves the
    // whole block.
    if (uiChannels == uiDstStride && uiChannels == uiSrcStride)
    {
        std::memcpy(ucpDst, ucpSrc, uiChannels * uiFrames);
        return;
    }
    // Two channels going from stride 2 to stride 4 move frame 3 from byte 6 to byte 12. The memcpy
    // calls need blocks that do not overlap.
    for (uint64_t i = 0; i < uiFrames; i++)
        std::memcpy(ucpDst + uiDstStride * i, ucpSrc + uiSrcStride * i, uiChannels);
}
