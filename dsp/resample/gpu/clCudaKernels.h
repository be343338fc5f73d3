// The arithmetic of the GPU kernels, one element at a time. The device code
// and the host fake both run these, so the CPU computes what the GPU does.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__CUDACC__)
#define TV_CUDA_HD __host__ __device__
#else
#define TV_CUDA_HD
#endif

// One polyphase output sample: lTaps input samples from pData (double or
// float, oldest first) against the coefficient row dpCoeffs.
struct clCudaItem
{
    const void *pData;
    const double *dpCoeffs;
};
static_assert(sizeof(clCudaItem) == 16, "one work record is two device addresses");

namespace CudaKernel
{

// Blocks of iThreads threads that cover n elements (n > 0, iThreads > 0).
TV_CUDA_HD inline int32_t GridSize(int32_t n, int32_t iThreads)
{
    return int32_t((int64_t(n) + iThreads - 1) / iThreads);
}

// out[i] = sum over k < lTaps of x[k] * h[k], fused in ascending k; 0 for
// lTaps < 1.
TV_CUDA_HD inline void MulAccDouble(double *dpOut, const clCudaItem *pItems, int32_t lTaps, int32_t i)
{
    const double *dpX = static_cast<const double *>(pItems[i].pData);
    const double *dpH = pItems[i].dpCoeffs;
    double dSum = 0.0;
    for (int32_t k = 0; k < lTaps; k++)
        dSum = fma(dpX[k], dpH[k], dSum);
    dpOut[i] = dSum;
}

// The same sum over single samples widened to double, rounded to single.
TV_CUDA_HD inline void MulAccFloat(float *fpOut, const clCudaItem *pItems, int32_t lTaps, int32_t i)
{
    const float *fpX = static_cast<const float *>(pItems[i].pData);
    const double *dpH = pItems[i].dpCoeffs;
    double dSum = 0.0;
    for (int32_t k = 0; k < lTaps; k++)
        dSum = fma(double(fpX[k]), dpH[k], dSum);
    fpOut[i] = float(dSum);
}

// a[i] = (a[i] + b[i]) * s.
TV_CUDA_HD inline void AddMul(double *dpA, const double *dpB, double dScale, int32_t i)
{
    dpA[i] = (dpA[i] + dpB[i]) * dScale;
}

// a[i] = a[i] * b[i].
TV_CUDA_HD inline void VecMul(double *dpA, const double *dpB, int32_t i)
{
    dpA[i] = dpA[i] * dpB[i];
}

// a[i] = a[i] + b[i].
template <class T>
TV_CUDA_HD inline void Add(T *pA, const T *pB, int32_t i)
{
    pA[i] = pA[i] + pB[i];
}

// Complex pair i of a becomes (a[i] * b[i]) * s, unfused.
template <class T>
TV_CUDA_HD inline void CplxMul(T *pA, const T *pB, T Scale, int32_t i)
{
    const T Ar = pA[2 * i], Ai = pA[2 * i + 1];
    const T Br = pB[2 * i], Bi = pB[2 * i + 1];
    const T Pr = Ar * Br - Ai * Bi;
    const T Pi = Ai * Br + Ar * Bi;
    pA[2 * i] = Pr * Scale;
    pA[2 * i + 1] = Pi * Scale;
}

// a[i] = a[i] * s.
TV_CUDA_HD inline void ScaleDouble(double *dpA, double dScale, int32_t i)
{
    dpA[i] = dpA[i] * dScale;
}

// a[i] = single(double(a[i]) * s).
TV_CUDA_HD inline void ScaleFloat(float *fpA, double dScale, int32_t i)
{
    fpA[i] = float(double(fpA[i]) * dScale);
}

}  // namespace CudaKernel
