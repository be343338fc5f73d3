/*
 * Sets floating-point control for the calling thread and raises the locked-memory limit for the
 * process, with replaceable hooks for two of the steps.
 */
#include "platform/ProcessSetup.h"

#include <atomic>
#include <cerrno>
#include <fpu_control.h>
#include <sys/resource.h>
#include <xmmintrin.h>

namespace platform
{

namespace
{

constexpr unsigned int uFlushToZero = 0x8000;
constexpr unsigned int uDenormalsAreZero = 0x0040;
constexpr fpu_control_t uExtendedMasked = 0x137F;

std::atomic<ProcessStepHook> pComHook{nullptr};
std::atomic<ProcessStepHook> pLockHook{nullptr};

}  // namespace

void PrepareFloatingPoint()
{
    // Each thread has its own control registers, so threads already running are not affected.
    _mm_setcsr(_mm_getcsr() | uFlushToZero | uDenormalsAreZero);
    fpu_control_t uWord = uExtendedMasked;
    _FPU_SETCW(uWord);
}

int ComInitialize()
{
    if (ProcessStepHook pHook = pComHook.load())
        return pHook();
    return 0;
}

int EnableLockMemory()
{
    // Loaded once into a local, so a hook cleared meanwhile cannot turn the call into one through
    // null.
    if (ProcessStepHook pHook = pLockHook.load())
        return pHook();
    rlimit Limit{};
    if (getrlimit(RLIMIT_MEMLOCK, &Limit) != 0)
        return errno;
    if (Limit.rlim_cur == Limit.rlim_max)
        return 0;
    // Raising the soft limit up to the hard one needs no privilege.
    Limit.rlim_cur = Limit.rlim_max;
    return setrlimit(RLIMIT_MEMLOCK, &Limit) == 0 ? 0 : errno;
}

void SetComInitializeHook(ProcessStepHook pHook)
{
    pComHook = pHook;
}

void SetLockMemoryHook(ProcessStepHook pHook)
{
    pLockHook = pHook;
}

}  // namespace platform
