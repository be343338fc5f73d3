// Device choice from the environment switches, and a GPU object's set-up.

#include "dsp/resample/gpu/clCudaDevice.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "core/clMutex.h"
#include "core/clString.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/gpu/clCudaApi.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"

namespace
{

struct ClassInfo
{
    const char *cpSwitch;
    const char *cpName;
};

// Indexed by the numeric value of eCudaClass, as are aRemembered and aFallback: the three arrays
// must keep the same order and length.
constexpr ClassInfo aClasses[] = {
    {"DSP_POLYPHASE_USE_CUDA", "clPolyphaseCuda"},
    {"DSP_CLOSEDINTERPOLATOR_USE_CUDA", "clClosedInterpolatorCuda"},
    {"DSP_FILTER_USE_CUDA", "clFilterCuda"},
};

// -1 means no device is remembered. Atomic because GetIndex, SetUp and Forget use the entries
// without the lock that SelectDevice holds.
std::atomic<int32_t> aRemembered[3] = {-1, -1, -1};
// A failed automatic choice per class (0: none), answered again without
// asking the runtime or logging until it is forgotten.
std::atomic<int32_t> aFallback[3] = {0, 0, 0};

// The lock exists from start-up to exit.
clMutex FilterLock;

const ClassInfo &Info(eCudaClass eClass)
{
    return aClasses[int32_t(eClass)];
}

std::atomic<int32_t> &Remembered(eCudaClass eClass)
{
    return aRemembered[int32_t(eClass)];
}

void LogLine(char cLevel, const char *cpName, const char *cpText)
{
    char cpLine[256];
    std::snprintf(cpLine, sizeof(cpLine), "%s::SelectDevice(): %s", cpName, cpText);
    Log.Add(cLevel, cpLine);
}

// Compares major first, then minor. With a minimum of 7.5, 8.0 passes by its major number, 7.5 by
// its minor, and 7.2 fails.
bool Capable(const clCudaDeviceProp &Prop)
{
    return Prop.iMajor > clCudaDevice::MinMajor ||
           (Prop.iMajor == clCudaDevice::MinMajor && Prop.iMinor >= clCudaDevice::MinMinor);
}

// True when iDevice's properties can be read and it is recent enough; an old
// device is logged as refused.
bool Usable(clCudaApi &Api, const char *cpName, int32_t iDevice)
{
    clCudaDeviceProp Prop;
    if (Api.GetDeviceProperties(Prop, iDevice) != CudaResult::Success)
        return false;
    if (Capable(Prop))
        return true;
    char cpText[160];
    std::snprintf(cpText, sizeof(cpText), "device %d has compute capability %d.%d, below %d.%d: not used",
                  int(iDevice), int(Prop.iMajor), int(Prop.iMinor), int(clCudaDevice::MinMajor),
                  int(clCudaDevice::MinMinor));
    LogLine('?', cpName, cpText);
    return false;
}

// The runtime's choice for a class with no device remembered.
int32_t ChooseDevice(std::atomic<int32_t> &Index, const char *cpName)
{
    clCudaApi &Api = clCudaApi::Get();
    char cpText[160];
    // GetDeviceCount leaves this at 0 on failure, so after an error other than the three below the
    // search loop has no devices to try.
    int32_t iCount = 0;
    const int32_t iCountResult = Api.GetDeviceCount(iCount);
    if (iCountResult == CudaResult::InsufficientDriver || iCountResult == CudaResult::StubLibrary ||
        iCountResult == CudaResult::NoDevice)
    {
        std::snprintf(cpText, sizeof(cpText), "cudaGetDeviceCount() error %d: %s, using the processor",
                      int(iCountResult),
                      iCountResult == CudaResult::NoDevice ? "no device" : "no usable driver");
        LogLine('#', cpName, cpText);
        return iCountResult == CudaResult::NoDevice ? clCudaDevice::NoDevice : clCudaDevice::Disabled;
    }
    const int32_t iFlagsResult = Api.SetDeviceFlags(CudaDeviceFlags);
    // SetOnActiveProcess means that a device is already in use in this process and its flags can
    // no longer change; the choice goes on with the flags in force.
    if (iFlagsResult != CudaResult::Success && iFlagsResult != CudaResult::SetOnActiveProcess)
    {
        std::snprintf(cpText, sizeof(cpText), "cudaSetDeviceFlags() error %d, using the processor", int(iFlagsResult));
        LogLine('#', cpName, cpText);
        return clCudaDevice::FlagsRefused;
    }
    clCudaDeviceProp Wanted;
    Wanted.iMajor = clCudaDevice::MinMajor;
    Wanted.iMinor = clCudaDevice::MinMinor;
    Wanted.bConcurrentKernels = true;
    Wanted.bUnifiedAddressing = true;
    Wanted.bManagedMemory = true;
    int32_t iChosen = -1;
    // The runtime returns the best match, which need not meet the wishes, so its choice is still
    // checked for compute capability.
    if (Api.ChooseDevice(iChosen, Wanted) == CudaResult::Success && iChosen >= 0 && Usable(Api, cpName, iChosen))
    {
        Index = iChosen;
        return iChosen;
    }
    // Tries the rest in index order. With three devices and a refused choice of 1, it asks 0 and
    // then 2; skipping 1 avoids logging its refusal twice.
    for (int32_t d = 0; d < iCount; d++)
    {
        if (d != iChosen && Usable(Api, cpName, d))
        {
            Index = d;
            return d;
        }
    }
    LogLine('#', cpName, "no device of compute capability 7.5 or more, using the processor");
    return clCudaDevice::NoCapableDevice;
}

}  // namespace

// Reads the switches anew on each call, then answers from the first source that applies: switched
// off, device number from the environment or remembered, remembered failure, automatic choice. The
// lock keeps two threads from choosing for a class at the same time.
int32_t clCudaDevice::SelectDevice(eCudaClass eClass)
{
    if (dsp_init() != 0 || dsp_lock == nullptr)
        throw std::runtime_error("clCudaDevice::SelectDevice(): dsp_init()");
    clSafeMutex Guard(dsp_lock);
    Guard.Lock();
    const ClassInfo &Class = Info(eClass);
    std::atomic<int32_t> &Index = Remembered(eClass);
    const clString strGeneral = clEnvironment::GetValue("DSP_USE_CUDA");
    const clString strClass = clEnvironment::GetValue(Class.cpSwitch);
    const clString strDevice = clEnvironment::GetValue("DSP_CUDA_DEVICE");
    bool bEnabled = false;
    if (strGeneral.GetLength() != 0)
        bEnabled = strGeneral.ToInt() != 0;
    // A class switch that is set overrides the general one in both directions: DSP_USE_CUDA=1 with
    // DSP_FILTER_USE_CUDA=0 turns off the filter class alone. With neither set the answer is
    // Disabled.
    if (strClass.GetLength() != 0)
        bEnabled = strClass.ToInt() != 0;
    std::atomic<int32_t> &Fallback = aFallback[int32_t(eClass)];
    if (!bEnabled)
    {
        // Switching off drops both the device and the failure, so a class switched on again starts
        // with a fresh choice.
        Index = -1;
        Fallback = 0;
        return Disabled;
    }
    if (strDevice.GetLength() != 0)
    {
        // A number given here replaces the remembered device: 2 is stored and returned just below,
        // without a call to ChooseDevice.
        Index = strDevice.ToInt();
        Fallback = 0;
    }
    if (Index >= 0)
        return Index;
    if (Fallback != 0)
        return Fallback;
    const int32_t iChosen = ChooseDevice(Index, Class.cpName);
    // A successful choice was already stored in Index by ChooseDevice; only a negative answer is
    // kept here, to spare later calls the search and its log lines.
    if (iChosen < 0)
        Fallback = iChosen;
    return iChosen;
}

int32_t clCudaDevice::GetIndex(eCudaClass eClass)
{
    return Remembered(eClass);
}

void clCudaDevice::Forget()
{
    for (std::atomic<int32_t> &Index : aRemembered)
        Index = -1;
    ForgetFailures();
}

// Leaves remembered devices in place, so only classes whose automatic choice failed ask the
// runtime again.
void clCudaDevice::ForgetFailures()
{
    for (std::atomic<int32_t> &Fallback : aFallback)
        Fallback = 0;
}

// Must run on the thread that will use the GPU, because CUDA keeps the current device per thread.
// With no device remembered the thread's current one stays. The result is the smaller of the
// device's limit and iCap: a limit of 1024 and a cap of 256 give 256.
int32_t clCudaDevice::SetUp(eCudaClass eClass, int32_t iCap, int32_t iThreads)
{
    clCudaApi &Api = clCudaApi::Get();
    const int32_t iDevice = Remembered(eClass);
    if (iDevice >= 0)
        CudaCheck(Api.SetDevice(iDevice), "clCudaDevice::SetUp(): cudaSetDevice()");
    clCudaDeviceProp Prop;
    if (Api.GetDeviceProperties(Prop, iDevice) != CudaResult::Success)
        return iThreads;
    return Prop.iMaxThreadsPerBlock < iCap ? Prop.iMaxThreadsPerBlock : iCap;
}

clMutex &clCudaDevice::FilterSetUpLock()
{
    return FilterLock;
}
