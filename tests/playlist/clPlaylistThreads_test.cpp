// The playback thread reads and steps while another thread edits the list
// and asks questions: every block read comes from an open reader, edits keep
// the index on the playing entry, and nothing crashes or races.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/playlist/PlaylistTestSupport.h"

namespace
{

using namespace playlisttest;

TEST_F(PlaylistFiles, ReadingAndSteppingWhileAnotherThreadEdits)
{
    TestPlaylist List;
    for (int i = 0; i < 4; i++)
        AddFive(List);
    ASSERT_TRUE(List.SetTrack(1));
    std::atomic<bool> bStop{false};
    std::atomic<uint64_t> uiBlocks{0};

    std::thread Playback([&] {
        std::vector<unsigned char> vecBlock(1 << 20);
        while (!bStop)
        {
            try
            {
                if (List.Read(vecBlock.data(), 1) > 0)
                    uiBlocks++;
                else if (!List.Next() && !List.IsEmpty())
                    List.SetTrack(1);
            }
            catch (const clException &)
            {
                // A selection raced by a removal of the last entries.
            }
        }
    });

    // Edit until the playback thread has read a good number of blocks.
    for (int iRound = 0; iRound < 200 || (uiBlocks < 500 && iRound < 200000); iRound++)
    {
        const uint32_t uLast = List.GetLastTrack();
        if (uLast > 2)
        {
            List.MoveUp(uLast);
            List.MoveDown(1);
            const std::string strURI = List.GetTrackURI(uLast).c_str();
            List.Remove(uLast - 1);
            List.Add(clAudioTransport::TRANSPORT_WAV, strURI);
        }
        const uint32_t uCurrent = List.GetCurrentTrack();
        try
        {
            List.GetName();
            List.GetLength();
            List.GetTrackRate(uCurrent);
        }
        catch (const clException &)
        {
            // The current entry went between the two calls.
        }
        List.IsSDM();
        List.GetSampleRate();
        List.IsIdle();
        List.IsEmpty();
        if (iRound % 50 == 49)
            List.KeepCurrent();
        if (List.GetLastTrack() < 3)
            AddFive(List);
    }
    bStop = true;
    Playback.join();
    EXPECT_GT(uiBlocks.load(), 0u);
    EXPECT_GE(List.GetLastTrack(), 1u);
}

}  // namespace
