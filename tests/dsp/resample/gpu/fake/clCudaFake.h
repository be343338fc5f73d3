// clCudaFake: a CUDA runtime and cuFFT that run on the host, for tests of the
// GPU paths on machines without a GPU.
//
// Device memory is host memory handed out and tracked by the fake: every
// device pointer a call takes must lie, with its whole extent, in a live
// allocation (else cudaErrorInvalidValue, or cudaErrorIllegalAddress for a
// kernel), and a host pointer must not. Stream work runs at once, in order;
// kernels run the element functions of clCudaKernels.h and transforms run on
// FFTW, unnormalised as cuFFT's are. Devices, results and failures are set by
// the test. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "dsp/resample/gpu/clCudaApi.h"

class clCudaFake final : public clCudaApi
{
public:
    // The calls a test can make fail or count.
    enum eCall : int32_t
    {
        CallGetDeviceCount,
        CallSetDeviceFlags,
        CallChooseDevice,
        CallGetDeviceProperties,
        CallSetDevice,
        CallDeviceSynchronize,
        CallStreamCreate,
        CallStreamSynchronize,
        CallStreamDestroy,
        CallMalloc,
        CallFree,
        CallMemcpy,
        CallMemcpyAsync,
        CallMemset,
        CallMemsetAsync,
        CallFftPlan,
        CallFftSetStream,
        CallFftDestroy,
        CallFftExec,
        CallLaunch,
        CallCount
    };

    // One device of compute capability 7.5 with 1024 threads per block.
    clCudaFake();
    ~clCudaFake() override;

    // The devices present; an empty list answers cudaErrorNoDevice.
    void SetDevices(const std::vector<clCudaDeviceProp> &Devices);
    // cudaGetDeviceCount answers iResult (count untouched) instead.
    void SetDeviceCountResult(int32_t iResult);
    // The call answers iResult once, after iAfter more successful calls.
    void FailCall(eCall eWhich, int32_t iResult, int32_t iAfter = 0);
    // How often the call was made.
    int32_t GetCalls(eCall eWhich) const;

    // Live allocations and their bytes.
    size_t GetLiveBlocks() const;
    size_t GetLiveBytes() const;
    // Live streams and plans.
    size_t GetLiveStreams() const;
    size_t GetLivePlans() const;
    // The flags the last successful cudaSetDeviceFlags set; 0 when none.
    uint32_t GetDeviceFlags() const;
    // The calling thread's current device; 0 when it set none.
    int32_t GetCurrentDevice() const;
    // The threads per block of the last launch.
    int32_t GetLastLaunchThreads() const;

    int32_t GetDeviceCount(int32_t &iCount) override;
    int32_t SetDeviceFlags(uint32_t uFlags) override;
    int32_t ChooseDevice(int32_t &iDevice, const clCudaDeviceProp &Wanted) override;
    int32_t GetDeviceProperties(clCudaDeviceProp &Prop, int32_t iDevice) override;
    int32_t SetDevice(int32_t iDevice) override;
    int32_t DeviceSynchronize() override;
    int32_t StreamCreate(CudaStream &pStream) override;
    int32_t StreamSynchronize(CudaStream pStream) override;
    int32_t StreamDestroy(CudaStream pStream) override;
    int32_t Malloc(void *&pPtr, size_t uSize) override;
    int32_t Free(void *pPtr) override;
    int32_t Memcpy(void *pDst, const void *pSrc, size_t uSize, eCudaCopy eKind) override;
    int32_t MemcpyAsync(void *pDst, const void *pSrc, size_t uSize, eCudaCopy eKind, CudaStream pStream) override;
    int32_t Memset(void *pPtr, int iValue, size_t uSize) override;
    int32_t MemsetAsync(void *pPtr, int iValue, size_t uSize, CudaStream pStream) override;
    int32_t FftPlan1d(CufftHandle &hPlan, int32_t iSize, eCufftType eType) override;
    int32_t FftSetStream(CufftHandle hPlan, CudaStream pStream) override;
    int32_t FftDestroy(CufftHandle hPlan) override;
    int32_t FftExecR2C(CufftHandle hPlan, float *fpIn, float *fpOut) override;
    int32_t FftExecC2R(CufftHandle hPlan, float *fpIn, float *fpOut) override;
    int32_t FftExecD2Z(CufftHandle hPlan, double *dpIn, double *dpOut) override;
    int32_t FftExecZ2D(CufftHandle hPlan, double *dpIn, double *dpOut) override;
    int32_t MulAccDouble(const clCudaLaunch &L, double *dpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n) override;
    int32_t MulAccFloat(const clCudaLaunch &L, float *fpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n) override;
    int32_t AddMul(const clCudaLaunch &L, double *dpA, const double *dpB, double dScale, int32_t n) override;
    int32_t VecMul(const clCudaLaunch &L, double *dpA, const double *dpB, int32_t n) override;
    int32_t AddDouble(const clCudaLaunch &L, double *dpA, const double *dpB, int32_t n) override;
    int32_t AddFloat(const clCudaLaunch &L, float *fpA, const float *fpB, int32_t n) override;
    int32_t CplxMulDouble(const clCudaLaunch &L, double *dpA, const double *dpB, double dScale, int32_t n) override;
    int32_t CplxMulFloat(const clCudaLaunch &L, float *fpA, const float *fpB, float fScale, int32_t n) override;
    int32_t ScaleDouble(const clCudaLaunch &L, double *dpA, double dScale, int32_t n) override;
    int32_t ScaleFloat(const clCudaLaunch &L, float *fpA, double dScale, int32_t n) override;

private:
    struct Plan;

    // Counts the call and answers an injected failure, else 0.
    int32_t Enter(eCall eWhich);
    bool IsDevice(const void *p, size_t uBytes) const;
    bool Touches(const void *p, size_t uBytes) const;
    bool CopyAllowed(const void *pDst, const void *pSrc, size_t uSize, eCudaCopy eKind) const;
    bool StreamKnown(CudaStream pStream) const;
    // The launch checks: 0, or the code the launch answers.
    int32_t LaunchCheck(const clCudaLaunch &L, int32_t n);
    int32_t Exec(CufftHandle hPlan, eCufftType eType, void *pIn, void *pOut);
    template <class T>
    int32_t MulAcc(const clCudaLaunch &L, T *pOut, const clCudaItem *pItems, int32_t lTaps, int32_t n);

    mutable std::mutex Lock;
    std::vector<clCudaDeviceProp> Devices;
    int32_t iCountResult = 0;
    int32_t aFailResult[CallCount] = {};
    int32_t aFailAfter[CallCount] = {};
    int32_t aCalls[CallCount] = {};
    std::map<const char *, size_t> mapBlocks;
    std::set<CudaStream> setStreams;
    std::map<CufftHandle, std::unique_ptr<Plan>> mapPlans;
    CufftHandle hNextPlan = 1;
    bool bActive = false;
    uint32_t uFlags = 0;
    int32_t iLastThreads = 0;
};
