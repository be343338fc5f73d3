// clCudaDevice: which GPU, if any, each GPU-capable filter class runs on.
//
// Each class (polyphase engine, closed-form interpolator, convolution filter)
// has a process-wide remembered device index, -1 at start. SelectDevice reads
// the switches DSP_USE_CUDA, the class's own (DSP_POLYPHASE_USE_CUDA,
// DSP_CLOSEDINTERPOLATOR_USE_CUDA, DSP_FILTER_USE_CUDA) and DSP_CUDA_DEVICE
// at every call and answers the device to use, or a negative value for the
// processor. Automatic choices take devices of compute capability 7.5 and up
// only, the oldest the kernels are built for.
#pragma once

#include <cstdint>

class clMutex;

enum class eCudaClass : int32_t
{
    Polyphase = 0,
    ClosedInterpolator = 1,
    Filter = 2
};

class clCudaDevice
{
public:
    clCudaDevice() = delete;

    // SelectDevice's negative results.
    static constexpr int32_t Disabled = -1;        // switched off, or no usable driver (35, or 34 from a stub)
    static constexpr int32_t NoDevice = -2;        // a driver and no device
    static constexpr int32_t FlagsRefused = -3;    // cudaSetDeviceFlags failed
    static constexpr int32_t NoCapableDevice = -4; // no device of compute capability 7.5 or more

    // Oldest compute capability an automatic choice takes.
    static constexpr int32_t MinMajor = 7;
    static constexpr int32_t MinMinor = 5;

    // Under the DSP library's mutex: the class is enabled by the last
    // non-empty of DSP_USE_CUDA and the class switch having a non-zero
    // integer value. Disabled: forgets the device and returns -1. Else a
    // non-empty DSP_CUDA_DEVICE becomes the remembered index; an index of 0 or
    // more is returned as it is; otherwise the runtime chooses a device (a
    // driver error is logged with its code), which is remembered. A failed
    // choice is remembered too and answered without a new log line until
    // ForgetFailures, a non-empty DSP_CUDA_DEVICE or the class switched off.
    // Throws clXString "clString::ToInt(): not an integer" for a value that
    // is not an integer, clXEnvironment when the environment cannot be read, and
    // std::runtime_error "clCudaDevice::SelectDevice(): dsp_init()" when the
    // DSP library cannot start.
    static int32_t SelectDevice(eCudaClass eClass);

    // The class's remembered index, read without a lock.
    static int32_t GetIndex(eCudaClass eClass);
    // Sets every remembered index back to -1 and forgets failed choices
    // (tests).
    static void Forget();
    // Forgets failed choices only: the next choice of such a class asks the
    // runtime again and logs what it answers (a new engine).
    static void ForgetFailures();

    // A GPU object's set-up: makes the remembered device current on the
    // calling thread and returns the smaller of its maximum threads per block
    // and iCap; iThreads when its properties cannot be read. Throws
    // std::runtime_error "clCudaDevice::SetUp(): cudaSetDevice() error N".
    static int32_t SetUp(eCudaClass eClass, int32_t iCap, int32_t iThreads);

    // The process-wide lock that serialises the set-up of convolution filters.
    static clMutex &FilterSetUpLock();
};
