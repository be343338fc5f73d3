// clPolyphaseCuda: the polyphase interpolator or decimator of clPolyphase
// with its dot products on a GPU. The host walks the phase accumulator as the
// processor engine does and builds one work record per output; the samples
// and records go to the device, where one thread per output forms its dot
// product against the coefficient bank. The bank (rows of 32-coefficient
// stride, taps reversed) lives in device memory and is shared by the channels'
// objects by reference count: the first is set up with Initialize, the others
// with operator= from it. Each object has its own stream, history and phase;
// its block work is queued on the stream and waited for before a call
// returns. The processor engine's worker pool is never started.
//
// Set up on the thread that initialises (it makes the chosen device current).
// Every copy, launch and wait of a block is checked.
#pragma once

#include <cstdint>

#include "dsp/resample/clPolyphase.h"
#include "dsp/resample/gpu/clCudaAlloc.h"
#include "dsp/resample/gpu/clCudaApi.h"

class clPolyphaseCuda : public clPolyphase
{
public:
    // The device for polyphase filters: clCudaDevice::SelectDevice's answer.
    static int32_t SelectDevice();

    // No stream, no device memory.
    clPolyphaseCuda();
    // ReleaseDevice, then the engine's own release.
    ~clPolyphaseCuda() override;

    // Uploads a new bank from the design (the old reference is dropped).
    // Throws std::range_error "clPolyphaseCuda::LoadCoefficients(): bank too
    // large" when the design holds fewer than taps x phases coefficients or
    // the bank would not fit 32 bits; allocation errors pass through.
    void LoadCoefficients(const clPolyphaseDesign &Design) override;
    // Makes the device current, allocates and clears the device history and
    // restarts the phase. Throws std::runtime_error "clPolyphaseCuda::IntInit():
    // cudaMalloc()".
    void IntInit() override;
    // One block of lSrcCount samples into at most lDstLen outputs; returns the
    // outputs written. std::range_error "clPolyphaseCuda::Interpolate():
    // lDstCount >= lDstLen" (or Decimate) when an output falls due with no
    // room left, "... dpPos > dpEnd" (float: fpPos) on a walk past the input,
    // "... block too large" when the host record bytes would not fit 32 bits:
    // nothing is queued and the phase stays. std::runtime_error
    // "clPolyphaseCuda::CheckBufSizes(): cudaMalloc" when a block buffer
    // cannot be allocated, "clPolyphaseCuda::Interpolate(): no coefficient
    // bank" (or Decimate) before a set-up, and "clPolyphaseCuda::
    // Interpolate(): cudaMemcpyAsync() error <code>" (or Decimate; "MulAcc
    // launch", cudaStreamSynchronize(); "clPolyphaseCuda::CheckBufSizes():
    // cudaStreamSynchronize()" or cudaDeviceSynchronize()) when that call
    // fails; the phase has then moved on and the output is lost.
    int32_t Interpolate(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount) override;
    int32_t Interpolate(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount) override;
    int32_t Decimate(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount) override;
    int32_t Decimate(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount) override;
    // Releases everything, creates the stream and sets up from the design.
    void Initialize(const clPolyphaseDesign &Design) override;
    // Decimate or Interpolate, also for an empty block (0 outputs).
    int32_t Process(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount) override;
    int32_t Process(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount) override;
    // Silent history, start phase; the bank stays. Throws std::runtime_error
    // "clPolyphaseCuda::Reset(): cudaMemsetAsync() error <code>" (or
    // cudaStreamSynchronize()) when the clear fails.
    void Reset() override;
    // A further channel of Src's filter sharing its device bank, with its own
    // stream and history. Throws std::runtime_error "clPolyphaseCuda::operator=():
    // source is not type clPolyphaseCuda" for a processor engine, leaving
    // this object released. Assigning an object to itself changes nothing.
    clPolyphaseCuda &operator=(const clPolyphase &Src) override;
    clPolyphaseCuda &operator=(const clPolyphaseCuda &Src);
    // True: the GPU does the work.
    bool IsAccelerated() const override;
    // Waits for the stream, frees the block buffers and the history, drops the
    // bank reference (the last user frees the bank) and destroys the stream.
    virtual void ReleaseDevice() noexcept;

private:
    template <class T>
    int32_t Run(T *tpDst, int32_t lDstLen, const T *tpSrc, int32_t lSrcCount, bool bDecimateWalk);
    // Re-allocates the block buffers whose sizes changed.
    void CheckBufSizes(int32_t lDstLen, int32_t lSrcCount, int64_t llSampleSize);
    void BuildRows();
    void DropBank() noexcept;
    void FreeBuffer(void *&pBuffer, int64_t &llBytes) noexcept;

    int32_t iThreads = 128;
    int64_t llBankBytes = 0;
    int64_t llHistoryBytes = 0;
    int64_t llInputBytes = 0;
    int64_t llOutputBytes = 0;
    int64_t llItemBytes = 0;
    void *pInput = nullptr;
    void *pOutput = nullptr;
    void *pHistory = nullptr;
    void *pItems = nullptr;
    CudaStream pStream = nullptr;
    bool bStream = false;
    clWeakCudaAlloc *SharedBank = nullptr;
    const double *dpDeviceBank = nullptr;
};
