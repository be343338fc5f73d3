#include "core/clSyncBuffer.h"
#include "tests/SanitizerBuild.h"
#include "core/clSyncQueue.h"

#include "tests/core/Watchdog.h"
#include "tests/core/CoreTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

void WaitUntil(const std::function<bool()> &fnDone)
{
    while (!fnDone())
        std::this_thread::yield();
}

TEST(clSyncQueue, InactiveQueueRefusesPushesButKeepsStatusPushesAndDrains)
{
    clSyncQueue<int> Queue;
    Queue.SetSize(size_t(4));
    EXPECT_FALSE(Queue.IsActive());
    int Elem = 5;
    const auto t0 = Clock::now();
    EXPECT_FALSE(Queue.Push(Elem));
    EXPECT_FALSE(Queue.Push(&Elem, 1));
    EXPECT_FALSE(Queue.TryPush(Elem));
    EXPECT_FALSE(Queue.Pull(Elem));
    EXPECT_LT(MillisecondsSince(t0), 5000.0);

    EXPECT_EQ(Queue.TryPushStatus(Elem), 0);
    int Got = 0;
    EXPECT_TRUE(Queue.Pull(Got));
    EXPECT_EQ(Got, 5);
    EXPECT_EQ(Queue.TryPullStatus(Got), 3);
    EXPECT_FALSE(Queue.SetActive(true));
    EXPECT_TRUE(Queue.SetActive(true));
}

TEST(clSyncQueue, StatusForms)
{
    struct Case
    {
        bool bActive;
        size_t sizeQueued;
        size_t sizeMove;
        int32_t iPush, iPull;
    };
    // Capacity 4.
    const Case Cases[] = {
        {true, 0, 1, 0, 1}, {false, 0, 1, 0, 3}, {true, 4, 1, 2, 0}, {false, 4, 1, 3, 0},
        {true, 2, 3, 2, 1}, {false, 2, 3, 3, 3}, {true, 2, 2, 0, 0}, {false, 1, 2, 0, 3},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(testing::Message() << c.bActive << " queued " << c.sizeQueued << " move " << c.sizeMove);
        clSyncQueue<unsigned char> Queue;
        Queue.SetSize(size_t(4));
        unsigned char Data[4] = {1, 2, 3, 4};
        unsigned char Out[4] = {};
        Queue.SetActive(true);
        ASSERT_TRUE(Queue.TryPush(Data, c.sizeQueued));
        Queue.SetActive(c.bActive);

        const int32_t iPull = c.sizeMove == 1 ? Queue.TryPullStatus(Out[0]) : Queue.TryPullStatus(Out, c.sizeMove);
        EXPECT_EQ(iPull, c.iPull);
        const size_t sizeAfterPull = c.sizeQueued - (iPull == 0 ? c.sizeMove : 0);
        EXPECT_EQ(Queue.GetCount(), sizeAfterPull);
        if (iPull == 0)
        {
            EXPECT_EQ(Out[0], 1);
        }

        const int32_t iPush = c.sizeMove == 1 ? Queue.TryPushStatus(Data[0]) : Queue.TryPushStatus(Data, c.sizeMove);
        EXPECT_EQ(iPush, sizeAfterPull + c.sizeMove <= 4 ? 0 : c.iPush);
    }

    clSyncQueue<int> Queue;
    int Elem = 0;
    ExpectQueueError([&] { Queue.TryPushStatus(Elem); }, "clQueue<>::TryPush(): sizeQueue == 0");
    ExpectQueueError([&] { Queue.TryPullStatus(Elem); }, "clQueue<>::TryPull(): sizeQueue == 0");
    ExpectQueueError([&] { Queue.TryPushStatus(&Elem, 1); }, "clQueue<>::TryPush(): sizeCount > sizeQueue");
}

TEST(clSyncQueue, PullOrFillRefillsAShortActiveQueue)
{
    struct Case
    {
        bool bActive;
        size_t sizeQueued;
        size_t sizeMove;
        int32_t iStatus;
        size_t sizeAfter;
    };
    // Capacity 4; a refill leaves the queue full of 9.
    const Case Cases[] = {
        {true, 3, 2, 0, 1}, {false, 3, 2, 0, 1}, {true, 1, 2, 1, 4}, {true, 0, 1, 1, 4},
        {false, 1, 2, 3, 1}, {true, 2, 0, 0, 2},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(testing::Message() << c.bActive << " queued " << c.sizeQueued << " move " << c.sizeMove);
        clSyncQueue<int> Queue;
        Queue.SetSize(size_t(4));
        const int Data[4] = {1, 2, 3, 4};
        int Out[4] = {-1, -1, -1, -1};
        Queue.SetActive(true);
        ASSERT_TRUE(Queue.TryPush(Data, c.sizeQueued));
        Queue.SetActive(c.bActive);
        EXPECT_EQ(Queue.TryPullStatusOrFill(Out, c.sizeMove, 9), c.iStatus);
        EXPECT_EQ(Queue.GetCount(), c.sizeAfter);
        for (size_t i = 0; i < c.sizeMove; i++)
            EXPECT_EQ(Out[i], c.iStatus == 0 ? Data[i] : -1);
        if (c.iStatus == 1)
        {
            int All[4] = {};
            ASSERT_TRUE(Queue.TryPull(All, 4));
            EXPECT_EQ(std::vector<int>(All, All + 4), std::vector<int>(4, 9));
        }
    }

    Watchdog Dog(kHangSeconds, "clSyncQueue pull or fill capacity error");
    clSyncQueue<int> Queue;
    Queue.SetSize(size_t(2));
    Queue.SetActive(true);
    int Array[3] = {};
    ExpectQueueError([&] { Queue.TryPullStatusOrFill(Array, 3, 0); }, "clQueue<>::TryPull(): sizeCount > sizeQueue");
    std::thread Other([&] { EXPECT_TRUE(Queue.Push(Array, 2, 1000)); });
    Other.join();
}

// A consumer that never waits and refills on every shortage, racing a
// producer of whole blocks into a ring of whole blocks: the refill happens
// only while the ring holds no block, so every pushed block arrives whole
// and in order between the fill values.
TEST(clSyncQueue, PullOrFillNeverLosesAPushedBlock)
{
    Watchdog Dog(kHangSeconds, "clSyncQueue pull or fill race");
    constexpr size_t sizeBlock = 8;
    constexpr int iBlocks = 20000;
    clSyncQueue<int> Queue;
    Queue.SetSize(4 * sizeBlock);
    Queue.SetActive(true);
    std::thread Producer([&] {
        std::vector<int> Block(sizeBlock);
        for (int i = 1; i <= iBlocks; i++)
        {
            std::fill(Block.begin(), Block.end(), i);
            ASSERT_TRUE(Queue.Push(Block.data(), sizeBlock, 10000));
        }
    });
    std::vector<int> Block(sizeBlock);
    int iExpected = 1;
    while (iExpected <= iBlocks)
    {
        const int32_t iStatus = Queue.TryPullStatusOrFill(Block.data(), sizeBlock, 0);
        ASSERT_NE(iStatus, 3);
        // A refill hands out nothing; the silence it queued comes out next.
        if (iStatus == 1)
            continue;
        if (Block[0] == 0)
        {
            ASSERT_EQ(Block, std::vector<int>(sizeBlock, 0));
            continue;
        }
        ASSERT_EQ(Block, std::vector<int>(sizeBlock, iExpected));
        iExpected++;
    }
    Producer.join();
}

TEST(clSyncQueue, CapacityErrorsReleaseTheLock)
{
    Watchdog Dog(kHangSeconds, "clSyncQueue capacity errors");
    clSyncQueue<int> Queue;
    Queue.SetActive(true);
    int Elem = 0;
    int Array[3] = {};
    ExpectQueueError([&] { Queue.Push(Elem); }, "clQueue<>::TryPush(): sizeQueue == 0");
    ExpectQueueError([&] { Queue.Pull(Elem, 10); }, "clQueue<>::TryPull(): sizeQueue == 0");
    Queue.SetSize(size_t(2));
    ExpectQueueError([&] { Queue.Push(Array, 3, 10); }, "clQueue<>::TryPush(): sizeCount > sizeQueue");
    ExpectQueueError([&] { Queue.PullUpTo(Array, 3); }, "clQueue<>::TryPull(): sizeCount > sizeQueue");
    std::thread Other([&] {
        EXPECT_TRUE(Queue.Push(Array, 2));
        EXPECT_TRUE(Queue.Pull(Array, 2, 1000));
    });
    Other.join();
}

TEST(clSyncQueue, TimedWaitsExpireAndRestartOnEveryWakeUp)
{
    Watchdog Dog(kHangSeconds, "clSyncQueue timed waits");
    clSyncQueue<int> Queue;
    Queue.SetSize(size_t(4));
    Queue.SetActive(true);
    int Data[4] = {1, 2, 3, 4};
    int Out[4];

    auto t0 = Clock::now();
    EXPECT_FALSE(Queue.Pull(Out[0], 60));
    EXPECT_EQ(Queue.PullUpTo(Out, 2, 60), 0u);
    EXPECT_GE(MillisecondsSince(t0), 119.0);

    ASSERT_TRUE(Queue.Push(Data, 4, 0));
    t0 = Clock::now();
    EXPECT_FALSE(Queue.Push(Data[0], 60));
    EXPECT_GE(MillisecondsSince(t0), 59.0);

    // A consumer that frees one place at a time wakes the producer, which
    // needs four and waits the full time again after each wake-up.
    std::atomic<bool> bPushing{false};
    std::thread Consumer([&] {
        WaitUntil([&] { return bPushing.load(); });
        for (int i = 0; i < 3; i++)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            int Elem;
            EXPECT_TRUE(Queue.Pull(Elem, 1000));
        }
    });
    t0 = Clock::now();
    bPushing = true;
    EXPECT_FALSE(Queue.Push(Data, 4, 300));
    const double dElapsed = MillisecondsSince(t0);
    Consumer.join();
    EXPECT_GE(dElapsed, 449.0);
    EXPECT_LT(dElapsed, 10000.0);
    EXPECT_EQ(Queue.GetCount(), 1u);
}

TEST(clSyncQueue, PullUpToTakesTheRestOnlyWhenInactive)
{
    clSyncQueue<int> Queue;
    Queue.SetSize(size_t(128));
    Queue.SetActive(true);
    std::vector<int> Data(30);
    std::iota(Data.begin(), Data.end(), 0);
    ASSERT_TRUE(Queue.Push(Data.data(), 30));
    std::vector<int> Out(100);
    EXPECT_EQ(Queue.PullUpTo(Out.data(), 100, 20), 0u);
    EXPECT_EQ(Queue.GetCount(), 30u);
    Queue.SetActive(false);
    EXPECT_FALSE(Queue.Pull(Out.data(), 31));
    EXPECT_EQ(Queue.PullUpTo(Out.data(), 100), 30u);
    EXPECT_EQ(std::vector<int>(Out.begin(), Out.begin() + 30), Data);
    EXPECT_EQ(Queue.PullUpTo(Out.data(), 100), 0u);
}

// A queue whose waiting pulls give up while bGiveUp is set.
class clGivingUpQueue : public clSyncQueue<int>
{
public:
    std::atomic<bool> bGiveUp{false};

protected:
    bool KeepWaiting() override { return !bGiveUp.load(); }
};

TEST(clSyncQueue, WakingConsumersEndsWaitsThatShouldNotGoOn)
{
    Watchdog Dog(kHangSeconds, "clSyncQueue consumer wake-up");
    clGivingUpQueue Queue;
    Queue.SetSize(size_t(16));
    Queue.SetActive(true);
    int Data[4] = {1, 2, 3, 4};
    int Out[4] = {};
    ASSERT_TRUE(Queue.Push(Data, 2));
    // A wake-up alone changes nothing: the pull waits on for its data.
    std::thread Producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Queue.WakeConsumers();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(Queue.Push(Data + 2, 2));
    });
    EXPECT_TRUE(Queue.Pull(Out, 4, 10000));
    Producer.join();
    EXPECT_EQ(std::vector<int>(Out, Out + 4), std::vector<int>(Data, Data + 4));

    // Told to give up, a waiting pull ends at once and takes nothing; one that
    // starts later gives up before it waits, yet still takes data that is there.
    ASSERT_TRUE(Queue.Push(Data, 2));
    std::thread Waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Queue.bGiveUp = true;
        Queue.WakeConsumers();
    });
    const auto t0 = Clock::now();
    EXPECT_FALSE(Queue.Pull(Out, 4, 10000));
    Waker.join();
    EXPECT_LT(MillisecondsSince(t0), 5000.0);
    EXPECT_EQ(Queue.GetCount(), 2u);
    EXPECT_FALSE(Queue.Pull(Out, 4, 10000));
    EXPECT_TRUE(Queue.Pull(Out, 2, 10000));
}

// Both sides blocked at once (the consumer wants 7 of 5 queued, the producer
// 8 places of 5 free); every clearing of the active flag must end both waits.
TEST(clSyncQueue, ClearingActiveAlwaysWakesBlockedProducerAndConsumer)
{
    Watchdog Dog(kHangSeconds, "clSyncQueue SetActive(false) wake-ups");
    clSyncQueue<int> Queue;
    Queue.SetSize(size_t(10));
    Queue.SetActive(true);
    int Data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(Queue.Push(Data, 5));

    // A clearing that missed a waiter shows within a few rounds, rarely after
    // a few thousand; each round hands over between three threads, which on a
    // loaded machine costs scheduler time slices.
    constexpr int iRounds = 3000;
    std::atomic<int> iRound{0}, iPushed{0}, iPulled{0};
    std::atomic<int> iWrong{0};
    std::thread Producer([&] {
        for (int i = 1; i <= iRounds; i++)
        {
            WaitUntil([&] { return iRound.load() >= i; });
            if (i % 2 ? Queue.Push(Data, 8) : Queue.Push(Data, 8, 100000))
                iWrong++;
            iPushed = i;
        }
    });
    std::thread Consumer([&] {
        int Out[8];
        for (int i = 1; i <= iRounds; i++)
        {
            WaitUntil([&] { return iRound.load() >= i; });
            if (i % 3 ? Queue.Pull(Out, 7) : Queue.Pull(Out, 7, 100000))
                iWrong++;
            iPulled = i;
        }
    });
    for (int i = 1; i <= iRounds; i++)
    {
        Queue.SetActive(true);
        iRound = i;
        // Vary where the clearing meets the waiters: before, during or after
        // they test the flag.
        for (int j = 0; j < i % 4; j++)
            std::this_thread::yield();
        Queue.SetActive(false);
        WaitUntil([&] { return iPushed.load() == i && iPulled.load() == i; });
    }
    Producer.join();
    Consumer.join();
    EXPECT_EQ(iWrong, 0);
    EXPECT_EQ(Queue.GetCount(), 5u);
}

// Waiting forms between two threads: blocks of changing sizes through an odd
// capacity, single elements among them, the tail drained after the producer
// made the queue inactive. The two block sizes together stay within the
// capacity, else both sides could wait for each other.
template <class T>
void SyncStress(uint32_t uTotal)
{
    clSyncQueue<T> Queue;
    Queue.SetSize(size_t(997));
    Queue.SetActive(true);

    std::thread Producer([&] {
        std::vector<T> Block(400);
        uint32_t uNext = 0, uSeed = 3;
        while (uNext < uTotal)
        {
            uSeed = uSeed * 1664525u + 1013904223u;
            const uint32_t uLen = std::min(1 + (uSeed >> 8) % 400, uTotal - uNext);
            for (uint32_t u = 0; u < uLen; u++)
                Block[u] = T(uNext + u);
            bool bDone;
            if (uLen == 1)
                bDone = uSeed & 0x100 ? Queue.Push(Block[0]) : Queue.Push(Block[0], 20000);
            else if (uSeed & 0x200)
                bDone = Queue.Push(Block.data(), uLen);
            else
                bDone = Queue.Push(Block.data(), uLen, 20000);
            ASSERT_TRUE(bDone);
            uNext += uLen;
        }
        Queue.SetActive(false);
    });

    std::vector<T> Block(597);
    uint32_t uExpect = 0, uSeed = 11, uBad = 0;
    for (;;)
    {
        uSeed = uSeed * 22695477u + 1u;
        const uint32_t uLen = 1 + (uSeed >> 8) % 597;
        size_t sizeGot;
        if (uLen == 1 && (uSeed & 0x100))
            sizeGot = Queue.Pull(Block[0]) ? 1 : 0;
        else if (uSeed & 0x200)
            sizeGot = Queue.PullUpTo(Block.data(), uLen);
        else
            sizeGot = Queue.Pull(Block.data(), uLen, 20000) ? uLen : Queue.PullUpTo(Block.data(), uLen);
        if (sizeGot == 0 && !Queue.IsActive() && Queue.GetCount() == 0)
            break;
        for (size_t u = 0; u < sizeGot; u++)
            uBad += Block[u] != T(uExpect + u);
        uExpect += uint32_t(sizeGot);
    }
    Producer.join();
    EXPECT_EQ(uBad, 0u);
    EXPECT_EQ(uExpect, uTotal);
}

TEST(clSyncQueue, WaitingProducerAndConsumerKeepOrder)
{
    Watchdog Dog(kHangSeconds, "clSyncQueue SPSC stress");
#if defined(TARVANEL_TSAN)
    SyncStress<int>(1000000);
    SyncStress<unsigned char>(300000);
#else
    SyncStress<int>(4000000);
    SyncStress<unsigned char>(1000000);
#endif
}

TEST(clSyncBuffer, ReadersWaitForTheWriterToFillTheBuffer)
{
    clSyncBuffer<unsigned char> Buffer;
    Buffer.SetSize(size_t(8));
    Buffer.SetActive(true);
    const unsigned char Data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char Out[8] = {};

    ASSERT_TRUE(Buffer.TryPush(Data, 6));
    EXPECT_EQ(Buffer.TryPullStatus(Out, 2), 1);
    EXPECT_EQ(Buffer.PullUpTo(Out, 2, 10), 0u);
    // The writer finds no room for 3: the reading phase begins.
    EXPECT_FALSE(Buffer.TryPush(Data, 3));
    EXPECT_EQ(Buffer.TryPullStatus(Out, 4), 0);
    EXPECT_EQ(Out[3], 4);
    // Asking for more than is left ends the reading phase.
    EXPECT_EQ(Buffer.TryPullStatus(Out, 3), 1);
    EXPECT_EQ(Buffer.TryPullStatus(Out[0]), 1);
    EXPECT_EQ(Buffer.GetCount(), 2u);
    EXPECT_EQ(Buffer.TryPushStatus(Data, 6), 0);
    EXPECT_EQ(Buffer.TryPushStatus(Data, 1), 2);
    EXPECT_TRUE(Buffer.Pull(Out, 8, 10));
    EXPECT_EQ(Out[0], 5);
    EXPECT_EQ(Out[7], 6);

    // Reset and SetSize start filling again.
    ASSERT_TRUE(Buffer.TryPush(Data, 8));
    EXPECT_FALSE(Buffer.TryPush(Data[0]));
    Buffer.Reset();
    ASSERT_TRUE(Buffer.TryPush(Data, 4));
    EXPECT_EQ(Buffer.TryPullStatus(Out, 1), 1);
    EXPECT_FALSE(Buffer.TryPush(Data, 5));
    Buffer.SetSize(size_t(8));
    ASSERT_TRUE(Buffer.TryPush(Data, 4));
    EXPECT_EQ(Buffer.TryPullStatus(Out, 1), 1);
}

TEST(clSyncBuffer, InactiveBufferHandsOutWhatItHolds)
{
    clSyncBuffer<unsigned char> Buffer;
    Buffer.SetSize(size_t(100));
    Buffer.SetActive(true);
    std::vector<unsigned char> Data(30, 7);
    ASSERT_TRUE(Buffer.Push(Data.data(), 30));
    Buffer.SetActive(false);
    std::vector<unsigned char> Out(100);
    EXPECT_EQ(Buffer.PullUpTo(Out.data(), 100), 30u);
    EXPECT_EQ(Out[29], 7);
    EXPECT_EQ(Buffer.TryPullStatus(Out.data(), 1), 3);
}

// SetActive(false) clears the flag before it takes the lock; here that
// lands right after a pull's first look at the queue.
template <class Queue>
class clEndingAtLook : public Queue
{
public:
    bool bEndAtLook = false;

protected:
    bool CanPull() override
    {
        const bool bCan = Queue::CanPull();
        if (std::exchange(bEndAtLook, false))
            this->bActive.store(false);
        return bCan;
    }
};

using PullForm = std::function<bool(clSyncQueue<unsigned char> &, unsigned char *)>;

// Three bytes queued on a ring of eight, the queue ended during the pull:
// the pull must still hand them out.
template <class Queue>
void ExpectTheRestHandedOut(const char *cpForm, const PullForm &fnPull)
{
    clEndingAtLook<Queue> Ending;
    Ending.SetSize(size_t(8));
    Ending.SetActive(true);
    const std::vector<unsigned char> Data = {1, 2, 3};
    ASSERT_TRUE(Ending.Push(Data.data(), 3));
    Ending.bEndAtLook = true;
    std::vector<unsigned char> Out(16);
    EXPECT_TRUE(fnPull(Ending, Out.data())) << cpForm;
    EXPECT_EQ(std::vector<unsigned char>(Out.begin(), Out.begin() + 3), Data) << cpForm;
}

TEST(clSyncQueue, AnEndDuringAPullLeavesNothingBehind)
{
    const std::pair<const char *, PullForm> Forms[] = {
        {"timed PullUpTo", [](auto &Queue, auto *ucpOut) { return Queue.PullUpTo(ucpOut, 8, 10000) == 3; }},
        {"PullUpTo", [](auto &Queue, auto *ucpOut) { return Queue.PullUpTo(ucpOut, 8) == 3; }},
        // More than the ring holds: an active queue would refuse it.
        {"PullUpTo past the ring", [](auto &Queue, auto *ucpOut) { return Queue.PullUpTo(ucpOut, 16, 10000) == 3; }},
        {"timed Pull", [](auto &Queue, auto *ucpOut) { return Queue.Pull(ucpOut, 3, 10000); }},
        {"TryPullStatus", [](auto &Queue, auto *ucpOut) { return Queue.TryPullStatus(ucpOut, 3) == 0; }},
        {"TryPullStatusOrFill",
         [](auto &Queue, auto *ucpOut) { return Queue.TryPullStatusOrFill(ucpOut, 3, 0) == 0; }},
    };
    for (const auto &[cpForm, fnPull] : Forms)
    {
        ExpectTheRestHandedOut<clSyncQueue<unsigned char>>(cpForm, fnPull);
        ExpectTheRestHandedOut<clSyncBuffer<unsigned char>>(cpForm, fnPull);
    }
}

// Pulls until the buffer is drained, each read of fnSize(bytes so far)
// bytes, counting bytes that break the sequence 0, 1, 2, ... (mod 256);
// the byte count.
template <class F>
uint32_t DrainCounting(clSyncBuffer<unsigned char> &Buffer, size_t sizeMax, F fnSize, uint32_t &uBad)
{
    std::vector<unsigned char> Out(sizeMax);
    uint32_t uExpect = 0;
    while (size_t sizeGot = Buffer.PullUpTo(Out.data(), fnSize(uExpect), 20000))
    {
        for (size_t u = 0; u < sizeGot; u++)
            uBad += Out[u] != (unsigned char)(uExpect + u);
        uExpect += uint32_t(sizeGot);
    }
    return uExpect;
}

TEST(clSyncBuffer, StreamArrivesCompleteThroughFillAndDrainPhases)
{
    Watchdog Dog(kHangSeconds, "clSyncBuffer stream");
    constexpr uint32_t uTotal = 300000;
    clSyncBuffer<unsigned char> Buffer;
    Buffer.SetSize(size_t(4096));
    Buffer.SetActive(true);
    std::thread Writer([&] {
        std::vector<unsigned char> Chunk(1500);
        uint32_t uNext = 0;
        while (uNext < uTotal)
        {
            const uint32_t uLen = std::min<uint32_t>(1 + uNext % 1499, uTotal - uNext);
            for (uint32_t u = 0; u < uLen; u++)
                Chunk[u] = (unsigned char)(uNext + u);
            ASSERT_TRUE(Buffer.Push(Chunk.data(), uLen, 20000));
            uNext += uLen;
        }
        Buffer.SetActive(false);
    });
    uint32_t uBad = 0;
    const uint32_t uGot = DrainCounting(Buffer, 1000, [](uint32_t uExpect) { return 1 + uExpect % 999; }, uBad);
    Writer.join();
    EXPECT_EQ(uBad, 0u);
    EXPECT_EQ(uGot, uTotal);
}

// Whole-array pushes stall when a block and a read together exceed the
// ring: the reader waits for more than the ring holds, the writer for more
// room than the reader leaves. Partial pushes fill the ring to the last
// place, so every read up to the ring size is served.
TEST(clSyncBuffer, PartialPushesServeEveryReadUpToTheRing)
{
    Watchdog Dog(kHangSeconds, "clSyncBuffer partial pushes");
    constexpr uint32_t uTotal = 400000;
    constexpr size_t sizeRing = 4096;
    clSyncBuffer<unsigned char> Buffer;
    Buffer.SetSize(sizeRing);
    Buffer.SetActive(true);
    std::thread Writer([&] {
        std::vector<unsigned char> Chunk(sizeRing * 2);
        uint32_t uNext = 0;
        while (uNext < uTotal)
        {
            const uint32_t uLen = std::min<uint32_t>(1 + (uNext * 7) % (sizeRing * 2), uTotal - uNext);
            for (uint32_t u = 0; u < uLen; u++)
                Chunk[u] = (unsigned char)(uNext + u);
            for (uint32_t uDone = 0; uDone < uLen;)
            {
                const size_t sizePushed = Buffer.PushUpTo(Chunk.data() + uDone, uLen - uDone, 20000);
                ASSERT_GT(sizePushed, 0u);
                uDone += uint32_t(sizePushed);
            }
            uNext += uLen;
        }
        Buffer.SetActive(false);
    });
    uint32_t uBad = 0, uReads = 0;
    const size_t Sizes[] = {1, 1000, 3000, sizeRing};
    const uint32_t uGot = DrainCounting(Buffer, sizeRing, [&](uint32_t) { return Sizes[uReads++ % 4]; }, uBad);
    Writer.join();
    EXPECT_EQ(uBad, 0u);
    EXPECT_EQ(uGot, uTotal);
    // An inactive ring takes nothing.
    const unsigned char ucByte = 0;
    EXPECT_EQ(Buffer.PushUpTo(&ucByte, 1, 10), 0u);
}

}  // namespace
