// Threads over POSIX threads, with cancellation confined to safe points.
//
// A thread that calls DisableCancel() can be cancelled only while it waits in
// one of this layer's waits (conditions, semaphores, sleeps): those open a
// ScopedCancelPoint. A cancelled thread unwinds its stack from there, running
// destructors, so locks it held through guards are released; code that catches
// everything must rethrow ThreadCancelUnwind.
#pragma once

#include <cxxabi.h>
#include <pthread.h>

namespace platform
{

using ThreadHandle = pthread_t;
using ThreadEntry = void *(*)(void *);
using ThreadCancelUnwind = abi::__forced_unwind;

// Marks a function that catches ThreadCancelUnwind: the unwinding carries no
// exception object, which the sanitizer's null-reference check would report.
#define PLATFORM_CATCHES_CANCEL __attribute__((no_sanitize("null")))

// Each returns 0 or the errno value of the failed call.
int ThreadStart(ThreadHandle &hThread, ThreadEntry pEntry, void *vpArg);
int ThreadJoin(ThreadHandle hThread, void **vppResult);
int ThreadDetach(ThreadHandle hThread);
// Asks the thread to end at its next safe point; ThreadJoin then waits for it.
int ThreadCancel(ThreadHandle hThread);

// Real-time scheduling of the calling thread, best effort: a class for
// audio streaming (first-in first-out at the lowest real-time priority), its
// critical priority, and back to normal time sharing. Each returns 0 or the
// errno value of the refusal (EPERM without the right to it).
int ThreadJoinProAudio();
int ThreadSetCriticalPriority();
// The class's high priority, below the critical one.
int ThreadSetHighPriority();
int ThreadLeaveProAudio();

// Test seam: while a hook is set, ThreadJoinProAudio calls it on the calling
// thread instead of changing the thread's scheduling and returns its result.
// Null restores the real call.
using ProAudioHook = int (*)();
void SetProAudioHook(ProAudioHook pHook);
// Test seam of the later steps: while a hook is set, ThreadSetHighPriority and
// ThreadLeaveProAudio call it with "high" or "leave" instead of changing the
// thread's scheduling and return its result. Null restores the real calls.
using ProAudioStepHook = int (*)(const char *cpStep);
void SetProAudioStepHook(ProAudioStepHook pHook);

// Lets the calling thread be cancelled only inside ScopedCancelPoint regions.
void DisableCancel();

// While it lives, a pending or arriving cancel request ends the calling thread
// at the next blocking call.
class ScopedCancelPoint
{
public:
    ScopedCancelPoint();
    ~ScopedCancelPoint();
    ScopedCancelPoint(const ScopedCancelPoint &) = delete;
    ScopedCancelPoint &operator=(const ScopedCancelPoint &) = delete;

private:
    int iOldState;
};

}  // namespace platform
