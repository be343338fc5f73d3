// clFilterCuda: the block convolution filter of clFilter with the filter
// spectrum in device memory and each block's transforms, spectral product and
// overlap handling on a GPU (cuFFT real transforms in the precision of the
// set-up). Design and set-up code, sizes, FIFOs and host buffers are the base
// class's; the four set-up operations of every clFilterCuda in the process
// run one at a time under clCudaDevice::FilterSetUpLock().
//
// Each block is queued on the object's own stream and waited for before its
// output joins the output FIFO; every copy, clear, launch, wait and transform
// of a block is checked. One thread at a time per object.
#pragma once

#include <cstdint>

#include "dsp/resample/clFilter.h"
#include "dsp/resample/gpu/clCudaApi.h"

class clFilterCuda : public clFilter
{
public:
    // The device for convolution filters: clCudaDevice::SelectDevice's answer.
    static int32_t SelectDevice();

    // No stream, no device memory, no plans.
    clFilterCuda();
    ~clFilterCuda() override;

    // Re-creates the stream, device buffers and plans for the current sizes
    // and precision and uploads the forward transform of the N-sample block
    // (times the base class's transform scale unless bRaw). Throws
    // std::runtime_error "clFilterCuda::Init(): cudaStreamCreate()",
    // "clFilterCuda::Init(): cudaMalloc", "clFilterCuda::Init(): CUDA init
    // error 1" (plans) or "... 2" (streams of the plans), and
    // "clFilterCuda::SetImpulseResponse(): CUDA exec error" when the
    // transform fails, "... precision differs from the set-up" for a block
    // of the other precision.
    void SetImpulseResponse(const double *dpBlock, bool bRaw) override;
    void SetImpulseResponse(const float *fpBlock, bool bRaw) override;

    // The base class's set-ups under the set-up lock, with the device made
    // current first and the stream restarted after; same results.
    bool Initialize(const double *dpImpulse, int32_t lLength, int32_t iType) override;
    bool InitializeFloat(const float *fpImpulse, int32_t lLength, int32_t iType) override;
    bool InitializeSized(int32_t lLength, const double *dpMagnitude, double dOverlap, double dWindowParameter,
                         int32_t iWindowKind, int32_t iType) override;
    bool InitializeSized(int32_t lLength, const float *fpMagnitude, float fOverlap, float fWindowParameter,
                         int32_t iWindowKind, int32_t iType) override;
    // Releases the device resources, then the base class's.
    void Uninitialize() override;

    // The base class's queries, on the spectrum held on the device.
    void GetComplexResponse(CplxD *spSpectrum) override;
    void GetComplexResponse(CplxF *spSpectrum) override;
    void GetRealResponse(double *dpValues) override;
    void GetRealResponse(float *fpValues) override;

    // Clears the device history and work spectrum, then the base Reset; the
    // filter spectrum stays. Throws std::runtime_error "clFilterCuda::Reset():
    // cudaMemsetAsync() error <code>" (or cudaStreamSynchronize()) when the
    // clear fails.
    void Reset() override;

    // Overlap-save with the caller's N/2 + 1 bins (raw, as for clFilter),
    // which replace the filter spectrum for this and every later block. std::runtime_error "clFilterCuda::Put():
    // unsupported convolution type" for any other type.
    void Put(const double *dpSrc, int32_t lCount, const CplxD *spSpectrum) override;
    void Put(const float *fpSrc, int32_t lCount, const CplxF *spSpectrum) override;
    // Queues lCount samples and filters every whole block. std::runtime_error
    // "clFilterCuda::Put(): unsupported convolution type" for a type other
    // than 1 and 2, "clFilterCuda::Put(): not initialized" on a filter not
    // ready, "clFilterCuda::Put(): precision differs from the set-up" (all
    // before anything is queued), "clFilterCuda::Put(): CUDA exec error 1"
    // (forward) or "... 2" (inverse) after a block's transforms were queued,
    // and "clFilterCuda::Put(): cudaMemcpyAsync() error <code>" (or
    // cudaMemsetAsync(), cudaStreamSynchronize(), "CplxMul launch", "Add
    // launch") when that call of a block fails; a block that failed delivers
    // nothing.
    void Put(const double *dpSrc, int32_t lCount) override;
    void Put(const float *fpSrc, int32_t lCount) override;
    // True: the GPU does the work.
    bool IsAccelerated() override;

private:
    template <class T>
    void Init();
    template <class T>
    void SetImpulseResponseT(const T *tpBlock, bool bRaw);
    // Runs the base set-up under the lock after PrepareDevice, then Reset.
    template <class F>
    bool SetUp(F &&BaseSetUp);
    void PrepareDevice();
    void ReleaseDevice() noexcept;
    template <class T, class C>
    void PutT(const T *tpSrc, int32_t lCount, const C *spSpectrum);
    // Filters the new samples at the start of the host block.
    template <class T, class C>
    void FilterBlock(const C *spSpectrum);
    // The device spectrum into the base class's host spectrum, in its form.
    template <class T, class C>
    void FetchSpectrum();

    int32_t iThreads = 128;
    int64_t llSampleSize = 0;
    int64_t llComplexSize = 0;
    int64_t llOverlapBytes = 0;
    int64_t llTimeBytes = 0;
    int64_t llSpectrumBytes = 0;
    void *pDevOverlap = nullptr;
    void *pDevTime = nullptr;
    void *pDevFilter = nullptr;
    void *pDevWork = nullptr;
    float fScale = 0.0f;
    double dScale = 0.0;
    CudaStream pStream = nullptr;
    bool bStream = false;
    CufftHandle hForward = -1;
    CufftHandle hInverse = -1;
};
