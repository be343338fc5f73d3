// clClosedInterpolatorCuda: device buffers, plans and the hop loop.

#include "dsp/resample/clClosedInterpolatorCuda.h"

#include <stdexcept>

#include "dsp/resample/gpu/clCudaDevice.h"

namespace
{

// Takes the pointer by reference to null it, so a repeated release skips the buffer.
template <class T>
void FreeDevice(clCudaApi &Api, T *&tpBuffer) noexcept
{
    if (tpBuffer != nullptr)
        Api.Free(tpBuffer);
    tpBuffer = nullptr;
}

}  // namespace

int32_t clClosedInterpolatorCuda::SelectDevice()
{
    // A negative answer makes clClosedInterpolator::Create fall back to the host class.
    return clCudaDevice::SelectDevice(eCudaClass::ClosedInterpolator);
}

clClosedInterpolatorCuda::clClosedInterpolatorCuda() = default;

clClosedInterpolatorCuda::~clClosedInterpolatorCuda()
{
    ReleaseDevice();
}

bool clClosedInterpolatorCuda::IsAccelerated()
{
    return true;
}

// Works on a partly set-up object, since each resource is tested before it is released, and on a
// second call, since each handle and pointer is put back to its empty value. Both Initialize and
// the destructor rely on this.
void clClosedInterpolatorCuda::ReleaseDevice() noexcept
{
    clCudaApi &Api = clCudaApi::Get();
    // Queued work may still use the plans and buffers, so it has to finish before they go.
    if (bStream)
        Api.StreamSynchronize(pStream);
    if (hInverse != -1)
        Api.FftDestroy(hInverse);
    if (hForward != -1)
        Api.FftDestroy(hForward);
    hInverse = hForward = -1;
    FreeDevice(Api, dpDevWindow);
    FreeDevice(Api, dpDevSpectrum);
    FreeDevice(Api, dpDevTime);
    FreeDevice(Api, dpDevSaved);
    if (bStream)
        Api.StreamDestroy(pStream);
    pStream = nullptr;
    bStream = false;
    Api.DeviceSynchronize();
}

void clClosedInterpolatorCuda::Initialize(int32_t lFactor, int32_t lNewN, int32_t lNewNormal)
{
    ReleaseDevice();
    if (lFactor < 1)
        throw std::range_error("clClosedInterpolatorCuda::Initialize(): lFactor <= 0");
    clCudaApi &Api = clCudaApi::Get();
    iThreads = clCudaDevice::SetUp(eCudaClass::ClosedInterpolator, 128, iThreads);
    lNormal = lNewNormal;
    bPrimed = false;
    lN = lNewN;
    lM = lFactor * lNewN;
    lOverlap = lNormal ? (lN / 4) * 3 : lN / 2;
    lShift = lNormal ? 2 : 1;
    lBins = lM / 2 + 1;
    // The host buffer serves both directions: a hop's input block goes up from it and the finished
    // output comes back into it.
    TimeBuffer.SetSize(int64_t(lM) * 8);
    OverlapBuffer.SetSize(int64_t(lOverlap) * 8);

    Api.StreamCreate(pStream);
    bStream = true;
    // The table holds references to the member pointers, so the loop below fills the members
    // themselves.
    const struct
    {
        double *&dpBuffer;
        int64_t llBytes;
    } Buffers[] = {
        {dpDevSaved, int64_t(lM >> lShift) * 8},
        {dpDevTime, int64_t(lM) * 8},
        {dpDevSpectrum, int64_t(lBins) * 16},
        {dpDevWindow, int64_t(lN) * 8},
    };
    for (const auto &b : Buffers)
    {
        void *pNew = nullptr;
        if (Api.Malloc(pNew, size_t(b.llBytes)) != CudaResult::Success)
            throw std::runtime_error("clClosedInterpolatorCuda::Initialize(): cudaMalloc()");
        // Stored at once, so that if a later allocation throws, ReleaseDevice still finds this
        // buffer.
        b.dpBuffer = static_cast<double *>(pNew);
    }
    Api.DeviceSynchronize();
    // Needs the stream and the device buffers, and a non-zero lN, or it would return before
    // clearing them.
    Reset();

    if (Api.FftPlan1d(hForward, lN, eCufftType::D2Z) != CudaResult::Success)
    {
        // Back to the empty value, so that ReleaseDevice does not destroy a plan that was not
        // made.
        hForward = -1;
        throw std::runtime_error("clClosedInterpolatorCuda::Initialize(): CUDA init error");
    }
    if (Api.FftPlan1d(hInverse, lM, eCufftType::Z2D) != CudaResult::Success)
    {
        hInverse = -1;
        throw std::runtime_error("clClosedInterpolatorCuda::Initialize(): CUDA init error");
    }
    // Putting both plans on the object's stream keeps the transforms in order with the copies and
    // launches queued around them.
    Api.FftSetStream(hForward, pStream);
    Api.FftSetStream(hInverse, pStream);

    // The window carries the 1/N the unnormalised transforms leave.
    clDSPAlloc Window;
    // The factor is 1/N and not 1/M because the forward sum runs over N samples: leaving the
    // window aside, a constant 1 with N = 1024 gives a zero-frequency bin of 1024, and the inverse
    // spreads that 1024 to each output point whatever M is.
    auto *dpWindow = static_cast<double *>(Window.SetSize(int64_t(lN) * 8));
    DSP->WinCosine(dpWindow, 0.5, lN);
    DSP->Mul(dpWindow, 1.0 / double(lN), lN);
    Api.MemcpyAsync(dpDevWindow, dpWindow, size_t(lN) * 8, eCudaCopy::HostToDevice, pStream);
    // Window is a local buffer, so the asynchronous copy must end before it is destroyed.
    Api.StreamSynchronize(pStream);
}

void clClosedInterpolatorCuda::Reset()
{
    InQueue.Reset();
    OutQueue.Reset();
    if (lN == 0)
        return;
    // Process takes its priming zeros from this buffer, so it has to be clear before the first
    // hop.
    DSP->Zero(static_cast<double *>(TimeBuffer.GetPtr()), lM);
    DSP->Zero(static_cast<double *>(OverlapBuffer.GetPtr()), lOverlap);
    clCudaApi &Api = clCudaApi::Get();
    const struct
    {
        double *dpBuffer;
        int64_t llBytes;
    } Clears[] = {
        {dpDevSaved, int64_t(lM >> lShift) * 8},
        {dpDevTime, int64_t(lM) * 8},
        {dpDevSpectrum, int64_t(lBins) * 16},
    };
    // The window is left out because it is set up only in Initialize and must survive a reset.
    for (const auto &c : Clears)
        if (Api.MemsetAsync(c.dpBuffer, 0, size_t(c.llBytes), pStream) != CudaResult::Success)
            throw std::runtime_error("clClosedInterpolatorCuda::Reset(): cudaMemset()");
    CudaCheck(Api.StreamSynchronize(pStream), "clClosedInterpolatorCuda::Reset(): cudaStreamSynchronize()");
}

// Each hop assembles a block in host memory, sends it up, windows and transforms it on the device,
// and brings back lM >> lShift samples for the output queue. The device steps are queued in order
// on one stream, with a single wait at the end of the hop.
bool clClosedInterpolatorCuda::Process(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcLen)
{
    if (lN == 0)
        throw std::runtime_error("clClosedInterpolatorCuda::Process(): not initialized");
    clCudaApi &Api = clCudaApi::Get();
    const int32_t lHop = lN - lOverlap;
    auto *dpTime = static_cast<double *>(TimeBuffer.GetPtr());
    auto *dpOverlap = static_cast<double *>(OverlapBuffer.GetPtr());
    if (!bPrimed)
    {
        // The host time buffer is all zeros until the first hop.
        const int32_t lPad = lHop - lSrcLen;
        if (lPad > 0)
            InQueue.PutDouble(dpTime, lPad);
        bPrimed = true;
    }
    if (lSrcLen > 0)
        InQueue.PutDouble(dpSrc, lSrcLen);

    const clCudaLaunch Launch{pStream, iThreads};
    const int32_t lLen = lM >> lShift;
    const char *cpCopy = "clClosedInterpolatorCuda::Process(): cudaMemcpyAsync()";
    while (InQueue.GetDouble(dpTime + lOverlap, lHop))
    {
        // The overlap for the next hop is saved before the download at the end of this one
        // overwrites dpTime.
        DSP->Copy(dpTime, dpOverlap, lOverlap);
        DSP->Copy(dpOverlap, dpTime + lHop, lOverlap);
        CudaCheck(Api.MemcpyAsync(dpDevTime, dpTime, size_t(lN) * 8, eCudaCopy::HostToDevice, pStream), cpCopy);
        // The forward transform fills only the lowest lN / 2 + 1 bins; the zeros above them are
        // the padding that raises the rate. Clearing each hop also removes whatever the last
        // inverse left there.
        CudaCheck(Api.MemsetAsync(dpDevSpectrum, 0, size_t(lBins) * 16, pStream),
                  "clClosedInterpolatorCuda::Process(): cudaMemsetAsync()");
        CudaCheck(Api.VecMul(Launch, dpDevTime, dpDevWindow, lN), "clClosedInterpolatorCuda::Process(): VecMul launch");
        // Both transforms are queued before either result is tested, so if both fail the forward
        // error is the one reported.
        const int32_t iForward = Api.FftExecD2Z(hForward, dpDevTime, dpDevSpectrum);
        const int32_t iInverse = Api.FftExecZ2D(hInverse, dpDevSpectrum, dpDevTime);
        if (iForward != CudaResult::Success)
            throw std::runtime_error("clClosedInterpolatorCuda::Process(): CUDA exec error 1");
        if (iInverse != CudaResult::Success)
            throw std::runtime_error("clClosedInterpolatorCuda::Process(): CUDA exec error 2");
        if (lNormal)
        {
            // dpDevSaved holds the previous block's third quarter, which covers the same time as
            // this block's second. Stream order makes the combined result reach the host before
            // the next copy overwrites dpDevSaved.
            CudaCheck(Api.AddMul(Launch, dpDevSaved, dpDevTime + lM / 4, 0.5, lLen),
                      "clClosedInterpolatorCuda::Process(): AddMul launch");
            CudaCheck(Api.MemcpyAsync(dpTime, dpDevSaved, size_t(lLen) * 8, eCudaCopy::DeviceToHost, pStream),
                      cpCopy);
            CudaCheck(Api.MemcpyAsync(dpDevSaved, dpDevTime + lM / 2, size_t(lLen) * 8, eCudaCopy::DeviceToDevice,
                                      pStream),
                      cpCopy);
        }
        else
        {
            // Fast mode keeps the central half: with lM = 4096, 2048 samples starting at 1024.
            CudaCheck(Api.MemcpyAsync(dpTime, dpDevTime + lM / 4, size_t(lLen) * 8, eCudaCopy::DeviceToHost, pStream),
                      cpCopy);
        }
        // The download is asynchronous, so dpTime may be read, or refilled by the next hop, only
        // after this wait.
        CudaCheck(Api.StreamSynchronize(pStream), "clClosedInterpolatorCuda::Process(): cudaStreamSynchronize()");
        OutQueue.PutDouble(dpTime, lLen);
    }
    if (lDstLen <= 0)
        return true;
    return OutQueue.GetDouble(dpDst, lDstLen);
}

// Overriding this keeps float calls away from the base class's Run, which needs host windows and
// transforms that this class's Initialize does not set up.
bool clClosedInterpolatorCuda::Process(float *, int32_t, const float *, int32_t)
{
    throw std::runtime_error("clClosedInterpolatorCuda::Initialize(): float not supported");
}
