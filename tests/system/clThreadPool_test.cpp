#include "system/clThreadPool.h"

#include "core/clException.h"
#include "tests/core/Watchdog.h"

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

// Records which thread initialised each worker index and which ran each job.
class clRecordingPool : public clThreadPool
{
public:
    static constexpr int32_t lMaxWorkers = 128;

    std::mutex mtxInit;
    std::vector<int32_t> InitOrder;
    std::thread::id InitThread[lMaxWorkers];
    std::atomic<bool> bInInit{false};
    std::atomic<bool> bInitOverlapped{false};

    std::thread::id JobThread[lMaxWorkers];
    std::atomic<int> iJobs[lMaxWorkers] = {};
    void *vpSeenArg[lMaxWorkers] = {};
    std::atomic<bool> bWrongThread{false};

    int32_t lThrowInInit = -1;
    int32_t lThrowInJob = -1;
    bool bThrowUnknown = false;
    std::function<void(int32_t)> fnDuringJob;

    void ClearJobs()
    {
        for (auto &i : iJobs)
            i = 0;
    }

protected:
    void ThreadPoolInitThread(int32_t lIndex) override
    {
        if (bInInit.exchange(true))
            bInitOverlapped = true;
        {
            std::lock_guard<std::mutex> lock(mtxInit);
            InitOrder.push_back(lIndex);
            InitThread[lIndex] = std::this_thread::get_id();
        }
        bInInit = false;
        if (lIndex == lThrowInInit)
            throw std::runtime_error("init failed");
    }

    void ThreadPoolJob(int32_t lIndex, void *vpArg) override
    {
        iJobs[lIndex]++;
        vpSeenArg[lIndex] = vpArg;
        JobThread[lIndex] = std::this_thread::get_id();
        if (JobThread[lIndex] != InitThread[lIndex])
            bWrongThread = true;
        if (fnDuringJob)
            fnDuringJob(lIndex);
        if (lIndex == lThrowInJob)
        {
            if (bThrowUnknown)
                throw 17;
            throw std::runtime_error("job failed");
        }
    }
};

void ExpectPoolError(const std::function<void()> &fn, const std::string &strText)
{
    try
    {
        fn();
        ADD_FAILURE() << "no exception, expected: " << strText;
    }
    catch (const clXThreadPool &e)
    {
        EXPECT_EQ(e.what(), strText);
        EXPECT_EQ(e.GetErrorCode(), 0);
    }
}

int TaskCount()
{
    DIR *pDir = opendir("/proc/self/task");
    int iCount = 0;
    while (dirent *pEnt = readdir(pDir))
        if (pEnt->d_name[0] != '.')
            iCount++;
    closedir(pDir);
    return iCount;
}

// A joined thread leaves the task list a moment after the join returns.
int TaskCountSettledTo(int iCount)
{
    int iNow = TaskCount();
    for (int i = 0; i < 5000 && iNow > iCount; i++)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        iNow = TaskCount();
    }
    return iNow;
}

TEST(clThreadPool, WorkersKeepTheirIdentityAndRunEachJobOnce)
{
    for (int32_t lWorkers : {1, 2, 7, 128})
    {
        SCOPED_TRACE(lWorkers);
        Watchdog Dog(kHangSeconds, "clThreadPool batches");
        clRecordingPool Pool;
        Pool.ThreadPoolCreate(lWorkers);

        ASSERT_EQ(Pool.InitOrder.size(), size_t(lWorkers));
        for (int32_t l = 0; l < lWorkers; l++)
            EXPECT_EQ(Pool.InitOrder[l], l);
        EXPECT_FALSE(Pool.bInitOverlapped);
        for (int32_t l = 1; l < lWorkers; l++)
            EXPECT_NE(Pool.InitThread[l], Pool.InitThread[l - 1]);

        int32_t lArgs[clRecordingPool::lMaxWorkers];
        void *vpArgs[clRecordingPool::lMaxWorkers];
        for (int32_t l = 0; l < lWorkers; l++)
            vpArgs[l] = &lArgs[l];

        const int32_t lSizes[] = {lWorkers, 1, (lWorkers + 1) / 2, lWorkers, lWorkers};
        for (int iRound = 0; iRound < 40; iRound++)
        {
            const int32_t lBatch = lSizes[iRound % 5];
            Pool.ClearJobs();
            Pool.ThreadPoolSubmit(lBatch, iRound % 5 == 4 ? nullptr : vpArgs);
            for (int32_t l = 0; l < lWorkers; l++)
            {
                ASSERT_EQ(Pool.iJobs[l], l < lBatch ? 1 : 0) << "round " << iRound << " worker " << l;
                if (l < lBatch)
                {
                    ASSERT_EQ(Pool.vpSeenArg[l], iRound % 5 == 4 ? nullptr : vpArgs[l]);
                }
            }
        }
        EXPECT_FALSE(Pool.bWrongThread);
    }
}

TEST(clThreadPool, SubmitOutOfRangeIsRefused)
{
    clRecordingPool Pool;
    const std::string strPrefix = "clThreadPool::ThreadPoolSubmit(): lThreads > lThreadCntr || lThreads <= 0 : ";
    ExpectPoolError([&] { Pool.ThreadPoolSubmit(1, nullptr); }, strPrefix + "1");
    Pool.ThreadPoolCreate(0);
    ExpectPoolError([&] { Pool.ThreadPoolSubmit(1, nullptr); }, strPrefix + "1");
    Pool.ThreadPoolDestroy();

    Pool.ThreadPoolCreate(4);
    for (int32_t l : {0, -1, 5, 128})
        ExpectPoolError([&] { Pool.ThreadPoolSubmit(l, nullptr); }, strPrefix + std::to_string(l));
    Pool.ThreadPoolSubmit(4, nullptr);
    EXPECT_EQ(Pool.iJobs[3], 1);
}

TEST(clThreadPool, SubmitDuringABatchIsRefusedAndTheBatchCompletes)
{
    Watchdog Dog(kHangSeconds, "clThreadPool concurrent submit");
    clRecordingPool Pool;
    Pool.ThreadPoolCreate(3);
    clSemaphore Started, Release;
    Pool.fnDuringJob = [&](int32_t lIndex) {
        if (lIndex == 0)
        {
            Started.Post();
            Release.Wait();
        }
    };
    std::thread Submitter([&] { Pool.ThreadPoolSubmit(3, nullptr); });
    Started.Wait();
    ExpectPoolError([&] { Pool.ThreadPoolSubmit(1, nullptr); },
        "clThreadPool::ThreadPoolSubmit(): atomic_cmp_xchg() failure");
    Release.Post();
    Submitter.join();
    for (int32_t l = 0; l < 3; l++)
        EXPECT_EQ(Pool.iJobs[l], 1);
}

TEST(clThreadPool, RecreateNeedsDestroyAndRestartsIndices)
{
    clRecordingPool Pool;
    Pool.ThreadPoolDestroy();
    Pool.ThreadPoolCreate(3);
    ExpectPoolError([&] { Pool.ThreadPoolCreate(2); }, "clThreadPool::ThreadPoolCreate(): lThreadCntr != 0");
    Pool.ThreadPoolDestroy();
    Pool.InitOrder.clear();
    Pool.ThreadPoolCreate(2);
    EXPECT_EQ(Pool.InitOrder, (std::vector<int32_t>{0, 1}));
    Pool.ThreadPoolSubmit(2, nullptr);
    EXPECT_FALSE(Pool.bWrongThread);
}

TEST(clThreadPool, ThrowingJobsAreReportedAndThePoolGoesOn)
{
    Watchdog Dog(kHangSeconds, "clThreadPool throwing job");
    for (bool bUnknown : {false, true})
    {
        const int iTasks = TaskCount();
        {
            clRecordingPool Pool;
            Pool.ThreadPoolCreate(8);
            Pool.lThrowInJob = 5;
            Pool.bThrowUnknown = bUnknown;
            testing::internal::CaptureStderr();
            Pool.ThreadPoolSubmit(8, nullptr);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                bUnknown ? "clThreadPool::ThreadPoolCB(): unknown exception\n"
                         : "clThreadPool::ThreadPoolCB(): job failed\n");
            // The worker that threw still serves.
            Pool.lThrowInJob = -1;
            Pool.ClearJobs();
            Pool.ThreadPoolSubmit(8, nullptr);
            for (int32_t l = 0; l < 8; l++)
                EXPECT_EQ(Pool.iJobs[l], 1);
            Pool.lThrowInJob = 5;
            testing::internal::CaptureStderr();
            Pool.ThreadPoolSubmit(6, nullptr);
            testing::internal::GetCapturedStderr();
        }
        // The destructor joined every worker; a thread of an earlier test may
        // still have been leaving when the count was taken.
        EXPECT_LE(TaskCountSettledTo(iTasks), iTasks);
    }
}

TEST(clThreadPool, ThrowingInitialisationDoesNotStallCreate)
{
    Watchdog Dog(kHangSeconds, "clThreadPool throwing init");
    clRecordingPool Pool;
    Pool.lThrowInInit = 1;
    testing::internal::CaptureStderr();
    Pool.ThreadPoolCreate(3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "clThreadPool::ThreadPoolCB(): init failed\n");
    Pool.ThreadPoolSubmit(3, nullptr);
    for (int32_t l = 0; l < 3; l++)
        EXPECT_EQ(Pool.iJobs[l], 1);
}

}  // namespace
