// The CUDA runtime and cuFFT behind clCudaApi.

#include <cuda_runtime_api.h>
#include <cufft.h>

#include "dsp/resample/gpu/clCudaApi.h"
#include "dsp/resample/gpu/runtime/clCudaLaunch.h"

namespace
{

// The value passes through unchanged, so eCudaCopy must number its directions exactly as
// cudaMemcpyKind does. An enumerator with another number would compile and copy in the wrong
// direction.
cudaMemcpyKind CopyKind(eCudaCopy eKind)
{
    return static_cast<cudaMemcpyKind>(eKind);
}

// Restores the runtime's own type from the opaque handle given out by StreamCreate. A null handle
// stays null, which the runtime takes as its default stream.
cudaStream_t Stream(CudaStream pStream)
{
    return static_cast<cudaStream_t>(pStream);
}

// Holds no data of its own: a call converts its arguments, forwards them and returns the library's
// result as a plain number. Results of the Fft methods are cufftResult values and the others
// cudaError_t values, so one number can mean different things in the two groups; 0 is success in
// both.
class clCudaRuntime final : public clCudaApi
{
public:
    int32_t GetDeviceCount(int32_t &iCount) override
    {
        int iValue = iCount;
        const cudaError_t eResult = cudaGetDeviceCount(&iValue);
        // Unlike the other out parameters here, the count is written back whatever the result.
        // Starting iValue from the caller's count keeps that value when the runtime leaves its
        // argument alone.
        iCount = iValue;
        return int32_t(eResult);
    }

    int32_t SetDeviceFlags(uint32_t uFlags) override { return int32_t(cudaSetDeviceFlags(uFlags)); }

    // Fills six fields of an otherwise zeroed property record and asks for the best match. The
    // answer is the closest device, not a promise that it meets the wanted values, so the
    // capability has to be checked afterwards with GetDeviceProperties. iDevice keeps its old
    // value on failure.
    int32_t ChooseDevice(int32_t &iDevice, const clCudaDeviceProp &Wanted) override
    {
        cudaDeviceProp Prop{};
        Prop.major = Wanted.iMajor;
        Prop.minor = Wanted.iMinor;
        Prop.maxThreadsPerBlock = Wanted.iMaxThreadsPerBlock;
        Prop.concurrentKernels = Wanted.bConcurrentKernels ? 1 : 0;
        Prop.unifiedAddressing = Wanted.bUnifiedAddressing ? 1 : 0;
        Prop.managedMemory = Wanted.bManagedMemory ? 1 : 0;
        int iValue = iDevice;
        const cudaError_t eResult = cudaChooseDevice(&iValue, &Prop);
        if (eResult == cudaSuccess)
            iDevice = iValue;
        return int32_t(eResult);
    }

    // Copies the six properties the callers use, and only after success, so a failed query leaves
    // Prop as the caller set it up.
    int32_t GetDeviceProperties(clCudaDeviceProp &Prop, int32_t iDevice) override
    {
        cudaDeviceProp Device{};
        const cudaError_t eResult = cudaGetDeviceProperties(&Device, iDevice);
        if (eResult == cudaSuccess)
        {
            Prop.iMajor = Device.major;
            Prop.iMinor = Device.minor;
            Prop.iMaxThreadsPerBlock = Device.maxThreadsPerBlock;
            Prop.bConcurrentKernels = Device.concurrentKernels != 0;
            Prop.bUnifiedAddressing = Device.unifiedAddressing != 0;
            Prop.bManagedMemory = Device.managedMemory != 0;
        }
        return int32_t(eResult);
    }

    int32_t SetDevice(int32_t iDevice) override { return int32_t(cudaSetDevice(iDevice)); }
    int32_t DeviceSynchronize() override { return int32_t(cudaDeviceSynchronize()); }

    int32_t StreamCreate(CudaStream &pStream) override
    {
        cudaStream_t hStream = nullptr;
        const cudaError_t eResult = cudaStreamCreate(&hStream);
        if (eResult == cudaSuccess)
            pStream = hStream;
        return int32_t(eResult);
    }

    int32_t StreamSynchronize(CudaStream pStream) override { return int32_t(cudaStreamSynchronize(Stream(pStream))); }
    int32_t StreamDestroy(CudaStream pStream) override { return int32_t(cudaStreamDestroy(Stream(pStream))); }

    // The new address goes through a local, so a failed allocation leaves the caller's pointer as
    // it was instead of overwriting one that still has to be freed.
    int32_t Malloc(void *&pPtr, size_t uSize) override
    {
        void *pNew = nullptr;
        const cudaError_t eResult = cudaMalloc(&pNew, uSize);
        if (eResult == cudaSuccess)
            pPtr = pNew;
        return int32_t(eResult);
    }

    int32_t Free(void *pPtr) override { return int32_t(cudaFree(pPtr)); }

    int32_t Memcpy(void *pDst, const void *pSrc, size_t uSize, eCudaCopy eKind) override
    {
        return int32_t(cudaMemcpy(pDst, pSrc, uSize, CopyKind(eKind)));
    }

    // Returns once the copy is queued. Both memory ranges have to stay valid, and the source
    // unchanged, until the stream has got past it, for example after StreamSynchronize.
    int32_t MemcpyAsync(void *pDst, const void *pSrc, size_t uSize, eCudaCopy eKind, CudaStream pStream) override
    {
        return int32_t(cudaMemcpyAsync(pDst, pSrc, uSize, CopyKind(eKind), Stream(pStream)));
    }

    int32_t Memset(void *pPtr, int iValue, size_t uSize) override { return int32_t(cudaMemset(pPtr, iValue, uSize)); }

    int32_t MemsetAsync(void *pPtr, int iValue, size_t uSize, CudaStream pStream) override
    {
        return int32_t(cudaMemsetAsync(pPtr, iValue, uSize, Stream(pStream)));
    }

    // Plans one transform per execution (batch 1). iSize counts real samples for the
    // real-to-complex and the complex-to-real types alike. hPlan is written on success only.
    int32_t FftPlan1d(CufftHandle &hPlan, int32_t iSize, eCufftType eType) override
    {
        cufftHandle hNew = 0;
        const cufftResult eResult = cufftPlan1d(&hNew, iSize, static_cast<cufftType>(eType), 1);
        if (eResult == CUFFT_SUCCESS)
            hPlan = hNew;
        return int32_t(eResult);
    }

    int32_t FftSetStream(CufftHandle hPlan, CudaStream pStream) override { return int32_t(cufftSetStream(hPlan, Stream(pStream))); }
    int32_t FftDestroy(CufftHandle hPlan) override { return int32_t(cufftDestroy(hPlan)); }

    // The output is interleaved real and imaginary parts, n / 2 + 1 pairs for n real inputs: 1024
    // samples need room for 513 pairs, which is 1026 floats.
    int32_t FftExecR2C(CufftHandle hPlan, float *fpIn, float *fpOut) override
    {
        return int32_t(cufftExecR2C(hPlan, fpIn, reinterpret_cast<cufftComplex *>(fpOut)));
    }

    // cuFFT does not normalise, so a forward and an inverse transform of n points multiply the
    // signal by n; a factor of 1 / n has to be applied elsewhere. The inverse may also overwrite
    // its input spectrum.
    int32_t FftExecC2R(CufftHandle hPlan, float *fpIn, float *fpOut) override
    {
        return int32_t(cufftExecC2R(hPlan, reinterpret_cast<cufftComplex *>(fpIn), fpOut));
    }

    int32_t FftExecD2Z(CufftHandle hPlan, double *dpIn, double *dpOut) override
    {
        return int32_t(cufftExecD2Z(hPlan, dpIn, reinterpret_cast<cufftDoubleComplex *>(dpOut)));
    }

    int32_t FftExecZ2D(CufftHandle hPlan, double *dpIn, double *dpOut) override
    {
        return int32_t(cufftExecZ2D(hPlan, reinterpret_cast<cufftDoubleComplex *>(dpIn), dpOut));
    }

    // From here on the methods unpack the stream and block size from L for the launchers. Success
    // means that the kernel was queued, not that its output is ready.
    int32_t MulAccDouble(const clCudaLaunch &L, double *dpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n) override
    {
        return CudaLaunch::MulAccDouble(L.pStream, L.iThreads, dpOut, pItems, lTaps, n);
    }

    int32_t MulAccFloat(const clCudaLaunch &L, float *fpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n) override
    {
        return CudaLaunch::MulAccFloat(L.pStream, L.iThreads, fpOut, pItems, lTaps, n);
    }

    int32_t AddMul(const clCudaLaunch &L, double *dpA, const double *dpB, double dScale, int32_t n) override
    {
        return CudaLaunch::AddMul(L.pStream, L.iThreads, dpA, dpB, dScale, n);
    }

    int32_t VecMul(const clCudaLaunch &L, double *dpA, const double *dpB, int32_t n) override
    {
        return CudaLaunch::VecMul(L.pStream, L.iThreads, dpA, dpB, n);
    }

    int32_t AddDouble(const clCudaLaunch &L, double *dpA, const double *dpB, int32_t n) override
    {
        return CudaLaunch::AddDouble(L.pStream, L.iThreads, dpA, dpB, n);
    }

    int32_t AddFloat(const clCudaLaunch &L, float *fpA, const float *fpB, int32_t n) override
    {
        return CudaLaunch::AddFloat(L.pStream, L.iThreads, fpA, fpB, n);
    }

    int32_t CplxMulDouble(const clCudaLaunch &L, double *dpA, const double *dpB, double dScale, int32_t n) override
    {
        return CudaLaunch::CplxMulDouble(L.pStream, L.iThreads, dpA, dpB, dScale, n);
    }

    // The scale is single precision here because the kernel computes wholly in the sample type,
    // while ScaleFloat takes a double and rounds just the final product.
    int32_t CplxMulFloat(const clCudaLaunch &L, float *fpA, const float *fpB, float fScale, int32_t n) override
    {
        return CudaLaunch::CplxMulFloat(L.pStream, L.iThreads, fpA, fpB, fScale, n);
    }

    int32_t ScaleDouble(const clCudaLaunch &L, double *dpA, double dScale, int32_t n) override
    {
        return CudaLaunch::ScaleDouble(L.pStream, L.iThreads, dpA, dScale, n);
    }

    int32_t ScaleFloat(const clCudaLaunch &L, float *fpA, double dScale, int32_t n) override
    {
        return CudaLaunch::ScaleFloat(L.pStream, L.iThreads, fpA, dScale, n);
    }
};

}  // namespace

clCudaApi &clCudaApi::Native()
{
    // Built on the first call, which C++ makes thread-safe, and shared by all callers until the
    // process ends.
    static clCudaRuntime Runtime;
    return Runtime;
}
