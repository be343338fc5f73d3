// Recursive mutex and condition variable over POSIX threads.
#pragma once

#include <pthread.h>
#include <cstdint>

namespace platform
{

// A recursive mutex that spins a while before it blocks.
class RecursiveMutex
{
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex &) = delete;
    RecursiveMutex &operator=(const RecursiveMutex &) = delete;

    // Returns 0 or the errno value of the failed call.
    int Init(uint32_t uSpinCount);
    void Destroy();
    // Tries the lock up to the spin count on a multi-processor machine, then blocks.
    void Lock();
    void Unlock();
    bool TryLock();

private:
    friend class Condition;
    pthread_mutex_t mtx;
    uint32_t uSpin = 0;
};

// A condition variable whose timed waits run on the monotonic clock. Waiting
// is a cancellation point of the calling thread (see platform/Thread.h).
class Condition
{
public:
    Condition() = default;
    Condition(const Condition &) = delete;
    Condition &operator=(const Condition &) = delete;

    // Returns 0 or the errno value of the failed call.
    int Init();
    void Destroy();
    // The mutex must be held exactly once by the caller. Return 0 or errno.
    int Wait(RecursiveMutex &Mutex);
    // Returns 0 when woken, ETIMEDOUT when the time ran out, else errno.
    int WaitFor(RecursiveMutex &Mutex, uint32_t uMilliseconds);
    void Signal();
    void Broadcast();

private:
    pthread_cond_t cond;
};

// The absolute monotonic time uMilliseconds from now.
struct timespec MonotonicDeadline(uint32_t uMilliseconds);

}  // namespace platform
