// Buffer sizes of the per-track chain, computed in 64 bits.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>

// The product, or UINT64_MAX (a size the allocator refuses) when it does not
// fit 64 bits.
inline uint64_t SizeOf(std::initializer_list<uint64_t> Factors)
{
    uint64_t uiProduct = 1;
    for (uint64_t uiFactor : Factors)
        if (__builtin_mul_overflow(uiProduct, uiFactor, &uiProduct))
            return std::numeric_limits<uint64_t>::max();
    return uiProduct;
}
