/*
 * Checks clCondition together with the clMutex its waiters hold: time-outs, signals sent while
 * nobody waits, and wake-ups between threads. The threaded tests change their flags and counts
 * only under that mutex, and the waiters test them again in a loop after each return from Wait. A
 * Watchdog ends the process if a wake-up never comes.
 */
#include "core/clCondition.h"

#include "tests/core/Watchdog.h"
#include "tests/core/CoreTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

TEST(clCondition, TimedWaitWithoutSignalExpiresOnTimeAndKeepsTheMutex)
{
    clMutex Mutex;
    clCondition Cond;
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    for (uint32_t uMs : {0u, 1u, 60u, 150u})
    {
        const auto t0 = Clock::now();
        EXPECT_FALSE(Cond.Wait(Mutex, uMs));
        const double dElapsed = MillisecondsSince(t0);
        EXPECT_GE(dElapsed, uMs - 0.5) << uMs;
        EXPECT_LT(dElapsed, uMs + 2000.0) << uMs;
        // Wait gives the mutex up while it sleeps, so this shows that it has taken it back after
        // the time-out.
        EXPECT_TRUE(HeldElsewhere(Mutex)) << uMs;
    }
}

TEST(clCondition, SignalWithoutWaiterIsNotRemembered)
{
    clMutex Mutex;
    clCondition Cond;
    Cond.Signal();
    Cond.Broadcast();
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    EXPECT_FALSE(Cond.Wait(Mutex, 30));
}

TEST(clCondition, SignalAndBroadcastWakeWaiters)
{
    Watchdog Dog(kHangSeconds, "clCondition wake-up");
    clMutex Mutex;
    clCondition Cond;
    int iTickets = 0;
    int iWoken = 0;
    std::vector<std::thread> Waiters;
    for (int i = 0; i < 3; i++)
        Waiters.emplace_back([&, i] {
            clSafeMutex Guard(&Mutex);
            Guard.Lock();
            while (iTickets == 0)
            {
                // Mix both wait forms; the timed one re-tests after a time-out.
                if (i == 0)
                    Cond.Wait(Mutex);
                else
                    Cond.Wait(Mutex, 10000);
            }
            iTickets--;
            iWoken++;
        });

    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        // One ticket lets just one of the three waiters out of its loop, including one that
        // arrives late and finds the ticket without waiting.
        iTickets = 1;
        Cond.Signal();
    }
    for (;;)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        if (iWoken == 1)
            break;
        // Unlocked before the yield, so that the woken waiter can take the mutex and count itself.
        Guard.Unlock();
        std::this_thread::yield();
    }
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        // One ticket for each of the two waiters left, which makes three woken and no ticket over.
        iTickets = 2;
        Cond.Broadcast();
    }
    for (auto &thr : Waiters)
        thr.join();
    EXPECT_EQ(iWoken, 3);
    EXPECT_EQ(iTickets, 0);
}

TEST(clCondition, TimedWaitReportsAWakeUp)
{
    Watchdog Dog(kHangSeconds, "clCondition timed wake-up");
    clMutex Mutex;
    clCondition Cond;
    bool bWaiting = false;
    bool bReady = false;
    bool bWoken = false;
    std::thread Waiter([&] {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        bWaiting = true;
        // Setting bReady before the signal lets this loop end after a wake-up, with bWoken holding
        // the last wait's answer.
        while (!bReady)
            bWoken = Cond.Wait(Mutex, 20000);
    });
    // The waiter holds the mutex from setting the flag until its wait.
    for (;;)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        if (bWaiting)
        {
            bReady = true;
            Cond.Signal();
            break;
        }
        Guard.Unlock();
        std::this_thread::yield();
    }
    Waiter.join();
    EXPECT_TRUE(bWoken);
}

}  // namespace
