// clMutex: a recursive lock that spins 4096 times before it blocks.
// clSafeMutex: a scoped guard over one clMutex that refuses a second lock and
// a stray unlock through the same guard, and unlocks when it goes out of scope.
#pragma once

#include "platform/Mutex.h"

class clCondition;

class clMutex
{
public:
    // Throws clWinException when the lock cannot be initialised.
    clMutex();
    virtual ~clMutex();
    clMutex(const clMutex &) = delete;
    clMutex &operator=(const clMutex &) = delete;

    // Waits as long as needed. The holder may lock again and must unlock as
    // many times.
    virtual void Lock();
    virtual void Unlock();
    // Takes the lock without waiting; true when it was taken.
    virtual bool TryLock();

private:
    friend class clCondition;
    platform::RecursiveMutex Mutex;
};

// Belongs to the thread that made it. Checks its own state only: a second
// guard on the same mutex in the same thread locks it again without complaint.
class clSafeMutex
{
public:
    // Does not lock.
    explicit clSafeMutex(clMutex *pMutex);
    // Unlocks when held; never throws.
    virtual ~clSafeMutex();
    clSafeMutex(const clSafeMutex &) = delete;
    clSafeMutex &operator=(const clSafeMutex &) = delete;

    // Throws std::runtime_error when this guard already holds the mutex.
    void Lock();
    // Throws std::runtime_error when this guard already holds the mutex;
    // otherwise true when the mutex was taken without waiting.
    bool TryLock();
    // Throws std::runtime_error when this guard does not hold the mutex.
    void Unlock();

private:
    bool bHeld;
    clMutex *pMutex;
};
