/*
 * Wraps a recursive platform lock and adds a guard that records in bHeld whether it owns a lock.
 * The guard updates the flag only after the mutex call returns, so a call that throws leaves it
 * unchanged. The mutex must outlive the guard, which keeps just a pointer.
 */
#include "core/clMutex.h"

#include "core/clException.h"

#include <stdexcept>

clMutex::clMutex()
{
    const int iErr = Mutex.Init(4096);
    if (iErr != 0)
        throw clWinException("clMutex::clMutex(): InitializeCriticalSectionAndSpinCount()", iErr);
}

clMutex::~clMutex()
{
    Mutex.Destroy();
}

void clMutex::Lock()
{
    Mutex.Lock();
}

void clMutex::Unlock()
{
    Mutex.Unlock();
}

bool clMutex::TryLock()
{
    return Mutex.TryLock();
}

clSafeMutex::clSafeMutex(clMutex *pMtx) :
    bHeld(false), pMutex(pMtx)
{
}

clSafeMutex::~clSafeMutex()
{
    if (!bHeld)
        return;
    // An exception leaving the destructor would end the program.
    try
    {
        Unlock();
    }
    catch (...)
    {
    }
}

void clSafeMutex::Lock()
{
    if (bHeld)
        throw std::runtime_error("DEADLOCK DETECTED! Attempt to recursively lock mutex!");
    pMutex->Lock();
    bHeld = true;
}

bool clSafeMutex::TryLock()
{
    if (bHeld)
        throw std::runtime_error("DEADLOCK ATTEMPT DETECTED! Attempt to recursively lock mutex!");
    bHeld = pMutex->TryLock();
    return bHeld;
}

void clSafeMutex::Unlock()
{
    if (!bHeld)
        throw std::runtime_error("Trying to unlock non-locked mutex!");
    pMutex->Unlock();
    bHeld = false;
}
