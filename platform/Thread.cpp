/*
 * Wraps POSIX threads, sets the calling thread's scheduling and controls when it may be cancelled.
 * The pthread calls return their error number directly, so it is passed on without reading errno.
 * Hooks live in atomics, so they can be set from one thread while another changes its scheduling.
 */
#include "platform/Thread.h"

#include <atomic>
#include <sched.h>

namespace platform
{

int ThreadStart(ThreadHandle &hThread, ThreadEntry pEntry, void *vpArg)
{
    return pthread_create(&hThread, nullptr, pEntry, vpArg);
}

int ThreadJoin(ThreadHandle hThread, void **vppResult)
{
    return pthread_join(hThread, vppResult);
}

int ThreadDetach(ThreadHandle hThread)
{
    return pthread_detach(hThread);
}

int ThreadCancel(ThreadHandle hThread)
{
    return pthread_cancel(hThread);
}

namespace
{

int SetPolicy(int iPolicy, int iPriority)
{
    sched_param Param{};
    Param.sched_priority = iPriority;
    return pthread_setschedparam(pthread_self(), iPolicy, &Param);
}

std::atomic<ProAudioHook> pProAudioHook{nullptr};
std::atomic<ProAudioStepHook> pProAudioStepHook{nullptr};

}  // namespace

int ThreadJoinProAudio()
{
    // The hook is loaded once into a local, so clearing it between the test and the call cannot
    // lead to a null call.
    if (ProAudioHook pHook = pProAudioHook.load())
        return pHook();
    return SetPolicy(SCHED_FIFO, sched_get_priority_min(SCHED_FIFO));
}

void SetProAudioHook(ProAudioHook pHook)
{
    pProAudioHook.store(pHook);
}

int ThreadSetCriticalPriority()
{
    const int iLow = sched_get_priority_min(SCHED_FIFO);
    // Three quarters of the way up the range: with Linux's 1 to 99 this is 1 + 98 * 3 / 4 = 74,
    // against 50 for the high priority.
    return SetPolicy(SCHED_FIFO, iLow + (sched_get_priority_max(SCHED_FIFO) - iLow) * 3 / 4);
}

int ThreadSetHighPriority()
{
    if (ProAudioStepHook pHook = pProAudioStepHook.load())
        return pHook("high");
    const int iLow = sched_get_priority_min(SCHED_FIFO);
    return SetPolicy(SCHED_FIFO, iLow + (sched_get_priority_max(SCHED_FIFO) - iLow) / 2);
}

int ThreadLeaveProAudio()
{
    if (ProAudioStepHook pHook = pProAudioStepHook.load())
        return pHook("leave");
    // SCHED_OTHER accepts only priority 0.
    return SetPolicy(SCHED_OTHER, 0);
}

void SetProAudioStepHook(ProAudioStepHook pHook)
{
    pProAudioStepHook.store(pHook);
}

void DisableCancel()
{
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
}

ScopedCancelPoint::ScopedCancelPoint()
{
    // The previous state is kept for the destructor, so a nested region leaves cancellation
    // enabled for the outer one.
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &iOldState);
}

ScopedCancelPoint::~ScopedCancelPoint()
{
    pthread_setcancelstate(iOldState, nullptr);
}

}  // namespace platform
