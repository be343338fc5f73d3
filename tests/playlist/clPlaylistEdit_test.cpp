// Editing the playlist while a track plays: removals, moves, clearing,
// keeping the current entry and dequeuing.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/playlist/PlaylistTestSupport.h"

namespace
{

using namespace playlisttest;

// The URIs in order, as file names.
std::vector<std::string> Names(TestPlaylist &List)
{
    std::vector<std::string> vecNames;
    for (uint32_t u = 1; u <= List.GetLastTrack(); u++)
    {
        const std::string strURI = List.Entry(u);
        vecNames.push_back(strURI.substr(strURI.rfind('/') + 1));
    }
    return vecNames;
}

TEST_F(PlaylistFiles, RemoveKeepsTheIndexOnThePlayingEntry)
{
    struct Case
    {
        uint32_t uRemove;
        bool bResult;
        std::vector<std::string> vecLeft;
        uint32_t uCurrent;
        uint32_t uRate;  // rate playing afterwards, 0 for idle
    };
    const Case Cases[] = {
        {3, true, {"a.wav", "b.wav", "d.wav", "e.wav"}, 3, 96000},  // the next entry opens in its place
        {2, true, {"a.wav", "c.wav", "d.wav", "e.wav"}, 2, 88200},  // the same reader plays on
        {5, true, {"a.wav", "b.wav", "c.wav", "d.wav"}, 3, 88200},
        {6, false, {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}, 3, 88200},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.uRemove);
        TestPlaylist List;
        AddFive(List);
        ASSERT_TRUE(List.SetTrack(3));
        EXPECT_EQ(List.Remove(c.uRemove), c.bResult);
        EXPECT_EQ(Names(List), c.vecLeft);
        EXPECT_EQ(List.GetCurrentTrack(), c.uCurrent);
        EXPECT_EQ(List.GetSampleRate(), c.uRate);
        EXPECT_EQ(List.IsIdle(), c.uRate == 0);
    }

    // The current last entry with its reader open: closed, nothing selected.
    TestPlaylist List;
    AddFive(List);
    ASSERT_TRUE(List.SetTrack(5));
    EXPECT_TRUE(List.Remove(5));
    EXPECT_TRUE(List.IsIdle());
    EXPECT_EQ(List.GetCurrentTrack(), 5u);
    EXPECT_EQ(List.GetLastTrack(), 4u);
    EXPECT_TRUE(List.IsTransient());

    // The current entry without a reader: nothing opens.
    TestPlaylist Idle;
    AddFive(Idle);
    EXPECT_TRUE(Idle.Remove(1));
    EXPECT_TRUE(Idle.IsIdle());
    EXPECT_EQ(Idle.GetCurrentTrack(), 1u);
    EXPECT_EQ(Idle.Entry(1), Path("b.wav"));
}

TEST_F(PlaylistFiles, RemoveURIMatchesWithOrWithoutTheFileScheme)
{
    struct Case
    {
        const char *cpStored;  // prefix of the entry's URI
        const char *cpAsked;   // prefix of the text given
        bool bUpper;           // the path is given in capitals
        bool bRemoved;
    };
    const Case Cases[] = {
        {"file://", "file://", false, true}, {"file://", "", false, true}, {"file:", "", false, true},
        {"", "", false, true},               {"", "file://", false, false}, {"file:", "file://", false, false},
        {"", "", true, false},               {"FILE://", "", false, false},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(std::string(c.cpStored) + " / " + c.cpAsked + (c.bUpper ? " upper" : ""));
        TestPlaylist List;
        List.Add(clAudioTransport::TRANSPORT_WAV, Path("a.wav"));
        List.Add(clAudioTransport::TRANSPORT_WAV, c.cpStored + Path("b.wav"));
        List.Add(clAudioTransport::TRANSPORT_WAV, c.cpStored + Path("b.wav"));
        std::string strAsked = c.cpAsked + Path("b.wav");
        if (c.bUpper)
            for (char &ch : strAsked)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(List.RemoveURI(strAsked.c_str()), c.bRemoved);
        // Only the first match goes.
        EXPECT_EQ(List.GetLastTrack(), c.bRemoved ? 2u : 3u);
    }
}

TEST_F(PlaylistFiles, MovesCarryTheEntryAndTheIndexFollowsThePlayingOne)
{
    struct Case
    {
        bool bUp;
        uint32_t uTrack;
        bool bResult;
        std::vector<std::string> vecOrder;
        uint32_t uCurrent;  // track 4 (d.wav) plays throughout
    };
    const Case Cases[] = {
        {true, 4, true, {"a.wav", "b.wav", "d.wav", "c.wav", "e.wav"}, 3},
        {true, 5, true, {"a.wav", "b.wav", "c.wav", "e.wav", "d.wav"}, 5},  // the displaced partner
        {true, 2, true, {"b.wav", "a.wav", "c.wav", "d.wav", "e.wav"}, 4},
        {true, 1, false, {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}, 4},
        {true, 6, false, {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}, 4},
        {false, 4, true, {"a.wav", "b.wav", "c.wav", "e.wav", "d.wav"}, 5},
        {false, 3, true, {"a.wav", "b.wav", "d.wav", "c.wav", "e.wav"}, 3},  // the displaced partner
        {false, 1, true, {"b.wav", "a.wav", "c.wav", "d.wav", "e.wav"}, 4},
        {false, 5, false, {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}, 4},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE((c.bUp ? "up " : "down ") + std::to_string(c.uTrack));
        TestPlaylist List;
        AddFive(List);
        ASSERT_TRUE(List.SetTrack(4));
        EXPECT_EQ(c.bUp ? List.MoveUp(c.uTrack) : List.MoveDown(c.uTrack), c.bResult);
        EXPECT_EQ(Names(List), c.vecOrder);
        EXPECT_EQ(List.GetCurrentTrack(), c.uCurrent);
        EXPECT_EQ(List.Entry(c.uCurrent), Path("d.wav"));
        EXPECT_EQ(List.GetSampleRate(), 96000u);
    }

    TestPlaylist Empty;
    EXPECT_FALSE(Empty.MoveDown(1));
    EXPECT_FALSE(Empty.MoveUp(2));
}

TEST_F(PlaylistFiles, TrackNumberZeroThrows)
{
    TestPlaylist List;
    AddFive(List);
    EXPECT_EQ(Thrown([&] { List.Remove(0); }), "clPlaylist::Remove(): uRemoveIdx == 0");
    EXPECT_EQ(Thrown([&] { List.MoveUp(0); }), "clPlaylist::MoveUp(): uMoveTrack == 0");
    EXPECT_EQ(Thrown([&] { List.MoveDown(0); }), "clPlaylist::MoveDown(): uMoveTrack == 0");
    EXPECT_EQ(List.GetLastTrack(), 5u);
}

TEST_F(PlaylistFiles, ClearAndKeepCurrent)
{
    TestPlaylist List;
    AddFive(List);
    ASSERT_TRUE(List.SetTrack(3));
    List.KeepCurrent();
    EXPECT_EQ(Names(List), std::vector<std::string>{"c.wav"});
    EXPECT_EQ(List.GetCurrentTrack(), 1u);
    EXPECT_FALSE(List.IsIdle());
    EXPECT_EQ(List.GetSampleRate(), 88200u);
    EXPECT_EQ(List.CurrentRate(), 88200u);

    List.Clear();
    EXPECT_TRUE(List.IsIdle());
    EXPECT_TRUE(List.IsEmpty());
    EXPECT_EQ(List.GetCurrentTrack(), 1u);
    EXPECT_EQ(List.CurrentRate(), 0u);
    List.KeepCurrent();
    EXPECT_TRUE(List.IsEmpty());

    // The current entry removed while idle: nothing is left to keep.
    AddFive(List);
    ASSERT_TRUE(List.SetTrack(5));
    ASSERT_TRUE(List.Remove(5));
    List.KeepCurrent();
    EXPECT_TRUE(List.IsEmpty());
}

TEST_F(PlaylistFiles, DequeueConsumesTransientEntries)
{
    struct Case
    {
        const char *cpName;
        int iEntries;
        bool bTransient;
        bool bResult;
        uint32_t uEntries;
        uint32_t uRate;
    };
    const Case Cases[] = {
        {"transient front", 3, true, true, 2, 48000},
        {"not transient", 3, false, false, 3, 0},
        {"last transient", 1, true, false, 0, 0},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        TestPlaylist List;
        const char *cpNames[] = {"a.wav", "b.wav", "c.wav"};
        for (int i = 0; i < c.iEntries; i++)
            List.Add(clAudioTransport::TRANSPORT_WAV, Path(cpNames[i]), c.bTransient && i == 0);
        ASSERT_TRUE(List.SetTrack(1));
        EXPECT_EQ(List.Dequeue(), c.bResult);
        EXPECT_EQ(List.GetLastTrack(), c.uEntries);
        EXPECT_EQ(List.GetSampleRate(), c.uRate);
        EXPECT_EQ(List.IsIdle(), c.uRate == 0);
        EXPECT_EQ(List.IsEmpty(), c.uEntries == 0);
    }
}

}  // namespace
