// The GPU kernels: one thread per element, the arithmetic of clCudaKernels.h.

#include <cuda_runtime.h>

#include "dsp/resample/gpu/runtime/clCudaLaunch.h"

namespace
{

__device__ inline int32_t ElementIndex()
{
    return int32_t(blockIdx.x * blockDim.x + threadIdx.x);
}

__global__ void MulAccDoubleKernel(double *dpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n)
{
    const int32_t i = ElementIndex();
    if (i < n)
        CudaKernel::MulAccDouble(dpOut, pItems, lTaps, i);
}

__global__ void MulAccFloatKernel(float *fpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n)
{
    const int32_t i = ElementIndex();
    if (i < n)
        CudaKernel::MulAccFloat(fpOut, pItems, lTaps, i);
}

__global__ void AddMulKernel(double *dpA, const double *dpB, double dScale, int32_t n)
{
    const int32_t i = ElementIndex();
    if (i < n)
        CudaKernel::AddMul(dpA, dpB, dScale, i);
}

__global__ void VecMulKernel(double *dpA, const double *dpB, int32_t n)
{
    const int32_t i = ElementIndex();
    if (i < n)
        CudaKernel::VecMul(dpA, dpB, i);
}

template <class T>
__global__ void AddKernel(T *pA, const T *pB, int32_t n)
{
    const int32_t i = ElementIndex();
    if (i < n)
        CudaKernel::Add(pA, pB, i);
}

template <class T>
__global__ void CplxMulKernel(T *pA, const T *pB, T Scale, int32_t n)
{
    const int32_t i = ElementIndex();
    if (i < n)
        CudaKernel::CplxMul(pA, pB, Scale, i);
}

__global__ void ScaleDoubleKernel(double *dpA, double dScale, int32_t n)
{
    const int32_t i = ElementIndex();
    if (i < n)
        CudaKernel::ScaleDouble(dpA, dScale, i);
}

__global__ void ScaleFloatKernel(float *fpA, double dScale, int32_t n)
{
    const int32_t i = ElementIndex();
    if (i < n)
        CudaKernel::ScaleFloat(fpA, dScale, i);
}

// Queues Kernel over n elements on pStream; the result of the launch.
template <class... Param, class... Arg>
int32_t Launch(void (*Kernel)(Param...), void *pStream, int32_t iThreads, int32_t n, Arg... Args)
{
    if (n < 1)
        return 0;
    if (iThreads < 1)
        return int32_t(cudaErrorInvalidConfiguration);
    const dim3 Grid(uint32_t(CudaKernel::GridSize(n, iThreads)), 1, 1);
    const dim3 Block(uint32_t(iThreads), 1, 1);
    Kernel<<<Grid, Block, 0, static_cast<cudaStream_t>(pStream)>>>(Args..., n);
    return int32_t(cudaGetLastError());
}

}  // namespace

namespace CudaLaunch
{

int32_t MulAccDouble(void *pStream, int32_t iThreads, double *dpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n)
{
    return Launch(MulAccDoubleKernel, pStream, iThreads, n, dpOut, pItems, lTaps);
}

int32_t MulAccFloat(void *pStream, int32_t iThreads, float *fpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n)
{
    return Launch(MulAccFloatKernel, pStream, iThreads, n, fpOut, pItems, lTaps);
}

int32_t AddMul(void *pStream, int32_t iThreads, double *dpA, const double *dpB, double dScale, int32_t n)
{
    return Launch(AddMulKernel, pStream, iThreads, n, dpA, dpB, dScale);
}

int32_t VecMul(void *pStream, int32_t iThreads, double *dpA, const double *dpB, int32_t n)
{
    return Launch(VecMulKernel, pStream, iThreads, n, dpA, dpB);
}

int32_t AddDouble(void *pStream, int32_t iThreads, double *dpA, const double *dpB, int32_t n)
{
    return Launch(AddKernel<double>, pStream, iThreads, n, dpA, dpB);
}

int32_t AddFloat(void *pStream, int32_t iThreads, float *fpA, const float *fpB, int32_t n)
{
    return Launch(AddKernel<float>, pStream, iThreads, n, fpA, fpB);
}

int32_t CplxMulDouble(void *pStream, int32_t iThreads, double *dpA, const double *dpB, double dScale, int32_t n)
{
    return Launch(CplxMulKernel<double>, pStream, iThreads, n, dpA, dpB, dScale);
}

int32_t CplxMulFloat(void *pStream, int32_t iThreads, float *fpA, const float *fpB, float fScale, int32_t n)
{
    return Launch(CplxMulKernel<float>, pStream, iThreads, n, fpA, fpB, fScale);
}

int32_t ScaleDouble(void *pStream, int32_t iThreads, double *dpA, double dScale, int32_t n)
{
    return Launch(ScaleDoubleKernel, pStream, iThreads, n, dpA, dScale);
}

int32_t ScaleFloat(void *pStream, int32_t iThreads, float *fpA, double dScale, int32_t n)
{
    return Launch(ScaleFloatKernel, pStream, iThreads, n, fpA, dScale);
}

}  // namespace CudaLaunch
