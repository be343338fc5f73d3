// Per-level bodies of the 1-bit block loop's byte moves.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

DSP_LEVEL_DECLARE(
    // ucppDst[c][i] = ucpSrc[c + uiStride * i] for c < uiChannels.
    void DeinterleaveBytes(uint8_t *const *ucppDst, uint64_t uiChannels, const uint8_t *ucpSrc, uint64_t uiStride,
                           uint64_t uiFrames);
    // ucpDst[c + uiStride * i] = ucppSrc[c][i] for c < uiChannels.
    void InterleaveBytes(uint8_t *ucpDst, uint64_t uiStride, const uint8_t *const *ucppSrc, uint64_t uiChannels,
                         uint64_t uiFrames);)
