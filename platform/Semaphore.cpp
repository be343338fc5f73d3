/*
 * Implements a bounded counting semaphore whose count and waiter number are guarded by one mutex.
 * Blocking waits register through WaitScope and sleep on the condition until Post raises the
 * count. Init must succeed before other calls, and Destroy ends the use.
 */
#include "platform/Semaphore.h"

#include "platform/Mutex.h"
#include "platform/Thread.h"

#include <cerrno>
#include <time.h>

namespace platform
{

namespace
{

// Holds the mutex and counts the caller as a waiter; undone also when a
// cancelled wait unwinds.
class WaitScope
{
public:
    WaitScope(pthread_mutex_t &m, uint32_t &uWaiting) : mtx(m), uWaiters(uWaiting)
    {
        pthread_mutex_lock(&mtx);
        uWaiters++;
    }
    ~WaitScope()
    {
        // The mutex is held here even after cancellation, because a cancelled condition wait
        // reacquires it before unwinding.
        uWaiters--;
        pthread_mutex_unlock(&mtx);
    }

private:
    pthread_mutex_t &mtx;
    uint32_t &uWaiters;
};

}  // namespace

int Semaphore::Init(uint32_t uMaximum)
{
    uCount = 0;
    uMax = uMaximum;
    uWaiters = 0;
    int iErr = pthread_mutex_init(&mtx, nullptr);
    if (iErr != 0)
        return iErr;
    pthread_condattr_t attr;
    iErr = pthread_condattr_init(&attr);
    if (iErr == 0)
    {
        iErr = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        if (iErr == 0)
            iErr = pthread_cond_init(&cond, &attr);
        pthread_condattr_destroy(&attr);
    }
    // A failed Init leaves nothing behind, so Destroy must not follow it.
    if (iErr != 0)
        pthread_mutex_destroy(&mtx);
    return iErr;
}

void Semaphore::Destroy()
{
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mtx);
}

int Semaphore::Post()
{
    pthread_mutex_lock(&mtx);
    int iErr = 0;
    if (uCount >= uMax)
        iErr = EOVERFLOW;
    else
    {
        uCount++;
        // Signalled under the lock: a waiter may destroy the semaphore as
        // soon as it has taken the count.
        if (uWaiters > 0)
            pthread_cond_signal(&cond);
    }
    pthread_mutex_unlock(&mtx);
    return iErr;
}

int Semaphore::Wait()
{
    WaitScope Scope(mtx, uWaiters);
    // Declared after Scope and therefore destroyed first, while the mutex is still held.
    ScopedCancelPoint CancelPoint;
    // Rechecked after each wake-up, which may be spurious or come after another thread took the
    // count.
    while (uCount == 0)
    {
        const int iErr = pthread_cond_wait(&cond, &mtx);
        if (iErr != 0)
            return iErr;
    }
    uCount--;
    return 0;
}

int Semaphore::WaitFor(uint32_t uMilliseconds)
{
    // Fixed once, so repeated wake-ups do not extend the wait.
    const struct timespec tsDeadline = MonotonicDeadline(uMilliseconds);
    WaitScope Scope(mtx, uWaiters);
    ScopedCancelPoint CancelPoint;
    while (uCount == 0)
    {
        const int iErr = pthread_cond_timedwait(&cond, &mtx, &tsDeadline);
        // A Post can arrive just as the time runs out; its count is taken instead of reporting a
        // time-out.
        if (iErr == ETIMEDOUT && uCount > 0)
            break;
        if (iErr != 0)
            return iErr;
    }
    uCount--;
    return 0;
}

int Semaphore::TryWait()
{
    pthread_mutex_lock(&mtx);
    int iErr = EAGAIN;
    if (uCount > 0)
    {
        uCount--;
        iErr = 0;
    }
    pthread_mutex_unlock(&mtx);
    return iErr;
}

}  // namespace platform
