// The sources a random generator stirs: the kernel's random bytes, the wall
// clock, the pointer position and the processor's time-stamp counter.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform
{

// Fills uiSize bytes with cryptographically strong random bytes from the
// kernel (getrandom(2)); false when the kernel refuses.
bool SystemRandomBytes(void *vpOut, size_t uiSize);

// The wall-clock time in 100-nanosecond ticks since 1 January 1601 UTC.
uint64_t SystemTimeAsFileTime();

struct CursorPoint
{
    int32_t x;
    int32_t y;
};

// The pointer's screen position; false when there is none to ask for, as
// always on this system (no desktop session of ours to query).
bool CursorPosition(CursorPoint &Point);

// The processor's time-stamp counter.
uint64_t TimeStampCounter();

// Tests only: replacements for the random bytes, the time and the cursor
// position; a null member keeps the system's own source.
struct EntropyOverrides
{
    bool (*pRandomBytes)(void *vpOut, size_t uiSize) = nullptr;
    uint64_t (*pSystemTime)() = nullptr;
    bool (*pCursorPosition)(CursorPoint &Point) = nullptr;
};
void SetEntropyOverridesForTests(const EntropyOverrides &Overrides);

}  // namespace platform
