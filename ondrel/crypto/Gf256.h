// Products in GF(2^8) reduced by x^8 + x^4 + x^3 + x^2 + 1 (0x11d), the field
// of both Anubis and Whirlpool.
#pragma once

#include <cstdint>

constexpr uint8_t Gf256Mul(uint8_t ucA, uint8_t ucB)
{
    unsigned uA = ucA, uProduct = 0;
    for (unsigned uB = ucB; uB != 0; uB >>= 1)
    {
        if (uB & 1)
            uProduct ^= uA;
        uA <<= 1;
        if (uA & 0x100)
            uA ^= 0x11d;
    }
    return uint8_t(uProduct);
}
