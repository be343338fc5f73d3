// The system's millisecond tick and sleeps.
#pragma once

#include <cstdint>

namespace platform
{

// Milliseconds of the monotonic clock, as a 32-bit count that wraps after
// 2^32 ms (about 49.7 days).
uint32_t TickMilliseconds();

// Suspends the calling thread for uMilliseconds; 0 only gives up the rest of
// its time slice. A cancellation point (platform/Thread.h).
void SleepMilliseconds(uint32_t uMilliseconds);

}  // namespace platform
