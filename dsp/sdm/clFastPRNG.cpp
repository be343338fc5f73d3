#include "dsp/sdm/clFastPRNG.h"

#include <cstring>
#include <ctime>

#include "dsp/sdm/clFastPRNG_kernels.h"
#include "platform/ProcessorLevel.h"

namespace
{

// Start words of the clock seeding and of Seed, in the order X, Y, Z, C.
constexpr uint32_t uiClockWords[4] = {123456789u, 362436069u, 521288629u, 7654321u};
constexpr uint32_t uiSeedWords[4] = {0x9E3779B9u, 0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u};

clKissState FromWords(const uint32_t *upWords, uint32_t uiMix)
{
    return clKissState{upWords[0] ^ uiMix, upWords[1] ^ uiMix, upWords[2] ^ uiMix,
                       (upWords[3] ^ uiMix) % KissMWCFactor};
}

}  // namespace

clFastPRNG::clFastPRNG() : State(FromWords(uiClockWords, uint32_t(std::time(nullptr))))
{
}

void clFastPRNG::Seed(uint32_t uiSeed)
{
    State = FromWords(uiSeedWords, uiSeed);
}

void clFastPRNG::FillUniform(double *dpDst, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(KissFillK, State, dpDst, FullScale, -1.0, lCount);
}

void clFastPRNG::FillUniform(float *fpDst, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(KissFillK, State, fpDst, lCount);
}

void clFastPRNG::FillUniformHalf(double *dpDst, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(KissFillK, State, dpDst, HalfScale, -0.5, lCount);
}

clFastPRNG2::clFastPRNG2()
{
    clFastPRNG Kiss;
    SeedFrom(Kiss);
}

clFastPRNG2::~clFastPRNG2()
{
    // Through volatile, so the clearing of a dying object is not dropped.
    volatile uint8_t *ucpTable = Table;
    for (int n = 0; n < 256; n++)
        ucpTable[n] = 0;
    *static_cast<volatile uint8_t *>(&I) = 0;
    *static_cast<volatile uint8_t *>(&J) = 0;
}

void clFastPRNG2::Seed(uint32_t uiSeed)
{
    clFastPRNG Kiss;
    Kiss.Seed(uiSeed);
    SeedFrom(Kiss);
}

void clFastPRNG2::SeedFrom(clFastPRNG &Kiss)
{
    uint8_t ucKey[256];
    for (int n = 0; n < 256; n += 4)
    {
        const uint32_t uiK = Kiss.NextU32();
        for (int b = 0; b < 4; b++)
            ucKey[n + b] = uint8_t(uiK >> (8 * b));
    }
    // On local copies: a store to the byte table could alias the member
    // indices, which would be reloaded after every swap.
    uint8_t ucTable[256];
    for (int n = 0; n < 256; n++)
        ucTable[n] = uint8_t(n);
    uint8_t ucJ = 0;
    for (int n = 0; n < 256; n++)
    {
        ucJ = uint8_t(ucJ + ucTable[n] + ucKey[n]);
        const uint8_t ucT = ucTable[n];
        ucTable[n] = ucTable[ucJ];
        ucTable[ucJ] = ucT;
    }
    // The key stream: 1024 bytes dropped, the next 16 the state words.
    uint8_t ucI = 0;
    ucJ = 0;
    uint64_t uiWords[2] = {0, 0};
    for (int n = 0; n < 1024 + 16; n++)
    {
        ucI = uint8_t(ucI + 1);
        ucJ = uint8_t(ucJ + ucTable[ucI]);
        const uint8_t ucT = ucTable[ucI];
        ucTable[ucI] = ucTable[ucJ];
        ucTable[ucJ] = ucT;
        const int iByte = n - 1024;
        if (iByte >= 0)
            uiWords[iByte / 8] |= uint64_t(ucTable[uint8_t(ucTable[ucI] + ucTable[ucJ])]) << (8 * (iByte % 8));
    }
    std::memcpy(Table, ucTable, sizeof(Table));
    I = ucI;
    J = ucJ;
    S0 = uiWords[0];
    S1 = uiWords[1];
}
