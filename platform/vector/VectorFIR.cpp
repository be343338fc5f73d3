#include "platform/vector/VectorFIR.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "platform/Memory.h"
#include "platform/vector/VectorFIR_kernels.h"
#include "platform/ProcessorLevel.h"

namespace platform
{
namespace
{

// New samples per pass of the direct form.
constexpr int32_t lDirectChunk = 1024;
// Transform sizes go up to 2^26 points, with room for at least as many new
// samples per pass as taps: 2^25 taps at most.
constexpr int iMaxOrder = 26;
constexpr int32_t lMaxTaps = int32_t(1) << (iMaxOrder - 1);

// Tap counts from which the transform beats the direct form, measured with
// bench_vector_fir (BM_Form: blocks of 4096 in place, each level's direct form
// against FFTW, which picks its own kernels) on an AVX-512 machine:
//   float:  baseline 32, AVX 80, AVX2 64, AVX-512 160
//   double: baseline 24, AVX 64, AVX2 64, AVX-512 128
template <class T>
int32_t SwitchTaps()
{
    constexpr bool bFloat = sizeof(T) == sizeof(float);
    switch (DSPLevelActive())
    {
        case clDSPLevel::AVX512: return bFloat ? 160 : 128;
        case clDSPLevel::AVX2: return 64;
        case clDSPLevel::AVX: return bFloat ? 80 : 64;
        default: return bFloat ? 32 : 24;
    }
}

// Work of one overlap-save pass of 2^iOrder points, in arbitrary units; a
// direct multiply-add costs kappa of them (Kappa below).
double PassCost(int iOrder)
{
    return std::ldexp(double(iOrder), iOrder);
}

// The smallest transform order whose pass takes at least lTaps new samples
// (lTaps <= lMaxTaps).
int FirstOrder(int32_t lTaps)
{
    int iOrder = 1;
    while ((int64_t(1) << iOrder) < 2 * int64_t(lTaps))
        ++iOrder;
    return iOrder;
}

// The order from FirstOrder up to four times its size that costs least per
// output on whole passes.
int BestOrder(int32_t lTaps)
{
    const int iFirst = FirstOrder(lTaps);
    int iBest = iFirst;
    double dBest = 0.0;
    for (int iOrder = iFirst; iOrder <= std::min(iFirst + 2, iMaxOrder); ++iOrder)
    {
        const double dPerOutput = PassCost(iOrder) / double((int64_t(1) << iOrder) - lTaps + 1);
        if (iOrder == iFirst || dPerOutput < dBest)
        {
            iBest = iOrder;
            dBest = dPerOutput;
        }
    }
    return iBest;
}

// The cost of a direct multiply-add in pass units, such that both forms cost
// the same per output at the measured switch-over.
template <class T>
double Kappa()
{
    const int32_t lSwitch = SwitchTaps<T>();
    const int iOrder = BestOrder(lSwitch);
    return PassCost(iOrder) / (double((int64_t(1) << iOrder) - lSwitch + 1) * double(lSwitch));
}

size_t Padded(int64_t llCount)
{
    return size_t((llCount + 15) & ~int64_t(15));
}

}  // namespace

template <class T>
void VectorFIR<T>::clFree::operator()(T *tpBlock) const noexcept
{
    AlignedFree(tpBlock);
}

template <class T>
VectorFIR<T>::VectorFIR(VectorFIR &&Other) noexcept
{
    *this = std::move(Other);
}

template <class T>
VectorFIR<T> &VectorFIR<T>::operator=(VectorFIR &&Other) noexcept
{
    if (this != &Other)
    {
        lTaps = Other.lTaps;
        lChunk = Other.lChunk;
        iPasses = Other.iPasses;
        bChoose = Other.bChoose;
        dDirectCost = Other.dDirectCost;
        Block = std::move(Other.Block);
        tpRev = Other.tpRev;
        tpWork = Other.tpWork;
        lPos = Other.lPos;
        tpSpectrum = Other.tpSpectrum;
        tpOut = Other.tpOut;
        for (int i = 0; i < iMaxPasses; i++)
        {
            Passes[i].FFT = std::move(Other.Passes[i].FFT);
            Passes[i].tpResponse = Other.Passes[i].tpResponse;
            Passes[i].lChunk = Other.Passes[i].lChunk;
            Passes[i].dCost = Other.Passes[i].dCost;
        }
        Other.Release();
    }
    return *this;
}

template <class T>
VectorFIR<T>::~VectorFIR() = default;

template <class T>
void VectorFIR<T>::Release() noexcept
{
    lTaps = 0;
    lChunk = 0;
    iPasses = 0;
    bChoose = false;
    dDirectCost = 0.0;
    for (clPass &Pass : Passes)
        Pass = clPass();
    Block.reset();
    tpRev = tpWork = tpSpectrum = tpOut = nullptr;
    lPos = 0;
}

template <class T>
void VectorFIR<T>::Reset() noexcept
{
    if (!Ready())
        return;
    std::memset(tpWork, 0, size_t(lTaps - 1) * sizeof(T));
    lPos = 0;
}

template <class T>
VectorStatus VectorFIR<T>::Init(const T *tpTaps, int32_t lTapsSet, Form eForm)
{
    Release();
    if (lTapsSet < 1 || lTapsSet > lMaxTaps)
        return VectorStatus::BadSize;
    if (tpTaps == nullptr)
        return VectorStatus::BadArgument;
    const bool bTransform =
        eForm == Form::Transform || (eForm == Form::Auto && lTapsSet >= SwitchTaps<T>());
    const int iFirst = bTransform ? FirstOrder(lTapsSet) : 0;
    const int iLast = bTransform ? BestOrder(lTapsSet) : -1;
    const int64_t llSize = int64_t(1) << std::max(iLast, 0);
    const int32_t lChunkSet = bTransform ? int32_t(llSize - lTapsSet + 1) : lDirectChunk;

    const size_t uiRev = Padded(lTapsSet);
    // The direct form reads up to 16 values past the work area's samples.
    const size_t uiWork = Padded(int64_t(lTapsSet) - 1 + lChunkSet + 16);
    size_t uiResponses = 0;
    for (int iOrder = iFirst; iOrder <= iLast; iOrder++)
        uiResponses += Padded((int64_t(1) << iOrder) + 2);
    const size_t uiSpectrum = bTransform ? Padded(llSize + 2) : 0;
    const size_t uiOut = bTransform ? Padded(llSize) : 0;
    const size_t uiTotal = uiRev + uiWork + uiResponses + uiSpectrum + uiOut;
    Block.reset(static_cast<T *>(AlignedAlloc(uiTotal * sizeof(T), 64)));
    if (!Block)
        return VectorStatus::NoMemory;
    // The taps' padding and the work area start at zero; the transform areas
    // after them are written before they are read.
    std::memset(Block.get(), 0, (uiRev + uiWork) * sizeof(T));
    tpRev = Block.get();
    tpWork = tpRev + uiRev;

    if (bTransform)
    {
        tpSpectrum = tpWork + uiWork + uiResponses;
        tpOut = tpSpectrum + uiSpectrum;
        T *tpResponse = tpWork + uiWork;
        for (int iOrder = iFirst; iOrder <= iLast; iOrder++)
        {
            clPass &Pass = Passes[iOrder - iFirst];
            Pass.FFT.reset(new (std::nothrow) VectorFFT<T>);
            const VectorStatus eStatus = Pass.FFT ? Pass.FFT->Init(iOrder, true) : VectorStatus::NoMemory;
            if (eStatus != VectorStatus::Ok)
            {
                Release();
                return eStatus == VectorStatus::NoMemory ? VectorStatus::NoMemory
                                                         : VectorStatus::PlanFailed;
            }
            const int64_t llPassSize = int64_t(1) << iOrder;
            Pass.tpResponse = tpResponse;
            Pass.lChunk = int32_t(llPassSize - lTapsSet + 1);
            Pass.dCost = PassCost(iOrder);
            tpResponse += Padded(llPassSize + 2);
        }
        iPasses = iLast - iFirst + 1;
        bChoose = eForm == Form::Auto;
        dDirectCost = Kappa<T>() * double(lTapsSet);
    }
    lChunk = lChunkSet;
    lTaps = lTapsSet;
    LoadTaps(tpTaps);
    return VectorStatus::Ok;
}

template <class T>
VectorStatus VectorFIR<T>::SetTaps(const T *tpTaps) noexcept
{
    if (!Ready())
        return VectorStatus::NoState;
    if (tpTaps == nullptr)
        return VectorStatus::BadArgument;
    LoadTaps(tpTaps);
    return VectorStatus::Ok;
}

// The reversed taps of the direct form and, for the transform form, the
// spectrum of h zero-padded to each size (with the 1/N of the inverse),
// made in the output block. N is a power of two, so h / N transforms to
// exactly the spectrum of h over N, in L products rather than N + 2.
template <class T>
void VectorFIR<T>::LoadTaps(const T *tpTaps) noexcept
{
    T *const tpReversed = tpRev;
    const int32_t lCount = lTaps;
    for (int32_t k = 0; k < lCount; k++)
        tpReversed[k] = tpTaps[lCount - 1 - k];
    if (iPasses == 0)
        return;
    T *const tpPadded = tpOut;
    const int32_t lLargest = Passes[iPasses - 1].FFT->Size();
    std::fill(tpPadded + lCount, tpPadded + lLargest, T(0));
    for (int i = 0; i < iPasses; i++)
    {
        clPass &Pass = Passes[i];
        const T tScale = T(1) / T(Pass.FFT->Size());
        for (int32_t k = 0; k < lCount; k++)
            tpPadded[k] = tpTaps[k] * tScale;
        Pass.FFT->ForwardReal(Pass.tpResponse, tpPadded, false);
    }
}

// Overlap-save: the start of the work area, [history | lCount new samples |
// zeros], is one transform block; its outputs from the history's length on
// are the linear convolution.
template <class T>
void VectorFIR<T>::TransformChunk(const clPass &Pass, T *tpDst, int32_t lCount)
{
    const int32_t lSize = Pass.FFT->Size();
    const int32_t lHist = lTaps - 1;
    std::fill(tpWork + lHist + lCount, tpWork + lSize, T(0));
    Pass.FFT->ForwardReal(tpSpectrum, tpWork, false);
    DSP_LEVEL_CALL(VectorFIRSpectrum, tpSpectrum, Pass.tpResponse, lSize);
    // The spectrum is scratch: the inverse runs on it, not on a copy.
    Pass.FFT->InverseRealOverwrite(tpOut, tpSpectrum);
    std::memcpy(tpDst, tpOut + lHist, size_t(lCount) * sizeof(T));
}

template <class T>
T *VectorFIR<T>::Place(const T *tpSrc, int32_t lCount, bool bToStart)
{
    const int32_t lHist = lTaps - 1;
    if (lPos > 0 && (bToStart || lPos + lCount > lChunk))
    {
        std::memmove(tpWork, tpWork + lPos, size_t(lHist) * sizeof(T));
        lPos = 0;
    }
    T *tpWindow = tpWork + lPos;
    // The chunk is read before its outputs are written: in place is safe.
    std::memcpy(tpWindow + lHist, tpSrc, size_t(lCount) * sizeof(T));
    return tpWindow;
}

// Each chunk goes in after the history; the window [history | chunk] is
// filtered where it lies, so the history moves only for a transform chunk
// (which reads the window from the start of the work area) or a chunk that
// would run past its end. The kernels see the same windows and chunk sizes
// wherever the history lies.
template <class T>
void VectorFIR<T>::Run(T *tpDst, const T *tpSrc, int32_t lCount)
{
    int32_t lDone = 0;
    while (lDone < lCount)
    {
        const int32_t lRun = std::min(lChunk, lCount - lDone);
        // The smallest transform that takes the chunk, unless the direct
        // form costs less for it.
        int iPass = 0;
        while (iPass < iPasses && Passes[iPass].lChunk < lRun)
            ++iPass;
        const bool bTransform =
            iPass < iPasses && (!bChoose || Passes[iPass].dCost < dDirectCost * double(lRun));
        const T *tpWindow = Place(tpSrc + lDone, lRun, bTransform);
        if (bTransform)
            TransformChunk(Passes[iPass], tpDst + lDone, lRun);
        else
            DSP_LEVEL_CALL(VectorFIRDirect, tpDst + lDone, tpWindow, tpRev, lTaps, lRun);
        lPos += lRun;
        lDone += lRun;
    }
}

template <class T>
VectorStatus VectorFIR<T>::Filter(T *tpDst, const T *tpSrc, int32_t lCount, T *tpDelay)
{
    if (!Ready())
        return VectorStatus::NoState;
    if (lCount < 0)
        return VectorStatus::BadSize;
    if (lCount == 0)
        return VectorStatus::Ok;
    const int32_t lHist = lTaps - 1;
    if (lHist > 0)
        std::memcpy(tpWork, tpDelay, size_t(lHist) * sizeof(T));
    lPos = 0;
    Run(tpDst, tpSrc, lCount);
    if (lHist > 0)
        std::memcpy(tpDelay, tpWork + lPos, size_t(lHist) * sizeof(T));
    return VectorStatus::Ok;
}

template <class T>
VectorStatus VectorFIR<T>::Filter(T *tpDst, const T *tpSrc, int32_t lCount)
{
    if (!Ready())
        return VectorStatus::NoState;
    if (lCount < 0)
        return VectorStatus::BadSize;
    if (lCount > 0)
        Run(tpDst, tpSrc, lCount);
    return VectorStatus::Ok;
}

// A one-sample call runs the direct form unless a transform is forced or, by
// the model, costs less for one output; then they go one at a time.
template <class T>
VectorStatus VectorFIR<T>::FilterSingly(T *tpDst, const T *tpSrc, int32_t lCount)
{
    if (!Ready())
        return VectorStatus::NoState;
    if (lCount < 0)
        return VectorStatus::BadSize;
    const bool bTransformEach = iPasses > 0 && (!bChoose || Passes[0].dCost < dDirectCost);
    for (int32_t lDone = 0; lDone < lCount;)
    {
        if (bTransformEach)
        {
            Run(tpDst + lDone, tpSrc + lDone, 1);
            ++lDone;
            continue;
        }
        const int32_t lRun = std::min(lChunk, lCount - lDone);
        const T *tpWindow = Place(tpSrc + lDone, lRun, false);
        DSP_LEVEL_CALL(VectorFIRSingles, tpDst + lDone, tpWindow, tpRev, lTaps, lRun);
        lPos += lRun;
        lDone += lRun;
    }
    return VectorStatus::Ok;
}

template class VectorFIR<float>;
template class VectorFIR<double>;

}  // namespace platform
