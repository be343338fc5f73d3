// The host fake of the CUDA runtime and cuFFT.

#include "tests/dsp/resample/gpu/fake/clCudaFake.h"

#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{

// The runtime's codes the fake answers.
constexpr int32_t InvalidValue = 1;
constexpr int32_t MemoryAllocation = 2;
constexpr int32_t InvalidConfiguration = 9;
constexpr int32_t InvalidDevice = 101;
constexpr int32_t InvalidResourceHandle = 400;
constexpr int32_t IllegalAddress = 700;
// cuFFT's.
constexpr int32_t FftInvalidPlan = 1;
// These numbers overlap the runtime's: 1 is FftInvalidPlan here and InvalidValue above. A code has
// a meaning only together with the call that returned it.
constexpr int32_t FftExecFailed = 6;
constexpr int32_t FftInvalidSize = 8;

// Each thread has its own current device, as with the runtime. The variable lives outside
// clCudaFake, so a new fake on the same thread starts with the device set last.
thread_local int32_t iCurrentDevice = 0;

// True for the two inverse transforms. Exec uses it to tell which side holds the half spectrum and
// which the real samples.
bool IsComplexInput(eCufftType eType)
{
    return eType == eCufftType::C2R || eType == eCufftType::Z2D;
}

// Bytes of one real number in the plan's precision; a complex bin takes twice as many.
size_t RealBytes(eCufftType eType)
{
    return eType == eCufftType::R2C || eType == eCufftType::C2R ? sizeof(float) : sizeof(double);
}

}  // namespace

// What a cuFFT handle stands for. Entries of mapPlans own these objects, so erasing an entry also
// frees the FFTW plan.
struct clCudaFake::Plan
{
    int32_t iSize = 0;
    eCufftType eType = eCufftType::R2C;
    CudaStream pStream = nullptr;
    // One of the two handles is set, according to the precision of eType, and the other stays
    // null.
    fftw_plan hDouble = nullptr;
    fftwf_plan hFloat = nullptr;

    ~Plan()
    {
        if (hDouble != nullptr)
            fftw_destroy_plan(hDouble);
        if (hFloat != nullptr)
            fftwf_destroy_plan(hFloat);
    }
};

// Starts with one device, so index 0 is valid without set-up. SetDevices replaces the list for
// tests that need another one.
clCudaFake::clCudaFake()
{
    clCudaDeviceProp Prop;
    Prop.iMajor = 7;
    Prop.iMinor = 5;
    Prop.iMaxThreadsPerBlock = 1024;
    Prop.bConcurrentKernels = Prop.bUnifiedAddressing = Prop.bManagedMemory = true;
    Devices.push_back(Prop);
}

// Gives back what the code under test left alive. It takes no lock, so no other thread may still
// be using the fake.
clCudaFake::~clCudaFake()
{
    mapPlans.clear();
    for (auto &Block : mapBlocks)
        std::free(const_cast<char *>(Block.first));
    for (CudaStream pStream : setStreams)
        delete static_cast<char *>(pStream);
}

// The current device is left as it is. If it lies beyond the new list, launches with work to do
// are refused, because LaunchCheck then takes the thread limit as 0.
void clCudaFake::SetDevices(const std::vector<clCudaDeviceProp> &NewDevices)
{
    std::lock_guard<std::mutex> Guard(Lock);
    Devices = NewDevices;
}

// Unlike a fault from FailCall, this result stays for later GetDeviceCount calls until it is set
// back to 0.
void clCudaFake::SetDeviceCountResult(int32_t iResult)
{
    std::lock_guard<std::mutex> Guard(Lock);
    iCountResult = iResult;
}

// Arms one fault for one kind of call: iAfter calls pass, the next returns iResult. Arming the
// same kind again replaces the earlier fault, and an iResult of 0 disarms it.
void clCudaFake::FailCall(eCall eWhich, int32_t iResult, int32_t iAfter)
{
    std::lock_guard<std::mutex> Guard(Lock);
    aFailResult[eWhich] = iResult;
    aFailAfter[eWhich] = iAfter;
}

// Counts attempts, including those that fail, so tests compare the number before and after a step.
int32_t clCudaFake::GetCalls(eCall eWhich) const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return aCalls[eWhich];
}

size_t clCudaFake::GetLiveBlocks() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return mapBlocks.size();
}

// Adds up the sizes as they were asked for, without the padding Malloc puts behind them.
size_t clCudaFake::GetLiveBytes() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    size_t uBytes = 0;
    for (const auto &Block : mapBlocks)
        uBytes += Block.second;
    return uBytes;
}

// The default stream is null and is not in the set, so it does not count.
size_t clCudaFake::GetLiveStreams() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return setStreams.size();
}

size_t clCudaFake::GetLivePlans() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return mapPlans.size();
}

uint32_t clCudaFake::GetDeviceFlags() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return uFlags;
}

// Needs no lock, because the value belongs to the calling thread.
int32_t clCudaFake::GetCurrentDevice() const
{
    return iCurrentDevice;
}

int32_t clCudaFake::GetLastLaunchThreads() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return iLastThreads;
}

// Common entry of the runtime calls: counts the call and decides whether it fails. The caller must
// hold Lock. After FailCall(CallMalloc, 2, 1) the first allocation lowers the counter and passes,
// the second returns 2, and the third passes again.
int32_t clCudaFake::Enter(eCall eWhich)
{
    aCalls[eWhich]++;
    if (aFailResult[eWhich] == 0)
        return 0;
    if (aFailAfter[eWhich] > 0)
    {
        aFailAfter[eWhich]--;
        return 0;
    }
    const int32_t iResult = aFailResult[eWhich];
    // Cleared before returning, so a fault fires once and the recovery that follows runs normally.
    aFailResult[eWhich] = 0;
    return iResult;
}

// True if the whole range lies inside a single live block. In a block of 256 bytes, offset 100
// with 100 bytes fits, and with 200 bytes it does not, even if another block follows directly.
bool clCudaFake::IsDevice(const void *p, size_t uBytes) const
{
    const char *cp = static_cast<const char *>(p);
    if (cp == nullptr)
        return false;
    // Finds the first block that starts after cp. The one before it is then the only block that
    // can contain cp, and if there is none, the address lies below all blocks.
    auto Next = mapBlocks.upper_bound(cp);
    if (Next == mapBlocks.begin())
        return false;
    const auto &Block = *std::prev(Next);
    return size_t(cp - Block.first) + uBytes <= Block.second;
}

// True on any overlap with device memory, where IsDevice asks for full containment. A size of 0 is
// treated as one byte, so the address itself is still tested.
bool clCudaFake::Touches(const void *p, size_t uBytes) const
{
    const char *cp = static_cast<const char *>(p);
    for (const auto &Block : mapBlocks)
        if (cp < Block.first + Block.second && Block.first < cp + (uBytes > 0 ? uBytes : 1))
            return true;
    return false;
}

// Checks that the pointers fit the direction of the copy. A device side must lie wholly inside one
// block; a host side must not be null and must not touch device memory. Swapped pointers or a
// wrong eKind are thus refused.
bool clCudaFake::CopyAllowed(const void *pDst, const void *pSrc, size_t uSize, eCudaCopy eKind) const
{
    // An empty copy passes whatever the pointers are, null included.
    if (uSize == 0)
        return true;
    // Any kind other than the two named here makes both sides device memory.
    const bool bDstDevice = eKind != eCudaCopy::DeviceToHost;
    const bool bSrcDevice = eKind != eCudaCopy::HostToDevice;
    if (bDstDevice ? !IsDevice(pDst, uSize) : (pDst == nullptr || Touches(pDst, uSize)))
        return false;
    return bSrcDevice ? IsDevice(pSrc, uSize) : (pSrc != nullptr && !Touches(pSrc, uSize));
}

// A null handle means the default stream, which exists without being created.
bool clCudaFake::StreamKnown(CudaStream pStream) const
{
    return pStream == nullptr || setStreams.count(pStream) != 0;
}

// Three sources of failure in order: the armed fault, the lasting result, the empty device list.
// iCount is written only on success.
int32_t clCudaFake::GetDeviceCount(int32_t &iCount)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallGetDeviceCount))
        return iResult;
    if (iCountResult != 0)
        return iCountResult;
    if (Devices.empty())
        return CudaResult::NoDevice;
    iCount = int32_t(Devices.size());
    return 0;
}

int32_t clCudaFake::SetDeviceFlags(uint32_t uNewFlags)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallSetDeviceFlags))
        return iResult;
    // Flags have to come before the first use of the device: SetDevice, StreamCreate and Malloc
    // set bActive, and from then on a change is refused.
    if (bActive)
        return CudaResult::SetOnActiveProcess;
    uFlags = uNewFlags;
    return 0;
}

int32_t clCudaFake::ChooseDevice(int32_t &iDevice, const clCudaDeviceProp &)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallChooseDevice))
        return iResult;
    if (Devices.empty())
        return CudaResult::NoDevice;
    // The closest match: the most recent device, the first of equals.
    int32_t iBest = 0;
    // Versions are compared as major * 10 + minor, so 7.5 counts as 75 and 8.0 as 80. The strict
    // comparison keeps the lowest index among equals. The requested properties play no part.
    for (int32_t d = 1; d < int32_t(Devices.size()); d++)
        if (Devices[size_t(d)].iMajor * 10 + Devices[size_t(d)].iMinor >
            Devices[size_t(iBest)].iMajor * 10 + Devices[size_t(iBest)].iMinor)
            iBest = d;
    iDevice = iBest;
    return 0;
}

int32_t clCudaFake::GetDeviceProperties(clCudaDeviceProp &Prop, int32_t iDevice)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallGetDeviceProperties))
        return iResult;
    if (iDevice < 0 || iDevice >= int32_t(Devices.size()))
        return InvalidDevice;
    Prop = Devices[size_t(iDevice)];
    return 0;
}

// An index outside the list changes neither the current device nor bActive.
int32_t clCudaFake::SetDevice(int32_t iDevice)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallSetDevice))
        return iResult;
    if (iDevice < 0 || iDevice >= int32_t(Devices.size()))
        return InvalidDevice;
    iCurrentDevice = iDevice;
    bActive = true;
    return 0;
}

// Copies, fills and kernels have finished by the time their calls return, so there is nothing to
// wait for. The call still counts and can be made to fail.
int32_t clCudaFake::DeviceSynchronize()
{
    std::lock_guard<std::mutex> Guard(Lock);
    return Enter(CallDeviceSynchronize);
}

int32_t clCudaFake::StreamCreate(CudaStream &pStream)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallStreamCreate))
        return iResult;
    // A one-byte allocation serves as the handle: its address is unique while the stream lives.
    pStream = new char;
    setStreams.insert(pStream);
    bActive = true;
    return 0;
}

int32_t clCudaFake::StreamSynchronize(CudaStream pStream)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallStreamSynchronize))
        return iResult;
    // An unknown or destroyed handle is reported even though there is no work to wait for.
    return StreamKnown(pStream) ? 0 : InvalidResourceHandle;
}

int32_t clCudaFake::StreamDestroy(CudaStream pStream)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallStreamDestroy))
        return iResult;
    // The default stream cannot be destroyed, and a second destroy finds nothing to erase. The
    // erase comes first, so delete runs only for handles made by StreamCreate.
    if (pStream == nullptr || setStreams.erase(pStream) == 0)
        return InvalidResourceHandle;
    delete static_cast<char *>(pStream);
    return 0;
}

// The size is rounded up to a multiple of 256, which aligned_alloc works with: 300 bytes take 512,
// and a request for 0 still gets 256 and so an address of its own. pPtr is written only on
// success.
int32_t clCudaFake::Malloc(void *&pPtr, size_t uSize)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallMalloc))
        return iResult;
    // Allocations start on 256-byte boundaries, as the runtime's do.
    void *pNew = std::aligned_alloc(256, (uSize + 255) / 256 * 256 + (uSize == 0 ? 256 : 0));
    if (pNew == nullptr)
        return MemoryAllocation;
    // Fresh device memory holds no zeros to rely on.
    std::memset(pNew, 0xa5, uSize);
    // Records the size asked for, not the rounded one, so an access that runs into the padding is
    // refused by IsDevice.
    mapBlocks.emplace(static_cast<const char *>(pNew), uSize);
    pPtr = pNew;
    bActive = true;
    return 0;
}

int32_t clCudaFake::Free(void *pPtr)
{
    std::lock_guard<std::mutex> Guard(Lock);
    // An injected failure returns before the erase, so the block stays alive and counted.
    if (const int32_t iResult = Enter(CallFree))
        return iResult;
    if (pPtr == nullptr)
        return 0;
    // The map is keyed by start address, so a pointer into the middle of a block, or one already
    // freed, is refused without reaching std::free.
    if (mapBlocks.erase(static_cast<const char *>(pPtr)) == 0)
        return InvalidValue;
    std::free(pPtr);
    return 0;
}

int32_t clCudaFake::Memcpy(void *pDst, const void *pSrc, size_t uSize, eCudaCopy eKind)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallMemcpy))
        return iResult;
    if (!CopyAllowed(pDst, pSrc, uSize, eKind))
        return InvalidValue;
    // memmove, because a copy within device memory may have overlapping ranges.
    if (uSize != 0)
        std::memmove(pDst, pSrc, uSize);
    return 0;
}

// The copy is complete on return, so operations take effect in the order of the calls and pStream
// is merely checked.
int32_t clCudaFake::MemcpyAsync(void *pDst, const void *pSrc, size_t uSize, eCudaCopy eKind, CudaStream pStream)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallMemcpyAsync))
        return iResult;
    // The stream is tested before the pointers, which decides the code returned when both are
    // wrong.
    if (!StreamKnown(pStream))
        return InvalidResourceHandle;
    if (!CopyAllowed(pDst, pSrc, uSize, eKind))
        return InvalidValue;
    if (uSize != 0)
        std::memmove(pDst, pSrc, uSize);
    return 0;
}

int32_t clCudaFake::Memset(void *pPtr, int iValue, size_t uSize)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallMemset))
        return iResult;
    // As with copies, an empty fill accepts any pointer. Otherwise the whole range must be device
    // memory, so a host pointer is refused.
    if (uSize != 0 && !IsDevice(pPtr, uSize))
        return InvalidValue;
    if (uSize != 0)
        std::memset(pPtr, iValue, uSize);
    return 0;
}

int32_t clCudaFake::MemsetAsync(void *pPtr, int iValue, size_t uSize, CudaStream pStream)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallMemsetAsync))
        return iResult;
    // The same order as in MemcpyAsync: armed fault, then stream, then address.
    if (!StreamKnown(pStream))
        return InvalidResourceHandle;
    if (uSize != 0 && !IsDevice(pPtr, uSize))
        return InvalidValue;
    if (uSize != 0)
        std::memset(pPtr, iValue, uSize);
    return 0;
}

// Builds the matching FFTW plan and files it under a new handle. hPlan is left alone on failure.
int32_t clCudaFake::FftPlan1d(CufftHandle &hPlan, int32_t iSize, eCufftType eType)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallFftPlan))
        return iResult;
    if (iSize < 2)
        return FftInvalidSize;
    auto spPlan = std::make_unique<Plan>();
    spPlan->iSize = iSize;
    spPlan->eType = eType;
    // FFTW_ESTIMATE plans without measuring. FFTW_UNALIGNED lets the plan run later on arrays with
    // an alignment other than that of the planning arrays.
    const unsigned uPlanFlags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    // A real transform has iSize / 2 + 1 distinct bins: 5 for size 8, and also 5 for size 9.
    const size_t uBins = size_t(iSize / 2 + 1);
    if (RealBytes(eType) == sizeof(double))
    {
        // Needed only while planning. They end with this block, and Exec hands the real buffers to
        // FFTW's new-array calls.
        std::vector<double> Real(static_cast<size_t>(iSize));
        std::vector<fftw_complex> Cplx(uBins);
        spPlan->hDouble = eType == eCufftType::D2Z
                              ? fftw_plan_dft_r2c_1d(iSize, Real.data(), Cplx.data(), uPlanFlags)
                              : fftw_plan_dft_c2r_1d(iSize, Cplx.data(), Real.data(), uPlanFlags);
    }
    else
    {
        std::vector<float> Real(static_cast<size_t>(iSize));
        std::vector<fftwf_complex> Cplx(uBins);
        spPlan->hFloat = eType == eCufftType::R2C
                             ? fftwf_plan_dft_r2c_1d(iSize, Real.data(), Cplx.data(), uPlanFlags)
                             : fftwf_plan_dft_c2r_1d(iSize, Cplx.data(), Real.data(), uPlanFlags);
    }
    // Numbers count upwards rather than filling gaps, so a handle kept after FftDestroy does not
    // turn into another plan.
    hPlan = hNextPlan++;
    mapPlans.emplace(hPlan, std::move(spPlan));
    return 0;
}

int32_t clCudaFake::FftSetStream(CufftHandle hPlan, CudaStream pStream)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallFftSetStream))
        return iResult;
    auto Found = mapPlans.find(hPlan);
    if (Found == mapPlans.end() || !StreamKnown(pStream))
        return FftInvalidPlan;
    // Only the handle is stored. The stream may be destroyed later, which is why Exec tests it
    // once more.
    Found->second->pStream = pStream;
    return 0;
}

int32_t clCudaFake::FftDestroy(CufftHandle hPlan)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallFftDestroy))
        return iResult;
    // Erasing the entry runs the Plan destructor; an unknown handle erases nothing and is
    // reported.
    return mapPlans.erase(hPlan) != 0 ? 0 : FftInvalidPlan;
}

// Shared body of the four FftExec calls: finds the plan, checks type, stream and both buffers,
// then runs FFTW on the caller's memory.
int32_t clCudaFake::Exec(CufftHandle hPlan, eCufftType eType, void *pIn, void *pOut)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = Enter(CallFftExec))
        return iResult;
    auto Found = mapPlans.find(hPlan);
    // The type must be the planned one, since only the FFTW handle of that precision was created.
    if (Found == mapPlans.end() || Found->second->eType != eType)
        return FftInvalidPlan;
    const Plan &P = *Found->second;
    // For D2Z with size 8 the real side is 8 * 8 = 64 bytes and the complex side 5 * 2 * 8 = 80.
    // bComplexIn decides which of the two is the input.
    const size_t uReal = size_t(P.iSize) * RealBytes(eType);
    const size_t uCplx = size_t(P.iSize / 2 + 1) * 2 * RealBytes(eType);
    const bool bComplexIn = IsComplexInput(eType);
    if (!StreamKnown(P.pStream) || !IsDevice(pIn, bComplexIn ? uCplx : uReal) ||
        !IsDevice(pOut, bComplexIn ? uReal : uCplx))
        return FftExecFailed;
    // FFTW does not scale in either direction, so a forward and an inverse transform together
    // multiply the data by iSize.
    switch (eType)
    {
    case eCufftType::D2Z:
        fftw_execute_dft_r2c(P.hDouble, static_cast<double *>(pIn), static_cast<fftw_complex *>(pOut));
        break;
    case eCufftType::Z2D:
        // The complex-to-real transform may overwrite its input, so pIn must not be counted on
        // afterwards.
        fftw_execute_dft_c2r(P.hDouble, static_cast<fftw_complex *>(pIn), static_cast<double *>(pOut));
        break;
    case eCufftType::R2C:
        fftwf_execute_dft_r2c(P.hFloat, static_cast<float *>(pIn), static_cast<fftwf_complex *>(pOut));
        break;
    case eCufftType::C2R:
        fftwf_execute_dft_c2r(P.hFloat, static_cast<fftwf_complex *>(pIn), static_cast<float *>(pOut));
        break;
    }
    return 0;
}

// The wrapper fixes the type, so a plan made for another kind is refused. The complex side comes
// as plain numbers, real and imaginary parts in turn.
int32_t clCudaFake::FftExecR2C(CufftHandle hPlan, float *fpIn, float *fpOut)
{
    return Exec(hPlan, eCufftType::R2C, fpIn, fpOut);
}

int32_t clCudaFake::FftExecC2R(CufftHandle hPlan, float *fpIn, float *fpOut)
{
    return Exec(hPlan, eCufftType::C2R, fpIn, fpOut);
}

int32_t clCudaFake::FftExecD2Z(CufftHandle hPlan, double *dpIn, double *dpOut)
{
    return Exec(hPlan, eCufftType::D2Z, dpIn, dpOut);
}

int32_t clCudaFake::FftExecZ2D(CufftHandle hPlan, double *dpIn, double *dpOut)
{
    return Exec(hPlan, eCufftType::Z2D, dpIn, dpOut);
}

// Checks common to the kernel launches. The caller must hold Lock.
int32_t clCudaFake::LaunchCheck(const clCudaLaunch &L, int32_t n)
{
    if (const int32_t iResult = Enter(CallLaunch))
        return iResult;
    // Stored before the checks, so the thread count of a refused launch can be read too. A launch
    // stopped by an armed fault leaves the earlier value.
    iLastThreads = L.iThreads;
    if (!StreamKnown(L.pStream))
        return InvalidResourceHandle;
    const int32_t iDevice = iCurrentDevice;
    const int32_t iMax = iDevice < int32_t(Devices.size()) ? Devices[size_t(iDevice)].iMaxThreadsPerBlock : 0;
    // An empty launch passes with any thread count; with work to do the count must be from 1 to
    // the limit of the current device.
    if (n > 0 && (L.iThreads < 1 || L.iThreads > iMax))
        return InvalidConfiguration;
    return 0;
}

// Takes the lock itself, so the two typed wrappers below must not.
template <class T>
int32_t clCudaFake::MulAcc(const clCudaLaunch &L, T *pOut, const clCudaItem *pItems, int32_t lTaps, int32_t n)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (const int32_t iResult = LaunchCheck(L, n))
        return iResult;
    if (n < 1)
        return 0;
    if (!IsDevice(pOut, size_t(n) * sizeof(T)) || !IsDevice(pItems, size_t(n) * sizeof(clCudaItem)))
        return IllegalAddress;
    // With no taps the data and coefficient pointers are not checked, so such items may hold any
    // address there.
    const size_t uTaps = lTaps > 0 ? size_t(lTaps) : 0;
    // All items are checked before the first kernel runs, so a refused launch leaves pOut
    // unchanged. The coefficients are doubles for float data as well.
    for (int32_t i = 0; i < n; i++)
        if (uTaps != 0 && (!IsDevice(pItems[i].pData, uTaps * sizeof(T)) ||
                           !IsDevice(pItems[i].dpCoeffs, uTaps * sizeof(double))))
            return IllegalAddress;
    // Runs the kernel once per output index, one after the other. if constexpr is needed because
    // pOut fits only one of the two kernels, and the other call would not compile.
    for (int32_t i = 0; i < n; i++)
        if constexpr (sizeof(T) == sizeof(double))
            CudaKernel::MulAccDouble(pOut, pItems, lTaps, i);
        else
            CudaKernel::MulAccFloat(pOut, pItems, lTaps, i);
    return 0;
}

int32_t clCudaFake::MulAccDouble(const clCudaLaunch &L, double *dpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n)
{
    return MulAcc(L, dpOut, pItems, lTaps, n);
}

int32_t clCudaFake::MulAccFloat(const clCudaLaunch &L, float *fpOut, const clCudaItem *pItems, int32_t lTaps, int32_t n)
{
    return MulAcc(L, fpOut, pItems, lTaps, n);
}

// Forms the whole body of an element-wise kernel call. It uses L and n of the enclosing function,
// and BODY may use the loop index i. CHECK is evaluated after n < 1 has been sorted out, so a
// negative n cannot become a huge size. The closing return leaves its semicolon to the place of
// use.
#define TV_FAKE_ELEMENTS(CHECK, BODY)                     \
    std::lock_guard<std::mutex> Guard(Lock);              \
    if (const int32_t iResult = LaunchCheck(L, n))        \
        return iResult;                                   \
    if (n < 1)                                            \
        return 0;                                         \
    if (!(CHECK))                                         \
        return IllegalAddress;                            \
    for (int32_t i = 0; i < n; i++)                       \
        BODY;                                             \
    return 0

int32_t clCudaFake::AddMul(const clCudaLaunch &L, double *dpA, const double *dpB, double dScale, int32_t n)
{
    TV_FAKE_ELEMENTS(IsDevice(dpA, size_t(n) * 8) && IsDevice(dpB, size_t(n) * 8),
                     CudaKernel::AddMul(dpA, dpB, dScale, i));
}

int32_t clCudaFake::VecMul(const clCudaLaunch &L, double *dpA, const double *dpB, int32_t n)
{
    TV_FAKE_ELEMENTS(IsDevice(dpA, size_t(n) * 8) && IsDevice(dpB, size_t(n) * 8), CudaKernel::VecMul(dpA, dpB, i));
}

int32_t clCudaFake::AddDouble(const clCudaLaunch &L, double *dpA, const double *dpB, int32_t n)
{
    TV_FAKE_ELEMENTS(IsDevice(dpA, size_t(n) * 8) && IsDevice(dpB, size_t(n) * 8), CudaKernel::Add(dpA, dpB, i));
}

int32_t clCudaFake::AddFloat(const clCudaLaunch &L, float *fpA, const float *fpB, int32_t n)
{
    TV_FAKE_ELEMENTS(IsDevice(fpA, size_t(n) * 4) && IsDevice(fpB, size_t(n) * 4), CudaKernel::Add(fpA, fpB, i));
}

// Here n counts complex elements, two doubles each, hence 16 bytes.
int32_t clCudaFake::CplxMulDouble(const clCudaLaunch &L, double *dpA, const double *dpB, double dScale, int32_t n)
{
    TV_FAKE_ELEMENTS(IsDevice(dpA, size_t(n) * 16) && IsDevice(dpB, size_t(n) * 16),
                     CudaKernel::CplxMul(dpA, dpB, dScale, i));
}

// Two floats per complex element, so 8 bytes, although the data is single precision.
int32_t clCudaFake::CplxMulFloat(const clCudaLaunch &L, float *fpA, const float *fpB, float fScale, int32_t n)
{
    TV_FAKE_ELEMENTS(IsDevice(fpA, size_t(n) * 8) && IsDevice(fpB, size_t(n) * 8),
                     CudaKernel::CplxMul(fpA, fpB, fScale, i));
}

int32_t clCudaFake::ScaleDouble(const clCudaLaunch &L, double *dpA, double dScale, int32_t n)
{
    TV_FAKE_ELEMENTS(IsDevice(dpA, size_t(n) * 8), CudaKernel::ScaleDouble(dpA, dScale, i));
}

// The factor stays a double while the data is float, so the check uses 4 bytes per element.
int32_t clCudaFake::ScaleFloat(const clCudaLaunch &L, float *fpA, double dScale, int32_t n)
{
    TV_FAKE_ELEMENTS(IsDevice(fpA, size_t(n) * 4), CudaKernel::ScaleFloat(fpA, dScale, i));
}

#undef TV_FAKE_ELEMENTS
