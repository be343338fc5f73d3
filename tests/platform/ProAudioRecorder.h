// Puts the real-time scheduling request under a recorder while it lives: no
// thread changes its scheduling; each request notes the calling thread and
// its processor binding at that moment, and gets the answer given.
#pragma once

#include "platform/Thread.h"

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <vector>

class ProAudioRecorder
{
public:
    struct Call
    {
        pthread_t Thread;
        cpu_set_t Affinity;
    };

    explicit ProAudioRecorder(int iAnswer = 0)
    {
        Calls().iAnswer = iAnswer;
        std::lock_guard<std::mutex> Lock(Calls().Mtx);
        Calls().vecCalls.clear();
        platform::SetProAudioHook(&Record);
    }
    ~ProAudioRecorder() { platform::SetProAudioHook(nullptr); }
    ProAudioRecorder(const ProAudioRecorder &) = delete;
    ProAudioRecorder &operator=(const ProAudioRecorder &) = delete;

    std::vector<Call> Recorded()
    {
        std::lock_guard<std::mutex> Lock(Calls().Mtx);
        return Calls().vecCalls;
    }

private:
    struct Store
    {
        std::mutex Mtx;
        std::vector<Call> vecCalls;
        std::atomic<int> iAnswer{0};
    };
    static Store &Calls()
    {
        static Store Calls;
        return Calls;
    }
    static int Record()
    {
        Call Made{pthread_self(), {}};
        CPU_ZERO(&Made.Affinity);
        sched_getaffinity(0, sizeof(Made.Affinity), &Made.Affinity);
        std::lock_guard<std::mutex> Lock(Calls().Mtx);
        Calls().vecCalls.push_back(Made);
        return Calls().iAnswer;
    }
};
