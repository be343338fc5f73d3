// clPolyphaseCuda: device bank, history and block buffers, and the host walk
// that feeds the dot-product kernels.

#include "dsp/resample/clPolyphaseCuda.h"

#include <climits>
#include <cstring>
#include <stdexcept>

#include "dsp/resample/PolyphaseBank.h"
#include "dsp/resample/clPolyphaseWalk.h"
#include "dsp/resample/gpu/clCudaDevice.h"

namespace
{

// Taps rounded up to 32 coefficients: one bank row, 256-byte aligned.
int64_t RowStride(int32_t lTaps)
{
    // 32 taps stay 32; 33 taps become 33 - 1 + 32 = 64. 32 doubles are 256 bytes, so if the first
    // row is aligned, the others are too.
    return lTaps % 32 == 0 ? lTaps : int64_t(lTaps) - lTaps % 32 + 32;
}

template <class T>
int32_t MulAcc(clCudaApi &Api, const clCudaLaunch &Launch, T *tpOut, const clCudaItem *pItems, int32_t lTaps,
               int32_t n)
{
    // Resolved at compile time, because tpOut fits only one of the two calls.
    if constexpr (sizeof(T) == sizeof(float))
        return Api.MulAccFloat(Launch, tpOut, pItems, lTaps, n);
    else
        return Api.MulAccDouble(Launch, tpOut, pItems, lTaps, n);
}

}  // namespace

int32_t clPolyphaseCuda::SelectDevice()
{
    return clCudaDevice::SelectDevice(eCudaClass::Polyphase);
}

clPolyphaseCuda::clPolyphaseCuda() = default;

clPolyphaseCuda::~clPolyphaseCuda()
{
    // Must happen here, as the base destructor knows nothing of the device buffers. It finds no
    // host bank to release, since this class keeps its bank in SharedBank.
    ReleaseDevice();
}

bool clPolyphaseCuda::IsAccelerated() const
{
    return true;
}

// Takes both by reference and clears them, so a freed buffer is seen as absent by CheckBufSizes
// and is not freed twice.
void clPolyphaseCuda::FreeBuffer(void *&pBuffer, int64_t &llBytes) noexcept
{
    if (pBuffer != nullptr)
        clCudaApi::Get().Free(pBuffer);
    pBuffer = nullptr;
    llBytes = 0;
}

// Only this channel's reference goes; other channels sharing the device bank keep it. BankRows is
// not touched and has to be reset by the caller.
void clPolyphaseCuda::DropBank() noexcept
{
    if (SharedBank != nullptr)
        SharedBank->Release();
    SharedBank = nullptr;
    dpDeviceBank = nullptr;
}

// Can be called repeatedly, and before any set-up, because each step checks for null or for
// bStream.
void clPolyphaseCuda::ReleaseDevice() noexcept
{
    clCudaApi &Api = clCudaApi::Get();
    // Work still queued may use the buffers, so it has to finish before they are freed.
    if (bStream)
        Api.StreamSynchronize(pStream);
    FreeBuffer(pItems, llItemBytes);
    FreeBuffer(pOutput, llOutputBytes);
    FreeBuffer(pInput, llInputBytes);
    int64_t llHistory = llHistoryBytes;
    FreeBuffer(pHistory, llHistory);
    BankRows.reset();
    DropBank();
    // The stream goes after the buffers, once nothing queued on it can refer to them.
    if (bStream)
        Api.StreamDestroy(pStream);
    pStream = nullptr;
    bStream = false;
    Api.DeviceSynchronize();
}

// Builds the row table from the device address of the bank; the host hands these addresses on but
// must not read through them. The stride has to match the one LoadCoefficients used to lay out the
// rows.
void clPolyphaseCuda::BuildRows()
{
    BankRows.reset();
    if (lPhases <= 0)
        return;
    const int64_t llStride = RowStride(lTaps);
    BankRows.reset(new const double *[size_t(lPhases)]);
    for (int32_t i = 0; i < lPhases; i++)
        BankRows[size_t(i)] = dpDeviceBank != nullptr ? dpDeviceBank + i * llStride : nullptr;
}

// Lays the bank out in host memory, then uploads it into a new device block. Needs the stream, so
// Initialize creates that first.
void clPolyphaseCuda::LoadCoefficients(const clPolyphaseDesign &Design)
{
    const int32_t lNewTaps = Design.GetTaps();
    const int32_t lNewPhases = Design.GetPhases();
    const int64_t llStride = RowStride(lNewTaps);
    // 40 taps and 2 phases give a stride of 64, so 128 doubles or 1024 bytes, with the second row
    // at byte 512.
    const int64_t llBank = int64_t(lNewPhases) * llStride;
    if (lNewTaps < 0 || lNewPhases < 0 || llBank * int64_t(sizeof(double)) > INT32_MAX ||
        int64_t(Design.GetLength()) < int64_t(lNewTaps) * lNewPhases)
        throw std::range_error("clPolyphaseCuda::LoadCoefficients(): bank too large");

    clCudaApi &Api = clCudaApi::Get();
    clDSPAlloc Temp;
    // The host copy is finished before the old bank is dropped, so a failure up to this point
    // leaves the filter as it was.
    auto *dpTemp = static_cast<double *>(Temp.SetSize(int32_t(llBank * 8)));
    // Clearing first leaves zeros in the padding behind each row's coefficients.
    if (dpTemp != nullptr)
        std::memset(dpTemp, 0, size_t(llBank) * sizeof(double));
    if (dpTemp != nullptr)
        LoadReversedRows(dpTemp, llStride, Design.GetCoefficients(), lNewTaps, lNewPhases);

    DropBank();
    BankRows.reset();
    lTaps = lNewTaps;
    lPhases = lNewPhases;
    lBankSize = int32_t(llBank);
    llBankBytes = llBank * 8;
    auto *spBank = new clWeakCudaAlloc();
    try
    {
        dpDeviceBank = static_cast<const double *>(spBank->SetSize(llBankBytes));
    }
    catch (...)
    {
        // SharedBank is still null, so this is the new block's only reference. With dpDeviceBank
        // null as well, Run reports a missing bank.
        spBank->Release();
        dpDeviceBank = nullptr;
        throw;
    }
    SharedBank = spBank;
    Api.MemcpyAsync(const_cast<double *>(dpDeviceBank), dpTemp, size_t(llBankBytes), eCudaCopy::HostToDevice, pStream);
    // The copy is asynchronous and reads from Temp, which is freed on return, so it has to
    // complete here.
    Api.StreamSynchronize(pStream);
    BuildRows();
}

// Needs the stream, lTaps, the ratio and the direction in place. Unlike Reset it allocates the
// history anew, since the tap count may have changed.
void clPolyphaseCuda::IntInit()
{
    clCudaApi &Api = clCudaApi::Get();
    iThreads = clCudaDevice::SetUp(eCudaClass::Polyphase, 256, iThreads);
    // FreeBuffer clears the count it is given, so it gets a copy; the member is set to the new
    // size just below.
    int64_t llOld = llHistoryBytes;
    FreeBuffer(pHistory, llOld);
    // Sized for doubles whichever sample type is processed. Run stores the history in its own
    // type, so float blocks use only the first half. Zero bytes read as 0.0 in both types.
    llHistoryBytes = int64_t(lTaps) * int64_t(sizeof(double));
    void *pNew = nullptr;
    if (Api.Malloc(pNew, size_t(llHistoryBytes)) != CudaResult::Success)
        throw std::runtime_error("clPolyphaseCuda::IntInit(): cudaMalloc()");
    pHistory = pNew;
    Api.MemsetAsync(pHistory, 0, size_t(llHistoryBytes), pStream);
    Api.StreamSynchronize(pStream);
    lPhase = bDecimate ? lRatioQ : lRatioP;
}

void clPolyphaseCuda::Initialize(const clPolyphaseDesign &Design)
{
    // Everything tied to the old stream goes first, and the new stream must exist before the bank
    // upload and the history clear are queued on it.
    ReleaseDevice();
    clCudaApi::Get().StreamCreate(pStream);
    bStream = true;
    Design.GetRatio(&lRatioP, &lRatioQ);
    bDecimate = Design.IsDecimator();
    LoadCoefficients(Design);
    IntInit();
}

clPolyphaseCuda &clPolyphaseCuda::operator=(const clPolyphase &Src)
{
    if (&Src == this)
        return *this;
    ReleaseDevice();
    clCudaApi::Get().StreamCreate(pStream);
    bStream = true;
    // The shared bank is a member of this class only, so a processor filter cannot serve as the
    // source.
    const auto *spSrc = dynamic_cast<const clPolyphaseCuda *>(&Src);
    if (spSrc == nullptr)
        throw std::runtime_error("clPolyphaseCuda::operator=(): source is not type clPolyphaseCuda");
    bDecimate = spSrc->bDecimate;
    lBankSize = spSrc->lBankSize;
    lTaps = spSrc->lTaps;
    lPhases = spSrc->lPhases;
    lRatioP = spSrc->lRatioP;
    lRatioQ = spSrc->lRatioQ;
    llBankBytes = spSrc->llBankBytes;
    if (spSrc->SharedBank != nullptr)
    {
        // The bank is shared by reference count and not uploaded again; each channel has its own
        // stream, history and block buffers.
        spSrc->SharedBank->AddRef();
        SharedBank = spSrc->SharedBank;
        dpDeviceBank = spSrc->dpDeviceBank;
    }
    BuildRows();
    // Comes after the tap count and ratio are copied, as it sizes the history and sets the start
    // phase from them.
    IntInit();
    return *this;
}

clPolyphaseCuda &clPolyphaseCuda::operator=(const clPolyphaseCuda &Src)
{
    // The cast selects the overload above; without it this operator would call itself.
    return operator=(static_cast<const clPolyphase &>(Src));
}

void clPolyphaseCuda::Reset()
{
    clCudaApi &Api = clCudaApi::Get();
    // Reuses the existing history buffer, so a filter must have been set up before.
    CudaCheck(Api.MemsetAsync(pHistory, 0, size_t(llHistoryBytes), pStream),
              "clPolyphaseCuda::Reset(): cudaMemsetAsync()");
    CudaCheck(Api.StreamSynchronize(pStream), "clPolyphaseCuda::Reset(): cudaStreamSynchronize()");
    // Set only after the device has confirmed the clear, so a failed reset does not restart the
    // phase.
    lPhase = bDecimate ? lRatioQ : lRatioP;
}

void clPolyphaseCuda::CheckBufSizes(int32_t lDstLen, int32_t lSrcCount, int64_t llSampleSize)
{
    clCudaApi &Api = clCudaApi::Get();
    // An earlier operation may still be using a buffer that is about to be replaced.
    CudaCheck(Api.StreamSynchronize(pStream), "clPolyphaseCuda::CheckBufSizes(): cudaStreamSynchronize()");
    const int64_t llDst = lDstLen > 0 ? lDstLen : 0;
    const int64_t llSrc = lSrcCount > 0 ? lSrcCount : 0;
    // The entries refer to the members, so the loop updates the members themselves. With 64 taps
    // and 1024 float samples the input buffer needs 4 x (1024 + 64) = 4352 bytes.
    const struct
    {
        void *&pBuffer;
        int64_t &llRecorded;
        int64_t llWanted;
    } Buffers[] = {
        {pInput, llInputBytes, llSampleSize * (llSrc + lTaps)},
        {pOutput, llOutputBytes, llSampleSize * llDst},
        {pItems, llItemBytes, int64_t(sizeof(clCudaItem)) * llDst},
    };
    for (const auto &b : Buffers)
    {
        // Sizes must match exactly, so a smaller block reallocates as well as a larger one.
        // Streams run fastest with constant lDstLen, lSrcCount and sample type.
        if (b.pBuffer != nullptr && b.llWanted == b.llRecorded)
            continue;
        // Leaves the buffer null and its size 0, so if the allocation throws, the next call tries
        // again.
        FreeBuffer(b.pBuffer, b.llRecorded);
        void *pNew = nullptr;
        if (Api.Malloc(pNew, size_t(b.llWanted)) != CudaResult::Success)
            throw std::runtime_error("clPolyphaseCuda::CheckBufSizes(): cudaMalloc");
        b.pBuffer = pNew;
        b.llRecorded = b.llWanted;
    }
    CudaCheck(Api.DeviceSynchronize(), "clPolyphaseCuda::CheckBufSizes(): cudaDeviceSynchronize()");
}

int32_t clPolyphaseCuda::Process(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount)
{
    return bDecimate ? Decimate(dpDst, lDstLen, dpSrc, lSrcCount) : Interpolate(dpDst, lDstLen, dpSrc, lSrcCount);
}

int32_t clPolyphaseCuda::Process(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount)
{
    return bDecimate ? Decimate(fpDst, lDstLen, fpSrc, lSrcCount) : Interpolate(fpDst, lDstLen, fpSrc, lSrcCount);
}

int32_t clPolyphaseCuda::Interpolate(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount)
{
    return Run(dpDst, lDstLen, dpSrc, lSrcCount, false);
}

int32_t clPolyphaseCuda::Interpolate(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount)
{
    return Run(fpDst, lDstLen, fpSrc, lSrcCount, false);
}

int32_t clPolyphaseCuda::Decimate(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount)
{
    return Run(dpDst, lDstLen, dpSrc, lSrcCount, true);
}

int32_t clPolyphaseCuda::Decimate(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount)
{
    return Run(fpDst, lDstLen, fpSrc, lSrcCount, true);
}

// The host walks the phases and lists one item per output, with window and row given as device
// addresses. The copies and the kernel are then queued on one stream, which runs them in order,
// and a single wait at the end collects the result.
template <class T>
int32_t clPolyphaseCuda::Run(T *tpDst, int32_t lDstLen, const T *tpSrc, int32_t lSrcCount, bool bDecimateWalk)
{
    constexpr bool bFloat = sizeof(T) == sizeof(float);
    const char *cpCapacity = bDecimateWalk ? "clPolyphaseCuda::Decimate(): lDstCount >= lDstLen"
                                           : "clPolyphaseCuda::Interpolate(): lDstCount >= lDstLen";
    const char *cpWindow = bDecimateWalk ? (bFloat ? "clPolyphaseCuda::Decimate(): fpPos > fpEnd"
                                                   : "clPolyphaseCuda::Decimate(): dpPos > dpEnd")
                                         : (bFloat ? "clPolyphaseCuda::Interpolate(): fpPos > fpEnd"
                                                   : "clPolyphaseCuda::Interpolate(): dpPos > dpEnd");
    if (lPhases <= 0 || !BankRows || dpDeviceBank == nullptr)
        throw std::runtime_error(bDecimateWalk ? "clPolyphaseCuda::Decimate(): no coefficient bank"
                                               : "clPolyphaseCuda::Interpolate(): no coefficient bank");
    // Both sizes are checked before any buffer is touched. The item list and the sample block each
    // have to stay within 32-bit byte counts.
    const int64_t llItems = int64_t(lDstLen > 0 ? lDstLen : 0) * int64_t(sizeof(clCudaItem));
    if (llItems > INT32_MAX || (int64_t(lTaps) + lSrcCount) * int64_t(sizeof(T)) > INT32_MAX)
        throw std::range_error(bDecimateWalk ? "clPolyphaseCuda::Decimate(): block too large"
                                             : "clPolyphaseCuda::Interpolate(): block too large");
    // Must come before pInput is read below, because it may replace that buffer and the items
    // would otherwise hold stale addresses.
    CheckBufSizes(lDstLen, lSrcCount, int64_t(sizeof(T)));
    if (llItems > ItemBuffer.GetSize())
        ItemBuffer.SetSize(int32_t(llItems));
    auto *spItems = static_cast<clCudaItem *>(ItemBuffer.GetPtr());

    // The accumulator walk over device addresses; only a completed walk
    // moves the stream on.
    const T *tpX = static_cast<const T *>(pInput);
    int32_t lA = lPhase;
    // This can run before the samples are uploaded because it deals in addresses only. It moves
    // tpX on to the window where the next block starts, and if it throws, nothing has been queued
    // and lPhase is unchanged.
    const int32_t lCount = PolyphaseWalk(tpX, tpX + (lSrcCount > 0 ? lSrcCount : 0), lSrcCount, lDstLen, lA, lRatioP,
                                         lRatioQ, bDecimateWalk, BankRows.get(), lPhases, spItems, cpCapacity,
                                         cpWindow);
    lPhase = lA;

    clCudaApi &Api = clCudaApi::Get();
    const size_t sizeSample = sizeof(T);
    const size_t sizeHistory = size_t(lTaps) * sizeSample;
    T *tpInput = static_cast<T *>(pInput);
    const char *cpCopy = bDecimateWalk ? "clPolyphaseCuda::Decimate(): cudaMemcpyAsync()"
                                       : "clPolyphaseCuda::Interpolate(): cudaMemcpyAsync()";
    CudaCheck(Api.MemcpyAsync(tpInput + lTaps, tpSrc, size_t(lSrcCount > 0 ? lSrcCount : 0) * sizeSample,
                              eCudaCopy::HostToDevice, pStream),
              cpCopy);
    // The old history must reach the front of the input before the next copy overwrites it.
    CudaCheck(Api.MemcpyAsync(tpInput, pHistory, sizeHistory, eCudaCopy::DeviceToDevice, pStream), cpCopy);
    // tpX now points at the lTaps samples the next block needs. With 64 taps and 10 samples
    // consumed, that is 54 values of the old history followed by the 10 new ones.
    CudaCheck(Api.MemcpyAsync(pHistory, tpX, sizeHistory, eCudaCopy::DeviceToDevice, pStream), cpCopy);
    // Only the lCount items the walk filled are sent, not the whole capacity.
    CudaCheck(Api.MemcpyAsync(pItems, spItems, size_t(lCount) * sizeof(clCudaItem), eCudaCopy::HostToDevice, pStream),
              cpCopy);
    const clCudaLaunch Launch{pStream, iThreads};
    CudaCheck(MulAcc(Api, Launch, static_cast<T *>(pOutput), static_cast<const clCudaItem *>(pItems), lTaps, lCount),
              bDecimateWalk ? "clPolyphaseCuda::Decimate(): MulAcc launch"
                            : "clPolyphaseCuda::Interpolate(): MulAcc launch");
    CudaCheck(Api.MemcpyAsync(tpDst, pOutput, size_t(lCount) * sizeSample, eCudaCopy::DeviceToHost, pStream),
              cpCopy);
    // Waiting is required before returning: the queued copies read tpSrc and the host item list
    // and write tpDst, and the caller may reuse its buffers at once.
    CudaCheck(Api.StreamSynchronize(pStream), bDecimateWalk ? "clPolyphaseCuda::Decimate(): cudaStreamSynchronize()"
                                                            : "clPolyphaseCuda::Interpolate(): cudaStreamSynchronize()");
    return lCount;
}

template int32_t clPolyphaseCuda::Run(double *, int32_t, const double *, int32_t, bool);
template int32_t clPolyphaseCuda::Run(float *, int32_t, const float *, int32_t, bool);
