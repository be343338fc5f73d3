// The KISS step shared by clFastPRNG and its per-level fills: the sum of a
// 32-bit linear congruential, a 32-bit xorshift and a 32-bit
// multiply-with-carry generator. Internal linkage on purpose: every
// processor-level file gets its own copy, compiled for its level.
#pragma once

#include <cstdint>

struct clKissState
{
    uint32_t X;  // linear congruential state
    uint32_t Y;  // xorshift state
    uint32_t Z;  // multiply-with-carry value
    uint32_t C;  // multiply-with-carry carry, below KissMWCFactor
};

inline constexpr uint32_t KissMWCFactor = 698769069u;

namespace
{

// One step; returns X + Y + Z with the new values.
[[gnu::always_inline]] inline uint32_t KissStep(clKissState &S)
{
    S.X = 69069u * S.X + 12345u;
    S.Y ^= S.Y << 13;
    S.Y ^= S.Y >> 17;
    S.Y ^= S.Y << 5;
    const uint64_t uiT = uint64_t(KissMWCFactor) * S.Z + S.C;
    S.C = uint32_t(uiT >> 32);
    S.Z = uint32_t(uiT);
    return S.X + S.Y + S.Z;
}

// lCount steps into upDst, two per iteration: the congruential part of the
// second step comes straight from the first state (69069^2 and
// 12345 * 69070), so the two do not wait on each other.
[[gnu::always_inline]] inline void KissSteps(clKissState &S, uint32_t *upDst, int32_t lCount)
{
    uint32_t uiX = S.X, uiY = S.Y, uiZ = S.Z, uiC = S.C;
    int32_t i = 0;
    for (; i + 2 <= lCount; i += 2)
    {
        const uint32_t uiX1 = 69069u * uiX + 12345u;
        const uint32_t uiX2 = 475559465u * uiX + 852669150u;
        uiY ^= uiY << 13;
        uiY ^= uiY >> 17;
        uiY ^= uiY << 5;
        const uint32_t uiY1 = uiY;
        uiY ^= uiY << 13;
        uiY ^= uiY >> 17;
        uiY ^= uiY << 5;
        uint64_t uiT = uint64_t(KissMWCFactor) * uiZ + uiC;
        const uint32_t uiZ1 = uint32_t(uiT);
        uiT = uint64_t(KissMWCFactor) * uiZ1 + uint32_t(uiT >> 32);
        uiZ = uint32_t(uiT);
        uiC = uint32_t(uiT >> 32);
        uiX = uiX2;
        upDst[i] = uiX1 + uiY1 + uiZ1;
        upDst[i + 1] = uiX2 + uiY + uiZ;
    }
    S = clKissState{uiX, uiY, uiZ, uiC};
    if (i < lCount)
        upDst[i] = KissStep(S);
}

}  // namespace
