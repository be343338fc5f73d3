#include "dsp/sdm/clDither.h"

#include <algorithm>
#include <cmath>

#include "core/clException.h"
#include "platform/ProcessorLevel.h"

namespace
{

// Headroom in steps by type id 0..9 (0 unused).
constexpr double dHeadroom[10] = {0.0, 4.0, 2.0, 4.0, 1.0, 1.0, 1.0, 4.0, 1.0, 16.0};

// The shaped dither's sixth-order high-pass, b0..b6 then a0..a6: 0 dB at
// Nyquist, -3 dB at 0.726 of it, about -40 dB at a quarter of the rate.
constexpr double dShaper[14] = {
    0.0016681683413070879, -0.010009010047842527, 0.025022525119606318, -0.03336336682614176,
    0.025022525119606318,  -0.010009010047842527, 0.0016681683413070879,
    1.0,                   2.6863369274708733,    3.502210408461253,    2.6178638043550397,
    1.1676663366598323,    0.2900643727181562,    0.031151133266637432};

bool IsDithered(int32_t lType)
{
    return lType >= 1 && lType <= 9;
}

}  // namespace

clDither::clDither() : DSP(dspop_new()), DSPShaper(dspop_new())
{
    DSP->Zero(dHistory, 16);
    DSP->Zero(dState, 16);
    bHalfEven = DSP->Round(2.5) == 2;
}

clDither::~clDither() = default;

void clDither::Initialize(int32_t iType, int32_t iBits, uint32_t uiSeed)
{
    lBits = iBits;
    lType = iType;
    const int64_t lHalf = int64_t(1) << (iBits - 1);
    if (!IsDithered(iType))
    {
        lMax = lHalf - 1;
        lMin = -lHalf;
        dScale = double(lHalf);
    }
    else
    {
        dScale = double(lHalf - 1) - dHeadroom[iType];
        double dFactorial = 1.0;
        switch (static_cast<DitherType>(iType))
        {
            case DitherType::NS9:
                for (int k = 0; k < 9; k++)
                    dCoefNS9[k] = 1.0 / (dFactorial *= k + 1);
                break;
            case DitherType::LNS15:
                for (int k = 0; k < 14; k++)
                    dCoefLNS15[k] = 2.0 / (dFactorial *= k + 1);
                break;
            case DitherType::Shaped:
                DSPShaper->IIRInitializeDirect(dShaper, 6);
                break;
            default:
                break;
        }
    }
    if (uiSeed != 0)
        Random.Seed(uiSeed);
    dFeedback = 0.0;
    DSP->Zero(dHistory, 16);
}

void clDither::FillTriangular(double *dpDst, int32_t lCount, bool bHalfWidth)
{
    constexpr int32_t lChunk = 1024;
    alignas(64) double dPairs[2 * lChunk];
    for (int32_t lDone = 0; lDone < lCount; lDone += lChunk)
    {
        const int32_t lRun = std::min(lChunk, lCount - lDone);
        if (bHalfWidth)
            Random.FillUniformHalf(dPairs, 2 * lRun);
        else
            Random.FillUniform(dPairs, 2 * lRun);
        for (int32_t i = 0; i < lRun; i++)
            dpDst[lDone + i] = (dPairs[2 * i] + dPairs[2 * i + 1]) * 0.5;
    }
}

void clDither::GenNoise(int32_t lCount)
{
    const int64_t lBytes = int64_t(lCount) * int64_t(sizeof(double));
    if (lBytes != NoiseBuffer.GetSize() || lBytes < 0)
        NoiseBuffer.SetSize(lBytes);  // refuses a negative or oversized block
    dpNoise = static_cast<double *>(NoiseBuffer.GetPtr());
    switch (static_cast<DitherType>(lType))
    {
        case DitherType::NS1:
            FillTriangular(dpNoise, lCount, true);
            break;
        case DitherType::NS4:
        case DitherType::NS9:
        case DitherType::TPDF:
        case DitherType::NS5:
        case DitherType::LNS15:
            FillTriangular(dpNoise, lCount, false);
            break;
        case DitherType::RPDF:
            Random.FillUniform(dpNoise, lCount);
            break;
        case DitherType::Shaped:
            FillTriangular(dpNoise, lCount, false);
            DSPShaper->IIRFilter(dpNoise, lCount);
            break;
        case DitherType::Gauss1:
        {
            // Polar method; only r1's value is kept, and values beyond one
            // step are drawn again. Each round draws at most one pair per
            // sample still missing, so no draw is left over.
            constexpr int32_t lPairs = 512;  // a full lane chunk of draws
            alignas(64) double dR[2 * lPairs];
            alignas(64) double dG[lPairs];
            for (int32_t i = 0; i < lCount;)
            {
                const int32_t lRun = std::min(lPairs, lCount - i);
                Random.FillUniform(dR, 2 * lRun);
                DSP_LEVEL_CALL(GaussCandidatesK, dG, dR, lRun);
                // Branch-free: a rejected value is overwritten by the next;
                // the index stays below i + p + 1 <= lCount.
                for (int32_t p = 0; p < lRun; p++)
                {
                    dpNoise[i] = dG[p];
                    i += std::fabs(dG[p]) <= 1.0;
                }
            }
            break;
        }
        default:
            throw clXDither("clDither::GenNoise(): BUG!");
    }
}

template <class TSrc>
void clDither::Quantize(void *vpDst, clDitherStore eStore, int32_t lShift, const TSrc *tpSrc,
                        int32_t lCount)
{
    clDitherLoop Loop{};
    Loop.lType = lType;
    Loop.lShift = lShift;
    Loop.bHalfEven = bHalfEven;
    Loop.dScale = dScale;
    if (IsDithered(lType))
    {
        GenNoise(lCount);
        const double dHalf = std::ldexp(1.0, lBits - 1);
        Loop.dMin = -dHalf;
        Loop.dMax = dHalf - 1.0;
    }
    else
    {
        dpNoise = nullptr;
        Loop.dMin = double(lMin);
        Loop.dMax = double(lMax);
    }
    Loop.dpNoise = dpNoise;
    Loop.dpFeedback = &dFeedback;
    Loop.dpHistory = dHistory;
    Loop.dpState = dState;
    Loop.dpCoefNS9 = dCoefNS9;
    Loop.dpCoefLNS15 = dCoefLNS15;
    DSP_LEVEL_CALL(QuantizeK, vpDst, eStore, tpSrc, lCount, Loop);
}

namespace
{

int32_t ShiftFor(int32_t lWidth, int32_t lBits)
{
    return ((lWidth - lBits) % 32 + 32) % 32;
}

}  // namespace

void clDither::Convert(int32_t *ipDst, const double *dpSrc, int32_t lCount)
{
    Quantize(ipDst, clDitherStore::Int32, 0, dpSrc, lCount);
}

void clDither::Convert(int32_t *ipDst, const float *fpSrc, int32_t lCount)
{
    Quantize(ipDst, clDitherStore::Int32, 0, fpSrc, lCount);
}

void clDither::Convert(int16_t *ipDst, const double *dpSrc, int32_t lCount)
{
    Quantize(ipDst, clDitherStore::Int16, 0, dpSrc, lCount);
}

void clDither::Convert(int16_t *ipDst, const float *fpSrc, int32_t lCount)
{
    Quantize(ipDst, clDitherStore::Int16, 0, fpSrc, lCount);
}

void clDither::ConvertMSB(int32_t *ipDst, const double *dpSrc, int32_t lCount)
{
    Quantize(ipDst, clDitherStore::Int32MSB, ShiftFor(32, lBits), dpSrc, lCount);
}

void clDither::ConvertMSB(int32_t *ipDst, const float *fpSrc, int32_t lCount)
{
    Quantize(ipDst, clDitherStore::Int32MSB, ShiftFor(32, lBits), fpSrc, lCount);
}

void clDither::ConvertMSB(int16_t *ipDst, const double *dpSrc, int32_t lCount)
{
    Quantize(ipDst, clDitherStore::Int16MSB, ShiftFor(16, lBits), dpSrc, lCount);
}

void clDither::ConvertMSB(int16_t *ipDst, const float *fpSrc, int32_t lCount)
{
    Quantize(ipDst, clDitherStore::Int16MSB, ShiftFor(16, lBits), fpSrc, lCount);
}

void clDither::Convert(uint8_t *ucpDst, const double *dpSrc, int32_t lCount)
{
    Quantize(ucpDst, clDitherStore::Packed24, ShiftFor(32, lBits), dpSrc, lCount);
}

void clDither::Convert(uint8_t *ucpDst, const float *fpSrc, int32_t lCount)
{
    Quantize(ucpDst, clDitherStore::Packed24, ShiftFor(32, lBits), fpSrc, lCount);
}
