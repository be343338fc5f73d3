/*
 * Builds a recursive mutex and a condition variable on pthreads. Both need a successful Init
 * before use and Destroy afterwards, since their constructors leave the pthread objects unset.
 * Condition reaches into the mutex for its waits, and timed waits depend on Init and
 * MonotonicDeadline using the same clock.
 */
#include "platform/Mutex.h"

#include "platform/Thread.h"

#include <time.h>
#include <unistd.h>

namespace platform
{

namespace
{

bool MultiProcessor()
{
    static const bool bMulti = sysconf(_SC_NPROCESSORS_ONLN) > 1;
    return bMulti;
}

}  // namespace

int RecursiveMutex::Init(uint32_t uSpinCount)
{
    pthread_mutexattr_t attr;
    int iErr = pthread_mutexattr_init(&attr);
    if (iErr != 0)
        return iErr;
    iErr = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (iErr == 0)
        iErr = pthread_mutex_init(&mtx, &attr);
    pthread_mutexattr_destroy(&attr);
    // On a single processor the owner cannot run while another thread spins, so spinning would
    // only waste time.
    uSpin = MultiProcessor() ? uSpinCount : 0;
    return iErr;
}

void RecursiveMutex::Destroy()
{
    pthread_mutex_destroy(&mtx);
}

void RecursiveMutex::Lock()
{
    for (uint32_t u = 0; u < uSpin; u++)
    {
        if (pthread_mutex_trylock(&mtx) == 0)
            return;
        __builtin_ia32_pause();
    }
    pthread_mutex_lock(&mtx);
}

void RecursiveMutex::Unlock()
{
    pthread_mutex_unlock(&mtx);
}

bool RecursiveMutex::TryLock()
{
    return pthread_mutex_trylock(&mtx) == 0;
}

struct timespec MonotonicDeadline(uint32_t uMilliseconds)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += uMilliseconds / 1000;
    ts.tv_nsec += static_cast<long>(uMilliseconds % 1000) * 1000000L;
    // At 2.7 s, a wait of 1500 ms first gives 3 s and 1200000000 ns, which carries to 4.2 s. Both
    // parts are below one second, so one carry is enough.
    if (ts.tv_nsec >= 1000000000L)
    {
        ts.tv_sec++;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

int Condition::Init()
{
    pthread_condattr_t attr;
    int iErr = pthread_condattr_init(&attr);
    if (iErr != 0)
        return iErr;
    iErr = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (iErr == 0)
        iErr = pthread_cond_init(&cond, &attr);
    pthread_condattr_destroy(&attr);
    return iErr;
}

void Condition::Destroy()
{
    pthread_cond_destroy(&cond);
}

int Condition::Wait(RecursiveMutex &Mutex)
{
    ScopedCancelPoint CancelPoint;
    // The wait may also end with 0 without a signal, so callers must test their condition again in
    // a loop.
    return pthread_cond_wait(&cond, &Mutex.mtx);
}

int Condition::WaitFor(RecursiveMutex &Mutex, uint32_t uMilliseconds)
{
    const struct timespec tsDeadline = MonotonicDeadline(uMilliseconds);
    ScopedCancelPoint CancelPoint;
    return pthread_cond_timedwait(&cond, &Mutex.mtx, &tsDeadline);
}

void Condition::Signal()
{
    pthread_cond_signal(&cond);
}

void Condition::Broadcast()
{
    pthread_cond_broadcast(&cond);
}

}  // namespace platform
