// The runtime of a build without CUDA: it reports no usable driver, and every
// other call fails, so nothing is ever taken for done.

#include "dsp/resample/gpu/clCudaApi.h"

namespace
{

// cudaErrorInsufficientDriver: what the CUDA runtime answers without a driver.
constexpr int32_t NoDriver = CudaResult::InsufficientDriver;
// cuFFT's CUFFT_SETUP_FAILED: the library could not be started.
constexpr int32_t NoFft = 7;

// Overrides every pure virtual of the interface and touches none of its arguments, so counts,
// pointers, handles and buffers keep the values the caller gave them. It has no state, so one
// object can serve all threads.
class clCudaAbsent final : public clCudaApi
{
public:
    // Code 35 makes the automatic choice in clCudaDevice.cpp log "no usable driver" and return
    // Disabled before it asks for anything else.
    int32_t GetDeviceCount(int32_t &) override { return NoDriver; }
    int32_t SetDeviceFlags(uint32_t) override { return NoDriver; }
    int32_t ChooseDevice(int32_t &, const clCudaDeviceProp &) override { return NoDriver; }
    // clCudaDevice::SetUp takes this failure as a reason to return its iThreads argument
    // unchanged, not as an error to throw.
    int32_t GetDeviceProperties(clCudaDeviceProp &, int32_t) override { return NoDriver; }
    int32_t SetDevice(int32_t) override { return NoDriver; }
    int32_t DeviceSynchronize() override { return NoDriver; }
    int32_t StreamCreate(CudaStream &) override { return NoDriver; }
    int32_t StreamSynchronize(CudaStream) override { return NoDriver; }
    int32_t StreamDestroy(CudaStream) override { return NoDriver; }
    // clCudaAlloc::SetSize turns this into the exception "clCudaAlloc::SetSize(): cudaMalloc()
    // error 35" and its block stays empty, as the pointer is stored only after success.
    int32_t Malloc(void *&, size_t) override { return NoDriver; }
    int32_t Free(void *) override { return NoDriver; }
    int32_t Memcpy(void *, const void *, size_t, eCudaCopy) override { return NoDriver; }
    int32_t MemcpyAsync(void *, const void *, size_t, eCudaCopy, CudaStream) override { return NoDriver; }
    int32_t Memset(void *, int, size_t) override { return NoDriver; }
    int32_t MemsetAsync(void *, int, size_t, CudaStream) override { return NoDriver; }
    // The plan and transform calls answer with a cuFFT code, since their results are read in
    // cuFFT's numbering and not in that of the CUDA runtime.
    int32_t FftPlan1d(CufftHandle &, int32_t, eCufftType) override { return NoFft; }
    int32_t FftSetStream(CufftHandle, CudaStream) override { return NoFft; }
    int32_t FftDestroy(CufftHandle) override { return NoFft; }
    int32_t FftExecR2C(CufftHandle, float *, float *) override { return NoFft; }
    int32_t FftExecC2R(CufftHandle, float *, float *) override { return NoFft; }
    int32_t FftExecD2Z(CufftHandle, double *, double *) override { return NoFft; }
    int32_t FftExecZ2D(CufftHandle, double *, double *) override { return NoFft; }
    // The launches fail whatever n is: even an n below 1, which would launch nothing, gets 35 and
    // not 0.
    int32_t MulAccDouble(const clCudaLaunch &, double *, const clCudaItem *, int32_t, int32_t) override { return NoDriver; }
    int32_t MulAccFloat(const clCudaLaunch &, float *, const clCudaItem *, int32_t, int32_t) override { return NoDriver; }
    int32_t AddMul(const clCudaLaunch &, double *, const double *, double, int32_t) override { return NoDriver; }
    int32_t VecMul(const clCudaLaunch &, double *, const double *, int32_t) override { return NoDriver; }
    int32_t AddDouble(const clCudaLaunch &, double *, const double *, int32_t) override { return NoDriver; }
    int32_t AddFloat(const clCudaLaunch &, float *, const float *, int32_t) override { return NoDriver; }
    int32_t CplxMulDouble(const clCudaLaunch &, double *, const double *, double, int32_t) override { return NoDriver; }
    int32_t CplxMulFloat(const clCudaLaunch &, float *, const float *, float, int32_t) override { return NoDriver; }
    int32_t ScaleDouble(const clCudaLaunch &, double *, double, int32_t) override { return NoDriver; }
    int32_t ScaleFloat(const clCudaLaunch &, float *, double, int32_t) override { return NoDriver; }
};

}  // namespace

clCudaApi &clCudaApi::Native()
{
    // Made on the first call, which C++ guarantees to happen once even when threads race.
    // clCudaApi::Get ends up here as long as no other runtime has been set.
    static clCudaAbsent Absent;
    return Absent;
}
