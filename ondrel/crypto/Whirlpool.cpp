#include "ondrel/crypto/Whirlpool.h"

#include "ondrel/crypto/CryptoHeap.h"
#include "ondrel/crypto/Gf256.h"

#include <cstring>

namespace
{

constexpr int iRounds = 10;
constexpr int iBlockBytes = 64;
constexpr int iLengthBytes = 32;

// The S-box, built from the 4-bit mini-boxes E, its inverse and R.
constexpr uint8_t SBox(int iIn)
{
    constexpr uint8_t E[16] = {0x1, 0xb, 0x9, 0xc, 0xd, 0x6, 0xf, 0x3, 0xe, 0x8, 0x7, 0x4, 0xa, 0x2, 0x5, 0x0};
    constexpr uint8_t R[16] = {0x7, 0xc, 0xb, 0xd, 0xe, 0x4, 0x9, 0xf, 0x6, 0x3, 0x8, 0xa, 0x2, 0x5, 0x1, 0x0};
    uint8_t Einv[16] = {};
    for (int i = 0; i < 16; i++)
        Einv[E[i]] = uint8_t(i);
    const uint8_t ucHigh = E[iIn >> 4], ucLow = Einv[iIn & 15];
    const uint8_t ucMix = R[ucHigh ^ ucLow];
    return uint8_t(E[ucHigh ^ ucMix] << 4 | Einv[ucLow ^ ucMix]);
}

// C[k][x]: S(x) times the row of cir(01, 01, 04, 01, 08, 05, 02, 09), rotated
// right by k bytes; rc[r]: S-box entries 8(r-1) to 8r-1 in the first row.
struct Tables
{
    uint64_t C[8][256];
    uint64_t rc[iRounds + 1];
};

constexpr Tables MakeTables()
{
    constexpr uint8_t ucRow[8] = {0x01, 0x01, 0x04, 0x01, 0x08, 0x05, 0x02, 0x09};
    Tables t{};
    for (int x = 0; x < 256; x++)
    {
        const uint8_t s = SBox(x);
        uint64_t u = 0;
        for (int j = 0; j < 8; j++)
            u = u << 8 | Gf256Mul(s, ucRow[j]);
        for (int k = 0; k < 8; k++)
            t.C[k][x] = k == 0 ? u : (u >> (8 * k) | u << (64 - 8 * k));
    }
    t.rc[0] = 0;
    for (int r = 1; r <= iRounds; r++)
    {
        uint64_t u = 0;
        for (int j = 0; j < 8; j++)
            u = u << 8 | SBox(8 * (r - 1) + j);
        t.rc[r] = u;
    }
    return t;
}

constexpr Tables tables = MakeTables();
static_assert(tables.rc[1] == 0x1823c6e887b8014full);

// One round of the block cipher W: row i of the result takes byte k of row
// i - k through table k; the caller adds the key.
#define TV_WHIRLPOOL_ROW(in, i)                                                                         \
    (tables.C[0][uint8_t(in[(i) & 7] >> 56)] ^ tables.C[1][uint8_t(in[((i) + 7) & 7] >> 48)] ^            \
     tables.C[2][uint8_t(in[((i) + 6) & 7] >> 40)] ^ tables.C[3][uint8_t(in[((i) + 5) & 7] >> 32)] ^      \
     tables.C[4][uint8_t(in[((i) + 4) & 7] >> 24)] ^ tables.C[5][uint8_t(in[((i) + 3) & 7] >> 16)] ^      \
     tables.C[6][uint8_t(in[((i) + 2) & 7] >> 8)] ^ tables.C[7][uint8_t(in[((i) + 1) & 7])])

inline void Round(uint64_t *upOut, const uint64_t *upIn)
{
    upOut[0] = TV_WHIRLPOOL_ROW(upIn, 0);
    upOut[1] = TV_WHIRLPOOL_ROW(upIn, 1);
    upOut[2] = TV_WHIRLPOOL_ROW(upIn, 2);
    upOut[3] = TV_WHIRLPOOL_ROW(upIn, 3);
    upOut[4] = TV_WHIRLPOOL_ROW(upIn, 4);
    upOut[5] = TV_WHIRLPOOL_ROW(upIn, 5);
    upOut[6] = TV_WHIRLPOOL_ROW(upIn, 6);
    upOut[7] = TV_WHIRLPOOL_ROW(upIn, 7);
}

#undef TV_WHIRLPOOL_ROW

}  // namespace

WhirlpoolState *WhirlpoolCreate()
{
    return static_cast<WhirlpoolState *>(CryptoRecordAlloc(sizeof(WhirlpoolState)));
}

uint32_t WhirlpoolDigestSize()
{
    return 64;
}

void WhirlpoolInit(WhirlpoolState *pState)
{
    memset(pState->bitCount, 0, sizeof(pState->bitCount));
    memset(pState->chainValue, 0, sizeof(pState->chainValue));
    pState->blockBits = 0;
    pState->blockPos = 0;
    pState->dataBlock[0] = 0;
}

void WhirlpoolTransform(WhirlpoolState *pState)
{
    uint64_t uBlock[8], uKey[8], uState[8], uNext[8];
    for (int i = 0; i < 8; i++)
    {
        uint64_t u = 0;
        for (int j = 0; j < 8; j++)
            u = u << 8 | pState->dataBlock[8 * i + j];
        uBlock[i] = u;
        uKey[i] = pState->chainValue[i];
        uState[i] = u ^ uKey[i];
    }
    for (int r = 1; r <= iRounds; r++)
    {
        Round(uNext, uKey);
        uNext[0] ^= tables.rc[r];
        for (int i = 0; i < 8; i++)
            uKey[i] = uNext[i];
        Round(uNext, uState);
        for (int i = 0; i < 8; i++)
            uState[i] = uNext[i] ^ uKey[i];
    }
    for (int i = 0; i < 8; i++)
        pState->chainValue[i] ^= uState[i] ^ uBlock[i];
}

void WhirlpoolAdd(WhirlpoolState *pState, const uint8_t *ucpData, uint32_t uLength)
{
    // The bit count grows by 8 * uLength, formed in 64 bits so that every
    // 32-bit byte count is counted right.
    uint64_t uAddend = uint64_t(uLength) * 8;
    unsigned uCarry = 0;
    for (int i = iLengthBytes - 1; i >= 0 && (uCarry != 0 || uAddend != 0); i--)
    {
        uCarry += pState->bitCount[i] + unsigned(uAddend & 0xff);
        pState->bitCount[i] = uint8_t(uCarry);
        uCarry >>= 8;
        uAddend >>= 8;
    }
    while (uLength > 0)
    {
        uint32_t uTake = uint32_t(iBlockBytes - pState->blockPos);
        if (uTake > uLength)
            uTake = uLength;
        memcpy(pState->dataBlock + pState->blockPos, ucpData, uTake);
        ucpData += uTake;
        uLength -= uTake;
        pState->blockPos += int32_t(uTake);
        pState->blockBits += int32_t(8 * uTake);
        if (pState->blockPos == iBlockBytes)
        {
            WhirlpoolTransform(pState);
            pState->blockPos = 0;
            pState->blockBits = 0;
        }
    }
}

void WhirlpoolFinalize(WhirlpoolState *pState, uint8_t *ucpDigest)
{
    uint8_t *ucpBlock = pState->dataBlock;
    // The 1 bit after the data; the byte holds no data yet.
    ucpBlock[pState->blockPos++] = 0x80;
    if (pState->blockPos > iBlockBytes - iLengthBytes)
    {
        memset(ucpBlock + pState->blockPos, 0, size_t(iBlockBytes - pState->blockPos));
        WhirlpoolTransform(pState);
        pState->blockPos = 0;
    }
    memset(ucpBlock + pState->blockPos, 0, size_t(iBlockBytes - iLengthBytes - pState->blockPos));
    memcpy(ucpBlock + iBlockBytes - iLengthBytes, pState->bitCount, iLengthBytes);
    WhirlpoolTransform(pState);
    for (int i = 0; i < 8; i++)
    {
        for (int j = 0; j < 8; j++)
            ucpDigest[8 * i + j] = uint8_t(pState->chainValue[i] >> (56 - 8 * j));
    }
    pState->blockBits = 0;
    pState->blockPos = 0;
}

void WhirlpoolHash(WhirlpoolState *pState, uint8_t *ucpDigest, const uint8_t *ucpData, uint32_t uLength)
{
    WhirlpoolInit(pState);
    WhirlpoolAdd(pState, ucpData, uLength);
    WhirlpoolFinalize(pState, ucpDigest);
}

void WhirlpoolDestroy(WhirlpoolState *pState)
{
    if (pState == nullptr)
        return;
    CryptoWipe(pState, sizeof(*pState));
    CryptoRecordFree(pState, sizeof(*pState));
}
