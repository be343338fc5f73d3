#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace
{
std::thread::id idProAudioCaller;

int RefuseProAudio()
{
    idProAudioCaller = std::this_thread::get_id();
    return EPERM;
}
}  // namespace

TEST(ThreadProAudio, HookAnswersOnTheCallingThread)
{
    platform::SetProAudioHook(&RefuseProAudio);
    int iResult = 0;
    std::thread Worker([&] { iResult = platform::ThreadJoinProAudio(); });
    const std::thread::id idWorker = Worker.get_id();
    Worker.join();
    platform::SetProAudioHook(nullptr);
    EXPECT_EQ(iResult, EPERM);
    EXPECT_EQ(idProAudioCaller, idWorker);
}
