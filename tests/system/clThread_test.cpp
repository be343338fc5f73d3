/*
 * Runs real threads through subclasses of clThread and checks exit codes, stderr messages,
 * re-creation, detaching, cancelling and destruction. The main test class forwards the thread's
 * three steps to std::function members and counts the calls, so a test sets the functions, calls
 * Create and reads the counters once Wait has returned. Thread bodies and tests meet through
 * atomics and semaphores. A thread object may refuse a new Create for a moment after its body has
 * returned, which is why a retry helper exists.
 */
#include "system/clThread.h"

#include "core/clCondition.h"
#include "core/clDateTime.h"
#include "core/clException.h"
#include "system/clSemaphore.h"
#include "tests/core/Watchdog.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{

// A thread whose three steps are given as functions.
class clTestThread : public clThread
{
public:
    // The defaults throw nothing and give exit code 0. Set these members before Create: the new
    // thread reads them without a lock.
    std::function<void()> fnInit = [] {};
    std::function<uint32_t(void *)> fnBody = [](void *) { return 0u; };
    std::function<void()> fnClean = [] {};
    std::atomic<int> iInits{0}, iBodies{0}, iCleans{0};

    // The thread uses members of this derived class, so it has to be finished before they are
    // destroyed; the base destructor runs too late for that. An exception must not leave a
    // destructor, hence the catch.
    ~clTestThread() override
    {
        try
        {
            Wait();
        }
        catch (...)
        {
        }
    }

protected:
    void ThreadInit() override
    {
        // Counted before the call, so a step that throws still counts as entered.
        iInits++;
        fnInit();
    }
    uint32_t Execute(void *vpParam) override
    {
        iBodies++;
        return fnBody(vpParam);
    }
    void ThreadClean() override
    {
        iCleans++;
        fnClean();
    }
};

// Retries Create until the previous thread has cleared its running flag.
void CreateWhenFinished(clThread &Thread, void *vpParam = nullptr)
{
    for (;;)
    {
        try
        {
            Thread.Create(vpParam);
            return;
        }
        catch (const clXThread &e)
        {
            // A different message fails the assertion, which returns from this function and so
            // ends the loop instead of retrying forever.
            ASSERT_STREQ(e.what(), "clThread::Create(): already running!");
            USleep(1000);
        }
    }
}

TEST(clThread, WaitWithoutThreadReturnsZero)
{
    clTestThread Thread;
    EXPECT_EQ(Thread.Wait(), 0u);
    EXPECT_EQ(Thread.Wait(), 0u);
    Thread.Create();
    EXPECT_EQ(Thread.Wait(), 0u);
    EXPECT_EQ(Thread.Wait(), 0u);
}

TEST(clThread, ExitCodesAndEscapedExceptions)
{
    // A throwing init skips body and clean and gives exit code 0. A throwing body gives 0 but is
    // still cleaned up. A throwing clean leaves the body's 7 in place.
    struct Case
    {
        const char *cpName;
        std::function<void()> fnInit;
        std::function<uint32_t(void *)> fnBody;
        std::function<void()> fnClean;
        uint32_t uExitCode;
        std::string strStderr;
        int iBodies, iCleans;
    };
    const auto Nothing = [] {};
    const auto Seven = [](void *) { return 7u; };
    const Case Cases[] = {
        {"returns 7", Nothing, Seven, Nothing, 7, "", 1, 1},
        {"body throws clException", Nothing, [](void *) -> uint32_t { throw clXThread("body failed"); },
            Nothing, 0, "\nclThread::Execute(): body failed\n", 1, 1},
        {"body throws std", Nothing, [](void *) -> uint32_t { throw std::runtime_error("std"); }, Nothing, 0,
            "\nclThread::Execute(): unknown exception\n", 1, 1},
        {"init throws", [] { throw clXQueue("init failed"); }, Seven, Nothing, 0,
            "\nclThread::ThreadInit(): init failed\n", 0, 0},
        {"init throws int", [] { throw 5; }, Seven, Nothing, 0, "\nclThread::ThreadInit(): unknown exception\n", 0,
            0},
        {"clean throws", Nothing, Seven, [] { throw clException("clean failed"); }, 7,
            "\nclThread::ThreadClean(): clean failed\n", 1, 1},
        {"clean throws std", Nothing, Seven, [] { throw std::logic_error("x"); }, 7,
            "\nclThread::ThreadClean(): unknown exception\n", 1, 1},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        clTestThread Thread;
        Thread.fnInit = c.fnInit;
        Thread.fnBody = c.fnBody;
        Thread.fnClean = c.fnClean;
        // Capturing starts before Create because the message comes from the new thread, and is
        // read after Wait, when that thread has finished writing.
        testing::internal::CaptureStderr();
        Thread.Create();
        const uint32_t uExit = Thread.Wait();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.strStderr);
        EXPECT_EQ(uExit, c.uExitCode);
        EXPECT_EQ(Thread.iInits, 1);
        EXPECT_EQ(Thread.iBodies, c.iBodies);
        EXPECT_EQ(Thread.iCleans, c.iCleans);

        // The object is idle again and can run another thread.
        Thread.fnInit = Nothing;
        // Returns the low 32 bits of the pointer, so the comparison shows that the argument of
        // Create reached Execute.
        Thread.fnBody = [](void *vp) { return uint32_t(reinterpret_cast<uintptr_t>(vp)); };
        Thread.fnClean = Nothing;
        int iMarker = 0;
        Thread.Create(&iMarker);
        EXPECT_EQ(Thread.Wait(), uint32_t(reinterpret_cast<uintptr_t>(&iMarker)));
    }
}

TEST(clThread, CreateWhileRunningIsRefusedAndLeavesTheThreadAlone)
{
    // Declared before the thread object, so it is still in place while that object's destructor
    // waits.
    Watchdog Dog(kHangSeconds, "clThread create while running");
    clTestThread Thread;
    clSemaphore Release;
    // Blocks until the post below, so the second Create is sure to meet a running thread.
    Thread.fnBody = [&](void *) {
        Release.Wait();
        return 11u;
    };
    Thread.Create();
    try
    {
        Thread.Create();
        FAIL() << "second Create accepted";
    }
    catch (const clXThread &e)
    {
        EXPECT_STREQ(e.what(), "clThread::Create(): already running!");
        EXPECT_EQ(e.GetErrorCode(), 0);
    }
    Release.Post();
    EXPECT_EQ(Thread.Wait(), 11u);
    EXPECT_EQ(Thread.iBodies, 1);
}

size_t MappingCount()
{
    std::ifstream Maps("/proc/self/maps");
    size_t sizeLines = 0;
    std::string strLine;
    while (std::getline(Maps, strLine))
        sizeLines++;
    return sizeLines;
}

TEST(clThread, CreateAfterAnUnjoinedFinishJoinsTheOldThread)
{
    Watchdog Dog(kHangSeconds, "clThread re-create without Wait");
    clTestThread Thread;
    std::atomic<uint32_t> uRound{0};
    Thread.fnBody = [&](void *) { return uRound.load(); };
    // Warm the thread stack cache before counting.
    CreateWhenFinished(Thread);
    Thread.Wait();
    // Taken after one thread has come and gone, so that what the first thread sets up once does
    // not count as growth.
    const size_t sizeBefore = MappingCount();
    for (uint32_t u = 1; u <= 100; u++)
    {
        // The previous body may still be running and pick up this new value, so just the last
        // round's exit code is certain.
        uRound = u;
        CreateWhenFinished(Thread);
    }
    EXPECT_EQ(Thread.Wait(), 100u);
    // An unjoined thread keeps its stack mapped; joined stacks are reused.
    EXPECT_LT(MappingCount(), sizeBefore + 40);
}

class clDetachedThread : public clThread
{
public:
    // Posted from ThreadClean, after Execute has stored iParam, so a test that has waited for it
    // can read the parameter.
    clSemaphore Done;
    std::atomic<int> iParam{0};

protected:
    uint32_t Execute(void *vpParam) override
    {
        iParam = *static_cast<int *>(vpParam);
        return 3;
    }
    void ThreadClean() override { Done.Post(); }
};

// Static: a detached body may still touch the object after it reported.
clDetachedThread DetachedThread;

TEST(clThread, DetachedThreadKeepsNoHandle)
{
    // Static, so that the thread's pointer stays valid even if the test gives up waiting.
    static int iValue = 42;
    DetachedThread.Create(&iValue, true);
    // Gives 0 and not the body's 3: a detached thread leaves nothing to join.
    EXPECT_EQ(DetachedThread.Wait(), 0u);
    EXPECT_TRUE(DetachedThread.Done.Wait(20000));
    EXPECT_EQ(DetachedThread.iParam, 42);
}

TEST(clThread, CancelEndsAWaitingThreadAndReleasesItsLocks)
{
    Watchdog Dog(kHangSeconds, "clThread cancel");
    clMutex Mutex;
    clCondition Never;
    clTestThread Thread;
    std::atomic<bool> bWaiting{false};
    Thread.fnBody = [&](void *) -> uint32_t {
        clSafeMutex Guard(&Mutex);
        // Cancel strikes while the guard holds the mutex, so the mutex gets free by way of the
        // guard's destructor.
        Guard.Lock();
        bWaiting = true;
        for (;;)
            Never.Wait(Mutex);
    };
    Thread.Create();
    while (!bWaiting)
        USleep(1000);
    Thread.Cancel();
    // A cancelled thread does not pass through ThreadClean.
    EXPECT_EQ(Thread.iCleans, 0);
    // The guard was unwound: the mutex is free again.
    clSafeMutex Guard(&Mutex);
    // TryLock turns a mutex that is still held into a failed expectation instead of a hang.
    EXPECT_TRUE(Guard.TryLock());
    Guard.Unlock();

    try
    {
        Thread.Cancel();
        FAIL() << "Cancel of an idle thread accepted";
    }
    catch (const clXThread &e)
    {
        EXPECT_STREQ(e.what(), "clThread::Cancel(): not running!");
    }
    Thread.fnBody = [](void *) { return 5u; };
    Thread.Create();
    EXPECT_EQ(Thread.Wait(), 5u);
}

// Only the base destructor ends this thread.
class clStubbornThread : public clThread
{
public:
    explicit clStubbornThread(std::atomic<int> &iLoops) : iLoop(iLoops) {}

protected:
    uint32_t Execute(void *) override
    {
        // Fetched once, so that the loop does not read the member while the object is being
        // destroyed.
        std::atomic<int> &iCount = iLoop;
        for (;;)
        {
            iCount++;
            USleep(1000);
        }
    }

private:
    std::atomic<int> &iLoop;
};

TEST(clThread, DestructorEndsAThreadThatStillRuns)
{
    Watchdog Dog(kHangSeconds, "clThread destructor");
    std::atomic<int> iLoops{0};
    {
        clStubbornThread Thread(iLoops);
        Thread.Create();
        // Three rounds prove that the body is looping before the block ends and the destructor
        // runs.
        while (iLoops < 3)
            USleep(1000);
    }
    // The pause is twenty times the loop's own sleep, so a surviving thread would have moved the
    // counter.
    const int iAfter = iLoops;
    USleep(20000);
    EXPECT_EQ(iLoops, iAfter);
}

}  // namespace
