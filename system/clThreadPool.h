// clThreadPool: base of the parallel classes. A fixed set of worker threads,
// each parked on its own semaphore; ThreadPoolSubmit runs ThreadPoolJob once
// on each of the first n workers with its own argument and returns when all n
// have finished (fork-join). Worker i is always the same thread.
//
// Subclasses set priority, floating-point mode and affinity per worker in
// ThreadPoolInitThread. An exception that leaves ThreadPoolInitThread or
// ThreadPoolJob is printed to stderr as "clThreadPool::ThreadPoolCB(): <text>\n";
// the worker still counts as started or finished and keeps serving.
#pragma once

#include "platform/Thread.h"
#include "system/clSemaphore.h"

#include <atomic>
#include <cstdint>
#include <memory>

class clThreadPool
{
public:
    // Throws clWinException when the completion semaphore cannot be created.
    clThreadPool();
    // Stops and joins the workers that remain; never throws.
    virtual ~clThreadPool();
    clThreadPool(const clThreadPool &) = delete;
    clThreadPool &operator=(const clThreadPool &) = delete;

    // Starts lThreads workers (indices 0 .. lThreads - 1, in order) and returns
    // when each has run ThreadPoolInitThread. Throws clXThreadPool when workers
    // exist already or a thread cannot be started.
    void ThreadPoolCreate(int32_t lThreads);
    // Runs ThreadPoolJob(i, vpArgs[i]) on workers 0 .. lThreads - 1 (argument
    // null for every job when vpArgs is null) and blocks until all are done.
    // Throws clXThreadPool when lThreads is not within 1 .. the worker count,
    // or when another batch still runs.
    void ThreadPoolSubmit(int32_t lThreads, void *const *vpArgs);
    // Waits for a running batch, ends and joins every worker; ThreadPoolCreate
    // may be called again afterwards.
    void ThreadPoolDestroy();

protected:
    // Runs once on each new worker, one at a time in index order.
    virtual void ThreadPoolInitThread(int32_t lIndex);
    // Runs on worker lIndex once per batch that includes it.
    virtual void ThreadPoolJob(int32_t lIndex, void *vpArg);

private:
    static void *ThreadPoolCB(void *vpPool);
    void StopWorkers();

    std::atomic<int32_t> lThreadCntr;
    std::atomic<int32_t> lPending;
    std::unique_ptr<platform::ThreadHandle[]> hThreads;
    std::unique_ptr<int32_t[]> lRunFlags;
    std::unique_ptr<void *[]> vpJobArgs;
    clSemaphore semDone;
    std::unique_ptr<clSemaphore[]> semWorkers;
};
