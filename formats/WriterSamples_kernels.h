// Per-level bodies of the lossless writers' sample preparation
// (WriterSamples.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

DSP_LEVEL_DECLARE(
    // ipDst[i] = ipSrc[i] >> uShift (arithmetic, low bits dropped).
    void ReduceSamples(int32_t *ipDst, const int32_t *ipSrc, size_t sizeCount, uint32_t uShift);
    // ipDst[i] = ucpSrc[i] as a signed byte widened to 32 bits.
    void WidenBytes(int32_t *ipDst, const uint8_t *ucpSrc, size_t sizeCount);)
