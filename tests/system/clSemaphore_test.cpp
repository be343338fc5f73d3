#include "system/clSemaphore.h"

#include "core/clException.h"
#include "tests/core/Watchdog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

TEST(clSemaphore, TryWaitTakesOnlyWhatWasPosted)
{
    clSemaphore Sem;
    EXPECT_FALSE(Sem.TryWait());
    Sem.Post();
    Sem.Post();
    EXPECT_TRUE(Sem.TryWait());
    EXPECT_TRUE(Sem.Wait(0));
    EXPECT_FALSE(Sem.TryWait());
}

TEST(clSemaphore, TimedWaitOnZeroExpiresOnTime)
{
    clSemaphore Sem;
    for (uint32_t uMs : {0u, 50u})
    {
        const auto t0 = Clock::now();
        EXPECT_FALSE(Sem.Wait(uMs));
        const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        EXPECT_GE(dMs, uMs - 0.5);
        EXPECT_LT(dMs, uMs + 2000.0);
    }
}

TEST(clSemaphore, CountStopsAt1024)
{
    clSemaphore Sem;
    for (int i = 0; i < 1024; i++)
        Sem.Post();
    try
    {
        Sem.Post();
        FAIL() << "the 1025th post was accepted";
    }
    catch (const clWinException &e)
    {
        EXPECT_EQ(e.GetErrorCode(), EOVERFLOW);
        EXPECT_EQ(std::string(e.what()),
            std::string("clSemaphore::Post(): ReleaseSemaphore(): ") + strerror(EOVERFLOW));
    }
    int iTaken = 0;
    while (Sem.TryWait())
        iTaken++;
    EXPECT_EQ(iTaken, 1024);
}

TEST(clSemaphore, PostFromAnotherThreadWakesWaiters)
{
    Watchdog Dog(kHangSeconds, "clSemaphore hand-off");
    clSemaphore Ping, Pong;
    std::thread Partner([&] {
        for (int i = 0; i < 1000; i++)
        {
            Ping.Wait();
            Pong.Post();
        }
        EXPECT_TRUE(Ping.Wait(20000));
    });
    for (int i = 0; i < 1000; i++)
    {
        Ping.Post();
        if (i % 2)
            Pong.Wait();
        else
            ASSERT_TRUE(Pong.Wait(20000));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Ping.Post();
    Partner.join();
    EXPECT_FALSE(Ping.TryWait());
    EXPECT_FALSE(Pong.TryWait());
}

}  // namespace
