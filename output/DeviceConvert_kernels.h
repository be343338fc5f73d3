// Per-level bodies of the vectorised device conversions (DeviceConvert.h):
// the little-endian 16-bit, 24-in-32, float and double loops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

namespace deviceconvert
{

DSP_LEVEL_DECLARE(
    void ToInt16LE(unsigned char *ucpDst, const int32_t *ipSrc, size_t sizeCount);
    void FromInt16LE(int32_t *ipDst, const unsigned char *ucpSrc, size_t sizeCount);
    void ToInt24In32LE(unsigned char *ucpDst, const int32_t *ipSrc, size_t sizeCount);
    void FromInt24In32LE(int32_t *ipDst, const unsigned char *ucpSrc, size_t sizeCount);
    void FromFloat32LE(int32_t *ipDst, const unsigned char *ucpSrc, size_t sizeCount);
    void FromFloat64LE(int32_t *ipDst, const unsigned char *ucpSrc, size_t sizeCount);)

}  // namespace deviceconvert
