/*
 * Runs fork-join batches on parked threads. A submit stores each worker's flag and argument, wakes
 * it through its own entry of semWorkers and then sleeps on semDone until the last job has
 * finished. The flags and arguments are plain memory: they are written before the worker's Post
 * and read after its Wait, and this order makes them visible. lPending counts unfinished jobs and
 * also marks the pool as busy.
 */
#include "system/clThreadPool.h"

#include "core/clException.h"
#include "platform/Clock.h"

#include <cstdio>
#include <exception>

clThreadPool::clThreadPool() :
    lThreadCntr(0), lPending(0)
{
}

clThreadPool::~clThreadPool()
{
    if (lThreadCntr.load() == 0)
        return;
    try
    {
        StopWorkers();
    }
    catch (...)
    {
    }
}

void clThreadPool::ThreadPoolInitThread(int32_t)
{
}

void clThreadPool::ThreadPoolJob(int32_t, void *)
{
}

void clThreadPool::ThreadPoolCreate(int32_t lThreads)
{
    if (lThreadCntr.load() != 0)
        throw clXThreadPool("clThreadPool::ThreadPoolCreate(): lThreadCntr != 0");

    // All arrays must exist before the first thread starts, because a worker uses them as soon as
    // it is initialised.
    hThreads.reset(new platform::ThreadHandle[lThreads]);
    lRunFlags.reset(new int32_t[lThreads]);
    vpJobArgs.reset(new void *[lThreads]);
    semWorkers.reset(new clSemaphore[lThreads]);

    for (int32_t l = 0; l < lThreads; l++)
    {
        const int iErr = platform::ThreadStart(hThreads[l], &clThreadPool::ThreadPoolCB, this);
        if (iErr != 0)
            throw clXThreadPool("clThreadPool::ThreadPoolCreate(): CreateThread()", iErr);
        // Waiting here before the next start lets the counter in ThreadPoolCB give index l to the
        // very thread whose handle is in hThreads[l]; StopWorkers relies on this match when it
        // joins.
        semDone.Wait();
    }
}

void clThreadPool::ThreadPoolSubmit(int32_t lThreads, void *const *vpArgs)
{
    if (lThreads > lThreadCntr.load() || lThreads <= 0)
    {
        char cpMsg[160];
        snprintf(cpMsg, sizeof(cpMsg),
            "clThreadPool::ThreadPoolSubmit(): lThreads > lThreadCntr || lThreads <= 0 : %ld",
            static_cast<long>(lThreads));
        throw clXThreadPool(cpMsg);
    }
    int32_t lIdle = 0;
    // Claims the pool only when no job is pending. The full count is stored before any worker
    // wakes, so early finishers cannot bring it to 0 while others are still to be posted.
    if (!lPending.compare_exchange_strong(lIdle, lThreads))
        throw clXThreadPool("clThreadPool::ThreadPoolSubmit(): atomic_cmp_xchg() failure");

    for (int32_t l = 0; l < lThreads; l++)
    {
        lRunFlags[l] = 1;
        vpJobArgs[l] = vpArgs ? vpArgs[l] : nullptr;
        semWorkers[l].Post();
    }
    semDone.Wait();
}

void clThreadPool::ThreadPoolDestroy()
{
    StopWorkers();
}

void clThreadPool::StopWorkers()
{
    const int32_t lWorkers = lThreadCntr.load();
    for (int32_t l = 0; l < lWorkers; l++)
    {
        // A flag cleared while a posted job is not yet picked up would end the worker without
        // running it; lPending would then never reach 0 and the submitter would wait forever.
        while (lPending.load() != 0)
            platform::SleepMilliseconds(0);
        lRunFlags[l] = 0;
        semWorkers[l].Post();
        const int iErr = platform::ThreadJoin(hThreads[l], nullptr);
        if (iErr != 0)
            throw clXThreadPool("clThreadPool::ThreadPoolDestroy(): CloseHandle()", iErr);
        lThreadCntr.fetch_sub(1);
    }
    // Freed only after every join, since the workers read these arrays until they return.
    semWorkers.reset();
    vpJobArgs.reset();
    lRunFlags.reset();
    hThreads.reset();
}

void *clThreadPool::ThreadPoolCB(void *vpPool)
{
    auto *pPool = static_cast<clThreadPool *>(vpPool);
    const int32_t lIndex = pPool->lThreadCntr.fetch_add(1);
    // A throwing initialisation or job is reported, and the worker still takes
    // part in the handshake, so that no submit, create or destroy waits forever.
    try
    {
        try
        {
            pPool->ThreadPoolInitThread(lIndex);
        }
        catch (const std::exception &e)
        {
            fprintf(stderr, "clThreadPool::ThreadPoolCB(): %s\n", e.what());
        }
        catch (...)
        {
            fprintf(stderr, "clThreadPool::ThreadPoolCB(): unknown exception\n");
        }
        pPool->semDone.Post();

        for (;;)
        {
            pPool->semWorkers[lIndex].Wait();
            if (pPool->lRunFlags[lIndex] == 0)
                return nullptr;
            try
            {
                pPool->ThreadPoolJob(lIndex, pPool->vpJobArgs[lIndex]);
            }
            catch (const std::exception &e)
            {
                fprintf(stderr, "clThreadPool::ThreadPoolCB(): %s\n", e.what());
            }
            catch (...)
            {
                fprintf(stderr, "clThreadPool::ThreadPoolCB(): unknown exception\n");
            }
            // fetch_sub returns the value before the subtraction: with three jobs the workers see
            // 3, 2 and 1, and only the one that sees 1 wakes the submitter.
            if (pPool->lPending.fetch_sub(1) == 1)
                pPool->semDone.Post();
        }
    }
    catch (const std::exception &e)
    {
        fprintf(stderr, "clThreadPool::ThreadPoolCB(): %s\n", e.what());
    }
    catch (...)
    {
        fprintf(stderr, "clThreadPool::ThreadPoolCB(): unknown exception\n");
    }
    return nullptr;
}
