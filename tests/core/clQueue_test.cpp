/*
 * Tests a ring queue that moves single elements or blocks through storage it allocates or is
 * given. A transfer larger than the capacity throws, while one that merely does not fit at the
 * moment returns false and moves nothing. The tests go from an unsized queue over wrapping, sizing
 * and attached storage to a run with one producer and one consumer thread that use no lock.
 */
#include "core/clQueue.h"
#include "tests/SanitizerBuild.h"

#include "tests/core/Watchdog.h"
#include "tests/core/CoreTestSupport.h"

#include <gtest/gtest.h>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

template <class T>
class clQueueTyped : public testing::Test
{
};
using ElementTypes = testing::Types<int, unsigned char>;
// Runs the typed tests for a four-byte and a one-byte element, so test values have to fit an
// unsigned char.
TYPED_TEST_SUITE(clQueueTyped, ElementTypes);

// Gives sizeCount consecutive values from iFirst on: Sequence<T>(5, 7) is 7, 8, 9, 10, 11.
template <class T>
std::vector<T> Sequence(size_t sizeCount, int iFirst)
{
    std::vector<T> v(sizeCount);
    for (size_t i = 0; i < sizeCount; i++)
        v[i] = T(iFirst + int(i));
    return v;
}

TYPED_TEST(clQueueTyped, NoStorageRefusesTransfers)
{
    using T = TypeParam;
    clQueue<T> Queue;
    T Elem = 1;
    T Array[2] = {};
    EXPECT_EQ(Queue.GetSize(), 0u);
    // Without storage the single-element calls report the missing queue, while the block calls
    // report a count above the capacity of 0.
    ExpectQueueError([&] { Queue.TryPush(Elem); }, "clQueue<>::TryPush(): sizeQueue == 0");
    ExpectQueueError([&] { Queue.TryPull(Elem); }, "clQueue<>::TryPull(): sizeQueue == 0");
    ExpectQueueError([&] { Queue.TryPush(Array, 1); }, "clQueue<>::TryPush(): sizeCount > sizeQueue");
    ExpectQueueError([&] { Queue.TryPull(Array, 1); }, "clQueue<>::TryPull(): sizeCount > sizeQueue");
    // An empty transfer moves nothing and succeeds.
    EXPECT_TRUE(Queue.TryPush(Array, 0));
    EXPECT_TRUE(Queue.TryPull(Array, 0));
    EXPECT_EQ(Queue.GetCount(), 0u);
}

TYPED_TEST(clQueueTyped, ArraysWrapAroundInTwoSegments)
{
    using T = TypeParam;
    clQueue<T> Queue;
    Queue.SetSize(size_t(8));
    ASSERT_EQ(Queue.GetSize(), 8u);

    const auto First = Sequence<T>(6, 1);
    ASSERT_TRUE(Queue.TryPush(First.data(), 6));
    T Out[8] = {};
    // Leaves 5 and 6 in the last two places filled, with two places still unused behind them.
    ASSERT_TRUE(Queue.TryPull(Out, 4));
    EXPECT_EQ(std::vector<T>(Out, Out + 4), Sequence<T>(4, 1));
    // 2 places at the end, 3 at the start.
    const auto Second = Sequence<T>(5, 7);
    ASSERT_TRUE(Queue.TryPush(Second.data(), 5));
    EXPECT_EQ(Queue.GetCount(), 7u);
    ASSERT_TRUE(Queue.TryPull(Out, 7));
    // The 5 and 6 left from the first block come out ahead of 7 to 11, so order holds across the
    // wrap.
    EXPECT_EQ(std::vector<T>(Out, Out + 7), Sequence<T>(7, 5));

    // Single elements wrap too, interleaved with arrays.
    int iNext = 20, iExpect = 20;
    for (int iRound = 0; iRound < 50; iRound++)
    {
        // 50 rounds of 4 elements take the values from 20 to 219, which still fits an unsigned
        // char.
        const T Elem = T(iNext++);
        ASSERT_TRUE(Queue.TryPush(Elem));
        const auto Block = Sequence<T>(3, iNext);
        iNext += 3;
        ASSERT_TRUE(Queue.TryPush(Block.data(), 3));
        T Got;
        for (int i = 0; i < 4; i++)
        {
            ASSERT_TRUE(Queue.TryPull(Got));
            ASSERT_EQ(Got, T(iExpect++));
        }
    }
    EXPECT_EQ(Queue.GetCount(), 0u);
}

TYPED_TEST(clQueueTyped, ArraysMoveWholeOrNotAtAll)
{
    using T = TypeParam;
    clQueue<T> Queue;
    Queue.SetSize(size_t(8));
    const auto Full = Sequence<T>(9, 1);
    T Out[9] = {};

    ExpectQueueError([&] { Queue.TryPush(Full.data(), 9); }, "clQueue<>::TryPush(): sizeCount > sizeQueue");
    ExpectQueueError([&] { Queue.TryPull(Out, 9); }, "clQueue<>::TryPull(): sizeCount > sizeQueue");
    ASSERT_TRUE(Queue.TryPush(Full.data(), 8));
    // The single-element form on a full queue also returns false; it throws only when there is no
    // storage.
    EXPECT_FALSE(Queue.TryPush(Full[0]));
    ASSERT_TRUE(Queue.TryPull(Out, 2));

    // 3 elements into 2 free places: refused, nothing written.
    EXPECT_FALSE(Queue.TryPush(Full.data(), 3));
    EXPECT_EQ(Queue.GetCount(), 6u);
    EXPECT_FALSE(Queue.TryPull(Out, 7));
    ASSERT_TRUE(Queue.TryPull(Out, 6));
    // Six elements starting at 3 show that the refused push and the refused pull before it left
    // both positions alone.
    EXPECT_EQ(std::vector<T>(Out, Out + 6), Sequence<T>(6, 3));
    T Elem;
    EXPECT_FALSE(Queue.TryPull(Elem));
}

TYPED_TEST(clQueueTyped, SizingFillAndReset)
{
    using T = TypeParam;
    clQueue<T> Queue;
    // The argument type picks the overload: the int32_t pair 3 and 5 gives 10 places, whereas the
    // size_t pair 4 and 64 below gives 4.
    Queue.SetSize(int32_t(3), int32_t(5));
    EXPECT_EQ(Queue.GetSize(), 10u);
    const auto Data = Sequence<T>(4, 1);
    ASSERT_TRUE(Queue.TryPush(Data.data(), 4));
    // The same capacity empties the ring only.
    Queue.SetSize(size_t(10));
    EXPECT_EQ(Queue.GetSize(), 10u);
    EXPECT_EQ(Queue.GetCount(), 0u);

    Queue.SetSize(size_t(4), size_t(64));
    // Fills the queue to its capacity, so all 4 places count as queued and can be pulled.
    Queue.Fill(T(9));
    EXPECT_EQ(Queue.GetCount(), 4u);
    T Out[4];
    ASSERT_TRUE(Queue.TryPull(Out, 4));
    EXPECT_EQ(std::vector<T>(Out, Out + 4), std::vector<T>(4, T(9)));

    ASSERT_TRUE(Queue.TryPush(Data.data(), 3));
    // Drops the three queued elements but keeps the storage, unlike a resize to 0.
    Queue.Reset();
    EXPECT_EQ(Queue.GetCount(), 0u);
    EXPECT_EQ(Queue.GetSize(), 4u);
    Queue.Lock();

    Queue.SetSize(size_t(0));
    EXPECT_EQ(Queue.GetSize(), 0u);
    Queue.SetSize(size_t(0));
    EXPECT_EQ(Queue.GetSize(), 0u);
}

TEST(clQueue, OversizedRingIsRefusedAndLeavesNoStorage)
{
    clQueue<int> Queue;
    Queue.SetSize(size_t(16));
    // 2^29 ints are 2^31 bytes: past the 32-bit block size.
    const size_t sizeCases[] = {size_t(1) << 29, size_t(1) << 40, SIZE_MAX};
    for (size_t sizeCount : sizeCases)
    {
        // Gives the queue storage again in each round, so that the size of 0 after the refusal
        // shows the old ring was dropped too.
        Queue.SetSize(size_t(16));
        try
        {
            Queue.SetSize(sizeCount);
            ADD_FAILURE() << sizeCount << " accepted";
        }
        catch (const std::runtime_error &e)
        {
            EXPECT_STREQ(e.what(), "clAlignedAlloc::SetSize(): lAllocSize < 0");
        }
        EXPECT_EQ(Queue.GetSize(), 0u);
    }
    EXPECT_THROW(Queue.SetSize(int32_t(-1), int32_t(-3)), std::runtime_error);
    EXPECT_EQ(Queue.GetSize(), 0u);
}

TEST(clQueue, AttachedStorageIsUsedButNotOwned)
{
    int Storage[5] = {0, 0, 0, 0, 77};
    clQueue<int> Queue;
    Queue.SetSize(size_t(32));
    // Replaces the 32 places the queue had allocated; from here the capacity is that of the array.
    Queue.Attach(Storage, 5);
    EXPECT_EQ(Queue.GetSize(), 5u);
    const int Data[4] = {11, 12, 13, 14};
    ASSERT_TRUE(Queue.TryPush(Data, 4));
    EXPECT_EQ(Storage[0], 11);
    EXPECT_EQ(Storage[3], 14);

    // Has no effect on attached storage: the count stays 4, the fifth int stays 77, and 12 can
    // still be pulled afterwards.
    Queue.Fill(0);
    EXPECT_EQ(Queue.GetCount(), 4u);
    EXPECT_EQ(Storage[4], 77);
    // Leaves an attached array in place as well, with its size and queued elements.
    Queue.Free();
    EXPECT_EQ(Queue.GetSize(), 5u);
    int Out[4];
    ASSERT_TRUE(Queue.TryPull(Out, 4));
    EXPECT_EQ(Out[1], 12);
}

// One producer and one consumer without a lock, blocks of changing sizes
// through an odd capacity, so that both positions wrap at every offset. The
// two block sizes together stay within the capacity, else both sides could
// wait for each other.
TEST(clQueue, LockFreeProducerAndConsumerKeepOrder)
{
    // Both sides spin while refused, so a lost position update would show as a hang and not as a
    // wrong value.
    Watchdog Dog(kHangSeconds, "clQueue SPSC stress");
#if defined(TARVANEL_TSAN)
    constexpr uint32_t uTotal = 2000000;
#else
    constexpr uint32_t uTotal = 8000000;
#endif
    clQueue<int> Queue;
    // 500 + 521 = 1021: if a block of 500 finds no room, more than 521 elements are queued, so the
    // consumer can go on.
    Queue.SetSize(size_t(1021));

    std::thread Producer([&] {
        std::vector<int> Block(500);
        uint32_t uNext = 0, uSeed = 1;
        while (uNext < uTotal)
        {
            uSeed = uSeed * 1664525u + 1013904223u;
            // Lengths run from 1 to 500, capped by what is left to send. The shift skips the low
            // bits of the generator, which repeat after short periods.
            const uint32_t uLen = std::min(1 + (uSeed >> 8) % 500, uTotal - uNext);
            if (uLen == 1)
            {
                while (!Queue.TryPush(int(uNext)))
                    std::this_thread::yield();
            }
            else
            {
                std::iota(Block.begin(), Block.begin() + uLen, int(uNext));
                while (!Queue.TryPush(Block.data(), uLen))
                    std::this_thread::yield();
            }
            uNext += uLen;
        }
    });

    // The consumer runs on the test's own thread, with another generator and other lengths, so its
    // blocks do not line up with those pushed.
    std::vector<int> Block(521);
    uint32_t uExpect = 0, uSeed = 7, uBad = 0;
    while (uExpect < uTotal)
    {
        uSeed = uSeed * 22695477u + 1u;
        const uint32_t uLen = std::min(1 + (uSeed >> 8) % 521, uTotal - uExpect);
        while (!Queue.TryPull(Block.data(), uLen))
            std::this_thread::yield();
        // Position and value are the same number, so a lost, doubled or swapped element shows up
        // as a mismatch. Counting them keeps millions of checks down to one assertion.
        for (uint32_t u = 0; u < uLen; u++)
            uBad += Block[u] != int(uExpect + u);
        uExpect += uLen;
    }
    Producer.join();
    EXPECT_EQ(uBad, 0u);
    EXPECT_EQ(Queue.GetCount(), 0u);
}

}  // namespace
