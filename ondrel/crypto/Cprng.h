// The random generator of the adapter handshake: counter mode over Anubis,
// re-keyed for every request from a 64-byte pool that Whirlpool stirs with
// the time, the pointer position and the generator's own key material, and
// seeded from the kernel. Plain functions over a heap record; nothing throws.
#pragma once

#include "ondrel/crypto/Anubis.h"
#include "ondrel/crypto/Whirlpool.h"
#include "platform/Entropy.h"

#include <cstdint>

struct CprngState
{
    WhirlpoolState *hashState;       // owned; stirs the pool
    AnubisContext *cipherContext;    // owned; unkeyed until the first request
    int32_t poolReady;               // 1 once seeded or stirred
    uint8_t counter[16];             // 128-bit counter, least significant byte first
    uint8_t pool[64];
    uint8_t keyBuffer[40];           // bytes 0-15 key the cipher after each request
    uint8_t outBlock[16];            // the block being handed out; zero between calls
    platform::CursorPoint lastCursor;
};

// Results of CprngSeed.
constexpr int32_t CprngSeeded = 0;
constexpr int32_t CprngCounterFailed = -2;  // the 16 counter bytes could not be had
constexpr int32_t CprngKeyFailed = -3;      // the 40 key bytes could not be had
constexpr int32_t CprngPoolFailed = -4;     // the 64 pool bytes could not be had

// A zero-filled, unseeded generator with its hash state and cipher context;
// null when memory runs out (nothing is left allocated then).
CprngState *CprngCreate();

// Fills counter, keyBuffer and pool from the kernel's random bytes and folds
// the time-stamp counter into the key material. Returns CprngSeeded or the
// code of the step that failed; what that step's predecessors wrote stays
// and poolReady keeps its value.
int32_t CprngSeed(CprngState *pState);

// Stirs the pool, keys the cipher from it and, unless ucpOut is null or
// uiCount 0, writes uiCount counter-mode bytes and re-keys from a further
// counter block. Always returns 0.
int32_t CprngRandomBytes(CprngState *pState, uint8_t *ucpOut, uint64_t uiCount);

// Writes uiCount further counter-mode bytes under the current key, without
// stirring; on a generator that has served no request yet it first stirs and
// keys as a request for 0 bytes does.
void CprngFill(CprngState *pState, uint8_t *ucpOut, uint64_t uiCount);

// Destroys the owned objects, wipes the record and frees it; null does nothing.
void CprngDestroy(CprngState *pState);
