// Launchers of the kernels in clCudaKernels.cu: each queues its kernel on the
// stream by the launch rule (n < 1 launches nothing) and returns the launch
// result.
#pragma once

#include <cstdint>

#include "dsp/resample/gpu/clCudaKernels.h"

namespace CudaLaunch
{

int32_t MulAccDouble(void *pStream, int32_t iThreads, double *dpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n);
int32_t MulAccFloat(void *pStream, int32_t iThreads, float *fpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n);
int32_t AddMul(void *pStream, int32_t iThreads, double *dpA, const double *dpB, double dScale, int32_t n);
int32_t VecMul(void *pStream, int32_t iThreads, double *dpA, const double *dpB, int32_t n);
int32_t AddDouble(void *pStream, int32_t iThreads, double *dpA, const double *dpB, int32_t n);
int32_t AddFloat(void *pStream, int32_t iThreads, float *fpA, const float *fpB, int32_t n);
int32_t CplxMulDouble(void *pStream, int32_t iThreads, double *dpA, const double *dpB, double dScale, int32_t n);
int32_t CplxMulFloat(void *pStream, int32_t iThreads, float *fpA, const float *fpB, float fScale, int32_t n);
int32_t ScaleDouble(void *pStream, int32_t iThreads, double *dpA, double dScale, int32_t n);
int32_t ScaleFloat(void *pStream, int32_t iThreads, float *fpA, double dScale, int32_t n);

}  // namespace CudaLaunch
