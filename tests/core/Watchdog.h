// Ends the test process when a scope has not finished within its limit, so a
// hang shows as a failure with a name instead of a stuck test run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// A limit only catches a hang: minutes, which a loaded machine (several
// programs per core, under the sanitizers) stays well within.
constexpr int kHangSeconds = 600;

class Watchdog
{
public:
    Watchdog(int iSeconds, std::string strWhat) :
        strName(std::move(strWhat)),
        thr([this, iSeconds] {
            std::unique_lock<std::mutex> lock(mtx);
            if (!cv.wait_for(lock, std::chrono::seconds(iSeconds), [this] { return bDone; }))
            {
                fprintf(stderr, "watchdog: %s did not finish within %d s\n", strName.c_str(), iSeconds);
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mtx);
            bDone = true;
        }
        cv.notify_all();
        thr.join();
    }

private:
    std::string strName;
    std::mutex mtx;
    std::condition_variable cv;
    bool bDone = false;
    std::thread thr;
};
