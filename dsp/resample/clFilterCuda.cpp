// clFilterCuda: device state, set-up under the process-wide lock and the
// block loop of both convolution types.

#include "dsp/resample/clFilterCuda.h"

#include <stdexcept>
#include <type_traits>

#include "core/clMutex.h"
#include "dsp/resample/gpu/clCudaDevice.h"

namespace
{

// The transforms and kernels of one precision.
template <class T>
struct Gpu;

// Maps the precision-neutral calls of the templates below to the double entries of the device
// interface. Buffers arrive as void pointers because the same four device members serve either
// precision; the casts here give them their element type, so a caller must pick the Gpu<T> that
// matches the T given to Init().
template <>
struct Gpu<double>
{
    static constexpr eCufftType Forward = eCufftType::D2Z;
    static constexpr eCufftType Inverse = eCufftType::Z2D;
    static int32_t Fwd(clCudaApi &Api, CufftHandle h, void *pIn, void *pOut)
    {
        return Api.FftExecD2Z(h, static_cast<double *>(pIn), static_cast<double *>(pOut));
    }
    static int32_t Inv(clCudaApi &Api, CufftHandle h, void *pIn, void *pOut)
    {
        return Api.FftExecZ2D(h, static_cast<double *>(pIn), static_cast<double *>(pOut));
    }
    // Both scales are passed so that FilterBlock() can use one call for either precision; this
    // version drops the float one and the float version drops the double one. The count n is in
    // complex bins, not in scalars.
    static int32_t CplxMul(clCudaApi &Api, const clCudaLaunch &L, void *pA, const void *pB, double dScale, float,
                        int32_t n)
    {
        return Api.CplxMulDouble(L, static_cast<double *>(pA), static_cast<const double *>(pB), dScale, n);
    }
    static int32_t Add(clCudaApi &Api, const clCudaLaunch &L, void *pA, const void *pB, int32_t n)
    {
        return Api.AddDouble(L, static_cast<double *>(pA), static_cast<const double *>(pB), n);
    }
    static int32_t Scale(clCudaApi &Api, const clCudaLaunch &L, void *pA, double dScale, int32_t n)
    {
        return Api.ScaleDouble(L, static_cast<double *>(pA), dScale, n);
    }
};

// Same shape as the double version, so the templates compile unchanged. Scale still takes its
// factor as a double here, while CplxMul uses the float scale.
template <>
struct Gpu<float>
{
    static constexpr eCufftType Forward = eCufftType::R2C;
    static constexpr eCufftType Inverse = eCufftType::C2R;
    static int32_t Fwd(clCudaApi &Api, CufftHandle h, void *pIn, void *pOut)
    {
        return Api.FftExecR2C(h, static_cast<float *>(pIn), static_cast<float *>(pOut));
    }
    static int32_t Inv(clCudaApi &Api, CufftHandle h, void *pIn, void *pOut)
    {
        return Api.FftExecC2R(h, static_cast<float *>(pIn), static_cast<float *>(pOut));
    }
    static int32_t CplxMul(clCudaApi &Api, const clCudaLaunch &L, void *pA, const void *pB, double, float fScale,
                        int32_t n)
    {
        return Api.CplxMulFloat(L, static_cast<float *>(pA), static_cast<const float *>(pB), fScale, n);
    }
    static int32_t Add(clCudaApi &Api, const clCudaLaunch &L, void *pA, const void *pB, int32_t n)
    {
        return Api.AddFloat(L, static_cast<float *>(pA), static_cast<const float *>(pB), n);
    }
    static int32_t Scale(clCudaApi &Api, const clCudaLaunch &L, void *pA, double dScale, int32_t n)
    {
        return Api.ScaleFloat(L, static_cast<float *>(pA), dScale, n);
    }
};

// The offset counts elements of T, not bytes: At<float>(p, 1024) lies 4096 bytes after p.
template <class T>
T *At(void *pBase, int64_t llOffset)
{
    return static_cast<T *>(pBase) + llOffset;
}

}  // namespace

int32_t clFilterCuda::SelectDevice()
{
    return clCudaDevice::SelectDevice(eCudaClass::Filter);
}

clFilterCuda::clFilterCuda() = default;

clFilterCuda::~clFilterCuda()
{
    // Has to run before the base destructor: it waits for the stream, so no queued copy can still
    // touch the host buffers when the base part goes away.
    ReleaseDevice();
}

bool clFilterCuda::IsAccelerated()
{
    return true;
}

// ---- Device state -----------------------------------------------------------

void clFilterCuda::PrepareDevice()
{
    // The returned value replaces iThreads and goes into each later kernel launch through
    // clCudaLaunch.
    iThreads = clCudaDevice::SetUp(eCudaClass::Filter, 128, iThreads);
}

// Copes with a partly built state, because each handle, pointer and flag is tested against its
// empty value and then put back to it. A second call therefore finds nothing to free, and Init()
// can call this first whatever happened before. Return codes are dropped since the function is
// noexcept and also serves the destructor.
void clFilterCuda::ReleaseDevice() noexcept
{
    clCudaApi &Api = clCudaApi::Get();
    // Work still queued on the stream may use the plans and buffers released below, so it has to
    // finish first.
    if (bStream)
        Api.StreamSynchronize(pStream);
    if (hInverse != -1)
        Api.FftDestroy(hInverse);
    if (hForward != -1)
        Api.FftDestroy(hForward);
    hInverse = hForward = -1;
    if (pDevWork != nullptr)
        Api.Free(pDevWork);
    // The filter spectrum is zeroed before it is freed. This needs the stream and llSpectrumBytes,
    // which is why both are cleared further down, and the wait keeps the memory alive until the
    // clear has been carried out.
    if (pDevFilter != nullptr)
    {
        Api.MemsetAsync(pDevFilter, 0, size_t(llSpectrumBytes), pStream);
        Api.StreamSynchronize(pStream);
        Api.Free(pDevFilter);
    }
    if (pDevTime != nullptr)
        Api.Free(pDevTime);
    if (pDevOverlap != nullptr)
        Api.Free(pDevOverlap);
    pDevWork = pDevFilter = pDevTime = pDevOverlap = nullptr;
    if (bStream)
        Api.StreamDestroy(pStream);
    pStream = nullptr;
    bStream = false;
    // A sample size of 0 marks the device side as absent: PutT() then reports "not initialized"
    // and FetchSpectrum() returns without copying.
    llSampleSize = llComplexSize = 0;
    llOverlapBytes = llTimeBytes = llSpectrumBytes = 0;
    Api.DeviceSynchronize();
}

// Rebuilds the whole device state from the sizes that the base set-up has stored. Each member is
// assigned only once its resource exists, so after an exception part way ReleaseDevice() frees
// exactly what was obtained. The new buffers are not cleared here.
template <class T>
void clFilterCuda::Init()
{
    ReleaseDevice();
    clCudaApi &Api = clCudaApi::Get();
    // Example for overlap-add in float with N = 2048: V = 1024 and N/2 + 1 = 1025 bins, which
    // gives 4096 bytes of overlap, 8192 bytes of time samples and 8200 bytes for each of the two
    // spectrum buffers.
    llSampleSize = int64_t(sizeof(T));
    llComplexSize = 2 * int64_t(sizeof(T));
    llOverlapBytes = int64_t(lOverlap) * llSampleSize;
    llTimeBytes = int64_t(lFFTSize) * llSampleSize;
    llSpectrumBytes = int64_t(lFilterBins) * llComplexSize;
    if (Api.StreamCreate(pStream) != CudaResult::Success)
        throw std::runtime_error("clFilterCuda::Init(): cudaStreamCreate()");
    bStream = true;
    // The entries hold references to the pointer members, so the loop below fills the members
    // themselves.
    const struct
    {
        void *&pBuffer;
        int64_t llBytes;
    } Buffers[] = {
        {pDevOverlap, llOverlapBytes},
        {pDevTime, llTimeBytes},
        {pDevFilter, llSpectrumBytes},
        {pDevWork, llSpectrumBytes},
    };
    for (const auto &b : Buffers)
    {
        void *pNew = nullptr;
        if (Api.Malloc(pNew, size_t(b.llBytes)) != CudaResult::Success)
            throw std::runtime_error("clFilterCuda::Init(): cudaMalloc");
        b.pBuffer = pNew;
    }
    // The plan goes into a local first: if planning fails, the member keeps -1 and ReleaseDevice()
    // does not destroy a plan that was never made.
    CufftHandle hNew = -1;
    if (Api.FftPlan1d(hNew, lFFTSize, Gpu<T>::Forward) != CudaResult::Success)
        throw std::runtime_error("clFilterCuda::Init(): CUDA init error 1");
    hForward = hNew;
    if (Api.FftPlan1d(hNew, lFFTSize, Gpu<T>::Inverse) != CudaResult::Success)
        throw std::runtime_error("clFilterCuda::Init(): CUDA init error 1");
    hInverse = hNew;
    // Both plans must run on the filter's own stream. Only then do the transforms stay in order
    // with the copies, clears and kernels queued there, which FilterBlock() relies on instead of
    // waiting between steps.
    if (Api.FftSetStream(hForward, pStream) != CudaResult::Success ||
        Api.FftSetStream(hInverse, pStream) != CudaResult::Success)
        throw std::runtime_error("clFilterCuda::Init(): CUDA init error 2");
    Api.DeviceSynchronize();
    // cuFFT does not normalise: a forward and an inverse transform together multiply the signal by
    // N. FilterBlock() takes this out in the complex product, for N = 2048 with a factor of
    // 1/2048. Only the scale of the precision in use is set.
    if constexpr (std::is_same_v<T, float>)
        fScale = 1.0f / float(lFFTSize);
    else
        dScale = 1.0 / double(lFFTSize);
}

template <class T>
void clFilterCuda::SetImpulseResponseT(const T *tpBlock, bool bRaw)
{
    // lElementSize is 0 without a set-up, so this also rejects a call made before one, ahead of
    // any change to the device.
    if (lElementSize != int32_t(sizeof(T)))
        throw std::runtime_error("clFilterCuda::SetImpulseResponse(): precision differs from the set-up");
    Init<T>();
    clCudaApi &Api = clCudaApi::Get();
    const size_t sizeBlock = size_t(lFFTSize) * sizeof(T);
    Api.MemsetAsync(pDevTime, 0, sizeBlock, pStream);
    Api.MemcpyAsync(pDevTime, tpBlock, sizeBlock, eCudaCopy::HostToDevice, pStream);
    // A scaled set-up convolves with the block times the processor filter's
    // transform scale, as clFilter does.
    if (!bRaw)
        Gpu<T>::Scale(Api, clCudaLaunch{pStream, iThreads}, pDevTime, DSP->FFTGetScale(), lFFTSize);
    // pDevFilter receives the unscaled transform, unlike the host Spectrum, which carries the
    // transform scale. The 1/N is applied per block, so scaling here as well would apply it twice.
    if (Gpu<T>::Fwd(Api, hForward, pDevTime, pDevFilter) != CudaResult::Success)
        throw std::runtime_error("clFilterCuda::SetImpulseResponse(): CUDA exec error");
}

void clFilterCuda::SetImpulseResponse(const double *dpBlock, bool bRaw)
{
    SetImpulseResponseT(dpBlock, bRaw);
}

void clFilterCuda::SetImpulseResponse(const float *fpBlock, bool bRaw)
{
    SetImpulseResponseT(fpBlock, bRaw);
}

// ---- Set-up -----------------------------------------------------------------

template <class F>
bool clFilterCuda::SetUp(F &&BaseSetUp)
{
    // The lock is taken before the device is prepared and covers the base set-up and the final
    // Reset() too, so set-ups of different filters do not interleave.
    clSafeMutex Guard(&clCudaDevice::FilterSetUpLock());
    Guard.Lock();
    // Comes before the base set-up because the device buffers and plans are created when a
    // response is set through SetImpulseResponse(), which needs a prepared device.
    PrepareDevice();
    const bool bResult = BaseSetUp();
    // Init() leaves its buffers uncleared, and the first block reads pDevOverlap as history or as
    // the previous tail, so it must be zero by then. This also runs when the base set-up returned
    // false; that result is passed on unchanged.
    Reset();
    return bResult;
}

bool clFilterCuda::Initialize(const double *dpImpulse, int32_t lLength, int32_t iNewType)
{
    // The qualified name is essential: a plain Initialize() would dispatch back to this override
    // and go through SetUp() again. The other set-ups do the same.
    return SetUp([&] { return clFilter::Initialize(dpImpulse, lLength, iNewType); });
}

bool clFilterCuda::InitializeFloat(const float *fpImpulse, int32_t lLength, int32_t iNewType)
{
    return SetUp([&] { return clFilter::InitializeFloat(fpImpulse, lLength, iNewType); });
}

bool clFilterCuda::InitializeSized(int32_t lLength, const double *dpMagnitude, double dOverlap,
                                   double dWindowParameter, int32_t iWindowKind, int32_t iNewType)
{
    return SetUp(
        [&]
        {
            return clFilter::InitializeSized(lLength, dpMagnitude, dOverlap, dWindowParameter, iWindowKind,
                                             iNewType);
        });
}

bool clFilterCuda::InitializeSized(int32_t lLength, const float *fpMagnitude, float fOverlap,
                                   float fWindowParameter, int32_t iWindowKind, int32_t iNewType)
{
    return SetUp(
        [&]
        {
            return clFilter::InitializeSized(lLength, fpMagnitude, fOverlap, fWindowParameter, iWindowKind,
                                             iNewType);
        });
}

void clFilterCuda::Uninitialize()
{
    // The device goes first because its release waits for queued copies, which may involve the
    // host buffers that the base call frees.
    ReleaseDevice();
    clFilter::Uninitialize();
}

// Clears the device's stream history before the base class restarts the host side. pDevFilter is
// left alone, so the response survives.
void clFilterCuda::Reset()
{
    clCudaApi &Api = clCudaApi::Get();
    // The sizes of the device buffers as allocated: a set-up that failed
    // after changing the base sizes leaves them as they were.
    const char *cpClear = "clFilterCuda::Reset(): cudaMemsetAsync()";
    if (pDevTime != nullptr)
        CudaCheck(Api.MemsetAsync(pDevTime, 0, size_t(llTimeBytes), pStream), cpClear);
    if (pDevOverlap != nullptr)
    {
        CudaCheck(Api.MemsetAsync(pDevWork, 0, size_t(llSpectrumBytes), pStream), cpClear);
        CudaCheck(Api.MemsetAsync(pDevOverlap, 0, size_t(llOverlapBytes), pStream), cpClear);
    }
    // The clears are only queued up to here; waiting makes sure they are done before the base
    // state is reset.
    if (bStream)
        CudaCheck(Api.StreamSynchronize(pStream), "clFilterCuda::Reset(): cudaStreamSynchronize()");
    clFilter::Reset();
}

// ---- Response queries ---------------------------------------------------------

template <class T, class C>
void clFilterCuda::FetchSpectrum()
{
    // Without a sized set-up of this precision the base query throws.
    if (!bSized || lElementSize != int32_t(sizeof(T)) || llSampleSize != int64_t(sizeof(T)) || pDevFilter == nullptr ||
        llSpectrumBytes != int64_t(lFilterBins) * int64_t(sizeof(C)))
        return;
    clCudaApi &Api = clCudaApi::Get();
    C *spHost = static_cast<C *>(Spectrum.GetPtr());
    // Overwrites the host Spectrum with what the device convolves with, so that the base queries
    // describe the response in use. The wait that follows is required because the scaling below
    // reads the copied bins on the processor.
    Api.MemcpyAsync(spHost, pDevFilter, size_t(lFilterBins) * sizeof(C), eCudaCopy::DeviceToHost, pStream);
    Api.StreamSynchronize(pStream);
    // The device holds the raw transform (the DSP object's bin order and
    // sign); the host form carries the transform scale.
    DSP->Mul(spHost, T(DSP->FFTGetScale()), lFilterBins);
}

void clFilterCuda::GetComplexResponse(CplxD *spSpectrum)
{
    // The fetch has to come first, since the base query works from the host copy.
    FetchSpectrum<double, CplxD>();
    clFilter::GetComplexResponse(spSpectrum);
}

void clFilterCuda::GetComplexResponse(CplxF *spSpectrum)
{
    FetchSpectrum<float, CplxF>();
    clFilter::GetComplexResponse(spSpectrum);
}

void clFilterCuda::GetRealResponse(double *dpValues)
{
    FetchSpectrum<double, CplxD>();
    clFilter::GetRealResponse(dpValues);
}

void clFilterCuda::GetRealResponse(float *fpValues)
{
    FetchSpectrum<float, CplxF>();
    clFilter::GetRealResponse(fpValues);
}

// ---- Streaming ------------------------------------------------------------------

template <class T, class C>
void clFilterCuda::FilterBlock(const C *spSpectrum)
{
    // Expects the new samples at the start of Block: S of them for overlap-save, N/2 for
    // overlap-add. Block is also where the result lands, so the input is gone afterwards. Device
    // steps are only queued, in stream order, and the single wait is in Finish.
    clCudaApi &Api = clCudaApi::Get();
    const clCudaLaunch Launch{pStream, iThreads};
    T *tpBlock = static_cast<T *>(Block.GetPtr());
    const size_t sizeSample = sizeof(T);
    const char *cpCopy = "clFilterCuda::Put(): cudaMemcpyAsync()";
    // Goes from pDevTime through pDevWork back to pDevTime, so the block's input samples are
    // overwritten and whatever is needed from them must be saved earlier. pDevWork is scratch,
    // while pDevFilter is only read. All three steps are issued before their codes are checked.
    const auto Transform = [&]
    {
        const int32_t iForward = Gpu<T>::Fwd(Api, hForward, pDevTime, pDevWork);
        const int32_t iMul = Gpu<T>::CplxMul(Api, Launch, pDevWork, pDevFilter, dScale, fScale, lFilterBins);
        const int32_t iInverse = Gpu<T>::Inv(Api, hInverse, pDevWork, pDevTime);
        if (iForward != CudaResult::Success)
            throw std::runtime_error("clFilterCuda::Put(): CUDA exec error 1");
        CudaCheck(iMul, "clFilterCuda::Put(): CplxMul launch");
        if (iInverse != CudaResult::Success)
            throw std::runtime_error("clFilterCuda::Put(): CUDA exec error 2");
    };
    // Overlap-save reads its output from offset V/2. With M = 1024, N = 4096 and V = 3072, S is
    // 1024 and samples 1536 to 2559 are delivered. Circular wrap spoils only the first M - 1 =
    // 1023 samples, so these are exact. Overlap-add reads from offset 0.
    const auto Finish = [&](int32_t lCount)
    {
        CudaCheck(Api.MemcpyAsync(tpBlock, At<T>(pDevTime, iType == OverlapSave ? lOverlap / 2 : 0),
                                  size_t(lCount) * sizeSample, eCudaCopy::DeviceToHost, pStream),
                  cpCopy);
        // Needed before the FIFO reads Block, and before PutT() writes the next input into it.
        CudaCheck(Api.StreamSynchronize(pStream), "clFilterCuda::Put(): cudaStreamSynchronize()");
        FifoPut(OutFifo, tpBlock, lCount);
    };
    if (iType == OverlapSave)
    {
        if (spSpectrum != nullptr)
            CudaCheck(Api.MemcpyAsync(pDevFilter, spSpectrum, size_t(lFilterBins) * sizeof(C),
                                      eCudaCopy::HostToDevice, pStream),
                      cpCopy);
        // Builds the block as V old samples followed by S new ones. With N = 4096 and V = 3072 the
        // new samples go to 3072 to 4095 and the history to 0 to 3071.
        CudaCheck(Api.MemcpyAsync(At<T>(pDevTime, lOverlap), tpBlock, size_t(lHop) * sizeSample,
                                  eCudaCopy::HostToDevice, pStream),
                  cpCopy);
        CudaCheck(Api.MemcpyAsync(pDevTime, pDevOverlap, size_t(lOverlap) * sizeSample, eCudaCopy::DeviceToDevice,
                                  pStream),
                  cpCopy);
        // Saves the last V samples, here 1024 to 4095, as history for the next block. It must
        // follow both copies above, because with V > S the range includes older history, and must
        // precede Transform(), which overwrites pDevTime.
        CudaCheck(Api.MemcpyAsync(pDevOverlap, At<T>(pDevTime, lHop), size_t(lOverlap) * sizeSample,
                                  eCudaCopy::DeviceToDevice, pStream),
                  cpCopy);
        Transform();
        Finish(lHop);
        return;
    }
    // The zeroed upper half leaves room for the tail of the convolution. With N = 2048, 1024
    // samples and 1024 taps give 2047 results, which fit without wrapping. It has to be cleared
    // for each block because the last inverse transform left data there.
    CudaCheck(Api.MemsetAsync(At<T>(pDevTime, lHalfSize), 0, size_t(lHalfSize) * sizeSample, pStream),
              "clFilterCuda::Put(): cudaMemsetAsync()");
    CudaCheck(Api.MemcpyAsync(pDevTime, tpBlock, size_t(lHalfSize) * sizeSample, eCudaCopy::HostToDevice, pStream),
              cpCopy);
    Transform();
    // The previous block's tail must be added before the next copy replaces it with this block's
    // upper half. V equals N/2 in this type, so pDevOverlap holds exactly one such half.
    CudaCheck(Gpu<T>::Add(Api, Launch, pDevTime, pDevOverlap, lHalfSize), "clFilterCuda::Put(): Add launch");
    CudaCheck(Api.MemcpyAsync(pDevOverlap, At<T>(pDevTime, lHalfSize), size_t(lHalfSize) * sizeSample,
                              eCudaCopy::DeviceToDevice, pStream),
              cpCopy);
    Finish(lHalfSize);
}

template <class T, class C>
void clFilterCuda::PutT(const T *tpSrc, int32_t lCount, const C *spSpectrum)
{
    // A caller's spectrum is accepted for overlap-save only; without one, both types pass. The
    // three checks come before any sample is taken, so a rejected call leaves the FIFOs as they
    // were.
    if (spSpectrum != nullptr ? iType != OverlapSave : iType != OverlapSave && iType != OverlapAdd)
        throw std::runtime_error("clFilterCuda::Put(): unsupported convolution type");
    if (!bReady || llSampleSize == 0)
        throw std::runtime_error("clFilterCuda::Put(): not initialized");
    // Tests the host set-up and the device buffers separately, as the sizes are kept in different
    // members.
    if (lElementSize != int32_t(sizeof(T)) || llSampleSize != int64_t(sizeof(T)))
        throw std::runtime_error("clFilterCuda::Put(): precision differs from the set-up");
    const int32_t lStep = GetBlockSize();
    T *tpBlock = static_cast<T *>(Block.GetPtr());
    // Whole blocks go straight from the source while nothing waits before them.
    if (InFifo.Count() == 0)
    {
        // Allowed only with an empty input FIFO, since waiting samples are older and must be
        // filtered first. With a step of 1024, a call with 2500 samples filters two blocks here
        // and leaves 452 for the FIFO.
        for (; lCount >= lStep; lCount -= lStep, tpSrc += lStep)
        {
            DSP->Copy(tpBlock, tpSrc, lStep);
            FilterBlock<T>(spSpectrum);
        }
    }
    if (lCount > 0)
        FifoPut(InFifo, tpSrc, lCount);
    // Handles the case where samples were already waiting: 600 queued plus 500 new make 1100, so
    // one block of 1024 is filtered and 76 stay for the next call.
    while (FifoGet(InFifo, tpBlock, lStep))
        FilterBlock<T>(spSpectrum);
}

void clFilterCuda::Put(const double *dpSrc, int32_t lCount, const CplxD *spSpectrum)
{
    // A null spectrum must be stopped here, because PutT() takes null to mean the stored response
    // and would filter with that instead.
    if (spSpectrum == nullptr)
        throw std::runtime_error("clFilterCuda::Put(): no spectrum");
    PutT(dpSrc, lCount, spSpectrum);
}

void clFilterCuda::Put(const float *fpSrc, int32_t lCount, const CplxF *spSpectrum)
{
    if (spSpectrum == nullptr)
        throw std::runtime_error("clFilterCuda::Put(): no spectrum");
    PutT(fpSrc, lCount, spSpectrum);
}

void clFilterCuda::Put(const double *dpSrc, int32_t lCount)
{
    // The cast gives the template its complex type, which cannot be deduced from a bare nullptr.
    PutT(dpSrc, lCount, static_cast<const CplxD *>(nullptr));
}

void clFilterCuda::Put(const float *fpSrc, int32_t lCount)
{
    PutT(fpSrc, lCount, static_cast<const CplxF *>(nullptr));
}
