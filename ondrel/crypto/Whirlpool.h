// The hash function Whirlpool in its final form (ISO/IEC 10118-3, as adopted
// by NESSIE; neither Whirlpool-0 nor Whirlpool-T): 64-byte digests of whole
// bytes. Plain functions over a heap record; nothing throws.
#pragma once

#include <cstdint>

struct WhirlpoolState
{
    uint8_t bitCount[32];    // bits absorbed, 256-bit big-endian
    uint8_t dataBlock[64];   // the block being filled
    int32_t blockBits;       // data bits in dataBlock
    int32_t blockPos;        // next byte of dataBlock to fill
    uint64_t chainValue[8];  // word i holds digest bytes 8i..8i+7, big-endian
};

// A zero-filled (initialised) state; null when memory runs out.
WhirlpoolState *WhirlpoolCreate();

// 64, the digest length in bytes.
uint32_t WhirlpoolDigestSize();

// Starts a new message.
void WhirlpoolInit(WhirlpoolState *pState);

// Absorbs uLength bytes, compressing each block as it fills.
void WhirlpoolAdd(WhirlpoolState *pState, const uint8_t *ucpData, uint32_t uLength);

// Pads, appends the bit length and writes the 64-byte digest; the state takes
// no further data until initialised again.
void WhirlpoolFinalize(WhirlpoolState *pState, uint8_t *ucpDigest);

// Initialise, add and finalise in one; ucpDigest may overlap ucpData, since
// all data is read before the digest is written.
void WhirlpoolHash(WhirlpoolState *pState, uint8_t *ucpDigest, const uint8_t *ucpData, uint32_t uLength);

// Compresses dataBlock into chainValue.
void WhirlpoolTransform(WhirlpoolState *pState);

// Wipes the state and frees it; null does nothing.
void WhirlpoolDestroy(WhirlpoolState *pState);
