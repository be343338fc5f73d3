#include "dsp/resample/clFFTPhaseBank.h"

namespace
{

void FifoPut(clReBuffer &Fifo, const double *dpSrc, int32_t lCount) { Fifo.PutDouble(dpSrc, lCount); }
void FifoPut(clReBuffer &Fifo, const float *fpSrc, int32_t lCount) { Fifo.Put(fpSrc, lCount); }
bool FifoGet(clReBuffer &Fifo, double *dpDst, int32_t lCount) { return Fifo.GetDouble(dpDst, lCount); }
bool FifoGet(clReBuffer &Fifo, float *fpDst, int32_t lCount) { return Fifo.Get(fpDst, lCount); }

template <class T>
T *Items(clDSPAlloc &Alloc, int64_t llCount)
{
    return static_cast<T *>(Alloc.SetSize(llCount * int64_t(sizeof(T)), 64));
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
void clFFTPhaseBank<T>::Initialize(const T *tpTaps, int32_t lTaps, int32_t lNewFactor, bool bNewDecimate)
{
    bDecimate = bNewDecimate;
    lFactor = lNewFactor;
    lStep = lTaps / lNewFactor;
    const int32_t lSize = 2 * lStep;
    const int32_t lBins = lStep + 1;
    DSP->FFTInitialize(lSize, true);
    C *spPhases = Items<C>(PhaseSpectra, int64_t(lFactor) * lBins);
    T *tpBlock = Items<T>(Block, lSize);
    // Component p: h[p], h[p + L], ..., its spectrum carrying the forward
    // scale, so raw input spectra times it transform back to the convolution.
    for (int32_t p = 0; p < lFactor; p++)
    {
        DSP->Zero(tpBlock, lSize);
        for (int32_t j = 0; j < lStep; j++)
            tpBlock[j] = tpTaps[int64_t(j) * lFactor + p];
        DSP->FFT(spPhases + int64_t(p) * lBins, tpBlock);
    }
    Items<C>(Spectrum, lBins);
    Items<C>(Product, lBins);
    Items<T>(Tails, bDecimate ? lStep : int64_t(lFactor) * lStep);
    Items<T>(Inputs, bDecimate ? int64_t(lTaps) + lFactor - 1 : lStep);
    Items<T>(Outputs, bDecimate ? lStep : lTaps);
    Reset();
}

template <class T>
void clFFTPhaseBank<T>::Reset()
{
    InFifo.Reset();
    OutFifo.Reset();
    lQueued = 0;
    DSP->Zero(static_cast<T *>(Tails.GetPtr()), bDecimate ? lStep : lFactor * lStep);
    if (bDecimate)
        DSP->Zero(static_cast<T *>(Inputs.GetPtr()), lFactor - 1);
}

template <class T>
void clFFTPhaseBank<T>::Put(const T *tpSrc, int32_t lCount)
{
    if (lCount < 1)
        return;
    // Whole blocks of interpolator input go straight from the source while
    // nothing waits before them.
    if (!bDecimate && lQueued == 0)
    {
        for (; lCount >= lStep; lCount -= lStep, tpSrc += lStep)
            InterpolateBlock(tpSrc);
    }
    FifoPut(InFifo, tpSrc, lCount);
    lQueued += lCount;
    T *tpInputs = static_cast<T *>(Inputs.GetPtr());
    if (bDecimate)
    {
        // The L - 1 newest inputs of the last block stay in front of the next.
        const int32_t lBlock = lStep * lFactor;
        for (; lQueued >= lBlock; lQueued -= lBlock)
        {
            FifoGet(InFifo, tpInputs + lFactor - 1, lBlock);
            DecimateBlock();
            DSP->Copy(tpInputs, tpInputs + lBlock, lFactor - 1);
        }
    }
    else
    {
        for (; lQueued >= lStep; lQueued -= lStep)
        {
            FifoGet(InFifo, tpInputs, lStep);
            InterpolateBlock(tpInputs);
        }
    }
}

template <class T>
bool clFFTPhaseBank<T>::Get(T *tpDst, int32_t lCount)
{
    return FifoGet(OutFifo, tpDst, lCount);
}

// Overlap-add per component: its S outputs of this block are the first half
// of the transform plus the tail the last block left; the second half is the
// next tail. Output n L + p is component p's n.
template <class T>
void clFFTPhaseBank<T>::InterpolateBlock(const T *tpInputs)
{
    const int32_t lBins = lStep + 1;
    T *tpBlock = static_cast<T *>(Block.GetPtr());
    C *spSpectrum = static_cast<C *>(Spectrum.GetPtr());
    C *spProduct = static_cast<C *>(Product.GetPtr());
    const C *spPhases = static_cast<const C *>(PhaseSpectra.GetPtr());
    T *tpTails = static_cast<T *>(Tails.GetPtr());
    T *tpOut = static_cast<T *>(Outputs.GetPtr());
    DSP->Copy(tpBlock, tpInputs, lStep);
    DSP->Zero(tpBlock + lStep, lStep);
    DSP->FFTRaw(spSpectrum, tpBlock);
    for (int32_t p = 0; p < lFactor; p++)
    {
        T *tpTail = tpTails + int64_t(p) * lStep;
        DSP->Mul(spProduct, spSpectrum, spPhases + int64_t(p) * lBins, lBins);
        DSP->IFFT(tpBlock, spProduct);
        for (int32_t n = 0; n < lStep; n++)
            tpOut[int64_t(n) * lFactor + p] = tpBlock[n] + tpTail[n];
        DSP->Copy(tpTail, tpBlock + lStep, lStep);
    }
    FifoPut(OutFifo, tpOut, lStep * lFactor);
}

// Output n is the sum over p of component p convolved with the phase stream
// v_p[m] = x[m L - p]; the L - 1 inputs before the block give the first
// samples of the streams p >= 1.
template <class T>
void clFFTPhaseBank<T>::DecimateBlock()
{
    const int32_t lBins = lStep + 1;
    T *tpBlock = static_cast<T *>(Block.GetPtr());
    C *spSpectrum = static_cast<C *>(Spectrum.GetPtr());
    C *spProduct = static_cast<C *>(Product.GetPtr());
    const C *spPhases = static_cast<const C *>(PhaseSpectra.GetPtr());
    const T *tpNew = static_cast<const T *>(Inputs.GetPtr()) + lFactor - 1;
    T *tpTail = static_cast<T *>(Tails.GetPtr());
    T *tpOut = static_cast<T *>(Outputs.GetPtr());
    DSP->Zero(tpBlock + lStep, lStep);
    for (int32_t p = 0; p < lFactor; p++)
    {
        for (int32_t m = 0; m < lStep; m++)
            tpBlock[m] = tpNew[int64_t(m) * lFactor - p];
        DSP->FFTRaw(spSpectrum, tpBlock);
        if (p == 0)
            DSP->Mul(spProduct, spSpectrum, spPhases, lBins);
        else
            DSP->MulAcc(spProduct, spSpectrum, spPhases + int64_t(p) * lBins, lBins);
    }
    DSP->IFFT(tpBlock, spProduct);
    DSP->Add(tpOut, tpBlock, tpTail, lStep);
    DSP->Copy(tpTail, tpBlock + lStep, lStep);
    FifoPut(OutFifo, tpOut, lStep);
}

template class clFFTPhaseBank<double>;
template class clFFTPhaseBank<float>;
