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

// Jumps of KissJumpLength steps at once, for fills that run several
// stretches of the sequence side by side. The congruential part is affine,
// the xorshift part linear over GF(2) (a byte table per input byte), and the
// multiply-with-carry part is the multiplicative congruence
// v = C * 2^32 + Z -> v * KissMWCFactor mod (KissMWCFactor * 2^32 - 1).
inline constexpr int32_t KissJumpLength = 128;

struct clKissJumpTables
{
    uint32_t uiMulX = 1, uiAddX = 0;
    uint32_t uiY[4][256] = {};
    uint64_t uiMulV = 1;
};

inline constexpr uint64_t KissMWCModulus = (uint64_t(KissMWCFactor) << 32) - 1;

constexpr clKissJumpTables MakeKissJumpTables()
{
    clKissJumpTables J;
    for (int32_t n = 0; n < KissJumpLength; n++)
    {
        J.uiMulX *= 69069u;
        J.uiAddX = 69069u * J.uiAddX + 12345u;
        J.uiMulV = uint64_t((unsigned __int128)J.uiMulV * KissMWCFactor % KissMWCModulus);
    }
    uint32_t uiColumn[32] = {};
    for (int b = 0; b < 32; b++)
    {
        uint32_t y = uint32_t(1) << b;
        for (int32_t n = 0; n < KissJumpLength; n++)
        {
            y ^= y << 13;
            y ^= y >> 17;
            y ^= y << 5;
        }
        uiColumn[b] = y;
    }
    for (int iByte = 0; iByte < 4; iByte++)
        for (uint32_t v = 0; v < 256; v++)
            for (int b = 0; b < 8; b++)
                if (v & (1u << b))
                    J.uiY[iByte][v] ^= uiColumn[8 * iByte + b];
    return J;
}

inline constexpr clKissJumpTables KissJump = MakeKissJumpTables();

// The state KissJumpLength steps on.
[[gnu::always_inline]] inline clKissState KissJumpAhead(const clKissState &S)
{
    clKissState R;
    R.X = KissJump.uiMulX * S.X + KissJump.uiAddX;
    R.Y = KissJump.uiY[0][S.Y & 255] ^ KissJump.uiY[1][(S.Y >> 8) & 255] ^
          KissJump.uiY[2][(S.Y >> 16) & 255] ^ KissJump.uiY[3][S.Y >> 24];
    uint64_t uiV = (uint64_t(S.C) << 32) | S.Z;
    // 0 and the modulus itself are the two fixed points of the step.
    if (uiV != KissMWCModulus)
        uiV = uint64_t((unsigned __int128)uiV * KissJump.uiMulV % KissMWCModulus);
    R.Z = uint32_t(uiV);
    R.C = uint32_t(uiV >> 32);
    return R;
}

}  // namespace
