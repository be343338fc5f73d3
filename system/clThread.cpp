/*
 * Carries a call to Create over to a new thread and brings the exit code back. Create hands
 * ThreadStart a heap record with the object and the parameter; ThreadStart frees it, runs the
 * virtual steps and clears bRunning at its end. bRunning is atomic because both threads use it,
 * while bHandleHeld belongs to the owner's side alone, so Create, Wait and Cancel must not overlap
 * on one object.
 */
#include "system/clThread.h"

#include "core/clException.h"

#include <cstdio>

namespace
{

struct clThreadStart
{
    clThread *pThread;
    void *vpParam;
};

}  // namespace

clThread::clThread() :
    bHandleHeld(false), bRunning(false), hThread()
{
}

// The subclass part is already gone here, so a body that still runs can no longer use its members;
// this is why subclasses join in their own destructor.
clThread::~clThread()
{
    try
    {
        if (bRunning.load())
            Cancel();
        if (bHandleHeld)
            Wait();
    }
    catch (...)
    {
    }
}

void clThread::Create(void *vpParam, bool bDetach)
{
    if (bRunning.load())
        throw clXThread("clThread::Create(): already running!");
    // A thread that has finished but was never joined would leak otherwise.
    if (bHandleHeld)
        Wait();

    auto *pStart = new clThreadStart{this, vpParam};
    // Set before the start, since a short body may finish and clear the flag before ThreadStart
    // returns; setting it afterwards would mark a finished thread as running.
    bRunning.exchange(true);
    const int iErr = platform::ThreadStart(hThread, &clThread::ThreadStart, pStart);
    if (iErr != 0)
    {
        delete pStart;
        bRunning.exchange(false);
        throw clXThread("clThread::Create(): CreateThread()", iErr);
    }
    bHandleHeld = true;

    if (bDetach)
    {
        bHandleHeld = false;
        const int iDetachErr = platform::ThreadDetach(hThread);
        if (iDetachErr != 0)
            throw clXThread("clThread::Create(): CloseHandle()", iDetachErr);
    }
}

uint32_t clThread::Wait()
{
    if (!bHandleHeld)
        return 0;
    void *vpResult = nullptr;
    const int iErr = platform::ThreadJoin(hThread, &vpResult);
    if (iErr != 0)
        throw clXThread("clThread::Wait(): GetExitCodeThread()", iErr);
    bHandleHeld = false;
    // The code travels inside the pointer value itself: a result of 7 arrives as address 7 and is
    // never dereferenced.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vpResult));
}

void clThread::Cancel()
{
    if (!bRunning.load())
        throw clXThread("clThread::Cancel(): not running!");
    if (bHandleHeld)
    {
        const int iErr = platform::ThreadCancel(hThread);
        if (iErr != 0)
            throw clXThread("clThread::Cancel(): TerminateThread()", iErr);
        const int iJoinErr = platform::ThreadJoin(hThread, nullptr);
        if (iJoinErr != 0)
            throw clXThread("clThread::Cancel(): GetExitCodeThread()", iJoinErr);
        bHandleHeld = false;
    }
    // A cancelled thread unwinds out of ThreadStart without reaching its last statements, so the
    // flag is cleared here.
    bRunning.exchange(false);
}

void clThread::ThreadInit()
{
}

void clThread::ThreadClean()
{
}

PLATFORM_CATCHES_CANCEL void *clThread::ThreadStart(void *vpStart)
{
    platform::DisableCancel();
    auto *pStart = static_cast<clThreadStart *>(vpStart);
    clThread *pThis = pStart->pThread;
    void *vpParam = pStart->vpParam;
    delete pStart;

    uint32_t uExitCode = 0;
    bool bInitDone = false;
    try
    {
        pThis->ThreadInit();
        bInitDone = true;
    }
    catch (platform::ThreadCancelUnwind &)
    {
        // This handler must precede catch (...), which would otherwise swallow the cancellation.
        throw;
    }
    catch (const clException &e)
    {
        fprintf(stderr, "\nclThread::ThreadInit(): %s\n", e.what());
    }
    catch (...)
    {
        fprintf(stderr, "\nclThread::ThreadInit(): unknown exception\n");
    }

    // After a failed ThreadInit neither Execute nor ThreadClean runs, and the exit code stays 0.
    if (bInitDone)
    {
        try
        {
            uExitCode = pThis->Execute(vpParam);
        }
        catch (platform::ThreadCancelUnwind &)
        {
            throw;
        }
        catch (const clException &e)
        {
            fprintf(stderr, "\nclThread::Execute(): %s\n", e.what());
        }
        catch (...)
        {
            fprintf(stderr, "\nclThread::Execute(): unknown exception\n");
        }

        // Reached also when Execute threw, so that whatever ThreadInit set up is still cleaned up.
        try
        {
            pThis->ThreadClean();
        }
        catch (platform::ThreadCancelUnwind &)
        {
            throw;
        }
        catch (const clException &e)
        {
            fprintf(stderr, "\nclThread::ThreadClean(): %s\n", e.what());
        }
        catch (...)
        {
            fprintf(stderr, "\nclThread::ThreadClean(): unknown exception\n");
        }
    }

    // The last touch of the object: after this the owner may reuse it.
    pThis->bRunning.exchange(false);
    return reinterpret_cast<void *>(static_cast<uintptr_t>(uExitCode));
}
