// Counting semaphore with a maximum count, over a mutex and a condition on
// the monotonic clock. Its waits are cancellation points (platform/Thread.h).
#pragma once

#include <pthread.h>
#include <cstdint>

namespace platform
{

class Semaphore
{
public:
    Semaphore() = default;
    Semaphore(const Semaphore &) = delete;
    Semaphore &operator=(const Semaphore &) = delete;

    // Count 0, at most uMaximum. Returns 0 or errno.
    int Init(uint32_t uMaximum);
    void Destroy();
    // Raises the count by 1; EOVERFLOW when it is at the maximum.
    int Post();
    // Lowers the count by 1, waiting as long as needed. Returns 0 or errno.
    int Wait();
    // As Wait; ETIMEDOUT when the count stayed 0 for uMilliseconds.
    int WaitFor(uint32_t uMilliseconds);
    // Lowers the count when it is above 0; EAGAIN otherwise.
    int TryWait();

private:
    pthread_mutex_t mtx;
    pthread_cond_t cond;
    uint32_t uCount = 0;
    uint32_t uMax = 0;
    uint32_t uWaiters = 0;
};

}  // namespace platform
