// PutBE(bytes, value, count): the low count bytes of value, most significant first.
#pragma once

#include <cstdint>

inline void PutBE(uint8_t *ucpBytes, uint64_t uValue, unsigned uCount)
{
    for (unsigned i = uCount; i-- > 0;)
    {
        ucpBytes[i] = uint8_t(uValue);
        uValue >>= 8;
    }
}
