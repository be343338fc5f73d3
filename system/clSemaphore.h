// clSemaphore: counting semaphore, initial count 0, maximum count 1024.
// Every failure throws clWinException with the system's error text.
#pragma once

#include "platform/Semaphore.h"

#include <cstdint>

class clSemaphore
{
public:
    clSemaphore();
    virtual ~clSemaphore();
    clSemaphore(const clSemaphore &) = delete;
    clSemaphore &operator=(const clSemaphore &) = delete;

    // Raises the count by 1; throws when it would pass 1024.
    void Post();
    // Lowers the count by 1, waiting as long as needed.
    void Wait();
    // As Wait for at most uMilliseconds; false when the time ran out.
    bool Wait(uint32_t uMilliseconds);
    // Lowers the count when it is above 0 and returns true; false at once otherwise.
    bool TryWait();

private:
    platform::Semaphore Sem;
};
