#include "dsp/sdm/clDeltaSigmaModulator.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/clString.h"
#include "system/clEnvironment.h"
#include "platform/ProcessorLevel.h"

namespace
{

constexpr int32_t lChunk = 512;
constexpr int32_t lWarmUp = 1048576;
constexpr int32_t lWarmChunk = 4096;
// The least samples of one call of the block-wise error filter.
constexpr int32_t lFilterPart = 131072;
constexpr int32_t lBaseRate = 2822400;

// The level in dBFS to which the limiter holds each kind's input, by rate
// multiple m = 1, 2, 4 and 8 or more: the highest level, in steps of 0.5 dB,
// from which bursts of either sign ran without a stability reset at it and
// the next two steps down, over eight seeds at every processor level (a
// loop near its limit resets or not on a last-bit difference, so the limit
// moves with the level's arithmetic and the seed), and at most the level at
// which full-scale sines (100 Hz to 10 kHz) ran clean; 0 where full scale
// ran clean.
constexpr double dCeilingDb[19][4] = {
    {0.0, 0.0, 0.0, 0.0},  // kind 0
    {0.0, 0.0, 0.0, 0.0},  // kind 1
    {-1.0, -1.0, -1.0, -1.0},  // kind 2
    {0.0, 0.0, 0.0, 0.0},  // kind 3
    {0.0, -0.5, -1.0, -1.0},  // kind 4
    {0.0, 0.0, 0.0, 0.0},  // kind 5
    {0.0, 0.0, 0.0, -0.5},  // kind 6
    {-0.5, -1.0, 0.0, -0.5},  // kind 7
    {0.0, 0.0, 0.0, 0.0},  // kind 8
    {-3.5, -3.5, -3.5, -4.5},  // kind 9
    {-1.0, -1.0, -1.5, -2.0},  // kind 10
    {-2.5, -3.0, -4.0, -3.5},  // kind 11
    {-2.5, -2.5, -2.5, -2.0},  // kind 12
    {-2.5, -2.0, -2.0, -2.0},  // kind 13
    {-2.5, -3.0, -3.5, -2.5},  // kind 14
    {-3.0, -2.5, -2.0, -2.0},  // kind 15
    {-3.5, -4.5, -3.5, -4.5},  // kind 16
    {-1.5, -2.0, -2.5, -2.5},  // kind 17
    {-3.5, -3.0, -4.0, -5.5},  // kind 18
};

double InputCeiling(uint32_t uiKind, int32_t lM)
{
    const int32_t lColumn = lM >= 8 ? 3 : (lM >= 4 ? 2 : (lM >= 2 ? 1 : 0));
    return std::pow(10.0, dCeilingDb[uiKind][lColumn] / 20.0);
}
constexpr int32_t lHighBand = 10240000;
constexpr double dNoiseLevel = -0x1p-31;

constexpr double dScaleNear = 1048575.0 / 2097152.0;  // (2^20 - 1) / 2^21

constexpr double dG5[8] = {0, 1, 10.0 / 21, 5.0 / 21, 5.0 / 42, 5.0 / 84, 0, 0};
constexpr double dG5Large[8] = {0, 1, 2.0 / 5, 2.0 / 11, 2.0 / 23, 2.0 / 47, 0, 0};
constexpr double dG7Fixed[8] = {0, 1, 1.0 / 2, 1.0 / 4, 1.0 / 6, 1.0 / 8, 1.0 / 25, 1.0 / 26};
constexpr double dG7[8] = {0, 1, 1.0 / 2, 1.0 / 4, 1.0 / 6, 1.0 / 8, 1.0 / 16, 1.0 / 17};
constexpr double dG7Large[8] = {0, 1, 5.0 / 11, 5.0 / 22, 5.0 / 33, 5.0 / 44, 1.0 / 16, 1.0 / 17};
constexpr double dR5Low[3] = {-1.0 / 512, -1.0 / 32, 0};
constexpr double dR5High[3] = {-1.0 / 2048, -1.0 / 48, 0};
constexpr double dR7Low[3] = {-1.0 / 144, -1.0 / 128, -1.0 / 256};
constexpr double dR7High[3] = {-1.0 / 112, -1.0 / 160, -1.0 / 320};
constexpr double dR7Fixed[3] = {-1.0 / 768, -1.0 / 96, -1.0 / 12};
constexpr double dR3[3] = {-1.0 / 2048, 0, 0};
constexpr double dR4[3] = {-1.0 / 320, 0, 0};

// The chunk of the error-correcting kinds sample by sample: lChunk, or the
// multiples of it that one pass of the error filter's transform takes (the
// smallest 2^k >= 2 lTaps points take 2^k - lTaps + 1 new samples), so that a
// long filter's transform does not run on a fraction of its pass.
int32_t TwoStageChunk(int32_t lTaps)
{
    int64_t llPoints = 1;
    while (llPoints < 2 * int64_t(lTaps))
        llPoints *= 2;
    return int32_t(std::max<int64_t>(lChunk, (llPoints - lTaps + 1) / lChunk * lChunk));
}

bool Adaptive(uint32_t uiKind)
{
    return uiKind >= 5 && uiKind != 9;
}

bool Seventh(uint32_t uiKind)
{
    switch (uiKind)
    {
        case 2: case 4: case 6: case 7: case 8: case 11: case 12: case 14: case 16: case 18:
            return true;
        default:
            return false;
    }
}

bool EnvInt(const char *cpName, bool &bFlag)
{
    if (!clEnvironment::IsSet(cpName))
        return false;
    const clString strValue = clEnvironment::GetValue(cpName);
    if (strValue.IsEmpty())
        return false;
    bFlag = strValue.ToInt() != 0;
    return true;
}

}  // namespace

clSDMLoopParams clDeltaSigmaModulator::LoopParams(uint32_t uiKind, int32_t lBank, int32_t lRate)
{
    const bool bHigh = lRate >= lHighBand;
    clSDMLoopParams P;
    P.dScale = 0.5;
    if (uiKind == 0 || uiKind == 2 || uiKind == 4 || uiKind == 9)
        P.dScale = dScaleNear;
    else if (uiKind == 1)
        P.dScale = 63.0 / 256;
    else if (uiKind == 3)
        P.dScale = 1023.0 / 4096;
    P.dDither = uiKind == 1 ? 0x1p-6 : uiKind == 3 ? 0x1p-10 : 0x1p-20;
    if (uiKind == 1)
        P.dRoundK = 0.5191945530928581;
    else if (uiKind == 3)
        P.dRoundK = 0.5281656412334671;
    const double *dpSmall = Seventh(uiKind) ? dG7 : dG5;
    const double *dpLarge = Seventh(uiKind) ? dG7Large : dG5Large;
    if (uiKind == 2 || uiKind == 4)
        dpSmall = dpLarge = dG7Fixed;
    else if (!Adaptive(uiKind) || uiKind == 7 || uiKind == 8)
        dpLarge = dpSmall;
    std::copy_n(dpSmall, 8, P.dGain[0]);
    std::copy_n(dpLarge, 8, P.dGain[1]);
    const double *dpRes = Seventh(uiKind) ? (bHigh ? dR7High : dR7Low) : (bHigh ? dR5High : dR5Low);
    switch (uiKind)
    {
        case 1: dpRes = dR5Low; break;
        case 2: dpRes = dR7Fixed; break;
        case 3: dpRes = dR3; break;
        case 4: dpRes = dR4; break;
        case 7: dpRes = lBank == 0 ? dR7High : dR7Low; break;
        case 8: dpRes = dR7Low; break;
        case 12: dpRes = lBank == 0 ? dR7High : dR7Low; break;
        default: break;
    }
    std::copy_n(dpRes, 3, P.dRes);
    return P;
}

clDeltaSigmaModulator::clDeltaSigmaModulator() : DSP(dspop_new())
{
    Limiter.SetSize(4096);
    Run.spBanks = Banks;
    Run.spParams = Params;
    Run.upToggle1 = &uiToggle1;
    Run.upToggle2 = &uiToggle2;
    Run.spRandom1 = &Random1;
    Run.spRandom2 = &Random2;
    Run.spBucket = &Bucket;
    Run.bHalfEven = DSP->Round(2.5) == 2;
    EnvInt("DSP_USE_PIPELINES", bPipelines);
    EnvInt("DSP_USE_THREADPOOLS", bBlockFilter);
    EnvInt("DSP_USE_IPP", bIPP);
    bool bAcceleration = true;
    if (EnvInt("DSP_ACCELERATION", bAcceleration) && !bAcceleration)
        bIPP = false;
    if (clEnvironment::IsSet("DSP_SDM_NOLIM"))
        Input = eInput::Scale;
    if (clEnvironment::IsSet("DSP_SDM_CLIP"))
        Input = eInput::Clip;
    if (clEnvironment::IsSet("DSP_SDM_NOPIPE"))
        bPipelines = false;
    if (clEnvironment::IsSet("DSP_SDM_NOTP"))
        bBlockFilter = false;
    if (clEnvironment::IsSet("DSP_SDM_NOMERGE"))
        bMerge = false;
}

clDeltaSigmaModulator::~clDeltaSigmaModulator()
{
    ThreadPoolDestroy();
}

void clDeltaSigmaModulator::Initialize(int32_t lRate, uint32_t uiKind, int32_t iSeed)
{
    ThreadPoolDestroy();
    bInitialized = false;
    lBufferIndex = 0;
    const uint32_t uiBits = uiKind == 8 ? 2 : 1;
    Run.uiBits = uiBits;
    const int32_t lM = std::max(lRate / lBaseRate, 1);
    const uint32_t uiLength = 28 * uint32_t(lM);
    // Kind 8's codes carry up to two one bits: its bounds scale with them.
    Run.uiLower = 4 * uint32_t(lM) * uiBits;
    Run.uiUpper = 24 * uint32_t(lM) * uiBits;
    Run.uiHoldOff = 0;
    Bucket.Initialize(uiLength, uiKind == 8 ? 3 : 1);
    if (uiKind > 18)
        throw std::range_error("clDeltaSigmaModulator::Initialize(): invalid modulator");
    dCeiling = InputCeiling(uiKind, lM);
    dInvCeiling = 1.0 / dCeiling;
    Run.uiKind = uiKind;
    // The warm-up's scratch, for the single loops only.
    const bool bWarmUp = !IsErrorCorrecting();
    WarmNoise.SetSize(bWarmUp ? int32_t(lWarmChunk * sizeof(double)) : 0);
    WarmOut.SetSize(bWarmUp ? lWarmChunk / 4 : 0);
    for (int32_t b = 0; b < 4; b++)
        Params[b] = LoopParams(uiKind, b, lRate);
    lErrorFilterDelay = 0;
    if (uiKind >= 9)
    {
        const bool bHigh = lRate >= lHighBand;
        switch (uiKind)
        {
            case 9:
            case 10:
                DSP->FIRAllocateWindowed((bHigh ? 50000.0 : 75000.0) / 1411200.0, 255, false);
                break;
            case 11:
                DSP->FIRAllocateWindowed((bHigh ? 50000.0 : 67500.0) / 1411200.0, 383, false);
                break;
            case 12: DSP->FIRAllocateWindowed(50000.0 / 1411200.0, 383, false); break;
            case 13:
            case 14: DSP->FIRAllocateGaussian(0.035430839002267574, 511, true); break;
            case 15: DSP->FIRAllocateGaussian(0.017715419501133787, bHigh ? 1279 : 2047, false); break;
            case 16: DSP->FIRAllocateGaussian(0.021258503401360544, bHigh ? 767 : 1023, false); break;
            default: DSP->FIRDesign(0.017715419501133787, 127, false); break;
        }
        lErrorFilterDelay = DSP->FIRPeakIndex(static_cast<const double *>(nullptr), 0);
        lTwoStageChunk = TwoStageChunk(DSP->FIRGetLength());
        ErrorDelay.SetSize(lErrorFilterDelay, 0.0);
        DelayPeek.SetSize(int32_t(std::max(lErrorFilterDelay, 1) * sizeof(double)));
        ChunkBuffers.SetSize(lTwoStageChunk * int32_t(4 * sizeof(double) + 2));
    }
    SeedGen.Seed(uint32_t(iSeed));
    Random1.Seed(SeedGen.NextU32());
    Random2.Seed(SeedGen.NextU32());
    bInitialized = true;
    ThreadPoolCreate(2);
}

void clDeltaSigmaModulator::SetGain(double dNewGain)
{
    dGain = dNewGain;
    Limiter.SetGain(dNewGain);
}

void clDeltaSigmaModulator::SetProcessors(const ProcessorMask &Mask)
{
    const size_t sizeCount = Mask.Mask.count();
    Worker0 = ProcessorMask();
    Worker1 = ProcessorMask();
    if (sizeCount == 0)
        return;
    if (sizeCount == 1)
    {
        Worker0 = Mask;
        Worker1 = Mask;
        if (bMerge)
            bPipelines = false;
        return;
    }
    size_t sizeLowest = 0;
    while (!Mask.Mask.test(sizeLowest))
        sizeLowest++;
    Worker0.iGroup = Worker1.iGroup = Mask.iGroup;
    Worker0.Mask.set(sizeLowest);
    Worker1.Mask = Mask.Mask;
    Worker1.Mask.reset(sizeLowest);
}

void clDeltaSigmaModulator::ResetFirstStage()
{
    lBufferIndex = 0;
    uiBlockCounter = 0;
    lPrevLength = 0;
    uiToggle1 = 0;
    Banks[0] = LoopBank{};
    if (Run.uiKind == 7 || Run.uiKind == 12 || !IsErrorCorrecting())
        Banks[1] = LoopBank{};
    if (DSP->FIRGetLength() > 0 && IsErrorCorrecting())
        DSP->FIRReset();
    Limiter.Reset();
}

void clDeltaSigmaModulator::ResetSecondStage()
{
    Run.iBitsLeft = 8;
    Run.ucRegister = 0xAA;
    uiToggle2 = 0;
    for (int32_t b = (Run.uiKind == 12 ? 2 : 1); b < 4; b++)
        if (IsErrorCorrecting() || b > 1)
            Banks[b] = LoopBank{};
}

void clDeltaSigmaModulator::Reset()
{
    ResetLoops(lWarmUp);
}

void clDeltaSigmaModulator::ResetLoops(int32_t lWarm)
{
    ResetFirstStage();
    ResetSecondStage();
    if (!bInitialized || IsErrorCorrecting() || lWarm <= 0)
        return;
    uint8_t *ucpOut = Run.ucpOut;
    const int32_t lWritten = Run.lWritten;
    const bool bNoReset = Run.bNoReset;
    double *dpNoise = static_cast<double *>(WarmNoise.GetPtr());
    for (int32_t lDone = 0; lDone < lWarm; lDone += lWarmChunk)
    {
        const int32_t lPart = std::min(lWarmChunk, lWarm - lDone);
        for (int32_t i = 0; i < lPart; i++)
            dpNoise[i] = SeedGen.NextDouble() * dNoiseLevel;
        int32_t lCap = WarmOut.GetSize();
        Process(static_cast<uint8_t *>(WarmOut.GetPtr()), &lCap, dpNoise, lPart, true);
    }
    llWarmedUp += lWarm;
    Limiter.Reset();
    Run.ucpOut = ucpOut;
    Run.lWritten = lWritten;
    Run.bNoReset = bNoReset;
}

template <class T>
int32_t clDeltaSigmaModulator::InputBlock(double *dpDst, const T *pSrc, int32_t lCount, uint8_t *ucpLimited)
{
    int32_t lLimited = 0;
    switch (Input)
    {
        case eInput::Limit:
            // The limiter holds |x| to 1: scaled by 1 / ceiling before and by
            // the ceiling after it, the input is held to the ceiling (exactly
            // as before for a ceiling of 1, which scales nothing).
            if (dCeiling == 1.0)
            {
                for (int32_t i = 0; i < lCount; i++)
                    dpDst[i] = double(pSrc[i]);
                return Limiter.ProcessPeaks(dpDst, lCount, ucpLimited);
            }
            for (int32_t i = 0; i < lCount; i++)
                dpDst[i] = double(pSrc[i]) * dInvCeiling;
            lLimited = Limiter.ProcessPeaks(dpDst, lCount, ucpLimited);
            for (int32_t i = 0; i < lCount; i++)
                dpDst[i] *= dCeiling;
            break;
        case eInput::Scale:
            for (int32_t i = 0; i < lCount; i++)
            {
                dpDst[i] = double(pSrc[i]) * dGain;
                ucpLimited[i] = std::fabs(dpDst[i]) > 1.0 ? 1 : 0;
                lLimited += ucpLimited[i];
            }
            break;
        case eInput::Clip:
            lLimited = DSP_LEVEL_CALL(ClipK, dpDst, pSrc, lCount, dGain, ucpLimited);
            break;
    }
    return lLimited;
}

void clDeltaSigmaModulator::ErrorInput(double *dpF, const double *dpX, int32_t lCount)
{
    double *dpPeek = static_cast<double *>(DelayPeek.GetPtr());
    const int32_t lOld = ErrorDelay.Peek(dpPeek, lCount);
    for (int32_t i = 0; i < lOld; i++)
        dpF[i] = 2.0 * dpPeek[i] - dpF[i];
    for (int32_t i = lOld; i < lCount; i++)
        dpF[i] = 2.0 * dpX[i - lOld] - dpF[i];
}

void clDeltaSigmaModulator::StabilityReset(bool bSecondOnly)
{
    // The byte being assembled and its position survive, so every sample
    // still fills its bit position; the window, which a reset leaves as it
    // is, is not checked again until it holds only codes made after it.
    const uint8_t ucRegister = Run.ucRegister;
    const int32_t iBitsLeft = Run.iBitsLeft;
    if (bSecondOnly)
        ResetSecondStage();
    else
    {
        // The warm-ups of the resets in one call take at most as many
        // samples as the call has, so an overload cannot stall the stream.
        const int32_t lWarm = std::min(lWarmUp, lWarmBudget);
        lWarmBudget -= lWarm;
        ResetLoops(lWarm);
    }
    Run.ucRegister = ucRegister;
    Run.iBitsLeft = iBitsLeft;
    Run.uiHoldOff = uint32_t(Bucket.GetLength());
    PackAfterReset();
}

void clDeltaSigmaModulator::PackAfterReset()
{
    if (Run.iBitsLeft == int32_t(Run.uiBits))
    {
        Run.ucpOut[Run.lWritten++] = Run.ucRegister;
        Run.iBitsLeft = 8;
    }
    else
        Run.iBitsLeft -= int32_t(Run.uiBits);
}

void clDeltaSigmaModulator::EnsureStageBuffers(int32_t lCount, int32_t lPairs)
{
    const int32_t lBytes = int32_t(std::min<int64_t>(int64_t(lCount) * 8, INT32_MAX));
    for (int32_t p = 0; p < lPairs; p++)
    {
        if (lCount <= lStageSize[p])
            continue;
        // The pipeline's previous block lives in one of the pairs.
        StageA_[p].Resize(lBytes);
        StageB_[p].Resize(lBytes);
        lStageSize[p] = lCount;
    }
}

void clDeltaSigmaModulator::FilterBlock(double *dpF, int32_t lCount)
{
    // The pool's form sums each output alike whatever the calls, and its
    // scratch (the history and the call's samples) then holds a call, not
    // the block. Calls of lFilterPart samples or more keep it on its workers.
    const int32_t lParts = std::max(1, lCount / lFilterPart);
    int32_t lDone = 0;
    for (int32_t p = 0; p < lParts; p++)
    {
        const int32_t lPart = p == lParts - 1 ? lCount - lDone : lCount / lParts;
        DSP->FIRFilterMT(dpF + lDone, lPart);
        lDone += lPart;
    }
}

void clDeltaSigmaModulator::Prime(int32_t lCount)
{
    double dNoise[lChunk];
    double dU[lChunk];
    for (int32_t lDone = 0; lDone < lCount;)
    {
        const int32_t lPart = std::min(lChunk, lCount - lDone);
        for (int32_t i = 0; i < lPart; i++)
            dNoise[i] = dU[i] = SeedGen.NextDouble() * dNoiseLevel;
        ErrorInput(dU, dNoise, lPart);
        DSP_LEVEL_CALL(PrimeK, Run, dU, lPart);
        ErrorDelay.Push(dNoise, lPart);
        lDone += lPart;
    }
}

template <class T>
int32_t clDeltaSigmaModulator::ProcessSampleWise(const T *pSrc, int32_t lLength)
{
    double dX[lChunk];
    uint8_t ucLimited[lChunk];
    int32_t lEvents = 0;
    for (int32_t lDone = 0; lDone < lLength;)
    {
        const int32_t lPart = std::min(lChunk, lLength - lDone);
        InputBlock(dX, pSrc + lDone, lPart, ucLimited);
        const int32_t lStop = DSP_LEVEL_CALL(SingleK, Run, dX, lPart);
        const int32_t lUsed = std::min(lStop + 1, lPart);
        for (int32_t i = 0; i < lUsed; i++)
            lEvents += ucLimited[i];
        if (lStop == lPart)
        {
            lDone += lPart;
            continue;
        }
        // The rest of the chunk runs again through the reset loops.
        lEvents++;
        StabilityReset(false);
        lDone += lStop + 1;
    }
    return lEvents;
}

template <class T>
int32_t clDeltaSigmaModulator::ProcessTwoStages(const T *pSrc, int32_t lLength)
{
    // Slot c holds the chunk the second stage takes next (x', then u), slot
    // c ^ 1 the chunk after it while its first stage runs.
    const int32_t lSize = lTwoStageChunk;
    double *dpBuffers = static_cast<double *>(ChunkBuffers.GetPtr());
    double *dX[2] = {dpBuffers, dpBuffers + lSize};
    double *dU[2] = {dpBuffers + 2 * lSize, dpBuffers + 3 * lSize};
    uint8_t *ucLimited[2] = {reinterpret_cast<uint8_t *>(dpBuffers + 4 * lSize),
                             reinterpret_cast<uint8_t *>(dpBuffers + 4 * lSize) + lSize};
    int32_t lEvents = 0;
    int32_t c = 0;
    int32_t lPart = 0;  // length of chunk c; 0 before its first stage
    for (int32_t lDone = 0; lDone < lLength;)
    {
        if (lPart == 0)
        {
            lPart = std::min(lSize, lLength - lDone);
            InputBlock(dX[c], pSrc + lDone, lPart, ucLimited[c]);
            DSP_LEVEL_CALL(PreK, Run, dU[c], dX[c], lPart);
            DSP->FIRFilter(dU[c], lPart);
            ErrorInput(dU[c], dX[c], lPart);
        }
        const int32_t n = c ^ 1;
        const int32_t lNextStart = lDone + lPart;
        const int32_t lNext = std::min(lSize, lLength - lNextStart);
        const clFastPRNG2::clState Saved = Random1.GetState();
        int32_t lStop;
        if (lNext > 0)
        {
            InputBlock(dX[n], pSrc + lNextStart, lNext, ucLimited[n]);
            lStop = DSP_LEVEL_CALL(FusedK, Run, dU[n], dX[n], lNext, dU[c], lPart);
        }
        else
            lStop = DSP_LEVEL_CALL(CorrK, Run, dU[c], lPart);
        const int32_t lUsed = std::min(lStop + 1, lPart);
        for (int32_t i = 0; i < lUsed; i++)
            lEvents += ucLimited[c][i];
        ErrorDelay.Push(dX[c], lUsed);
        if (lStop == lPart)
        {
            if (lNext > 0)
            {
                DSP->FIRFilter(dU[n], lNext);
                ErrorInput(dU[n], dX[n], lNext);
            }
            lDone = lNextStart;
            lPart = lNext;
            c = n;
            continue;
        }
        // The first stage of the next chunk is undone (the reset clears its
        // loop, the generator goes back) and the rest of this chunk runs
        // again through the reset loops.
        Random1.SetState(Saved);
        lEvents++;
        StabilityReset(false);
        lDone += lStop + 1;
        lPart = 0;
    }
    return lEvents;
}

template <class T>
int32_t clDeltaSigmaModulator::StageA(double *dpX, double *dpF, const T *pSrc, int32_t lCount)
{
    uint8_t ucLimited[lChunk];
    int32_t lLimited = 0;
    for (int32_t lDone = 0; lDone < lCount; lDone += lChunk)
        lLimited += InputBlock(dpX + lDone, pSrc + lDone, std::min(lChunk, lCount - lDone), ucLimited);
    DSP_LEVEL_CALL(PreK, Run, dpF, dpX, lCount);
    return lLimited;
}

int32_t clDeltaSigmaModulator::StageB(const double *dpX, double *dpF, int32_t lCount, bool bSecondOnly)
{
    // A reset leaves the error path's delay as it is, so u holds for the
    // whole block.
    ErrorInput(dpF, dpX, lCount);
    ErrorDelay.Push(dpX, lCount);
    int32_t lResets = 0;
    for (int32_t lDone = 0; lDone < lCount;)
    {
        const int32_t lStop = DSP_LEVEL_CALL(CorrK, Run, dpF + lDone, lCount - lDone);
        if (lStop == lCount - lDone)
            break;
        lResets++;
        StabilityReset(bSecondOnly);
        lDone += lStop + 1;
    }
    return lResets;
}

template <class T>
int32_t clDeltaSigmaModulator::ProcessBlock(const T *pSrc, int32_t lLength)
{
    EnsureStageBuffers(lLength, 1);
    double *dpX = static_cast<double *>(StageA_[0].GetPtr());
    double *dpF = static_cast<double *>(StageB_[0].GetPtr());
    const int32_t lLimited = StageA(dpX, dpF, pSrc, lLength);
    FilterBlock(dpF, lLength);
    return lLimited + StageB(dpX, dpF, lLength, false);
}

template <class T>
int32_t clDeltaSigmaModulator::ProcessPipelined(uint8_t *pDst, int32_t *lpDstLen, const T *pSrc,
                                                int32_t lLength, bool bNoReset)
{
    if (int64_t(*lpDstLen) * 8 < int64_t(lPrevLength) * Run.uiBits)
        throw std::runtime_error("(*lpDstLen << 3) < lLength * ulNBits");
    if (uiBlockCounter == 0)
        Prime(lLength);
    EnsureStageBuffers(lLength, 2);
    Record.fpSrc = nullptr;
    Record.dpSrc = nullptr;
    if constexpr (std::is_same_v<T, float>)
        Record.fpSrc = pSrc;
    else
        Record.dpSrc = pSrc;
    const int32_t lOther = lBufferIndex ^ 1;
    Record.dpACur = static_cast<double *>(StageA_[lBufferIndex].GetPtr());
    Record.dpBCur = static_cast<double *>(StageB_[lBufferIndex].GetPtr());
    Record.dpAPrev = static_cast<double *>(StageA_[lOther].GetPtr());
    Record.dpBPrev = static_cast<double *>(StageB_[lOther].GetPtr());
    Record.ucpDst = pDst;
    Record.lCurLength = lLength;
    Record.lPrevLength = lPrevLength;
    Record.lDstLen = *lpDstLen;
    Record.bNoReset = bNoReset;
    Record.lLimited = 0;
    Record.lResets = 0;
    Record.strError[0].clear();
    Record.strError[1].clear();
    void *vpArgs[2] = {reinterpret_cast<void *>(uintptr_t(sizeof(T))), nullptr};
    ThreadPoolSubmit(lPrevLength > 0 ? 2 : 1, vpArgs);
    for (const std::string &strError : Record.strError)
        if (!strError.empty())
        {
            *lpDstLen = 0;
            throw std::runtime_error(strError);
        }
    const int32_t lWritten = lPrevLength > 0 ? Record.lDstLen : 0;
    lBufferIndex ^= 1;
    uiBlockCounter++;
    lPrevLength = lLength;
    *lpDstLen = lWritten;
    // A reset in worker 1 reset the second stage there; the first stage is
    // reset now that worker 0 is done, and the block in flight is dropped.
    if (Record.lResets > 0)
        ResetFirstStage();
    return Record.lLimited + Record.lResets;
}

void clDeltaSigmaModulator::ThreadPoolJob(int32_t lIndex, void *vpArg)
{
    PipelineRecord &R = Record;
    try
    {
        if (lIndex == 0)
        {
            double *dpX = R.dpACur;
            double *dpF = R.dpBCur;
            const int32_t n = R.lCurLength;
            R.lLimited = reinterpret_cast<uintptr_t>(vpArg) == sizeof(float)
                             ? StageA(dpX, dpF, R.fpSrc, n)
                             : StageA(dpX, dpF, R.dpSrc, n);
            if (bBlockFilter)
                FilterBlock(dpF, n);
            else
                DSP->FIRFilter(dpF, n);
            return;
        }
        if (int64_t(R.lDstLen) * 8 < int64_t(R.lPrevLength) * Run.uiBits)
            throw std::runtime_error("(*lpDstLen << 3) < lLength * ulNBits");
        Run.ucpOut = R.ucpDst;
        Run.lWritten = 0;
        Run.bNoReset = R.bNoReset;
        R.lResets = StageB(R.dpAPrev, R.dpBPrev, R.lPrevLength, true);
        R.lDstLen = Run.lWritten;
    }
    catch (const std::exception &e)
    {
        R.strError[lIndex & 1] = e.what();
    }
}

void clDeltaSigmaModulator::ThreadPoolInitThread(int32_t lIndex)
{
    _mm_setcsr(_mm_getcsr() | 0x8040);
    const ProcessorMask &Mask = lIndex == 0 ? Worker0 : Worker1;
    if (Mask.Mask.none())
        return;
    try
    {
        clProcessorSet::SetAffinity(Mask);
    }
    catch (const std::exception &e)
    {
        std::fprintf(stderr, "clDeltaSigmaModulator::ThreadPoolInitThread(): %s\n", e.what());
    }
}

template <class T>
int32_t clDeltaSigmaModulator::ProcessT(uint8_t *pDst, int32_t *lpDstLen, const T *pSrc,
                                        int32_t lLength, bool bNoReset)
{
    if (!bInitialized)
        throw std::runtime_error("clDeltaSigmaModulator::Process(): not initialized");
    if (IsErrorCorrecting() && bPipelines)
        return ProcessPipelined(pDst, lpDstLen, pSrc, lLength, bNoReset);
    if (int64_t(*lpDstLen) * 8 < int64_t(lLength) * Run.uiBits)
        throw std::runtime_error("(*lpDstLen << 3) < lLength * ulNBits");
    Run.ucpOut = pDst;
    Run.lWritten = 0;
    Run.bNoReset = bNoReset;
    if (!bNoReset)
        lWarmBudget = lLength;
    int32_t lEvents = 0;
    if (lLength > 0)
    {
        if (IsErrorCorrecting() && uiBlockCounter == 0)
            Prime(lLength);
        if (!IsErrorCorrecting())
            lEvents = ProcessSampleWise(pSrc, lLength);
        else if (bBlockFilter)
            lEvents = ProcessBlock(pSrc, lLength);
        else
            lEvents = ProcessTwoStages(pSrc, lLength);
    }
    uiBlockCounter++;
    *lpDstLen = Run.lWritten;
    return lEvents;
}

int32_t clDeltaSigmaModulator::Process(uint8_t *pDst, int32_t *lpDstLen, const double *pSrc,
                                       int32_t lLength, bool bNoReset)
{
    return ProcessT(pDst, lpDstLen, pSrc, lLength, bNoReset);
}

int32_t clDeltaSigmaModulator::Process(uint8_t *pDst, int32_t *lpDstLen, const float *pSrc,
                                       int32_t lLength, bool bNoReset)
{
    return ProcessT(pDst, lpDstLen, pSrc, lLength, bNoReset);
}
