// Per-level bodies of the converter's 1-bit unpacking (see
// platform/ProcessorLevel.h); every level gives the same samples.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

DSP_LEVEL_DECLARE(
    // Byte i of pSrc becomes dpDst[8i .. 8i+7], most significant bit first:
    // +dValue for a 1 bit, -dValue for a 0 bit.
    void UnpackBitsK(double *dpDst, const uint8_t *pSrc, int32_t lBytes, double dValue);)
