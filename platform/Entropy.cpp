#include "platform/Entropy.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sys/random.h>
#include <x86intrin.h>

namespace platform
{

namespace
{

std::atomic<bool (*)(void *, size_t)> pRandomOverride{nullptr};
std::atomic<uint64_t (*)()> pTimeOverride{nullptr};
std::atomic<bool (*)(CursorPoint &)> pCursorOverride{nullptr};

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr uint64_t uEpochOffset = 116444736000000000ull;

}  // namespace

bool SystemRandomBytes(void *vpOut, size_t uiSize)
{
    if (auto pOverride = pRandomOverride.load())
        return pOverride(vpOut, uiSize);
    auto *ucp = static_cast<unsigned char *>(vpOut);
    while (uiSize > 0)
    {
        const ssize_t iGot = getrandom(ucp, uiSize, 0);
        if (iGot < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        ucp += iGot;
        uiSize -= size_t(iGot);
    }
    return true;
}

uint64_t SystemTimeAsFileTime()
{
    if (auto pOverride = pTimeOverride.load())
        return pOverride();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return uEpochOffset + uint64_t(ts.tv_sec) * 10000000u + uint64_t(ts.tv_nsec) / 100u;
}

bool CursorPosition(CursorPoint &Point)
{
    if (auto pOverride = pCursorOverride.load())
        return pOverride(Point);
    return false;
}

uint64_t TimeStampCounter()
{
    return __rdtsc();
}

void SetEntropyOverridesForTests(const EntropyOverrides &Overrides)
{
    pRandomOverride.store(Overrides.pRandomBytes);
    pTimeOverride.store(Overrides.pSystemTime);
    pCursorOverride.store(Overrides.pCursorPosition);
}

}  // namespace platform
