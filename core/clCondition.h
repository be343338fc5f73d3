// clCondition: a condition variable that waits on a clMutex, with untimed and
// millisecond-timed waits (monotonic clock) and wake-one and wake-all.
#pragma once

#include "core/clException.h"
#include "core/clMutex.h"

#include <cerrno>
#include <cstdint>

class clCondition
{
public:
    // Throws clWinException when the condition cannot be initialised.
    clCondition()
    {
        const int iErr = Cond.Init();
        if (iErr != 0)
            throw clWinException("clCondition::clCondition(): InitializeConditionVariable()", iErr);
    }
    virtual ~clCondition() { Cond.Destroy(); }
    clCondition(const clCondition &) = delete;
    clCondition &operator=(const clCondition &) = delete;

    // Releases Mutex, sleeps until woken and takes Mutex again. The caller
    // holds Mutex exactly once. Wake-ups without a signal happen: re-test the
    // awaited state in a loop. Throws clWinException when the wait fails.
    void Wait(clMutex &Mutex)
    {
        const int iErr = Cond.Wait(Mutex.Mutex);
        if (iErr != 0)
            throw clWinException("clCondition::Wait()", iErr);
    }

    // As Wait, for at most uMilliseconds: true when woken, false when the
    // time ran out. Mutex is held again in both cases.
    bool Wait(clMutex &Mutex, uint32_t uMilliseconds)
    {
        const int iErr = Cond.WaitFor(Mutex.Mutex, uMilliseconds);
        if (iErr == ETIMEDOUT)
            return false;
        if (iErr != 0)
            throw clWinException("clCondition::Wait()", iErr);
        return true;
    }

    // Wakes one waiter, if any; not remembered when nobody waits.
    void Signal() { Cond.Signal(); }
    // Wakes every waiter.
    void Broadcast() { Cond.Broadcast(); }

private:
    platform::Condition Cond;
};
