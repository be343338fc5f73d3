// clThread: abstract owner of one operating-system thread. Create starts it;
// the thread runs ThreadInit, Execute and ThreadClean; Wait joins it and
// returns Execute's exit code. Failures throw clXThread.
//
// Exceptions never leave the thread: one from ThreadInit, Execute or
// ThreadClean is printed to stderr as "\nclThread::Execute(): <text>\n" (and
// the like), "unknown exception" for any that is not a clException.
//
// A subclass stops its body itself (its own run flag) and calls Wait in its
// destructor. Cancel, the destructor's last resort, asks the thread to end at
// its next wait on a condition, semaphore or sleep of this library and joins
// it; a thread that never waits there is waited for until it ends.
#pragma once

#include "platform/Thread.h"

#include <atomic>
#include <cstdint>

class clThread
{
public:
    clThread();
    // Cancels a thread that still runs, then joins it; never throws.
    virtual ~clThread();
    clThread(const clThread &) = delete;
    clThread &operator=(const clThread &) = delete;

    // Starts the thread; Execute receives vpParam. A finished thread not yet
    // joined is joined first. With bDetach no handle is kept (Wait returns 0)
    // and the object must outlive the body. Throws "already running!" while
    // the previous thread runs.
    void Create(void *vpParam = nullptr, bool bDetach = false);
    // Joins the thread and returns its exit code; 0 when no handle is held.
    uint32_t Wait();
    // Ends a running thread at its next safe point and joins it. Throws
    // "not running!" when no thread runs.
    void Cancel();

protected:
    // Run on the new thread before and after the body. The base does nothing.
    virtual void ThreadInit();
    virtual void ThreadClean();
    // The thread body; its result is the exit code.
    virtual uint32_t Execute(void *vpParam) = 0;

private:
    static void *ThreadStart(void *vpStart);

    bool bHandleHeld;
    std::atomic<bool> bRunning;
    platform::ThreadHandle hThread;
};
