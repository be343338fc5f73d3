/*
 * Checks that a worker thread's request for real-time scheduling reaches the recorder on that same
 * thread and returns the recorder's answer.
 */
#include "tests/platform/ProAudioRecorder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

TEST(ThreadProAudio, RecorderAnswersOnTheCallingThread)
{
    ProAudioRecorder Recorder(EPERM);
    int iResult = 0;
    pthread_t Caller{};
    std::thread Worker([&] {
        Caller = pthread_self();
        iResult = platform::ThreadJoinProAudio();
    });
    // The join makes the worker's writes to Caller and iResult visible here.
    Worker.join();
    EXPECT_EQ(iResult, EPERM);
    const auto vecCalls = Recorder.Recorded();
    ASSERT_EQ(vecCalls.size(), 1u);
    EXPECT_TRUE(pthread_equal(vecCalls[0].Thread, Caller));
}
