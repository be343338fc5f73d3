/*
 * Enciphers and deciphers single 16-byte blocks by table lookup, with the tables computed from the
 * S-box at compile time. A context is created, then keyed, and only then used: key setup writes
 * the encryption round keys, derives the decryption keys from them and sets the round count that
 * both directions read. One routine serves both directions, because the S-box and the diffusion
 * matrix are each their own inverse and only the round keys differ. Encryption and decryption read
 * the context without changing it and keep their working state on the stack.
 */
#include "ondrel/crypto/Anubis.h"

#include "ondrel/crypto/AnubisTables.h"
#include "ondrel/crypto/CryptoHeap.h"
#include "ondrel/crypto/Gf256.h"

namespace
{

// First-submission S-box, as published by its designers.
constexpr std::array<uint8_t, 256> sbox = {
    0xa7, 0xd3, 0xe6, 0x71, 0xd0, 0xac, 0x4d, 0x79, 0x3a, 0xc9, 0x91, 0xfc, 0x1e, 0x47, 0x54, 0xbd,
    0x8c, 0xa5, 0x7a, 0xfb, 0x63, 0xb8, 0xdd, 0xd4, 0xe5, 0xb3, 0xc5, 0xbe, 0xa9, 0x88, 0x0c, 0xa2,
    0x39, 0xdf, 0x29, 0xda, 0x2b, 0xa8, 0xcb, 0x4c, 0x4b, 0x22, 0xaa, 0x24, 0x41, 0x70, 0xa6, 0xf9,
    0x5a, 0xe2, 0xb0, 0x36, 0x7d, 0xe4, 0x33, 0xff, 0x60, 0x20, 0x08, 0x8b, 0x5e, 0xab, 0x7f, 0x78,
    0x7c, 0x2c, 0x57, 0xd2, 0xdc, 0x6d, 0x7e, 0x0d, 0x53, 0x94, 0xc3, 0x28, 0x27, 0x06, 0x5f, 0xad,
    0x67, 0x5c, 0x55, 0x48, 0x0e, 0x52, 0xea, 0x42, 0x5b, 0x5d, 0x30, 0x58, 0x51, 0x59, 0x3c, 0x4e,
    0x38, 0x8a, 0x72, 0x14, 0xe7, 0xc6, 0xde, 0x50, 0x8e, 0x92, 0xd1, 0x77, 0x93, 0x45, 0x9a, 0xce,
    0x2d, 0x03, 0x62, 0xb6, 0xb9, 0xbf, 0x96, 0x6b, 0x3f, 0x07, 0x12, 0xae, 0x40, 0x34, 0x46, 0x3e,
    0xdb, 0xcf, 0xec, 0xcc, 0xc1, 0xa1, 0xc0, 0xd6, 0x1d, 0xf4, 0x61, 0x3b, 0x10, 0xd8, 0x68, 0xa0,
    0xb1, 0x0a, 0x69, 0x6c, 0x49, 0xfa, 0x76, 0xc4, 0x9e, 0x9b, 0x6e, 0x99, 0xc2, 0xb7, 0x98, 0xbc,
    0x8f, 0x85, 0x1f, 0xb4, 0xf8, 0x11, 0x2e, 0x00, 0x25, 0x1c, 0x2a, 0x3d, 0x05, 0x4f, 0x7b, 0xb2,
    0x32, 0x90, 0xaf, 0x19, 0xa3, 0xf7, 0x73, 0x9d, 0x15, 0x74, 0xee, 0xca, 0x9f, 0x0f, 0x1b, 0x75,
    0x86, 0x84, 0x9c, 0x4a, 0x97, 0x1a, 0x65, 0xf6, 0xed, 0x09, 0xbb, 0x26, 0x83, 0xeb, 0x6f, 0x81,
    0x04, 0x6a, 0x43, 0x01, 0x17, 0xe1, 0x87, 0xf5, 0x8d, 0xe3, 0x23, 0x80, 0x44, 0x16, 0x66, 0x21,
    0xfe, 0xd5, 0x31, 0xd9, 0x35, 0x18, 0x02, 0x64, 0xf2, 0xf1, 0x56, 0xcd, 0x82, 0xc8, 0xba, 0xf0,
    0xef, 0xe9, 0xe8, 0xfd, 0x89, 0xd7, 0xc7, 0xb5, 0xa4, 0x2f, 0x95, 0x13, 0x0b, 0xf3, 0xe0, 0x37,
};

// Key setup produces iRounds + 1 = 13 round keys, indices 0 to 12, which must fit the 19 rows of
// encKeys and decKeys.
constexpr int iRounds = 12;
constexpr int iKeyWords = 4;

constexpr uint32_t Word(uint8_t uc0, uint8_t uc1, uint8_t uc2, uint8_t uc3)
{
    // The first byte lands in the top eight bits whatever the host's byte order, so a shift of 24
    // always picks byte 0.
    return uint32_t(uc0) << 24 | uint32_t(uc1) << 16 | uint32_t(uc2) << 8 | uc3;
}

// T[0..3]: S-box and row of had(01, 02, 04, 06) for each byte position;
// T[4]: the S-box in all four bytes; T[5]: the key-extraction multiples
// (01, 02, 06, 08) of the plain byte.
struct Tables
{
    uint32_t T[6][256];
};

constexpr Tables MakeTables()
{
    Tables t{};
    for (int i = 0; i < 256; i++)
    {
        const uint8_t s = sbox[i];
        // For s = 0x10 the multiples are 0x20, 0x40 and 0x60, so T[0] holds 0x10204060 and T[1]
        // holds 0x20106040. In T[k] the plain s sits in byte k, which the last round relies on.
        const uint8_t s2 = Gf256Mul(s, 2), s4 = Gf256Mul(s, 4), s6 = Gf256Mul(s, 6);
        t.T[0][i] = Word(s, s2, s4, s6);
        t.T[1][i] = Word(s2, s, s6, s4);
        t.T[2][i] = Word(s4, s6, s, s2);
        t.T[3][i] = Word(s6, s4, s2, s);
        t.T[4][i] = Word(s, s, s, s);
        const uint8_t x = uint8_t(i);
        t.T[5][i] = Word(x, Gf256Mul(x, 2), Gf256Mul(x, 6), Gf256Mul(x, 8));
    }
    return t;
}

constexpr Tables tables = MakeTables();
constexpr auto &T0 = tables.T[0];
constexpr auto &T1 = tables.T[1];
constexpr auto &T2 = tables.T[2];
constexpr auto &T3 = tables.T[3];
constexpr auto &T4 = tables.T[4];
constexpr auto &T5 = tables.T[5];

inline uint8_t Byte(uint32_t u, int iShift)
{
    return uint8_t(u >> iShift);
}

inline uint32_t LoadWord(const uint8_t *ucp)
{
    return Word(ucp[0], ucp[1], ucp[2], ucp[3]);
}

// One block through R rounds with the given round keys.
void Crypt(const uint32_t (*uppKeys)[4], int iR, uint8_t *ucpOut, const uint8_t *ucpIn)
{
    uint32_t uState[4], uInter[4];
    for (int i = 0; i < 4; i++)
        uState[i] = LoadWord(ucpIn + 4 * i) ^ uppKeys[0][i];
    for (int r = 1; r < iR; r++)
    {
        for (int i = 0; i < 4; i++)
        {
            const int iShift = 24 - 8 * i;
            // Output word i gathers byte i of all four state words, so the transposition of the
            // state is folded into the lookups. For i = 1 the shift is 16, the second byte of each
            // word.
            uInter[i] = T0[Byte(uState[0], iShift)] ^ T1[Byte(uState[1], iShift)] ^
                        T2[Byte(uState[2], iShift)] ^ T3[Byte(uState[3], iShift)] ^ uppKeys[r][i];
        }
        // Every new word depends on all four old ones, so the state may be replaced only after the
        // whole round is computed.
        for (int i = 0; i < 4; i++)
            uState[i] = uInter[i];
    }
    for (int i = 0; i < 4; i++)
    {
        const int iShift = 24 - 8 * i;
        // The last round has no diffusion: each mask keeps the one byte of its table entry that is
        // the bare S-box value. Without the masks the reversed key order would no longer undo the
        // encryption.
        uInter[i] = (T0[Byte(uState[0], iShift)] & 0xff000000u) ^
                    (T1[Byte(uState[1], iShift)] & 0x00ff0000u) ^
                    (T2[Byte(uState[2], iShift)] & 0x0000ff00u) ^
                    (T3[Byte(uState[3], iShift)] & 0x000000ffu) ^ uppKeys[iR][i];
    }
    // The input was read completely at the start, so writing here is correct even when ucpOut is
    // ucpIn.
    for (int i = 0; i < 4; i++)
    {
        ucpOut[4 * i] = Byte(uInter[i], 24);
        ucpOut[4 * i + 1] = Byte(uInter[i], 16);
        ucpOut[4 * i + 2] = Byte(uInter[i], 8);
        ucpOut[4 * i + 3] = Byte(uInter[i], 0);
    }
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be local to this file.
const std::array<uint8_t, 256> AnubisSBox = sbox;

uint32_t AnubisRoundConstant(int iRound)
{
    const uint8_t *ucp = sbox.data() + 4 * iRound;
    return Word(ucp[0], ucp[1], ucp[2], ucp[3]);
}

AnubisContext *AnubisCreate(int32_t iKeyLength)
{
    auto *pContext = static_cast<AnubisContext *>(CryptoRecordAlloc(sizeof(AnubisContext)));
    if (pContext != nullptr)
        pContext->keyLength = iKeyLength;
    return pContext;
}

void AnubisKeySetup(AnubisContext *pContext, const uint8_t *ucpKey)
{
    // Replaces the length that AnubisCreate recorded: a context created with 320 is still keyed
    // with 128 bits.
    pContext->keyLength = 32 * iKeyWords;
    pContext->roundCount = iRounds;
    uint32_t uKappa[iKeyWords], uInter[iKeyWords];
    for (int i = 0; i < iKeyWords; i++)
        uKappa[i] = LoadWord(ucpKey + 4 * i);

    for (int r = 0; r <= iRounds; r++)
    {
        // Key extraction: substitution, then the Vandermonde combination,
        // evaluated Horner-wise from the last key word.
        for (int j = 0; j < 4; j++)
        {
            const int iShift = 24 - 8 * j;
            // Round key word j is built from byte j of every key word. T4 repeats the substituted
            // byte four times, so all four multipliers start from the same value.
            uint32_t u = T4[Byte(uKappa[iKeyWords - 1], iShift)];
            for (int i = iKeyWords - 2; i >= 0; i--)
            {
                // Each pass multiplies the four bytes of u by 1, 2, 6 and 8 and adds the next
                // substituted key byte. In the second byte, key words 0 to 3 thus end up weighted
                // 1, 2, 4 and 8.
                u = T4[Byte(uKappa[i], iShift)] ^ (T5[Byte(u, 24)] & 0xff000000u) ^
                    (T5[Byte(u, 16)] & 0x00ff0000u) ^ (T5[Byte(u, 8)] & 0x0000ff00u) ^
                    (T5[Byte(u, 0)] & 0x000000ffu);
            }
            pContext->encKeys[r][j] = u;
        }
        // The last round key needs no further evolution, so the key state evolves 12 times and
        // uses round constants 0 to 11.
        if (r == iRounds)
            break;
        // Key evolution: substitution, column shift, diffusion, round constant.
        for (int i = 0; i < iKeyWords; i++)
        {
            // Byte k comes from the word k places back, wrapping round: for i = 0 the sources are
            // words 0, 3, 2 and 1. Adding iKeyWords keeps the index from going negative.
            uInter[i] = T0[Byte(uKappa[i], 24)] ^
                        T1[Byte(uKappa[(i + iKeyWords - 1) % iKeyWords], 16)] ^
                        T2[Byte(uKappa[(i + iKeyWords - 2) % iKeyWords], 8)] ^
                        T3[Byte(uKappa[(i + iKeyWords - 3) % iKeyWords], 0)];
        }
        uKappa[0] = uInter[0] ^ AnubisRoundConstant(r);
        for (int i = 1; i < iKeyWords; i++)
            uKappa[i] = uInter[i];
    }

    // Decryption keys: the encryption keys in reverse order, the inner ones
    // through the diffusion layer alone (T[k][S[x]] is x times row k).
    for (int i = 0; i < 4; i++)
    {
        pContext->decKeys[0][i] = pContext->encKeys[iRounds][i];
        pContext->decKeys[iRounds][i] = pContext->encKeys[0][i];
    }
    for (int r = 1; r < iRounds; r++)
    {
        for (int i = 0; i < 4; i++)
        {
            // The lookups substitute again, so the byte goes through the S-box first and the two
            // substitutions cancel. This works only because the S-box is an involution.
            const uint32_t v = pContext->encKeys[iRounds - r][i];
            pContext->decKeys[r][i] = T0[sbox[Byte(v, 24)]] ^ T1[sbox[Byte(v, 16)]] ^
                                      T2[sbox[Byte(v, 8)]] ^ T3[sbox[Byte(v, 0)]];
        }
    }
    // The key evolution can be run backwards, so the words left here would give away the key.
    CryptoWipe(uKappa, sizeof(uKappa));
    CryptoWipe(uInter, sizeof(uInter));
}

void AnubisEncrypt(const AnubisContext *pContext, uint8_t *ucpOut, const uint8_t *ucpIn)
{
    Crypt(pContext->encKeys, pContext->roundCount, ucpOut, ucpIn);
}

void AnubisDecrypt(const AnubisContext *pContext, uint8_t *ucpOut, const uint8_t *ucpIn)
{
    Crypt(pContext->decKeys, pContext->roundCount, ucpOut, ucpIn);
}

void AnubisDestroy(AnubisContext *pContext)
{
    if (pContext == nullptr)
        return;
    // The wipe must come before the free, as the record holds all the round keys.
    CryptoWipe(pContext, sizeof(*pContext));
    CryptoRecordFree(pContext, sizeof(*pContext));
}
