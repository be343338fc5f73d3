// Runs two calls at the same moment, one on a thread of its own, for the
// tests of calls that meet on two threads.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

// fnOther on a new thread and fnHere on the caller's, both released at once;
// returns when both have returned.
inline void RunTogether(const std::function<void()> &fnOther, const std::function<void()> &fnHere)
{
    std::atomic<int> iReady{0};
    const auto Release = [&iReady] {
        iReady.fetch_add(1);
        while (iReady.load() < 2)
            std::this_thread::yield();
    };
    std::thread Other([&] {
        Release();
        fnOther();
    });
    Release();
    fnHere();
    Other.join();
}
