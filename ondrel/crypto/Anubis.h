// The block cipher Anubis as first submitted (before the tweak of its S-box),
// with a 128-bit key and 12 rounds: 16-byte blocks, one block per call, no
// chaining. Plain functions over a heap record; nothing throws.
#pragma once

#include <cstdint>

struct AnubisContext
{
    int32_t keyLength;           // bits: as created, 128 once keyed
    int32_t roundCount;          // 0 until keyed, then 12
    uint32_t encKeys[19][4];     // round keys K^0..K^R, row i in word i
    uint32_t decKeys[19][4];
};

// A zero-filled, unkeyed context recording iKeyLength; null when memory runs out.
AnubisContext *AnubisCreate(int32_t iKeyLength);

// Keys the context from the first 16 bytes of ucpKey (bytes after them take
// no part): keyLength becomes 128, roundCount 12, and all 13 encryption and
// decryption round keys are replaced.
void AnubisKeySetup(AnubisContext *pContext, const uint8_t *ucpKey);

// Enciphers or deciphers one 16-byte block; ucpOut may be ucpIn.
void AnubisEncrypt(const AnubisContext *pContext, uint8_t *ucpOut, const uint8_t *ucpIn);
void AnubisDecrypt(const AnubisContext *pContext, uint8_t *ucpOut, const uint8_t *ucpIn);

// Wipes the context and frees it; null does nothing.
void AnubisDestroy(AnubisContext *pContext);
