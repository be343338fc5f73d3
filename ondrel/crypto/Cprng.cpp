/*
 * Produces random bytes by running the Anubis cipher in counter mode under keys hashed from a
 * seeded pool. CprngRandomBytes mixes the time, cursor movement and the stored secrets into a new
 * key on each call and changes the key again after output. CprngFill only continues the counter
 * stream under the current key, keying the generator first if that has not happened. All calls
 * change the same state record and take no lock, so callers must not overlap them.
 */
#include "ondrel/crypto/Cprng.h"

#include "ondrel/crypto/CryptoHeap.h"

#include <cstring>

namespace
{

void StoreLittleEndian(uint8_t *ucpOut, uint64_t uValue)
{
    for (int i = 0; i < 8; i++)
        ucpOut[i] = uint8_t(uValue >> (8 * i));
}

void IncrementCounter(CprngState *pState)
{
    // The counter is little-endian: bytes ff 00 become 00 01, and the carry stops at the first
    // byte that does not wrap to zero.
    for (uint8_t &uc : pState->counter)
    {
        if (++uc != 0)
            break;
    }
}

// Counter-mode bytes under the current key, then outBlock cleared.
void WriteBlocks(CprngState *pState, uint8_t *ucpOut, uint64_t uiCount)
{
    while (uiCount > 0)
    {
        IncrementCounter(pState);
        AnubisEncrypt(pState->cipherContext, pState->outBlock, pState->counter);
        // A request for 20 bytes takes 16 and then 4; the other 12 bytes are discarded, and the
        // next call starts on a new counter value.
        const uint64_t uiTake = uiCount < 16 ? uiCount : 16;
        memcpy(ucpOut, pState->outBlock, size_t(uiTake));
        ucpOut += uiTake;
        uiCount -= uiTake;
    }
    CryptoWipe(pState->outBlock, sizeof(pState->outBlock));
}

}  // namespace

CprngState *CprngCreate()
{
    auto *pState = static_cast<CprngState *>(CryptoRecordAlloc(sizeof(CprngState)));
    if (pState == nullptr)
        return nullptr;
    pState->hashState = WhirlpoolCreate();
    if (pState->hashState == nullptr)
    {
        CryptoRecordFree(pState, sizeof(*pState));
        return nullptr;
    }
    pState->cipherContext = AnubisCreate(320);
    if (pState->cipherContext == nullptr)
    {
        WhirlpoolDestroy(pState->hashState);
        CryptoWipe(pState, sizeof(*pState));
        CryptoRecordFree(pState, sizeof(*pState));
        return nullptr;
    }
    return pState;
}

int32_t CprngSeed(CprngState *pState)
{
    // The kernel serves the bytes directly: there is no provider context to
    // acquire or release.
    if (!platform::SystemRandomBytes(pState->counter, sizeof(pState->counter)))
        return CprngCounterFailed;
    if (!platform::SystemRandomBytes(pState->keyBuffer, sizeof(pState->keyBuffer)))
        return CprngKeyFailed;
    if (!platform::SystemRandomBytes(pState->pool, sizeof(pState->pool)))
        return CprngPoolFailed;
    const uint64_t uiStamp = platform::TimeStampCounter();
    for (int i = 0; i < 8; i++)
        pState->keyBuffer[i] ^= uint8_t(uiStamp >> (8 * i));
    // Set only after all three draws succeeded; an earlier return leaves the flag as it was.
    pState->poolReady = 1;
    return CprngSeeded;
}

int32_t CprngRandomBytes(CprngState *pState, uint8_t *ucpOut, uint64_t uiCount)
{
    WhirlpoolState *pHash = pState->hashState;
    WhirlpoolInit(pHash);

    uint8_t ucTime[8];
    StoreLittleEndian(ucTime, platform::SystemTimeAsFileTime());
    WhirlpoolAdd(pHash, ucTime, sizeof(ucTime));

    platform::CursorPoint Cursor{};
    uint8_t ucCursor[8];
    if (platform::CursorPosition(Cursor))
    {
        if (Cursor.x != pState->lastCursor.x || Cursor.y != pState->lastCursor.y)
        {
            // The casts to uint32_t keep a negative x from spreading its sign into the upper half,
            // which holds y.
            StoreLittleEndian(ucCursor, uint32_t(Cursor.x) | uint64_t(uint32_t(Cursor.y)) << 32);
            WhirlpoolAdd(pHash, ucCursor, sizeof(ucCursor));
        }
        pState->lastCursor = Cursor;
    }

    WhirlpoolAdd(pHash, pState->keyBuffer, sizeof(pState->keyBuffer));
    if (pState->poolReady)
        WhirlpoolAdd(pHash, pState->pool, sizeof(pState->pool));
    else
        WhirlpoolAdd(pHash, pState->pool + 40, sizeof(pState->pool) - 40);
    WhirlpoolFinalize(pHash, pState->pool);

    WhirlpoolInit(pHash);
    // The key is taken before the pool is hashed once more, so the pool kept in the state is not
    // the one holding the key.
    AnubisKeySetup(pState->cipherContext, pState->pool);
    WhirlpoolHash(pHash, pState->pool, pState->pool, sizeof(pState->pool));
    WhirlpoolInit(pHash);
    pState->poolReady = 1;

    CryptoWipe(ucTime, sizeof(ucTime));
    CryptoWipe(ucCursor, sizeof(ucCursor));
    CryptoWipe(&Cursor, sizeof(Cursor));

    if (ucpOut == nullptr || uiCount == 0)
        return 0;
    WriteBlocks(pState, ucpOut, uiCount);
    // A further counter value, not used for output, yields the next key, so the key behind the
    // bytes just returned does not stay in the cipher.
    IncrementCounter(pState);
    AnubisEncrypt(pState->cipherContext, pState->keyBuffer, pState->counter);
    AnubisKeySetup(pState->cipherContext, pState->keyBuffer);
    return 0;
}

void CprngFill(CprngState *pState, uint8_t *ucpOut, uint64_t uiCount)
{
    // A round count of 0 means the cipher has no key yet; the call with no output buffer keys it
    // and returns before writing anything.
    if (pState->cipherContext->roundCount == 0)
        CprngRandomBytes(pState, nullptr, 0);
    if (ucpOut == nullptr)
        uiCount = 0;
    WriteBlocks(pState, ucpOut, uiCount);
}

void CprngDestroy(CprngState *pState)
{
    if (pState == nullptr)
        return;
    // The cipher and hash records go first, because the wipe below erases the pointers to them.
    AnubisDestroy(pState->cipherContext);
    WhirlpoolDestroy(pState->hashState);
    CryptoWipe(pState, sizeof(*pState), 0xff);
    CryptoWipe(pState, sizeof(*pState));
    CryptoRecordFree(pState, sizeof(*pState));
}
