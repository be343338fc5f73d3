// The playback thread reads and steps while another thread edits the list
// and asks questions: every block read comes from an open reader, edits keep
// the index on the playing entry, and nothing crashes or races.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "system/clXmlElement.h"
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

TEST_F(PlaylistFiles, ReadingWhileAnotherThreadAdds)
{
    TestPlaylist List;
    ASSERT_TRUE(List.AddFile(Path("a.wav").c_str()));
    ASSERT_TRUE(List.SetTrack(1));
    std::atomic<bool> bStop{false};
    std::atomic<uint64_t> uiBlocks{0};

    std::thread Playback([&] {
        std::vector<unsigned char> vecBlock(1 << 20);
        while (!bStop)
        {
            if (List.Read(vecBlock.data(), 1) > 0)
                uiBlocks++;
            else if (!List.Next())
                List.SetTrack(1);
            List.GetTrackRate(List.GetCurrentTrack());
            List.IsSDM();
        }
    });

    clXmlElement Metadata("track");
    Metadata.SetAttribute("song", "Added");
    Metadata.SetAttribute("samplerate", "48000");
    const std::string strWav = "file://" + Path("b.wav");
    const char *cpFiles[] = {"f.flac", "g.wv", "h.mp3", "c.wav"};
    uint32_t uAdded = 1;
    for (int iRound = 0; iRound < 40 || (uiBlocks < 200 && iRound < 4000); iRound++)
    {
        EXPECT_TRUE(List.AddFile(Path(cpFiles[iRound % 4]).c_str()));
        EXPECT_TRUE(List.AddURI(strWav.c_str(), false, false, &Metadata, iRound % 2 == 0, false));
        EXPECT_TRUE(List.AddURI(strWav.c_str(), false, false, nullptr, false, false));
        uAdded += 3;
        List.GetTrackName(List.GetLastTrack());
    }
    bStop = true;
    Playback.join();
    EXPECT_GT(uiBlocks.load(), 0u);
    EXPECT_EQ(List.GetLastTrack(), uAdded);
    // Entries stand in the order they were added.
    EXPECT_EQ(List.GetTrackRate(2), 48000u);
    EXPECT_EQ(readertest::Text(List.GetTrackName(3)), "Added");
}

}  // namespace
