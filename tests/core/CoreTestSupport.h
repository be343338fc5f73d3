// Helpers shared by the core tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/clMutex.h"
#include "core/clQueue.h"

// The text of the X that fn throws, or "(nothing thrown)".
template <class X, class F>
std::string ThrownText(F fn)
{
    try
    {
        fn();
    }
    catch (const X &e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}

// Expects fn to throw clXQueue with exactly this text.
template <class F>
void ExpectQueueError(F fn, const char *cpText)
{
    try
    {
        fn();
        ADD_FAILURE() << "no exception, expected: " << cpText;
    }
    catch (const clXQueue &e)
    {
        EXPECT_STREQ(e.what(), cpText);
    }
}

inline double MillisecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// True when another thread cannot take the mutex right now.
inline bool HeldElsewhere(clMutex &Mutex)
{
    bool bTaken = false;
    std::thread thr([&] {
        bTaken = Mutex.TryLock();
        if (bTaken)
            Mutex.Unlock();
    });
    thr.join();
    return !bTaken;
}
