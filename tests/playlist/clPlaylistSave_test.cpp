// Saving the list as M3U: the lines written, what is left out, the round
// trip through Open, and a failed write that must leave the old file whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "playlist/clPlaylist.h"
#include "tests/playlist/PlaylistTestSupport.h"
#include "tests/system/TempFolder.h"

namespace playlistsavetest
{

using namespace playlisttest;

// Appends an entry with the given texts (null: unset) and flags.
void AddSaved(RecordingPlaylist &List, const char *cpURI, double dLength, const char *cpArtist, const char *cpSong,
              bool bSecure = false, bool bTransient = false)
{
    clTrackInfo Info;
    Info.spArtist = MakeSharedText(cpArtist);
    Info.spTitle = MakeSharedText(cpSong);
    // The entry takes the transient flag before the secure one, the reverse of this helper's
    // parameters, so the two bools must not be lined up by position.
    List.AppendEntry(clPlaylistEntry(clAudioTransport::TRANSPORT_FLAC, cpURI, nullptr, dLength, Info, bTransient,
                                     bSecure, false, nullptr));
}

// The names in a folder.
std::vector<std::string> Names(const TempFolder &Dir)
{
    std::vector<std::string> vecNames;
    for (const auto &Entry : std::filesystem::directory_iterator(Dir.Root()))
        vecNames.push_back(Entry.path().filename().string());
    std::sort(vecNames.begin(), vecNames.end());
    return vecNames;
}

TEST(PlaylistSave, WritesTheLinesOfEachEntry)
{
    TempFolder Dir;
    RecordingPlaylist List;
    AddSaved(List, "file:///m/a.flac", 59.5, "A", "S");
    AddSaved(List, "file:/m/b.flac", 10.0, nullptr, "Only a song");
    AddSaved(List, "http://h/c", -1.0, "A", "S");
    AddSaved(List, "https://h/secret?token=1", 5.0, "A", "S", true);
    AddSaved(List, "/m/queued.flac", 0.49, "Q", "T", false, true);
    AddSaved(List, "File:///m/case.flac", 1e12, "", "S");
    EXPECT_TRUE(List.SaveM3U(Dir.Path("list.m3u").c_str()));
    EXPECT_EQ(Dir.ReadFile("list.m3u"), "#EXTM3U\n"
                                        "#EXTINF:60,A - S\n"
                                        "/m/a.flac\n"
                                        "/m/b.flac\n"
                                        "#EXTINF:0,A - S\n"
                                        "http://h/c\n"
                                        "#EXTINF:0,Q - T\n"
                                        "/m/queued.flac\n"
                                        "File:///m/case.flac\n");
    EXPECT_EQ(Names(Dir), std::vector<std::string>{"list.m3u"});
    // Saving leaves the list alone: the secure entry missing from the file still counts among the
    // six.
    EXPECT_EQ(List.GetLastTrack(), 6u);
}

TEST(PlaylistSave, NothingToListStillReplacesTheFile)
{
    TempFolder Dir;
    for (const bool bSecureOnly : {false, true})
    {
        SCOPED_TRACE(bSecureOnly);
        // Written anew in each pass, so the second pass cannot succeed on the bare header left by
        // the first.
        Dir.WriteFile("current.m3u8", "#EXTM3U\n/old.flac\n");
        RecordingPlaylist List;
        if (bSecureOnly)
            AddSaved(List, "https://h/a", 1.0, "A", "S", true);
        // False here means that no entry was written, not that the file was left untouched: the
        // old content is gone and only the header remains.
        EXPECT_FALSE(List.SaveM3U(Dir.Path("current.m3u8").c_str()));
        EXPECT_EQ(Dir.ReadFile("current.m3u8"), "#EXTM3U\n");
    }
    RecordingPlaylist List;
    AddSaved(List, "/a.flac", 1.0, "A", "S");
    EXPECT_FALSE(List.SaveM3U(""));
    EXPECT_FALSE(List.SaveM3U(nullptr));
    EXPECT_FALSE(List.SaveM3U(Dir.Path("no/such/folder/l.m3u").c_str()));
    EXPECT_EQ(Names(Dir), std::vector<std::string>{"current.m3u8"});
}

TEST(PlaylistSave, SaveThenOpenGivesTheSameLocations)
{
    TempFolder Dir;
    Dir.WriteFile("a b.flac", "");
    Dir.WriteFile("c.wav", "");
    RecordingPlaylist List;
    AddSaved(List, ("file://" + Dir.Path("a b.flac")).c_str(), 3.0, "Art", "Song");
    AddSaved(List, Dir.Path("c.wav").c_str(), 0.0, nullptr, nullptr);
    AddSaved(List, "http://h/stream.mp3", 0.0, "A", "S");
    ASSERT_TRUE(List.SaveM3U(Dir.Path("round.m3u8").c_str()));
    RecordingPlaylist Back;
    EXPECT_TRUE(Back.Open(Dir.Path("round.m3u8").c_str(), false));
    EXPECT_EQ(Back.Locations(), (std::vector<std::string>{Dir.Path("a b.flac"), Dir.Path("c.wav"), "http://h/stream.mp3"}));
    EXPECT_TRUE(Back.vecCalls[0].bFile);
    EXPECT_TRUE(Back.vecCalls[1].bFile);
    EXPECT_FALSE(Back.vecCalls[2].bFile);
}

TEST(PlaylistSave, AFailedWriteKeepsTheOldFile)
{
    TempFolder Dir;
    const std::string strOld = "#EXTM3U\n/kept.flac\n";
    Dir.WriteFile("current.m3u8", strOld);
    RecordingPlaylist List;
    const std::string strLong(200, 'x');
    // Each location takes at least 214 bytes with its newline, so 2000 of them need over 428,000
    // bytes, well past the 65,536 allowed below.
    for (int i = 0; i < 2000; i++)
        AddSaved(List, ("/music/" + strLong + std::to_string(i) + ".flac").c_str(), 1.0, "A", "S");

    // The file size limit makes the disk look full.
    struct rlimit limitOld;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limitOld), 0);
    struct rlimit limitSmall = limitOld;
    // Only the soft limit drops. The hard limit keeps its old value, so the process may raise the
    // soft one again afterwards.
    limitSmall.rlim_cur = 64 * 1024;
    // By default SIGXFSZ ends the process. With it ignored, the write over the limit returns an
    // error that SaveM3U can report.
    auto *pOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limitSmall), 0);
    // The result is only stored here; the checks wait until the limit and the handler are back,
    // since both apply to the whole process.
    const bool bSaved = List.SaveM3U(Dir.Path("current.m3u8").c_str());
    ::setrlimit(RLIMIT_FSIZE, &limitOld);
    std::signal(SIGXFSZ, pOldHandler);

    EXPECT_FALSE(bSaved);
    EXPECT_EQ(Dir.ReadFile("current.m3u8"), strOld);
    EXPECT_EQ(Names(Dir), std::vector<std::string>{"current.m3u8"});

    // Without the limit the same list replaces it.
    EXPECT_TRUE(List.SaveM3U(Dir.Path("current.m3u8").c_str()));
    EXPECT_GT(Dir.ReadFile("current.m3u8").size(), size_t(64 * 1024));
    EXPECT_EQ(Names(Dir), std::vector<std::string>{"current.m3u8"});
}

}  // namespace playlistsavetest
