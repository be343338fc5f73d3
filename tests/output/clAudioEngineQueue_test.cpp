// The back-end base's queues: producer pushes with prefill and start on
// demand, capture pulls, the device side's underrun and overrun handling,
// and a device thread racing the producer.
#include "system/clEnvironment.h"
#include "tests/core/Watchdog.h"
#include "tests/output/ProbeEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// An engine of uCh channels at uRate with room for dSeconds, PCM or SDM.
void Format(clProbeEngine &Engine, uint32_t uDir, uint32_t uCh, uint32_t uRate, double dSeconds, bool bSDM = false)
{
    // Set in PCM runs too, so the same helper can format either kind. The queue size follows from
    // rate, duration and channels: 1000 frames per second for 0.008 s on 2 channels gives 8
    // frames, or 16 samples. In SDM the rate counts bits, so 16000 for 0.001 s is 16 bits, or 2
    // bytes per channel.
    Engine.bAcceptSDM = true;
    Engine.Initialize("", uCh, 0, uDir, nullptr);
    Engine.SetFormat({bSDM ? 1u : 0u, uRate, bSDM ? 1u : 24u, uCh}, dSeconds);
}

// A back-end whose device side is a thread calling ReadPCM, one block of
// uDeviceFrames at a time, until the queue is inactive and drained. Start
// can be made to fail with a chosen exception.
class clFakeDevice : public clProbeEngine
{
public:
    // Has to be set before Start, because Run sizes its block once from this value, on the device
    // thread.
    uint64_t uDeviceFrames = 1;
    // Counts attempts, not successes: a start that throws has already been counted.
    std::atomic<int> iStarts{0};
    std::atomic<int> iReinits{0};
    // Throws on the next iThrowCount starts.
    int iThrowCount = 0;
    bool bThrowWin = false;
    // Every block the device read, in order, while bRecord is set.
    std::vector<int32_t> vecReceived;
    // Raised after the block has been stored, so a test can wait on it while the device runs. The
    // vector itself is read only after Stop has joined the thread.
    std::atomic<size_t> sizeReceivedBlocks{0};
    // Set once the device has read a block of pure silence, meaning that it outran the producer at
    // least once.
    std::atomic<bool> bIdle{false};

    // Destroying a std::thread that is still joinable terminates the program, so the thread is
    // joined here even when a test leaves early through a failed ASSERT.
    ~clFakeDevice() override { Stop(); }

    void Start() override
    {
        iStarts++;
        if (iThrowCount > 0)
        {
            // Counting down lets a later attempt succeed: with iThrowCount at 1 the first start
            // throws and the second goes through.
            iThrowCount--;
            if (bThrowWin)
                throw clXWinEngine("clFakeDevice::Start(): device busy");
            throw clXNullEngine("clFakeDevice::Start(): device busy");
        }
        // The base is started before the thread exists, since a first read from an inactive, empty
        // queue returns false and would end Run at once.
        clProbeEngine::Start();
        if (!Device.joinable())
            Device = std::thread([this] { Run(); });
    }
    void Stop() override
    {
        // The order matters: Run leaves its loop only when ReadPCM returns false, which needs an
        // inactive queue. Joining first would wait on a thread that has no reason to end.
        clProbeEngine::Stop();
        if (Device.joinable())
            Device.join();
    }
    void Reinitialize() override
    {
        iReinits++;
        clProbeEngine::Reinitialize();
    }

private:
    // Runs on the device thread. Blocks still queued when Stop is called are read and recorded
    // before the loop ends, because ReadPCM goes on returning true until the queue has been
    // drained.
    void Run()
    {
        std::vector<int32_t> vecBlock(size_t(uDeviceFrames) * uChannels);
        while (ReadPCM(vecBlock.data(), uDeviceFrames))
        {
            // An all-zero block is taken as underrun silence and left out of the record. Test data
            // must therefore be non-zero, which is why the block values in these tests start at 1.
            if (std::all_of(vecBlock.begin(), vecBlock.end(), [](int32_t i) { return i == 0; }))
            {
                bIdle.store(true);
                std::this_thread::yield();
                continue;
            }
            vecReceived.insert(vecReceived.end(), vecBlock.begin(), vecBlock.end());
            sizeReceivedBlocks.fetch_add(1);
        }
    }

    std::thread Device;
};

std::vector<int32_t> Block(size_t sizeCount, int32_t iValue)
{
    // Every sample gets the same value, so a block torn or mixed with another shows up as unequal
    // neighbours.
    return std::vector<int32_t>(sizeCount, iValue);
}

TEST(clAudioEngineQueue, EmptyTransfersAndResetRequests)
{
    clProbeEngine Engine;
    Format(Engine, 0, 2, 1000, 0.008);
    Engine.Start();
    const auto vecBlock = Block(4, 3);
    std::vector<int32_t> vecOut(4);
    bool bPrefill = false;

    // The request is raised before a transfer of zero frames, which must succeed and leave the
    // request pending. The next real push then uses it up by failing, and the one after that goes
    // through.
    Engine.bResetRequest.store(true);
    EXPECT_TRUE(Engine.PushPCM(vecBlock.data(), 0, bPrefill));
    EXPECT_TRUE(Engine.PullPCM(vecOut.data(), 0));
    EXPECT_FALSE(Engine.PushPCM(vecBlock.data(), 2, bPrefill));
    EXPECT_TRUE(Engine.PushPCM(vecBlock.data(), 2, bPrefill));
    // Four samples are one block of 2 frames on 2 channels, so the refused push queued nothing.
    EXPECT_EQ(Engine.PCMQueue.GetCount(), 4u);

    // The same for a pull: the refused one must not consume data, or the block checked below would
    // no longer be there for the second.
    Engine.bResetRequest.store(true);
    EXPECT_FALSE(Engine.PullPCM(vecOut.data(), 2));
    EXPECT_TRUE(Engine.PullPCM(vecOut.data(), 2));
    EXPECT_EQ(vecOut, vecBlock);
}

TEST(clAudioEngineQueue, ResetRequestThatFailedATransferIsStillReportedOnce)
{
    // The failed transfer ends playback; the stop handling then asks.
    const std::function<bool(clProbeEngine &, std::vector<int32_t> &)> Transfers[] = {
        [](clProbeEngine &E, std::vector<int32_t> &v) {
            bool bPrefill = false;
            return E.PushPCM(v.data(), 2, bPrefill);
        },
        [](clProbeEngine &E, std::vector<int32_t> &v) { return E.PullPCM(v.data(), 2); },
    };
    // One vector serves both cases, as the source of the push and the destination of the pull. The
    // pull runs on an empty queue, so it is the request and not arriving data that ends it.
    for (size_t i = 0; i < std::size(Transfers); i++)
    {
        SCOPED_TRACE(i);
        clProbeEngine Engine;
        Format(Engine, 0, 2, 1000, 0.008);
        Engine.Start();
        std::vector<int32_t> vecBlock = Block(4, 3);
        Engine.bResetRequest.store(true);
        EXPECT_FALSE(Transfers[i](Engine, vecBlock));
        // The failed transfer has already reacted to the request, yet it can still be taken
        // afterwards, exactly once.
        EXPECT_TRUE(Engine.TakeResetRequest());
        EXPECT_FALSE(Engine.TakeResetRequest());

        // Start forgets a taken request.
        Engine.bResetRequest.store(true);
        EXPECT_FALSE(Transfers[i](Engine, vecBlock));
        Engine.Start();
        EXPECT_FALSE(Engine.TakeResetRequest());
    }
}

TEST(clAudioEngineQueue, PrefillQueuesThreeBlocksAndTheFourthStartsTheDevice)
{
    Watchdog Guard(kHangSeconds, "prefill");
    clFakeDevice Engine;
    Format(Engine, 0, 2, 1000, 0.006);  // 6 frames: three blocks of 2
    Engine.uDeviceFrames = 2;
    bool bPrefill = true;
    // The queue holds 6 frames x 2 channels = 12 samples, and each block brings 4. Three blocks
    // fill it while the flag stays true and no start is attempted, although the queue already
    // counts as active.
    for (int32_t i = 1; i <= 3; i++)
    {
        const auto vecBlock = Block(4, i);
        EXPECT_TRUE(Engine.PushPCM(vecBlock.data(), 2, bPrefill));
        EXPECT_TRUE(bPrefill);
        EXPECT_EQ(Engine.iStarts.load(), 0);
        EXPECT_TRUE(Engine.IsQueueActive());
    }
    const auto vecFourth = Block(4, 4);
    // There is no room left for this block, so the push has to start the device, which then makes
    // room by reading. Clearing the flag tells the caller that prefill is over.
    EXPECT_TRUE(Engine.PushPCM(vecFourth.data(), 2, bPrefill));
    EXPECT_FALSE(bPrefill);
    EXPECT_EQ(Engine.iStarts.load(), 1);
    while (Engine.sizeReceivedBlocks.load() < 4)
        std::this_thread::yield();
    // Joins the device thread, after which its record can be read without a race.
    Engine.Stop();
    std::vector<int32_t> vecExpected;
    for (int32_t i = 1; i <= 4; i++)
        vecExpected.insert(vecExpected.end(), 4, i);
    EXPECT_EQ(Engine.vecReceived, vecExpected);
}

TEST(clAudioEngineQueue, StartOnDemandRetriesOnlyTheEngineFamily)
{
    struct Case
    {
        bool bWin;
        int iThrows;
        int iStarts, iReinits;
        bool bThrows;
    };
    // One clXNullEngine failure gives start, reinitialize, start, and success. Two failures give
    // the same two starts and one reinitialize, and the second exception reaches the caller. A
    // clXWinEngine goes straight to the caller after one start, with no reinitialize.
    const Case Cases[] = {
        {false, 1, 2, 1, false},
        {false, 2, 2, 1, true},
        {true, 1, 1, 0, true},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.bWin ? "clXWinEngine" : "clXNullEngine");
        clFakeDevice Engine;
        Format(Engine, 0, 1, 1000, 0.004);
        Engine.uDeviceFrames = 2;
        Engine.iThrowCount = c.iThrows;
        Engine.bThrowWin = c.bWin;
        LogCapture Capture;
        bool bThrown = false;
        try
        {
            Engine.StartOnDemand();
        }
        catch (const clXNullEngine &e)
        {
            // Recording the expected type rather than plain true makes an exception of the wrong
            // type fail the check below: a Win case landing here leaves bThrown false where true
            // is expected.
            bThrown = !c.bWin;
            EXPECT_STREQ(e.what(), "clFakeDevice::Start(): device busy");
        }
        catch (const clXWinEngine &e)
        {
            bThrown = c.bWin;
            EXPECT_STREQ(e.what(), "clFakeDevice::Start(): device busy");
        }
        EXPECT_EQ(bThrown, c.bThrows);
        EXPECT_EQ(Engine.iStarts.load(), c.iStarts);
        EXPECT_EQ(Engine.iReinits.load(), c.iReinits);
        // Both lines are due as soon as the first start has failed, so they are expected even in
        // the case where the retry succeeds.
        EXPECT_EQ(Capture.Has('#', "Output StartOnDemand(): clFakeDevice::Start(): device busy"), !c.bWin);
        EXPECT_EQ(Capture.Has(' ', "Output starting failed, attempt to reinitialize..."), !c.bWin);
    }
}

TEST(clAudioEngineQueue, RetriedStartBeginsOnAnEmptyQueue)
{
    Watchdog Guard(kHangSeconds, "retried start");
    clFakeDevice Engine;
    Format(Engine, 0, 1, 1000, 0.004);
    Engine.uDeviceFrames = 2;
    Engine.iThrowCount = 1;
    bool bPrefill = true;
    // The queue takes 4 mono samples, so A and B fill it and the push of C triggers the start.
    // That start throws once, and the reinitialize before the retry discards A and B.
    const auto vecA = Block(2, 1), vecB = Block(2, 2), vecC = Block(2, 3);
    EXPECT_TRUE(Engine.PushPCM(vecA.data(), 2, bPrefill));
    EXPECT_TRUE(Engine.PushPCM(vecB.data(), 2, bPrefill));
    EXPECT_TRUE(Engine.PushPCM(vecC.data(), 2, bPrefill));
    EXPECT_EQ(Engine.iReinits.load(), 1);
    // Reinitialize re-sized and emptied the queue: only the third block plays.
    while (Engine.sizeReceivedBlocks.load() < 1)
        std::this_thread::yield();
    Engine.Stop();
    EXPECT_EQ(Engine.vecReceived, vecC);
}

TEST(clAudioEngineQueue, DeviceReadUnderrunAndInactiveQueue)
{
    struct Case
    {
        bool bSDM, bTrace;
        const char *cpLine;
    };
    // The last case repeats the PCM underrun with tracing off: the data handling must be the same,
    // but nothing may be logged.
    const Case Cases[] = {
        {false, true, "Output PCM output queue underrun"},
        {true, true, "Output SDM output queue underrun"},
        {false, false, nullptr},
    };
    for (const Case &c : Cases)
    {
        clProbeEngine Engine;
        Format(Engine, 0, 2, 8000, 0.001, c.bSDM);  // PCM 16 samples; SDM 2 bytes
        Engine.bTrace = c.bTrace;
        const size_t sizeQueue = c.bSDM ? 2 : 16;
        ASSERT_EQ((c.bSDM ? Engine.SDMQueue.GetSize() : Engine.PCMQueue.GetSize()), sizeQueue);
        Engine.Start();
        LogCapture Capture;
        bool bOk = false;
        if (c.bSDM)
        {
            // The buffer starts with a value that is neither silence nor queued data, so a read
            // that left it untouched would be noticed.
            std::vector<unsigned char> vecOut(2, 0x11);
            // One byte is queued where a single byte-frame of 2 channels needs two, which makes
            // the read fall short.
            ASSERT_EQ(Engine.SDMQueue.TryPushStatus((const unsigned char *)"\x01", 1), 0);
            bOk = Engine.ReadSDM(vecOut.data(), 1);
            EXPECT_EQ(vecOut, std::vector<unsigned char>(2, 0xAA));
            // An underrun on an active queue refills it completely with silence and drops the
            // stray byte, so both bytes pulled next are 0xAA.
            EXPECT_EQ(Engine.SDMQueue.GetCount(), 2u);
            std::vector<unsigned char> vecAll(2);
            ASSERT_EQ(Engine.SDMQueue.TryPullStatus(vecAll.data(), 2), 0);
            EXPECT_EQ(vecAll, std::vector<unsigned char>(2, 0xAA));
        }
        else
        {
            std::vector<int32_t> vecOut(4, 7);
            const int32_t iOne = 5;
            // One sample against the 4 that the read asks for. The partial data must not be
            // played: the output is all zero and the queue comes back full with 16 zeros, without
            // the 5.
            ASSERT_EQ(Engine.PCMQueue.TryPushStatus(&iOne, 1), 0);
            bOk = Engine.ReadPCM(vecOut.data(), 2);
            EXPECT_EQ(vecOut, std::vector<int32_t>(4, 0));
            EXPECT_EQ(Engine.PCMQueue.GetCount(), 16u);
            std::vector<int32_t> vecAll(16, 1);
            // Besides checking the content, this empties the queue, so the inactive half below
            // starts from a known count of 0.
            ASSERT_EQ(Engine.PCMQueue.TryPullStatus(vecAll.data(), 16), 0);
            EXPECT_EQ(vecAll, std::vector<int32_t>(16, 0));
        }
        EXPECT_TRUE(bOk);
        if (c.cpLine != nullptr)
            EXPECT_EQ(Capture.Texts('?'), std::vector<std::string>{c.cpLine});
        else
            EXPECT_TRUE(Capture.Lines().empty());

        // Inactive and short: silence and false, the queue left alone.
        Engine.Stop();
        if (c.bSDM)
        {
            ASSERT_EQ(Engine.SDMQueue.TryPushStatus((const unsigned char *)"\x01", 1), 0);
            std::vector<unsigned char> vecOut(2, 0x11);
            EXPECT_FALSE(Engine.ReadSDM(vecOut.data(), 1));
            EXPECT_EQ(vecOut, std::vector<unsigned char>(2, 0xAA));
            EXPECT_EQ(Engine.SDMQueue.GetCount(), 1u);
        }
        else
        {
            const int32_t iOne = 5;
            ASSERT_EQ(Engine.PCMQueue.TryPushStatus(&iOne, 1), 0);
            std::vector<int32_t> vecOut(4, 7);
            EXPECT_FALSE(Engine.ReadPCM(vecOut.data(), 2));
            EXPECT_EQ(vecOut, std::vector<int32_t>(4, 0));
            EXPECT_EQ(Engine.PCMQueue.GetCount(), 1u);
        }
    }
}

TEST(clAudioEngineQueue, DeviceWriteOverrun)
{
    clProbeEngine Engine;
    Format(Engine, 1, 2, 2000, 0.002);  // input, 8 samples, started by SetFormat
    ASSERT_TRUE(Engine.IsQueueActive());
    Engine.bTrace = true;
    const auto vecBlock = Block(4, 9);
    LogCapture Capture;
    // Two blocks of 4 samples fill the 8-sample queue. The third finds no room while the queue is
    // active, so the queue is emptied, the block itself is not kept, and the call still returns
    // true.
    EXPECT_TRUE(Engine.WritePCM(vecBlock.data(), 2));
    EXPECT_TRUE(Engine.WritePCM(vecBlock.data(), 2));
    EXPECT_EQ(Engine.PCMQueue.GetCount(), 8u);
    EXPECT_TRUE(Engine.WritePCM(vecBlock.data(), 2));
    EXPECT_EQ(Engine.PCMQueue.GetCount(), 0u);
    EXPECT_EQ(Capture.Texts('?'), std::vector<std::string>{"Input PCM input queue overrun"});

    // Inactive: written while there is room, refused without it.
    Engine.Stop();
    EXPECT_TRUE(Engine.WritePCM(vecBlock.data(), 2));
    EXPECT_TRUE(Engine.WritePCM(vecBlock.data(), 2));
    // Without an active queue a full one is not flushed: the block is refused and the 8 samples
    // stay for the capture side.
    EXPECT_FALSE(Engine.WritePCM(vecBlock.data(), 2));
    EXPECT_EQ(Engine.PCMQueue.GetCount(), 8u);
    // The capture side drains an inactive queue, then gives up.
    std::vector<int32_t> vecOut(4);
    EXPECT_TRUE(Engine.PullPCM(vecOut.data(), 2));
    EXPECT_TRUE(Engine.PullPCM(vecOut.data(), 2));
    EXPECT_EQ(vecOut, vecBlock);
    // The queue is now both empty and inactive, so no data can be expected and the pull reports
    // the end.
    EXPECT_FALSE(Engine.PullPCM(vecOut.data(), 2));
}

TEST(clAudioEngineQueue, FillSilenceByDirection)
{
    struct Case
    {
        uint32_t uDir;
        bool bSDM;
        size_t sizeAfter;
    };
    // Direction 0 ends with a full queue of silence in place of the two queued elements, direction
    // 1 with an empty queue, and direction 2 keeps its two elements untouched.
    const Case Cases[] = {{0, false, 32}, {0, true, 4}, {1, false, 0}, {1, true, 0}, {2, false, 2}};
    for (const Case &c : Cases)
    {
        clProbeEngine Engine;
        Format(Engine, c.uDir, 2, 16000, 0.001, c.bSDM);  // PCM 32 samples; SDM 4 bytes
        const size_t sizeQueue = c.bSDM ? Engine.SDMQueue.GetSize() : Engine.PCMQueue.GetSize();
        ASSERT_EQ(sizeQueue, c.bSDM ? 4u : 32u);
        const int32_t ipTwo[2] = {3, 4};
        const unsigned char ucpTwo[2] = {3, 4};
        if (c.bSDM)
            ASSERT_EQ(Engine.SDMQueue.TryPushStatus(ucpTwo, 2), 0);
        else
            ASSERT_EQ(Engine.PCMQueue.TryPushStatus(ipTwo, 2), 0);
        Engine.FillSilence();
        SCOPED_TRACE(testing::Message() << c.uDir << " " << c.bSDM);
        if (c.bSDM)
        {
            EXPECT_EQ(Engine.SDMQueue.GetCount(), c.sizeAfter);
            std::vector<unsigned char> vecAll(c.sizeAfter);
            Engine.SDMQueue.TryPullStatus(vecAll.data(), c.sizeAfter);
            if (c.uDir == 0)
            {
                EXPECT_EQ(vecAll, std::vector<unsigned char>(4, 0xAA));
            }
        }
        else
        {
            EXPECT_EQ(Engine.PCMQueue.GetCount(), c.sizeAfter);
            std::vector<int32_t> vecAll(c.sizeAfter);
            Engine.PCMQueue.TryPullStatus(vecAll.data(), c.sizeAfter);
            if (c.uDir == 0)
            {
                EXPECT_EQ(vecAll, std::vector<int32_t>(32, 0));
            }
        }
    }
}

TEST(clAudioEngineQueue, StopReleasesAWaitingPushAndPullAtOnce)
{
    Watchdog Guard(kHangSeconds, "stop releases");
    clProbeEngine Engine;
    Format(Engine, 0, 1, 1000, 0.004);
    Engine.Start();
    const auto vecTwo = Block(2, 1);
    bool bPrefill = false;
    ASSERT_TRUE(Engine.PushPCM(vecTwo.data(), 2, bPrefill));
    // Two of four queued: a push of three and a pull of three both wait.
    std::atomic<int> iPush{-1}, iPull{-1};
    // Neither thread can help the other: with 2 of 4 samples queued, 3 more would make 5, and a
    // pull of 3 is one short. Both stay blocked until Stop.
    std::thread Pusher([&] {
        const auto vecThree = Block(3, 2);
        bool bFlag = false;
        iPush = Engine.PushPCM(vecThree.data(), 3, bFlag) ? 1 : 0;
    });
    std::thread Puller([&] {
        std::vector<int32_t> vecOut(3);
        iPull = Engine.PullPCM(vecOut.data(), 3) ? 1 : 0;
    });
    // Gives both threads time to start waiting. The value -1 means not yet returned, so a slow
    // thread start cannot make these two checks fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(iPush.load(), -1);
    EXPECT_EQ(iPull.load(), -1);
    const auto t0 = Clock::now();
    Engine.Stop();
    Pusher.join();
    Puller.join();
    EXPECT_LT(MillisecondsSince(t0), 5000.0);
    EXPECT_EQ(iPush.load(), 0);
    EXPECT_EQ(iPull.load(), 0);
}

TEST(clAudioEngineQueue, DeviceFailureReleasesWaitersAndStaysReportedUntilTheNextStart)
{
    Watchdog Guard(kHangSeconds, "device failure releases");
    clProbeEngine Engine;
    Format(Engine, 0, 1, 1000, 0.004);
    Engine.Start();
    const auto vecFour = Block(4, 1);
    bool bPrefill = false;
    ASSERT_TRUE(Engine.PushPCM(vecFour.data(), 4, bPrefill));
    EXPECT_EQ(Engine.GetDeviceFailure(), "");
    // A full queue: the push waits, as does the pull of another (empty) one.
    std::atomic<int> iPush{-1};
    std::thread Pusher([&] {
        bool bFlag = false;
        iPush = Engine.PushPCM(vecFour.data(), 1, bFlag) ? 1 : 0;
    });
    // The queue is full at 4 samples and no device reads from it, so even a push of one frame has
    // to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(iPush.load(), -1);
    const auto t0 = Clock::now();
    Engine.DeviceFailed("clWinEngine::Execute(): lost");
    Pusher.join();
    // Well before the push's own ten-second wait is out.
    EXPECT_LT(MillisecondsSince(t0), 5000.0);
    EXPECT_EQ(iPush.load(), 0);
    EXPECT_EQ(Engine.GetDeviceFailure(), "clWinEngine::Execute(): lost");
    // The queue is still active, yet no later push waits for room.
    EXPECT_TRUE(Engine.IsQueueActive());
    // The queue is still full and the failure still recorded, so this push must return false
    // instead of waiting for room.
    EXPECT_FALSE(Engine.PushPCM(vecFour.data(), 1, bPrefill));
    // Until the next Start, or Stop; the next run prefills as ever.
    Engine.Start();
    EXPECT_EQ(Engine.GetDeviceFailure(), "");
    // A second failure is recorded to show that Stop clears it as well, without a Start in
    // between.
    Engine.DeviceFailed("clWinEngine::Execute(): lost again");
    Engine.Stop();
    EXPECT_EQ(Engine.GetDeviceFailure(), "");
    // Removes what the earlier run left queued, so that the prefill push of 4 frames fits exactly
    // and the flag remains true.
    Engine.ResetQueue();
    bPrefill = true;
    EXPECT_TRUE(Engine.PushPCM(vecFour.data(), 4, bPrefill));
    EXPECT_TRUE(bPrefill);

    // A capture pull waiting on an empty queue ends the same way.
    clProbeEngine Input;
    Format(Input, 1, 1, 1000, 0.004);
    Input.Start();
    std::atomic<int> iPull{-1};
    std::thread Puller([&] {
        std::vector<int32_t> vecOut(3);
        iPull = Input.PullPCM(vecOut.data(), 3) ? 1 : 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(iPull.load(), -1);
    const auto t1 = Clock::now();
    Input.DeviceFailed("clWinEngine::Execute(): gone");
    Puller.join();
    EXPECT_LT(MillisecondsSince(t1), 5000.0);
    EXPECT_EQ(iPull.load(), 0);
}

// Device block = push block, queue of a whole number of blocks, and a device
// that reads as fast as it can, so underruns keep racing the pushes: every
// block a push accepted must reach the device whole and in order.
TEST(clAudioEngineQueue, AcceptedBlocksSurviveUnderrunsInOrder)
{
    Watchdog Guard(kHangSeconds, "underrun race");
    constexpr uint32_t uCh = 2;
    constexpr uint64_t uFrames = 16;
    constexpr int32_t iBlocks = 3000;
    clFakeDevice Engine;
    // The whole number of blocks is what keeps block borders aligned: an underrun refills the
    // queue with silence, and 64 frames are exactly four device reads of 16. With another size,
    // silence and data could share one device block.
    Format(Engine, 0, uCh, 16000, 0.004);  // 64 frames: four blocks
    Engine.uDeviceFrames = uFrames;
    // Reserving all 3000 x 32 samples up front keeps the device thread from pausing to reallocate
    // while it records.
    Engine.vecReceived.reserve(size_t(iBlocks) * uFrames * uCh);
    bool bPrefill = true;
    std::vector<int32_t> vecBlock(uFrames * uCh);
    int32_t iAccepted = 0;
    for (int32_t i = 1; i <= iBlocks; i++)
    {
        std::fill(vecBlock.begin(), vecBlock.end(), i);
        // Vary the push timing so that pushes land on both sides of an underrun.
        if (i % 7 == 0)
            std::this_thread::yield();
        if (Engine.PushPCM(vecBlock.data(), uFrames, bPrefill))
            iAccepted = i;
        else
            break;
    }
    ASSERT_EQ(iAccepted, iBlocks);
    // A lost block would leave the count short for ever.
    const auto tDeadline = Clock::now() + std::chrono::minutes(5);
    // On a lost block the loop ends at the deadline, and the checks below then show where the
    // sequence breaks, instead of the test hanging.
    while (Engine.sizeReceivedBlocks.load() < size_t(iBlocks) && Clock::now() < tDeadline)
        std::this_thread::yield();
    Engine.Stop();
    // Proves that the device really ran dry at least once; without an underrun the order check
    // would say nothing about the race.
    EXPECT_TRUE(Engine.bIdle.load());
    const size_t sizeBlock = uFrames * uCh;
    // Block i must consist entirely of i + 1, so the first block is all 1. A lost, repeated,
    // reordered or torn block fails at its first wrong element, and the total is compared
    // afterwards to catch blocks missing at the end.
    for (size_t i = 0; i < Engine.vecReceived.size() / sizeBlock; i++)
        for (size_t k = 0; k < sizeBlock; k++)
            ASSERT_EQ(Engine.vecReceived[i * sizeBlock + k], int32_t(i + 1)) << "block " << i << " element " << k;
    EXPECT_EQ(Engine.vecReceived.size(), size_t(iBlocks) * sizeBlock);
}

}  // namespace
