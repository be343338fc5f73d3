// The window's questions against a reader that updates its records and holds
// the transport mutex; the sharing of texts and pictures across the table.
#include "sources/clAudioTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "tests/sources/TestTransport.h"

namespace audio_transport_threads_test
{

namespace
{

// Record i: rate 1000 + i, exactly 7 s long, titled "title <i>".
clTrackInfo Generation(uint32_t i)
{
    clTrackInfo Info;
    Info.uSampleRate = 1000 + i;
    Info.uiFrames = 7ull * Info.uSampleRate;
    Info.uTrack = i;
    Info.spTitle = MakeSharedText(("title " + std::to_string(i)).c_str());
    Info.spPicture = MakeSharedBytes(&i, sizeof(i));
    Info.uPictureSize = sizeof(i);
    return Info;
}

}  // namespace

// A reader thread publishes new records while this thread asks: every answer
// belongs to one whole record, and texts handed out earlier stay readable.
TEST(clAudioTransportThreads, QuestionsReadWholeRecordsWhileAReaderUpdates)
{
    TestTransport T;
    T.Add("http://127.0.0.1:8000/stream", Generation(0), "audio/flac");
    // Taken before the reader starts, so that it is the first record's.
    const char *cpFirst = T.GetName();
    std::atomic<bool> bStop{false};
    std::thread Reader([&] {
        for (uint32_t i = 1; !bStop; i++)
        {
            clSafeMutex Lock(&T.Mutex);
            Lock.Lock();
            T.vecTracks[0].SetInfo(Generation(i % 5000));
            T.uiPosition = i;
        }
    });
    std::vector<const char *> vecHeld;
    for (int iRound = 0; iRound < 20000; iRound++)
    {
        const clTrackInfo *pInfo = T.GetCurrentTrackInfo();
        ASSERT_EQ(pInfo->uiFrames, 7ull * pInfo->uSampleRate);
        ASSERT_EQ(std::string(pInfo->spTitle.get()), "title " + std::to_string(pInfo->uTrack));
        uint32_t uPicture = 0;
        std::memcpy(&uPicture, T.GetPicture(), sizeof(uPicture));
        ASSERT_LT(uPicture, 5000u);
        ASSERT_EQ(T.GetLength(), 7.0);
        const double dPosition = T.GetPosition();
        ASSERT_GE(dPosition, 0.0);
        const char *cpName = T.GetName();
        ASSERT_EQ(std::strncmp(cpName, "title ", 6), 0);
        if (iRound % 1000 == 0)
            vecHeld.push_back(cpName);
    }
    bStop = true;
    Reader.join();
    EXPECT_STREQ(cpFirst, "title 0");
    for (const char *cp : vecHeld)
        EXPECT_EQ(std::strncmp(cp, "title ", 6), 0);
}

// While the playback thread holds the transport mutex (a read waiting on the
// network), the window's questions still answer.
TEST(clAudioTransportThreads, QuestionsDoNotWaitForTheTransportMutex)
{
    TestTransport T;
    clTrackInfo Info = Generation(3);
    T.Add("a.flac", Info);
    T.Add("b.flac", Info);
    T.uiPosition = 1003 * 2;
    std::promise<void> Held, Release;
    std::thread Playback([&] {
        clSafeMutex Lock(&T.Mutex);
        Lock.Lock();
        Held.set_value();
        Release.get_future().wait();
    });
    Held.get_future().wait();
    auto Answers = std::async(std::launch::async, [&] {
        int32_t iMin = 0, iSec = 0;
        T.GetTotalRemainingMinSec(iMin, iSec);
        return std::to_string(T.GetPosition()) + " " + std::to_string(T.GetLength()) + " " + T.GetName() + " " +
               std::to_string(iMin) + ":" + std::to_string(iSec) + " " + std::to_string(T.GetNativeRate());
    });
    const bool bAnswered = Answers.wait_for(std::chrono::minutes(5)) == std::future_status::ready;
    Release.set_value();
    Playback.join();
    ASSERT_TRUE(bAnswered);
    EXPECT_EQ(Answers.get(), "2.000000 7.000000 title 3 0:12 1003");
}

// Copies, updates, re-ordering, clearing and resetting leave every shared
// text and picture with the use count it had before.
TEST(clAudioTransportThreads, UseCountsBalance)
{
    clTrackInfo Info = Generation(9);
    Info.listMetadata.push_back(nullptr);
    const clSharedText spTitle = Info.spTitle;
    const clSharedBytes spPicture = Info.spPicture;
    const long lTitle = spTitle.use_count(), lPicture = spPicture.use_count();
    {
        TestTransport T;
        for (int i = 0; i < 50; i++)
        {
            Info.uTrack = static_cast<uint32_t>(50 - i);
            T.Add(("t" + std::to_string(i) + ".flac").c_str(), Info);
        }
        EXPECT_EQ(spTitle.use_count(), lTitle + 50);
        T.IndexTracks();
        EXPECT_STREQ(T.GetTrackFile(1), "t49.flac");
        T.vecTracks[3].SetInfo(Info);
        T.vecTracks.erase(T.vecTracks.begin());
        T.ClearTrackInfo();
        EXPECT_EQ(T.GetTrackInfo(1)->spTitle, nullptr);
        TestTransport U;
        U.Add("u.flac", Info);
        U.Close();
        // The 51 records made stay held by T's rows (current or retired)
        // until the rows go.
        EXPECT_EQ(spPicture.use_count(), lPicture + 51);
        T.ResetTracks();
        EXPECT_EQ(spTitle.use_count(), lTitle);
        T.Add("again.flac", Info);
    }
    EXPECT_EQ(spTitle.use_count(), lTitle);
    EXPECT_EQ(spPicture.use_count(), lPicture);
}

}  // namespace audio_transport_threads_test
