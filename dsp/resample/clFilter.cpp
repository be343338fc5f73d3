/*
 * Filters a stream of real samples with a long FIR by block FFT convolution, overlap-add or
 * overlap-save. A set-up call fixes precision and sizes and stores the filter's spectrum, either
 * from an impulse response or from a response on a grid of M/2 + 1 bins that is turned into M
 * windowed taps. Put cuts the input into blocks, multiplies each block's spectrum by the filter's
 * and queues the result for Get. Block and WorkSpectrum are scratch that carries nothing from one
 * call to the next, while the history lives in OverlapBuf and the two FIFOs, so the response can
 * be replaced between two Puts without stopping the stream.
 */
#include "dsp/resample/clFilter.h"

#include <bit>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "core/clException.h"
#include "dsp/resample/clFilterCuda.h"

namespace
{

// Reserve makes no buffer of this size or above, which also keeps the item count within int32_t.
constexpr int64_t kMaxFifoBytes = int64_t(1) << 30;

template <class T>
using ComplexOf = std::conditional_t<std::is_same_v<T, double>, CplxD, CplxF>;

}  // namespace

// ---- FIFOs --------------------------------------------------------------

void clFilter::clFifo::Reserve(int32_t lItems, int32_t lItemSize)
{
    // Rounds the request up to a power of two in bytes: 96 doubles need 768 bytes and get 1024,
    // room for 128. A FIFO that holds items is left alone, because replacing the buffer and
    // zeroing the positions would lose them; a buffer that is already large enough is kept.
    int64_t lBytes = 1;
    while (lBytes < int64_t(lItems) * lItemSize)
        lBytes <<= 1;
    if (lCount != 0 || lBytes >= kMaxFifoBytes || lBytes <= Buffer.GetSize())
        return;
    Buffer.SetSize(lBytes, 64);
    lSize = int32_t(lBytes / lItemSize);
    lPutPos = lGetPos = 0;
}

void clFilter::clFifo::Release()
{
    Reset();
    lSize = 0;
    Buffer.Free();
}

// ---- Life cycle -----------------------------------------------------------

clFilter *clFilter::Create()
{
    // The caller owns the object returned. A negative device number selects the implementation in
    // this class.
    if (clFilterCuda::SelectDevice() >= 0)
        return new clFilterCuda();
    return new clFilter();
}

clFilter::clFilter()
{
    // The first object stays in a unique_ptr until the second exists: if the second dspop_new()
    // throws, the destructor does not run for the half-built filter, and only the unique_ptr can
    // free the first.
    std::unique_ptr<clDSPOp> Filtering(dspop_new());
    DesignDSP = dspop_new();
    DSP = Filtering.release();
}

clFilter::~clFilter()
{
    // Release still uses both transform objects, so it has to come before the deletes.
    Release();
    delete DesignDSP;
    delete DSP;
}

void clFilter::Release()
{
    // With both flags down, Get returns false, and Put and the response setters throw, until a
    // set-up succeeds. iType and the sizes survive here; Uninitialize clears them as well.
    bReady = false;
    bSized = false;
    lElementSize = 0;
    DSP->FFTUninitialize();
    DesignDSP->FFTUninitialize();
    Window.Free();
    OverlapBuf.Free();
    Block.Free();
    Spectrum.Free();
    WorkSpectrum.Free();
    InFifo.Release();
    OutFifo.Release();
}

void clFilter::Uninitialize()
{
    Release();
    iType = 0;
    SetSizes(0, 0, 0, 0);
}

bool clFilter::SetSizes(int64_t lLengthM, int64_t lSizeN, int64_t lOverlapV, int32_t iNewType)
{
    // Checked in 64 bits before the casts below, and a refusal changes nothing. A non-empty
    // transform needs at least one new sample per block, while size 0 with overlap 0 passes, which
    // is how Uninitialize clears the sizes. N = 64 with V = 48 gives a hop of 16, a half of 32 and
    // 33 bins.
    if (lSizeN > INT32_MAX || lSizeN - lOverlapV < (lSizeN > 0 ? 1 : 0) || lOverlapV < 0)
        return false;
    iType = iNewType;
    lDesignLength = int32_t(lLengthM);
    lFFTSize = int32_t(lSizeN);
    lHalfSize = lFFTSize / 2;
    lOverlap = int32_t(lOverlapV);
    lHop = lFFTSize - lOverlap;
    lDesignBins = lFFTSize > 0 ? lDesignLength / 2 + 1 : 0;
    lFilterBins = lFFTSize > 0 ? lHalfSize + 1 : 0;
    return true;
}

template <class T>
void clFilter::Allocate(int32_t lWindowItems)
{
    const int64_t lBins = lFilterBins;
    // Records the precision of the set-up. The buffers are untyped, so the later calls compare
    // their own sample size with this before casting them.
    lElementSize = int32_t(sizeof(T));
    OverlapBuf.SetSize(int64_t(lOverlap) * int64_t(sizeof(T)), 64);
    Block.SetSize(int64_t(lFFTSize) * int64_t(sizeof(T)), 64);
    Spectrum.SetSize(lBins * int64_t(sizeof(ComplexOf<T>)), 64);
    WorkSpectrum.SetSize(lBins * int64_t(sizeof(ComplexOf<T>)), 64);
    Window.SetSize(int64_t(lWindowItems) * int64_t(sizeof(T)), 64);
}

template <class T>
void clFilter::StartStream()
{
    // A zero history makes the first block see silence before the stream.
    DSP->Zero(static_cast<T *>(OverlapBuf.GetPtr()), lOverlap);
    InFifo.Release();
    OutFifo.Release();
    // Room for two blocks each way: streams that move up to a block per
    // call never grow the FIFOs.
    const int32_t lBlockSize = GetBlockSize();
    InFifo.Reserve(2 * lBlockSize, int32_t(sizeof(T)));
    OutFifo.Reserve(2 * lBlockSize, int32_t(sizeof(T)));
    // Set last, so an exception from a reservation leaves the filter not ready.
    bReady = true;
}

void clFilter::Reset()
{
    if (!bReady)
        return;
    // The element size alone tells which type the overlap holds. The filter spectrum is left as it
    // is, so streaming can go on at once.
    if (lElementSize == int32_t(sizeof(double)))
        DSP->Zero(static_cast<double *>(OverlapBuf.GetPtr()), lOverlap);
    else
        DSP->Zero(static_cast<float *>(OverlapBuf.GetPtr()), lOverlap);
    InFifo.Reset();
    OutFifo.Reset();
}

int32_t clFilter::GetBlockSize()
{
    // Overlap-add always advances by half a transform, the other half being room for the tail;
    // overlap-save advances by the N - V samples its history leaves free.
    return iType == OverlapAdd ? lHalfSize : lHop;
}

int32_t clFilter::GetOverlapLength()
{
    return lFFTSize - GetBlockSize();
}

bool clFilter::IsAccelerated()
{
    return false;
}

// ---- Set-up from an impulse response ---------------------------------------

template <class T>
bool clFilter::InitializeT(const T *tpImpulse, int32_t lLength, int32_t iNewType)
{
    Release();
    iType = iNewType;
    if (tpImpulse == nullptr)
        return false;
    const int64_t lPower = clDSPOp::ToPowerOfTwo(lLength);
    // For a power of 128, overlap-add takes N = 256 and V = 128, and overlap-save N = 512 and V =
    // 384, so both advance by 128 samples. Short filters are raised to N = 64.
    int64_t lSizeN = (iNewType == OverlapAdd ? 2 : 4) * lPower;
    if (lSizeN <= 64)
        lSizeN = 64;
    const int64_t lOverlapV = iNewType == OverlapAdd ? lSizeN / 2 : 3 * (lSizeN / 4);
    // A filter of n taps leaves a tail of n - 1 samples, which must fit in the overlap.
    if (int64_t(lLength) - 1 > lOverlapV || !SetSizes(lSizeN, lSizeN, lOverlapV, iNewType))
        return false;
    // The transform refuses sizes it cannot take before anything is allocated.
    DSP->FFTInitialize(lFFTSize, true);
    Allocate<T>(lFFTSize);
    // Window serves here only as a zero-padded copy of the taps. Freeing it afterwards and leaving
    // bSized false keeps the response setters, which need a real window and the design transform,
    // from running on this kind of set-up.
    T *tpScratch = static_cast<T *>(Window.GetPtr());
    DSP->Zero(tpScratch, lFFTSize);
    DSP->Copy(tpScratch, tpImpulse, lLength);
    SetImpulseResponse(tpScratch, true);
    Window.Free();
    StartStream<T>();
    return true;
}

bool clFilter::Initialize(const double *dpImpulse, int32_t lLength, int32_t iNewType)
{
    return InitializeT(dpImpulse, lLength, iNewType);
}

bool clFilter::InitializeFloat(const float *fpImpulse, int32_t lLength, int32_t iNewType)
{
    return InitializeT(fpImpulse, lLength, iNewType);
}

template <class T, class C>
void clFilter::SetImpulseResponseT(const T *tpBlock, bool bRaw)
{
    // Without this check the spectrum and the transform would be used with the wrong element type.
    if (lElementSize != int32_t(sizeof(T)))
        throw clXFilter("clFilter::SetImpulseResponse(): precision differs from the set-up");
    C *spH = static_cast<C *>(Spectrum.GetPtr());
    DSP->FFT(spH, tpBlock);
    // Designed taps take the forward scale once more here; taps handed in directly have only the
    // one the transform applies.
    if (!bRaw)
        DSP->Mul(spH, T(DSP->FFTGetScale()), lFilterBins);
}

void clFilter::SetImpulseResponse(const double *dpBlock, bool bRaw)
{
    SetImpulseResponseT<double, CplxD>(dpBlock, bRaw);
}

void clFilter::SetImpulseResponse(const float *fpBlock, bool bRaw)
{
    SetImpulseResponseT<float, CplxF>(fpBlock, bRaw);
}

// ---- Streaming ------------------------------------------------------------

template <class T, class C>
void clFilter::FilterBlock(const C *spSpectrum)
{
    T *tpBlock = static_cast<T *>(Block.GetPtr());
    T *tpOverlap = static_cast<T *>(OverlapBuf.GetPtr());
    C *spWork = static_cast<C *>(WorkSpectrum.GetPtr());
    // The stored H carries the forward scale; a caller's raw spectrum takes
    // the scaled transform instead. The scale is a power of two, so either
    // way the products are those of scaled block times raw H.
    const auto Forward = [&]
    {
        // The transform back lands in tpBlock again, so whatever is needed from the input block
        // must be saved before Forward runs.
        if (spSpectrum != nullptr)
            DSP->FFTOverwrite(spWork, tpBlock);
        else
            DSP->FFTRaw(spWork, tpBlock);
        DSP->Mul(spWork, spSpectrum != nullptr ? spSpectrum : static_cast<const C *>(Spectrum.GetPtr()), lFilterBins);
        DSP->IFFT(tpBlock, spWork);
    };
    if (iType == OverlapSave)
    {
        // The block holds the previous V samples and S new ones; the output
        // is taken from V/2 on, past the samples the circular wrap spoils.
        DSP->Copy(tpBlock, tpOverlap, lOverlap);
        // The last V samples of the block become the next history; with N = 64 and V = 48 these
        // are samples 16 to 63. This must follow the copy above, since part of them is older
        // history, and precede Forward, which overwrites the block.
        DSP->Copy(tpOverlap, tpBlock + lHop, lOverlap);
        Forward();
        // Reading from V/2 instead of V delays the output by V/2 samples: with V = 48 and 16 new
        // samples, outputs 24 to 39 are taken while the first new input sits at 48. The rest of
        // the block is dropped.
        FifoPut(OutFifo, tpBlock + lOverlap / 2, lHop);
        return;
    }
    // The zero half gives the tail of the convolution somewhere to go; without it the tail would
    // wrap round onto the start of the block.
    DSP->Zero(tpBlock + lHalfSize, lHalfSize);
    Forward();
    // The first half is completed by the tail of the block before, then this block's own tail
    // replaces it. Swapping the two steps would add the new tail to its own block.
    DSP->Add(tpBlock, tpOverlap, lHalfSize);
    DSP->Copy(tpOverlap, tpBlock + lHalfSize, lHalfSize);
    FifoPut(OutFifo, tpBlock, lHalfSize);
}

template <class T, class C>
void clFilter::PutT(const T *tpSrc, int32_t lCount, const C *spSpectrum)
{
    // A caller's spectrum is accepted for overlap-save only; the stored one works with both types.
    // The set-up calls do not refuse other type values, so they are caught here.
    if (spSpectrum != nullptr ? iType != OverlapSave : iType != OverlapSave && iType != OverlapAdd)
        throw clXFilter("clFilter::Put(): unsupported convolution type");
    if (!bReady)
        throw clXFilter("clFilter::Put(): not initialized");
    if (lElementSize != int32_t(sizeof(T)))
        throw clXFilter("clFilter::Put(): precision differs from the set-up");
    const int32_t lStep = GetBlockSize();
    // New samples go behind the V history samples for overlap-save, and to the start of the block
    // for overlap-add.
    T *tpIn = static_cast<T *>(Block.GetPtr()) + (iType == OverlapSave ? lOverlap : 0);
    // Whole blocks go straight from the source while nothing waits before them.
    if (InFifo.Count() == 0)
    {
        // With a step of 16 and an empty FIFO, 40 samples run as two blocks and leave 8 queued; a
        // following Put of 10 makes 18, runs one more block and leaves 2. If samples were already
        // waiting, this shortcut would overtake them.
        for (; lCount >= lStep; lCount -= lStep, tpSrc += lStep)
        {
            DSP->Copy(tpIn, tpSrc, lStep);
            FilterBlock<T>(spSpectrum);
        }
    }
    FifoPut(InFifo, tpSrc, lCount);
    while (FifoGet(InFifo, tpIn, lStep))
        FilterBlock<T>(spSpectrum);
}

void clFilter::Put(const double *dpSrc, int32_t lCount, const CplxD *spSpectrum)
{
    // PutT reads a null pointer as a request for the stored filter, so a missing spectrum has to
    // be stopped here. A given one must hold N/2 + 1 bins.
    if (spSpectrum == nullptr)
        throw clXFilter("clFilter::Put(): no spectrum");
    PutT(dpSrc, lCount, spSpectrum);
}

void clFilter::Put(const float *fpSrc, int32_t lCount, const CplxF *spSpectrum)
{
    if (spSpectrum == nullptr)
        throw clXFilter("clFilter::Put(): no spectrum");
    PutT(fpSrc, lCount, spSpectrum);
}

void clFilter::Put(const double *dpSrc, int32_t lCount)
{
    // The cast gives the null pointer a type, from which the template takes the complex type.
    PutT(dpSrc, lCount, static_cast<const CplxD *>(nullptr));
}

void clFilter::Put(const float *fpSrc, int32_t lCount)
{
    PutT(fpSrc, lCount, static_cast<const CplxF *>(nullptr));
}

template <class T>
bool clFilter::GetT(T *tpDst, int32_t lCount)
{
    // Asking a filter that is not set up for output is answered with false, whereas Put throws.
    if (!bReady)
        return false;
    if (lElementSize != int32_t(sizeof(T)))
        throw clXFilter("clFilter::Get(): precision differs from the set-up");
    return FifoGet(OutFifo, tpDst, lCount);
}

bool clFilter::Get(double *dpDst, int32_t lCount)
{
    return GetT(dpDst, lCount);
}

bool clFilter::Get(float *fpDst, int32_t lCount)
{
    return GetT(fpDst, lCount);
}

// ---- Designed responses ---------------------------------------------------

template <class T>
void clFilter::NeedSized(const char *cpMethod) const
{
    // Only InitializeSized sets bSized; a set-up from an impulse response has neither a window nor
    // a design transform.
    if (!bSized || lElementSize != int32_t(sizeof(T)))
        throw clXFilter(std::string(cpMethod) + ": no sized set-up");
}

template <class T>
bool clFilter::InitializeSizedT(int32_t lLength, const T *tpMagnitude, T tOverlap, T tParameter,
                                int32_t iWindowKind, int32_t iNewType)
{
    Release();
    iType = iNewType;
    // The design transform has lLength points, so only powers of two from 2 up are taken. iType
    // already holds the new value when this fails.
    if (lLength < 2 || !std::has_single_bit(uint32_t(lLength)) || iWindowKind < Rectangular || iWindowKind > DolphChebyshev)
        return false;
    const int64_t lSizeN = (iNewType == OverlapAdd ? 2 : 4) * int64_t(lLength);
    int64_t lOverlapV = lSizeN / 2;
    // Overlap-add ignores tOverlap and keeps V at half the transform. Otherwise V is the rounded
    // share of N: 256 taps give N = 1024, and 0.75 of it V = 768 with a hop of 256. The negated
    // range test also turns away NaN.
    if (iNewType != OverlapAdd)
    {
        T tOverlapV;
        if constexpr (std::is_same_v<T, double>)
            tOverlapV = std::fma(double(lSizeN), tOverlap, 0.5);
        else
            tOverlapV = float(lSizeN) * tOverlap + 0.5f;
        // At least one new sample per block.
        if (!(tOverlapV >= T(0) && tOverlapV < T(lSizeN)))
            return false;
        lOverlapV = int64_t(tOverlapV);
    }
    if (!SetSizes(lLength, lSizeN, lOverlapV, iNewType))
        return false;
    // Both transforms are set up before any buffer is allocated, so a size they refuse costs no
    // memory.
    DSP->FFTInitialize(lFFTSize, true);
    DesignDSP->FFTInitialize(lDesignLength, true);
    Allocate<T>(lDesignLength);
    T *tpWindow = static_cast<T *>(Window.GetPtr());
    switch (iWindowKind)
    {
        case Rectangular: DSP->Set(tpWindow, T(1), lDesignLength); break;
        case Kaiser: DSP->WinKaiser(tpWindow, tParameter, lDesignLength); break;
        case KaiserSymmetric: DSP->WinKaiserSym(tpWindow, tParameter, lDesignLength); break;
        default: DSP->WinDolphChebyshev(tpWindow, tParameter, lDesignLength); break;
    }
    // The ratio N / M, 2 for overlap-add and 4 otherwise, makes up for designing at M points and
    // filtering at N. Kept in the window, it is applied together with it.
    DSP->Mul(tpWindow, T(lFFTSize / lDesignLength), lDesignLength);
    // Must be set before the response is, because SetMagnitudeResponse checks it through
    // NeedSized. bReady follows only in StartStream, once a filter is in place.
    bSized = true;
    if (tpMagnitude != nullptr)
    {
        SetMagnitudeResponse(tpMagnitude);
    }
    else
    {
        // Flat gains have a single tap as their impulse response, which the centring puts at M/2:
        // without a magnitude the filter is a delay of M/2 samples.
        clDSPAlloc Gains;
        T *tpGains = static_cast<T *>(Gains.SetSize(int64_t(lDesignBins) * int64_t(sizeof(T)), 64));
        DSP->Set(tpGains, T(1), lDesignBins);
        SetMagnitudeResponse(tpGains);
    }
    StartStream<T>();
    return true;
}

bool clFilter::InitializeSized(int32_t lLength, const double *dpMagnitude, double dOverlap,
                               double dWindowParameter, int32_t iWindowKind, int32_t iNewType)
{
    return InitializeSizedT(lLength, dpMagnitude, dOverlap, dWindowParameter, iWindowKind, iNewType);
}

bool clFilter::InitializeSized(int32_t lLength, const float *fpMagnitude, float fOverlap,
                               float fWindowParameter, int32_t iWindowKind, int32_t iNewType)
{
    return InitializeSizedT(lLength, fpMagnitude, fOverlap, fWindowParameter, iWindowKind, iNewType);
}

bool clFilter::InitializeDefaultFloat(int32_t lLength)
{
    // The overlap of 0.75 has no effect with OverlapAdd, which fixes V at half the transform.
    return InitializeSized(lLength, static_cast<const float *>(nullptr), 0.75f, std::ldexp(1.0f, -24),
                           DolphChebyshev, OverlapAdd);
}

bool clFilter::InitializeDefault(int32_t lLength)
{
    return InitializeSized(lLength, static_cast<const double *>(nullptr), 0.75, std::ldexp(1.0, -24),
                           DolphChebyshev, OverlapAdd);
}

template <class T, class C>
void clFilter::SetMagnitudeResponseT(const T *tpGains)
{
    NeedSized<T>("clFilter::SetMagnitudeResponse()");
    const int32_t lHalfM = lDesignLength / 2;
    clDSPAlloc Scratch;
    T *tpScratch = static_cast<T *>(Scratch.SetSize(int64_t(lDesignLength) * int64_t(sizeof(T)), 64));
    // Spectrum is borrowed for the M/2 + 1 gains, which fit since N is at least 2 M;
    // SetImpulseResponse overwrites it at the end. Gains without an imaginary part give a sequence
    // symmetric about sample 0.
    C *spBins = static_cast<C *>(Spectrum.GetPtr());
    for (int32_t k = 0; k < lDesignBins; k++)
        spBins[k] = C {tpGains[k], T(0)};
    T *tpBlock = static_cast<T *>(Block.GetPtr());
    // Clears the whole block so that the samples from M to N - 1 stay zero behind the taps.
    DSP->Zero(tpBlock, lFFTSize);
    DesignDSP->IFFT(tpScratch, spBins);
    // Centre the zero-phase sequence on M/2.
    DSP->Copy(tpBlock, tpScratch + lHalfM, lHalfM);
    // The halves change places: for M = 8 the order becomes 4 5 6 7 0 1 2 3, so the centre tap
    // lands on index 4 and the filter delays by M/2 samples.
    DSP->Copy(tpBlock + lHalfM, tpScratch, lHalfM);
    DSP->Mul(tpBlock, static_cast<const T *>(Window.GetPtr()), lDesignLength);
    SetImpulseResponse(tpBlock, false);
}

void clFilter::SetMagnitudeResponse(const double *dpGains)
{
    SetMagnitudeResponseT<double, CplxD>(dpGains);
}

void clFilter::SetMagnitudeResponse(const float *fpGains)
{
    SetMagnitudeResponseT<float, CplxF>(fpGains);
}

template <class T, class C>
void clFilter::SetComplexResponseT(const C *spSpectrum, bool bWindow)
{
    NeedSized<T>("clFilter::SetComplexResponse()");
    T *tpBlock = static_cast<T *>(Block.GetPtr());
    DSP->Zero(tpBlock, lFFTSize);
    // Unlike the magnitude path, the taps are not centred: the caller's phase decides where the
    // response lies within the M samples, and any part before time 0 wraps to their end.
    DesignDSP->IFFT(tpBlock, spSpectrum);
    if (bWindow)
        DSP->Mul(tpBlock, static_cast<const T *>(Window.GetPtr()), lDesignLength);
    SetImpulseResponse(tpBlock, false);
}

void clFilter::SetComplexResponse(const CplxD *spSpectrum, bool bWindow)
{
    SetComplexResponseT<double>(spSpectrum, bWindow);
}

void clFilter::SetComplexResponse(const CplxF *spSpectrum, bool bWindow)
{
    SetComplexResponseT<float>(spSpectrum, bWindow);
}

template <class T, class C>
void clFilter::GetComplexResponseT(C *spSpectrum, const char *cpMethod)
{
    NeedSized<T>(cpMethod);
    T *tpBlock = static_cast<T *>(Block.GetPtr());
    // Goes back through the taps, because the stored spectrum has N/2 + 1 bins and the caller
    // expects M/2 + 1. Designed taps lie in the first M samples, so only those are rescaled and
    // transformed. The stream is not disturbed, as Block is free between Puts.
    DSP->IFFT(tpBlock, static_cast<const C *>(Spectrum.GetPtr()));
    DSP->Mul(tpBlock, T(1.0 / DSP->FFTGetScale()), lDesignLength);
    DesignDSP->FFTOverwrite(spSpectrum, tpBlock);
}

void clFilter::GetComplexResponse(CplxD *spSpectrum)
{
    GetComplexResponseT<double>(spSpectrum, "clFilter::GetComplexResponse()");
}

void clFilter::GetComplexResponse(CplxF *spSpectrum)
{
    GetComplexResponseT<float>(spSpectrum, "clFilter::GetComplexResponse()");
}

template <class T, class C>
void clFilter::GetRealResponseT(T *tpValues)
{
    // WorkSpectrum has N/2 + 1 bins, more than the M/2 + 1 written here.
    C *spWork = static_cast<C *>(WorkSpectrum.GetPtr());
    GetComplexResponseT<T>(spWork, "clFilter::GetRealResponse()");
    // The phase counts: the M/2 delay of a response set by magnitude multiplies bin k by (-1)^k,
    // so its real parts alternate in sign from bin to bin.
    for (int32_t k = 0; k < lDesignBins; k++)
        tpValues[k] = spWork[k].R;
}

void clFilter::GetRealResponse(double *dpValues)
{
    GetRealResponseT<double, CplxD>(dpValues);
}

void clFilter::GetRealResponse(float *fpValues)
{
    GetRealResponseT<float, CplxF>(fpValues);
}

template <class T>
bool clFilter::DesignT(T tPass, T tStop, T tAttenuation, T tOverlap, bool bHighpass)
{
    constexpr bool bDouble = std::is_same_v<T, double>;
    // Equal edges would leave no transition band to divide by; written as negations, the tests
    // also refuse NaN.
    if (bHighpass ? !(tPass > tStop) : !(tPass < tStop))
        return false;
    // The length estimate below has attenuation minus 8 as its numerator, so it is positive only
    // above 8 dB.
    if (!(tAttenuation > T(8)))
        return false;
    const T tWidth = std::fabs(tStop - tPass);
    // Kaiser's empirical formula for the window's shape from the attenuation in dB; below 21 dB
    // beta stays 0, which makes the window rectangular. 60 dB gives 0.1102 * 51.3, about 5.65.
    T tBeta = T(0);
    if (tAttenuation > T(50))
        tBeta = T(0.1102) * (tAttenuation - T(8.7));
    else if (tAttenuation >= T(21))
        tBeta = T(0.5842) * std::pow(tAttenuation - T(21), T(0.4)) + T(0.07886) * (tAttenuation - T(21));
    const T tLength = (tAttenuation - T(8)) / (T(2.285) * tWidth);
    // Below sqrt(2) the length would round to one tap; above 2^30 it has no
    // transform.
    if (!(tLength >= std::sqrt(T(2))) || !(tLength < T(1 << 30)))
        return false;
    // Rounds the length to the nearest power of two on a logarithmic scale, which can also shorten
    // it. 60 dB with a width of 0.1 gives about 227.6 and so 256 taps, but a length of 300 becomes
    // 256 too.
    const T tExponent = T(0.5) + std::log(tLength) / (bDouble ? T(0.6931471805599453) : T(0.6931472f));
    const int32_t lLength = int32_t(std::exp2(float(int32_t(tExponent))));
    // Starts with flat gains, because the number of bins is known only once the sizes are set; the
    // real gains replace them below before any sample is put.
    if (!InitializeSized(lLength, static_cast<const T *>(nullptr), tOverlap, tBeta, Kaiser, OverlapAdd))
        return false;
    const T tCentre = (tPass + tStop) / T(2);
    const T tBins = T(lDesignBins);
    clDSPAlloc Gains;
    T *tpGains = static_cast<T *>(Gains.SetSize(int64_t(lDesignBins) * int64_t(sizeof(T)), 64));
    // The edges are fractions of the bin count. With 129 bins and a centre of 0.25 the product is
    // 32.25: the low-pass keeps bins 0 to 31, the high-pass bins 33 and up.
    const T tEdge = bHighpass ? std::ceil(tBins * tCentre) : std::floor(tBins * tCentre);
    // Limited to the range from 0 to the bin count before the cast, so the fill below cannot run
    // past the gains.
    const int32_t lEdge = tEdge > tBins ? lDesignBins : tEdge > T(0) ? int32_t(tEdge) : 0;
    DSP->Set(tpGains, bHighpass ? T(1) : T(0), lDesignBins);
    // Overwrites the first lEdge bins of the fill above, so the order of the two calls matters.
    DSP->Set(tpGains, bHighpass ? T(0) : T(1), lEdge);
    SetMagnitudeResponse(tpGains);
    return true;
}

bool clFilter::DesignLowpass(double dPassEdge, double dStopEdge, double dAttenuation, double dOverlap)
{
    return DesignT(dPassEdge, dStopEdge, dAttenuation, dOverlap, false);
}

bool clFilter::DesignLowpass(float fPassEdge, float fStopEdge, float fAttenuation, float fOverlap)
{
    return DesignT(fPassEdge, fStopEdge, fAttenuation, fOverlap, false);
}

bool clFilter::DesignHighpass(double dPassEdge, double dStopEdge, double dAttenuation, double dOverlap)
{
    return DesignT(dPassEdge, dStopEdge, dAttenuation, dOverlap, true);
}

bool clFilter::DesignHighpass(float fPassEdge, float fStopEdge, float fAttenuation, float fOverlap)
{
    return DesignT(fPassEdge, fStopEdge, fAttenuation, fOverlap, true);
}

template <class T>
void clFilter::SetCutoffT(T *tpCutoff, bool bHighpass, bool bZeroDc, const char *cpMethod)
{
    NeedSized<T>(cpMethod);
    const T tBins = T(lDesignBins);
    // Rounds as DesignT does and then reports the cutoff really used to the caller: 0.25 with 129
    // bins comes back from a low-pass as 32/129, about 0.248. When NeedSized throws, the caller's
    // value is untouched.
    const T tEdge = bHighpass ? std::ceil(*tpCutoff * tBins) : std::floor(*tpCutoff * tBins);
    const int32_t lEdge = tEdge > tBins ? lDesignBins : tEdge > T(0) ? int32_t(tEdge) : 0;
    clDSPAlloc Gains;
    T *tpGains = static_cast<T *>(Gains.SetSize(int64_t(lDesignBins) * int64_t(sizeof(T)), 64));
    *tpCutoff = T(lEdge) / tBins;
    DSP->Set(tpGains, bHighpass ? T(1) : T(0), lDesignBins);
    DSP->Set(tpGains, bHighpass ? T(0) : T(1), lEdge);
    // Only the design bin is cleared. A tapered window mixes neighbouring bins into it, so the
    // finished filter's gain at DC need not be exactly 0.
    if (bZeroDc)
        tpGains[0] = T(0);
    SetMagnitudeResponse(tpGains);
}

void clFilter::SetLowpassResponse(float *fpCutoff, bool bZeroDc)
{
    SetCutoffT(fpCutoff, false, bZeroDc, "clFilter::SetLowpassResponse()");
}

void clFilter::SetLowpassResponse(double *dpCutoff, bool bZeroDc)
{
    SetCutoffT(dpCutoff, false, bZeroDc, "clFilter::SetLowpassResponse()");
}

void clFilter::SetHighpassResponse(float *fpCutoff)
{
    SetCutoffT(fpCutoff, true, false, "clFilter::SetHighpassResponse()");
}

void clFilter::SetHighpassResponse(double *dpCutoff)
{
    SetCutoffT(dpCutoff, true, false, "clFilter::SetHighpassResponse()");
}

void clFilter::SetPinkResponse(float fSampleRate)
{
    // Available for a float set-up only.
    NeedSized<float>("clFilter::SetPinkResponse()");
    clDSPAlloc Gains;
    float *fpGains = static_cast<float *>(Gains.SetSize(int64_t(lDesignBins) * int64_t(sizeof(float)), 64));
    const float fStep = 0.5f * fSampleRate / float(lDesignBins);
    fpGains[0] = 1.0f;
    for (int32_t k = 1; k < lDesignBins; k++)
    {
        const float fFreq = float(k) * fStep;
        // The gain falls with the square root of frequency, about 3 dB per octave, and is 1 at 20
        // Hz, where it joins the flat part below without a step; at 80 Hz it is 0.5.
        fpGains[k] = fFreq >= 20.0f ? 4.472136f / std::sqrt(fFreq) : 1.0f;
    }
    SetMagnitudeResponse(fpGains);
}
