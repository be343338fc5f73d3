#include "platform/Clock.h"

#include "platform/Thread.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace platform
{

uint32_t TickMilliseconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t u64Ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                           static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(u64Ms);
}

void SleepMilliseconds(uint32_t uMilliseconds)
{
    ScopedCancelPoint CancelPoint;
    if (uMilliseconds == 0)
    {
        pthread_testcancel();
        sched_yield();
        return;
    }
    struct timespec tsLeft;
    tsLeft.tv_sec = uMilliseconds / 1000;
    tsLeft.tv_nsec = static_cast<long>(uMilliseconds % 1000) * 1000000L;
    while (nanosleep(&tsLeft, &tsLeft) != 0 && errno == EINTR)
    {
    }
}

}  // namespace platform
