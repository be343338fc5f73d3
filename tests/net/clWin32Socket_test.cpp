/*
 * Checks that the process-wide holder count follows the number of live objects, on one thread and
 * across four.
 */
#include "net/clWin32Socket.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace
{

TEST(clWin32Socket, HoldersCountInAnyOrder)
{
    // Later checks are relative to this value, so holders that already exist do not matter while
    // their number stays the same.
    const int32_t iBase = clWin32Socket::GetHolderCount();
    auto pFirst = std::make_unique<clWin32Socket>();
    auto pSecond = std::make_unique<clWin32Socket>();
    EXPECT_EQ(clWin32Socket::GetHolderCount(), iBase + 2);
    pFirst.reset();
    EXPECT_EQ(clWin32Socket::GetHolderCount(), iBase + 1);
    pSecond.reset();
    EXPECT_EQ(clWin32Socket::GetHolderCount(), iBase);
    {
        clWin32Socket Again;
        EXPECT_EQ(clWin32Socket::GetHolderCount(), iBase + 1);
    }
    EXPECT_EQ(clWin32Socket::GetHolderCount(), iBase);
}

TEST(clWin32Socket, ThreadsShareOneCount)
{
    const int32_t iBase = clWin32Socket::GetHolderCount();
    std::vector<std::thread> Threads;
    for (int t = 0; t < 4; ++t)
        Threads.emplace_back([] {
            // Four threads make 4 * 10000 * 2 = 80000 holders in all; a lost update would leave
            // the final count off iBase.
            for (int i = 0; i < 10000; ++i)
            {
                clWin32Socket Holder;
                std::unique_ptr<clWin32Socket> pOther(new clWin32Socket);
            }
        });
    for (std::thread &Thread : Threads)
        Thread.join();
    // Valid only after the joins, when no thread still has a live holder.
    EXPECT_EQ(clWin32Socket::GetHolderCount(), iBase);
}

}  // namespace
