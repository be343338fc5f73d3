#include "dsp/resample/clFFTPhaseBank.h"
#include "dsp/resample/clFFTPhaseBank_kernels.h"
#include "platform/ProcessorLevel.h"

#include <algorithm>
#include <cmath>

namespace
{

template <class T>
T *Items(clDSPAlloc &Alloc, int64_t llCount)
{
    return static_cast<T *>(Alloc.SetSize(llCount * int64_t(sizeof(T)), 64));
}

// tpOut[n L + p] = tpIn[p llStride + n] for n < lCount and p < L, in one
// pass; a fixed L lets the compiler vectorise the interleave.
template <int L, class T>
void InterleaveFixed(T *__restrict tpOut, const T *__restrict tpIn, int64_t llStride, int32_t lCount)
{
    for (int32_t n = 0; n < lCount; n++)
        for (int p = 0; p < L; p++)
            tpOut[int64_t(n) * L + p] = tpIn[p * llStride + n];
}

template <class T>
void Interleave(T *tpOut, const T *tpIn, int32_t lFactor, int64_t llStride, int32_t lCount)
{
    switch (lFactor)
    {
        case 1: std::copy(tpIn, tpIn + lCount, tpOut); return;
        case 2: InterleaveFixed<2>(tpOut, tpIn, llStride, lCount); return;
        case 3: InterleaveFixed<3>(tpOut, tpIn, llStride, lCount); return;
        case 4: InterleaveFixed<4>(tpOut, tpIn, llStride, lCount); return;
        default: break;
    }
    for (int32_t p = 0; p < lFactor; p++)
        for (int32_t n = 0; n < lCount; n++)
            tpOut[int64_t(n) * lFactor + p] = tpIn[p * llStride + n];
}

// tpOut[p llStride + m] = tpIn[m L - p] for 1 <= m < lCount and p < L: the
// phase streams of one block but their first samples.
template <int L, class T>
void DeinterleaveFixed(T *__restrict tpOut, const T *__restrict tpIn, int64_t llStride, int32_t lCount)
{
    for (int32_t m = 1; m < lCount; m++)
        for (int p = 0; p < L; p++)
            tpOut[p * llStride + m] = tpIn[int64_t(m) * L - p];
}

template <class T>
void Deinterleave(T *tpOut, const T *tpIn, int32_t lFactor, int64_t llStride, int32_t lCount)
{
    switch (lFactor)
    {
        case 2: DeinterleaveFixed<2>(tpOut, tpIn, llStride, lCount); return;
        case 3: DeinterleaveFixed<3>(tpOut, tpIn, llStride, lCount); return;
        case 4: DeinterleaveFixed<4>(tpOut, tpIn, llStride, lCount); return;
        default: break;
    }
    for (int32_t p = 0; p < lFactor; p++)
        for (int32_t m = 1; m < lCount; m++)
            tpOut[p * llStride + m] = tpIn[int64_t(m) * lFactor - p];
}

// Pair q of a block's phase streams: tpOut[q llStride + m] = (x[m L - 2q -
// 1], x[m L - 2q]) for 1 <= m < lCount and q < L / 2.
template <int L, class C, class T>
void SplitPairsFixed(C *__restrict spOut, const T *__restrict tpIn, int64_t llStride, int32_t lCount)
{
    for (int32_t m = 1; m < lCount; m++)
        for (int q = 0; q < L / 2; q++)
            spOut[q * llStride + m] = C {tpIn[int64_t(m) * L - 2 * q - 1], tpIn[int64_t(m) * L - 2 * q]};
}

template <class C, class T>
void SplitPairs(C *spOut, const T *tpIn, int32_t lFactor, int64_t llStride, int32_t lCount)
{
    switch (lFactor)
    {
        case 2: SplitPairsFixed<2>(spOut, tpIn, llStride, lCount); return;
        case 4: SplitPairsFixed<4>(spOut, tpIn, llStride, lCount); return;
        default: break;
    }
    for (int32_t q = 0; q < lFactor / 2; q++)
        for (int32_t m = 1; m < lCount; m++)
            spOut[q * llStride + m] = C {tpIn[int64_t(m) * lFactor - 2 * q - 1], tpIn[int64_t(m) * lFactor - 2 * q]};
}

}  // namespace

template <class T>
clFFTPhaseBank<T>::clFFTPhaseBank() : DSP(dspop_new())
{
}

template <class T>
bool clFFTPhaseBank<T>::CanSplit(int32_t lTaps, int32_t lFactor)
{
    if (lFactor < 2 || lTaps < 2 * lFactor || lTaps % lFactor != 0)
        return false;
    const int32_t lPhase = lTaps / lFactor;
    return (lPhase & (lPhase - 1)) == 0;
}

template <class T>
void clFFTPhaseBank<T>::Initialize(const T *tpTaps, int32_t lTaps, int32_t lNewFactor, bool bNewDecimate, T tGain)
{
    bDecimate = bNewDecimate;
    lFactor = lNewFactor;
    lStep = lTaps / lNewFactor;
    const int32_t lSize = 2 * lStep;
    const int32_t lBins = lStep + 1;
    constexpr int32_t lLine = 64 / int32_t(sizeof(T));
    lStride = (lSize + lLine - 1) / lLine * lLine;
    DSP->FFTInitialize(lSize, true);
    C *spPhases = Items<C>(PhaseSpectra, int64_t(lFactor) * lBins);
    T *tpBlock = Items<T>(Planes, bDecimate ? lSize : int64_t(lFactor + 2) * lStep);
    // Component p: h[p], h[p + L], ..., its spectrum carrying the forward
    // scale and the gain, so raw input spectra times it transform back to the
    // convolution.
    for (int32_t p = 0; p < lFactor; p++)
    {
        C *spPhase = spPhases + int64_t(p) * lBins;
        DSP->Zero(tpBlock, lSize);
        for (int32_t j = 0; j < lStep; j++)
            tpBlock[j] = tpTaps[int64_t(j) * lFactor + p];
        DSP->FFT(spPhase, tpBlock);
        DSP->Mul(spPhase, tGain, lBins);
    }
    // An even L runs its components in pairs, two real streams as one
    // complex transform. Pair q keeps, for its components a and b, the
    // spectra that take the complex transform's bins k and N - k to the sum
    // of both products (decimation: a = 2q + 1 the real part, b = 2q the
    // imaginary part) or to the complex spectrum of both outputs
    // (interpolation: a = 2q real, b = 2q + 1 imaginary; the complex inverse
    // lacks the real inverse's 1 / (N x forward scale)).
    bPairs = lFactor % 2 == 0;
    if (bPairs)
    {
        if (!Complex)
            Complex.reset(dspop_new());
        Complex->FFTInitialize(lSize, false);
        const T tInverse = T(1.0 / (double(lSize) * DSP->FFTGetScale()));
        for (int32_t q = 0; q < lFactor / 2; q++)
        {
            // The spectrum for bin k goes to 2q, the one for bin N - k to 2q + 1.
            C *spFor = spPhases + int64_t(2 * q) * lBins;
            C *spMirror = spFor + lBins;
            for (int32_t k = 0; k < lBins; k++)
            {
                const C a = bDecimate ? spMirror[k] : spFor[k], b = bDecimate ? spFor[k] : spMirror[k];
                if (bDecimate)
                {
                    // (a - i b) / 2 for bin k, (a + i b) / 2 for conj(bin N - k).
                    spFor[k] = C {(a.R + b.I) / 2, (a.I - b.R) / 2};
                    spMirror[k] = C {(a.R - b.I) / 2, (a.I + b.R) / 2};
                }
                else
                {
                    // a + i b for bin k, conj(a) + i conj(b) for bin N - k.
                    spFor[k] = C {(a.R - b.I) * tInverse, (a.I + b.R) * tInverse};
                    spMirror[k] = C {(a.R + b.I) * tInverse, (b.R - a.I) * tInverse};
                }
            }
        }
        Items<C>(Mixed, lSize + 1);
    }
    else
        Mixed.Free();
    if (bPairs && bDecimate)
        MakePairRows();
    else
    {
        PairRows.Free();
        Turns.Free();
    }
    Items<C>(Spectrum, lBins);
    Items<C>(Product, lStep + 3);
    Items<T>(Windows, bDecimate ? int64_t(lFactor) * lStride : lSize);
    Items<T>(Lead, bDecimate ? lFactor - 1 : 0);
    Items<T>(Inputs, bDecimate ? lTaps : 0);
    Items<T>(Outputs, bDecimate ? 0 : lTaps);
    Reset();
}

// The decimator's pair factors for bins k < S / 2 in groups of 64-byte rows
// (see CombinePair), the turns e^(2 pi i k / N) in a row of their own, and
// the complex inverse of S points that takes the result.
template <class T>
void clFFTPhaseBank<T>::MakePairRows()
{
    constexpr int32_t lGroup = iPairRowGroup<T>;
    const int32_t lQuarter = lStep / 2;
    const int32_t lGroups = (lQuarter + lGroup - 1) / lGroup;
    const int32_t lPairs = lFactor / 2;
    C *spRows = Items<C>(PairRows, int64_t(lPairs) * lGroups * 4 * lGroup);
    C *spTurns = Items<C>(Turns, int64_t(lGroups) * lGroup);
    DSP->Zero(spRows, int32_t(int64_t(lPairs) * lGroups * 4 * lGroup));
    DSP->Zero(spTurns, lGroups * lGroup);
    const C *spPhases = static_cast<const C *>(PhaseSpectra.GetPtr());
    const int32_t lBins = lStep + 1;
    const double dTurn = 3.14159265358979323846 / double(lStep);
    for (int32_t k = 0; k < lQuarter; k++)
    {
        spTurns[k] = C {T(std::cos(dTurn * k)), T(std::sin(dTurn * k))};
        for (int32_t q = 0; q < lPairs; q++)
        {
            const C *spG = spPhases + int64_t(2 * q) * lBins, *spH = spG + lBins;
            C *spRow = spRows + (int64_t(q) * lGroups + k / lGroup) * 4 * lGroup + k % lGroup;
            spRow[0] = spG[k];
            spRow[lGroup] = spH[k];
            spRow[2 * lGroup] = C {spG[lStep - k].R, -spG[lStep - k].I};
            spRow[3 * lGroup] = C {spH[lStep - k].R, -spH[lStep - k].I};
        }
    }
    if (!HalfComplex)
        HalfComplex.reset(dspop_new());
    HalfComplex->FFTInitialize(lStep, false);
}

template <class T>
void clFFTPhaseBank<T>::Reset()
{
    InFifo.Reset();
    OutFifo.Reset();
    lQueued = 0;
    lLeft = 0;
    lFill = 0;
    lHalf = 1;
    DSP->Zero(static_cast<T *>(Windows.GetPtr()), bDecimate ? lFactor * lStride : 2 * lStep);
    if (bDecimate)
        DSP->Zero(static_cast<T *>(Lead.GetPtr()), lFactor - 1);
}

template <class T>
void clFFTPhaseBank<T>::Put(const T *tpSrc, int32_t lCount)
{
    if (lCount < 1)
        return;
    if (!bDecimate)
    {
        FifoPut(InFifo, tpSrc, lCount);
        lQueued += lCount;
        return;
    }
    const int32_t lBlock = lStep * lFactor;
    T *tpInputs = static_cast<T *>(Inputs.GetPtr());
    if (lFill > 0)
    {
        const int32_t lTake = std::min(lCount, lBlock - lFill);
        DSP->Copy(tpInputs + lFill, tpSrc, lTake);
        lFill += lTake;
        tpSrc += lTake;
        lCount -= lTake;
        if (lFill < lBlock)
            return;
        DecimateBlock(tpInputs);
        lFill = 0;
    }
    for (; lCount >= lBlock; lCount -= lBlock, tpSrc += lBlock)
        DecimateBlock(tpSrc);
    DSP->Copy(tpInputs, tpSrc, lCount);
    lFill = lCount;
}

template <class T>
bool clFFTPhaseBank<T>::Get(T *tpDst, int32_t lCount)
{
    if (bDecimate)
        return FifoGet(OutFifo, tpDst, lCount);
    const int32_t lBlock = lStep * lFactor;
    if (lCount < 0 || int64_t(lCount) > int64_t(lLeft) + int64_t(lQueued / lStep) * lBlock)
        return false;
    T *tpOutputs = static_cast<T *>(Outputs.GetPtr());
    const int32_t lTake = std::min(lCount, lLeft);
    DSP->Copy(tpDst, tpOutputs + (lBlock - lLeft), lTake);
    lLeft -= lTake;
    tpDst += lTake;
    lCount -= lTake;
    for (; lCount >= lBlock; lCount -= lBlock, tpDst += lBlock)
        InterpolateBlock(tpDst);
    if (lCount > 0)
    {
        InterpolateBlock(tpOutputs);
        DSP->Copy(tpDst, tpOutputs, lCount);
        lLeft = lBlock - lCount;
    }
    return true;
}

// Component p's outputs of this block are the valid half of its circular
// convolution with the window; output n L + p is component p's n. The
// components' inverse transforms go to Planes S apart, each over the
// invalid half of the one before (in order when the valid half comes first,
// else from the last), leaving the L valid halves in a row.
template <class T>
void clFFTPhaseBank<T>::InterpolateBlock(T *tpOut)
{
    const int32_t lBins = lStep + 1;
    T *tpWindow = static_cast<T *>(Windows.GetPtr());
    T *tpPlanes = static_cast<T *>(Planes.GetPtr());
    C *spSpectrum = static_cast<C *>(Spectrum.GetPtr());
    C *spProduct = static_cast<C *>(Product.GetPtr());
    const C *spPhases = static_cast<const C *>(PhaseSpectra.GetPtr());
    FifoGet(InFifo, tpWindow + int64_t(lHalf) * lStep, lStep);
    lQueued -= lStep;
    DSP->FFTRaw(spSpectrum, tpWindow);
    // New inputs in the second half: the window in order, its valid outputs
    // the second half; else both turned by S.
    const bool bSecond = lHalf != 0;
    if (bPairs)
    {
        // Pair q's two outputs side by side: the complex inverse of the
        // spectrum a + i b.
        const int32_t lPairs = lFactor / 2;
        C *spMixed = static_cast<C *>(Mixed.GetPtr());
        C *spPlanes = reinterpret_cast<C *>(tpPlanes);
        for (int32_t i = 0; i < lPairs; i++)
        {
            const int32_t q = bSecond ? lPairs - 1 - i : i;
            const C *spFor = spPhases + int64_t(2 * q) * lBins;
            DSP_LEVEL_CALL(SpreadPair, spMixed, spSpectrum, spFor, spFor + lBins, lStep);
            Complex->IFFTComplexRaw(spPlanes + int64_t(q) * lStep, spMixed);
        }
        Interleave(reinterpret_cast<C *>(tpOut), static_cast<const C *>(spPlanes + (bSecond ? lStep : 0)), lPairs,
                   lStep, lStep);
        lHalf ^= 1;
        return;
    }
    for (int32_t i = 0; i < lFactor; i++)
    {
        const int32_t p = bSecond ? lFactor - 1 - i : i;
        DSP->Mul(spProduct, spSpectrum, spPhases + int64_t(p) * lBins, lBins);
        DSP->IFFTOverwrite(tpPlanes + int64_t(p) * lStep, spProduct);
    }
    Interleave(tpOut, static_cast<const T *>(tpPlanes + (bSecond ? lStep : 0)), lFactor, lStep, lStep);
    lHalf ^= 1;
}

// Output n is the sum over p of component p convolved with the phase stream
// v_p[m] = x[m L - p]; the L - 1 inputs before the block give the first
// samples of the streams p >= 1.
template <class T>
void clFFTPhaseBank<T>::DecimateBlock(const T *tpInputs)
{
    const int32_t lBins = lStep + 1;
    T *tpWindows = static_cast<T *>(Windows.GetPtr());
    T *tpResult = static_cast<T *>(Planes.GetPtr());
    T *tpLead = static_cast<T *>(Lead.GetPtr());
    C *spSpectrum = static_cast<C *>(Spectrum.GetPtr());
    C *spProduct = static_cast<C *>(Product.GetPtr());
    const C *spPhases = static_cast<const C *>(PhaseSpectra.GetPtr());
    if (bPairs)
    {
        // Pair q: the streams 2q + 1 and 2q as the real and the imaginary
        // parts of one, x[m L - 2q - 1] and x[m L - 2q] side by side.
        const int32_t lPairs = lFactor / 2;
        const int32_t lSize = 2 * lStep;
        C *spWindows = reinterpret_cast<C *>(tpWindows);
        C *spMixed = static_cast<C *>(Mixed.GetPtr());
        C *spNew = spWindows + int64_t(lHalf) * lStep;
        for (int32_t q = 0; q < lPairs; q++)
            spNew[int64_t(q) * lSize] = C {tpLead[lFactor - 2 - 2 * q], q == 0 ? tpInputs[0] : tpLead[lFactor - 1 - 2 * q]};
        // L = 2: the window half is the inputs one sample late, as they lie.
        if (lFactor == 2)
            DSP->Copy(reinterpret_cast<T *>(spNew) + 1, tpInputs, lSize - 1);
        else
            SplitPairs(spNew, tpInputs, lFactor, lSize, lStep);
        const C *spRows = static_cast<const C *>(PairRows.GetPtr());
        const int64_t llRows = int64_t((lStep / 2 + iPairRowGroup<T> - 1) / iPairRowGroup<T>) * 4 * iPairRowGroup<T>;
        for (int32_t q = 0; q < lPairs; q++)
        {
            Complex->FFTComplexRaw(spMixed, spWindows + int64_t(q) * lSize);
            spMixed[lSize] = spMixed[0];
            const C *spFor = spPhases + int64_t(2 * q) * lBins;
            DSP_LEVEL_CALL(CombinePair, spSpectrum, spProduct, spMixed, spRows + q * llRows,
                           static_cast<const C *>(Turns.GetPtr()), spFor, spFor + lBins, lStep, q == 0,
                           q == lPairs - 1);
        }
        HalfComplex->IFFTComplexRaw(reinterpret_cast<C *>(tpResult), spSpectrum);
    }
    else
    {
        T *tpNew = tpWindows + int64_t(lHalf) * lStep;
        tpNew[0] = tpInputs[0];
        for (int32_t p = 1; p < lFactor; p++)
            tpNew[p * int64_t(lStride)] = tpLead[lFactor - 1 - p];
        Deinterleave(tpNew, tpInputs, lFactor, lStride, lStep);
        for (int32_t p = 0; p < lFactor; p++)
        {
            DSP->FFTRaw(spSpectrum, tpWindows + int64_t(p) * lStride);
            if (p == 0)
                DSP->Mul(spProduct, spSpectrum, spPhases, lBins);
            else
                DSP->MulAcc(spProduct, spSpectrum, spPhases + int64_t(p) * lBins, lBins);
        }
        DSP->IFFTOverwrite(tpResult, spProduct);
    }
    FifoPut(OutFifo, tpResult + (lHalf != 0 ? lStep : 0), lStep);
    DSP->Copy(tpLead, tpInputs + (int64_t(lStep) * lFactor - (lFactor - 1)), lFactor - 1);
    lHalf ^= 1;
}

template class clFFTPhaseBank<double>;
template class clFFTPhaseBank<float>;
