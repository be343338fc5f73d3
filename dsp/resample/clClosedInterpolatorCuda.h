// clClosedInterpolatorCuda: the closed-form interpolator of
// clClosedInterpolator with its windowing, both transforms and the averaging
// of normal mode on a GPU (double-precision real transforms). The queues, host
// buffers, sizes, modes and block scheme are the base class's; each hop's
// work is queued on the object's own stream and waited for before its output
// joins the output queue. Double samples only.
//
// Set up on the thread that initialises (it makes the chosen device current).
// Every copy, clear, launch, wait and transform of a hop is checked.
#pragma once

#include <cstdint>

#include "dsp/resample/clClosedInterpolator.h"
#include "dsp/resample/gpu/clCudaApi.h"

class clClosedInterpolatorCuda : public clClosedInterpolator
{
public:
    // The device for closed-form interpolators: clCudaDevice::SelectDevice's
    // answer.
    static int32_t SelectDevice();

    // No stream, no device memory, no plans.
    clClosedInterpolatorCuda();
    ~clClosedInterpolatorCuda() override;

    // Releases everything, then sets up factor lFactor and block length lN as
    // the base class does, with the stream, four device buffers, both plans
    // and the window (times 1/N) on the device. Throws std::range_error
    // "clClosedInterpolatorCuda::Initialize(): lFactor <= 0", std::runtime_error
    // "clClosedInterpolatorCuda::Initialize(): cudaMalloc()" or "... CUDA init
    // error" (what was allocated stays until the next Initialize or the
    // destructor).
    void Initialize(int32_t lFactor, int32_t lN, int32_t lNormal) override;
    // Feeds lSrcLen samples, then delivers exactly lDstLen outputs and returns
    // true, or returns false with dpDst untouched while fewer are ready.
    // Throws std::runtime_error "clClosedInterpolatorCuda::Process(): CUDA
    // exec error 1" (forward) or "... 2" (inverse) after the hop's transforms
    // were queued, "clClosedInterpolatorCuda::Process(): cudaMemcpyAsync()
    // error <code>" (or cudaMemsetAsync(), cudaStreamSynchronize(), "VecMul
    // launch", "AddMul launch") when that call of a hop fails, the hop's
    // output lost; "clClosedInterpolatorCuda::Process(): not initialized"
    // before a set-up.
    bool Process(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcLen) override;
    // Throws std::runtime_error "clClosedInterpolatorCuda::Initialize(): float
    // not supported"; nothing changes.
    bool Process(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcLen) override;
    // Empties both queues, clears the host and device buffers; stays primed.
    // Throws std::runtime_error "clClosedInterpolatorCuda::Reset(): cudaMemset()",
    // or "... cudaStreamSynchronize() error <code>" when the wait fails.
    void Reset() override;
    // True: the GPU does the work.
    bool IsAccelerated() override;
    // Waits for the stream, destroys both plans, frees the device buffers and
    // destroys the stream.
    void ReleaseDevice() noexcept;

private:
    int32_t iThreads = 128;
    double *dpDevSaved = nullptr;
    double *dpDevTime = nullptr;
    double *dpDevSpectrum = nullptr;
    double *dpDevWindow = nullptr;
    CufftHandle hForward = -1;
    CufftHandle hInverse = -1;
    CudaStream pStream = nullptr;
    bool bStream = false;
};
