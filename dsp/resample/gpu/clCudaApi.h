// clCudaApi: the CUDA runtime and cuFFT calls the GPU classes make, behind one
// small interface: the real runtime in the program, a fake in tests.
//
// Every call returns the library's own result code (0 success; CUDA runtime
// codes for the device, memory and stream calls and the launches, cuFFT codes
// for the transforms) and never throws. Device memory is addressed by plain
// pointers; streams and plans by opaque handles. CudaCheck turns a code into
// an exception.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/resample/gpu/clCudaKernels.h"

// A CUDA stream; null is the calling thread's default stream.
using CudaStream = void *;
// A cuFFT plan handle.
using CufftHandle = int32_t;

// The device-property values the GPU classes read and request.
struct clCudaDeviceProp
{
    int32_t iMajor = 0;
    int32_t iMinor = 0;
    int32_t iMaxThreadsPerBlock = 0;
    bool bConcurrentKernels = false;
    bool bUnifiedAddressing = false;
    bool bManagedMemory = false;
};

enum class eCudaCopy : int32_t
{
    HostToDevice = 1,
    DeviceToHost = 2,
    DeviceToDevice = 3
};

// cuFFT transform types (real to complex and back, single and double).
enum class eCufftType : int32_t
{
    R2C = 0x2a,
    C2R = 0x2c,
    D2Z = 0x6a,
    Z2D = 0x6c
};

// Where a kernel runs: the stream and the threads per block. The grid is
// (n + iThreads - 1) / iThreads blocks; n < 1 launches nothing.
struct clCudaLaunch
{
    CudaStream pStream = nullptr;
    int32_t iThreads = 128;
};

// Result codes the device choice and its callers look at.
namespace CudaResult
{
constexpr int32_t Success = 0;
constexpr int32_t StubLibrary = 34;
constexpr int32_t InsufficientDriver = 35;
constexpr int32_t NoDevice = 100;
constexpr int32_t SetOnActiveProcess = 708;
// cuFFT's execution-failed result.
constexpr int32_t CufftExecFailed = 6;
}  // namespace CudaResult

// cudaSetDeviceFlags value: blocking synchronisation and keeping the local
// memory allocation at its largest size.
constexpr uint32_t CudaDeviceFlags = 0x04 | 0x10;

class clCudaApi
{
public:
    virtual ~clCudaApi() = default;

    // The runtime the GPU classes use: the CUDA runtime when this build has
    // one, else one whose device count reports no usable driver.
    static clCudaApi &Get();
    // Makes pApi the runtime (tests); null restores the build's own. Returns
    // the one it replaces.
    static clCudaApi *Set(clCudaApi *pApi);
    // The build's own runtime.
    static clCudaApi &Native();

    // Devices. GetDeviceCount leaves iCount alone on failure.
    virtual int32_t GetDeviceCount(int32_t &iCount) = 0;
    virtual int32_t SetDeviceFlags(uint32_t uFlags) = 0;
    // Writes the device that best matches Wanted to iDevice.
    virtual int32_t ChooseDevice(int32_t &iDevice, const clCudaDeviceProp &Wanted) = 0;
    virtual int32_t GetDeviceProperties(clCudaDeviceProp &Prop, int32_t iDevice) = 0;
    // Makes iDevice the calling thread's current device.
    virtual int32_t SetDevice(int32_t iDevice) = 0;
    // Waits for all work of the current device.
    virtual int32_t DeviceSynchronize() = 0;

    // Streams.
    virtual int32_t StreamCreate(CudaStream &pStream) = 0;
    virtual int32_t StreamSynchronize(CudaStream pStream) = 0;
    virtual int32_t StreamDestroy(CudaStream pStream) = 0;

    // Device memory. Malloc leaves pPtr alone on failure. The synchronous
    // forms run on the calling thread's default stream.
    virtual int32_t Malloc(void *&pPtr, size_t uSize) = 0;
    virtual int32_t Free(void *pPtr) = 0;
    virtual int32_t Memcpy(void *pDst, const void *pSrc, size_t uSize, eCudaCopy eKind) = 0;
    virtual int32_t MemcpyAsync(void *pDst, const void *pSrc, size_t uSize, eCudaCopy eKind, CudaStream pStream) = 0;
    virtual int32_t Memset(void *pPtr, int iValue, size_t uSize) = 0;
    virtual int32_t MemsetAsync(void *pPtr, int iValue, size_t uSize, CudaStream pStream) = 0;

    // One-dimensional transforms of iSize points, batch 1, out of place and
    // unnormalised; complex data are interleaved (real, imaginary) pairs,
    // iSize / 2 + 1 of them.
    virtual int32_t FftPlan1d(CufftHandle &hPlan, int32_t iSize, eCufftType eType) = 0;
    virtual int32_t FftSetStream(CufftHandle hPlan, CudaStream pStream) = 0;
    virtual int32_t FftDestroy(CufftHandle hPlan) = 0;
    virtual int32_t FftExecR2C(CufftHandle hPlan, float *fpIn, float *fpOut) = 0;
    virtual int32_t FftExecC2R(CufftHandle hPlan, float *fpIn, float *fpOut) = 0;
    virtual int32_t FftExecD2Z(CufftHandle hPlan, double *dpIn, double *dpOut) = 0;
    virtual int32_t FftExecZ2D(CufftHandle hPlan, double *dpIn, double *dpOut) = 0;

    // Kernels, queued on Launch's stream with one thread per element i < n;
    // what each computes is in clCudaKernels.h.
    virtual int32_t MulAccDouble(const clCudaLaunch &Launch, double *dpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n) = 0;
    virtual int32_t MulAccFloat(const clCudaLaunch &Launch, float *fpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n) = 0;
    virtual int32_t AddMul(const clCudaLaunch &Launch, double *dpA, const double *dpB, double dScale, int32_t n) = 0;
    virtual int32_t VecMul(const clCudaLaunch &Launch, double *dpA, const double *dpB, int32_t n) = 0;
    virtual int32_t AddDouble(const clCudaLaunch &Launch, double *dpA, const double *dpB, int32_t n) = 0;
    virtual int32_t AddFloat(const clCudaLaunch &Launch, float *fpA, const float *fpB, int32_t n) = 0;
    virtual int32_t CplxMulDouble(const clCudaLaunch &Launch, double *dpA, const double *dpB, double dScale, int32_t n) = 0;
    virtual int32_t CplxMulFloat(const clCudaLaunch &Launch, float *fpA, const float *fpB, float fScale, int32_t n) = 0;
    virtual int32_t ScaleDouble(const clCudaLaunch &Launch, double *dpA, double dScale, int32_t n) = 0;
    virtual int32_t ScaleFloat(const clCudaLaunch &Launch, float *fpA, double dScale, int32_t n) = 0;
};

// Throws std::runtime_error "cpCall error <iResult>" unless iResult is 0;
// cpCall names the caller and the call, as in "clCudaAlloc::Clear(): cudaMemset()".
void CudaCheck(int32_t iResult, const char *cpCall);
