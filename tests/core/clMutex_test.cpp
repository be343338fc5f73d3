/*
 * Tests a mutex that one thread may lock repeatedly, and a guard that refuses to lock it twice
 * through the same guard object. The guard's constructor does not lock; Lock() or TryLock() does,
 * and leaving the scope unlocks only what that guard still holds. HeldElsewhere() shows after each
 * step whether the mutex is really free.
 */
#include "core/clMutex.h"
#include "tests/core/CoreTestSupport.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

// Fails if fn returns normally or the text differs; an exception outside std::runtime_error passes
// through to the caller.
void ExpectRuntimeError(const std::function<void()> &fn, const char *cpText)
{
    try
    {
        fn();
        ADD_FAILURE() << "no exception, expected: " << cpText;
    }
    catch (const std::runtime_error &e)
    {
        EXPECT_STREQ(e.what(), cpText);
    }
}

TEST(clSafeMutex, SecondLockThroughSameGuardIsRefusedAndMutexStaysHeldOnce)
{
    clMutex Mutex;
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        Guard.Unlock();
        Guard.Lock();
        ExpectRuntimeError([&] { Guard.Lock(); }, "DEADLOCK DETECTED! Attempt to recursively lock mutex!");
        ExpectRuntimeError([&] { Guard.TryLock(); },
            "DEADLOCK ATTEMPT DETECTED! Attempt to recursively lock mutex!");
        EXPECT_TRUE(HeldElsewhere(Mutex));
        Guard.Unlock();
        // Had the refused calls locked again, one unlock would not free it.
        EXPECT_FALSE(HeldElsewhere(Mutex));
        ExpectRuntimeError([&] { Guard.Unlock(); }, "Trying to unlock non-locked mutex!");
    }
    EXPECT_FALSE(HeldElsewhere(Mutex));
}

TEST(clSafeMutex, TryLockOnMutexHeldByAnotherThreadStaysFree)
{
    clMutex Mutex;
    std::atomic<bool> bLocked{false}, bRelease{false};
    std::thread Holder([&] {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        bLocked = true;
        while (!bRelease)
            std::this_thread::yield();
    });
    // Without this wait TryLock() below could run before Holder has the mutex, and succeed.
    while (!bLocked)
        std::this_thread::yield();

    clSafeMutex Guard(&Mutex);
    EXPECT_FALSE(Guard.TryLock());
    // The failed TryLock() left the guard without a hold, so there is nothing to unlock.
    ExpectRuntimeError([&] { Guard.Unlock(); }, "Trying to unlock non-locked mutex!");
    // Must come before join(), because Holder spins until it sees the flag.
    bRelease = true;
    Holder.join();
    EXPECT_TRUE(Guard.TryLock());
    Guard.Unlock();
}

TEST(clSafeMutex, TwoGuardsInOneThreadLockRecursively)
{
    clMutex Mutex;
    clSafeMutex First(&Mutex), Second(&Mutex);
    First.Lock();
    // The refusal is per guard, not per thread: a second guard raises the hold to two, and it
    // takes both unlocks to free the mutex.
    EXPECT_TRUE(Second.TryLock());
    First.Unlock();
    EXPECT_TRUE(HeldElsewhere(Mutex));
    Second.Unlock();
    EXPECT_FALSE(HeldElsewhere(Mutex));
}

TEST(clSafeMutex, ScopeExitUnlocksOnlyWhatTheGuardHolds)
{
    clMutex Mutex;
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
    }
    EXPECT_FALSE(HeldElsewhere(Mutex));

    try
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        throw std::logic_error("leave");
    }
    catch (const std::logic_error &)
    {
    }
    EXPECT_FALSE(HeldElsewhere(Mutex));

    Mutex.Lock();
    {
        // Never locked, so its destructor must leave the hold taken directly on the mutex alone.
        clSafeMutex Idle(&Mutex);
    }
    EXPECT_TRUE(HeldElsewhere(Mutex));
    Mutex.Unlock();
}

TEST(clMutex, RecursiveLockNeedsAsManyUnlocks)
{
    clMutex Mutex;
    Mutex.Lock();
    EXPECT_TRUE(Mutex.TryLock());
    Mutex.Unlock();
    EXPECT_TRUE(HeldElsewhere(Mutex));
    Mutex.Unlock();
    EXPECT_FALSE(HeldElsewhere(Mutex));
}

TEST(clMutex, ExcludesUnderContention)
{
    clMutex Mutex;
    long lCounter = 0;
    constexpr int iThreads = 4;
    constexpr int iRounds = 50000;
    std::vector<std::thread> Threads;
    for (int t = 0; t < iThreads; t++)
        Threads.emplace_back([&] {
            for (int i = 0; i < iRounds; i++)
            {
                clSafeMutex Guard(&Mutex);
                // Odd rounds block and even rounds poll, so both ways of locking compete with each
                // other.
                if (i % 2)
                    Guard.Lock();
                else
                    while (!Guard.TryLock())
                        std::this_thread::yield();
                // A plain long, so two threads inside at once could lose increments; 4 threads
                // times 50000 rounds must give exactly 200000.
                lCounter++;
            }
        });
    for (auto &thr : Threads)
        thr.join();
    EXPECT_EQ(lCounter, long(iThreads) * iRounds);
}

}  // namespace
