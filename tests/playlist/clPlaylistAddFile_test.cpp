// Adding local files and folders: files made by sox, flac, wavpack and lame
// and by our DSF and DSDIFF writers, each entry checked against a reader
// opened on the same file and against what the tools were told to write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/clDSDIFF.h"
#include "formats/clDSF.h"
#include "net/stream/clStreamReaderFile.h"
#include "sources/clReadDSD.h"
#include "sources/clReadFLAC.h"
#include "sources/clReadMP3.h"
#include "sources/clReadWAV.h"
#include "sources/clReadWV.h"
#include "tests/playlist/PlaylistTestSupport.h"

namespace addfiletest
{

using namespace playlisttest;

// Two seconds of 1-bit stereo at 2822400 Hz from one of our DSD writers.
template <class T>
void WriteDSD(const std::string &strPath, const char *cpTitle)
{
    clTrackInfo Track;
    Track.spTitle = MakeSharedText(cpTitle);
    // Two seconds of 2822400 one-bit samples are 705600 bytes a channel, 1411200 for both.
    std::vector<uint8_t> vecData(2 * 2822400 / 8 * 2);
    // The fixed seed gives the same bytes in every run; the cast keeps the low eight bits of each
    // draw.
    std::mt19937 Random(7);
    for (uint8_t &uc : vecData)
        uc = uint8_t(Random());
    T Writer;
    Writer.Create(strPath.c_str(), 2822400, 2, Track);
    // ASSERT_EQ returns from the enclosing function, which therefore has to be void. It leaves
    // only this helper: the suite's set-up goes on with the next file.
    ASSERT_EQ(Writer.Write(vecData.data(), vecData.size()), vecData.size());
    Writer.Close();
}

// An unopened reader of entry type uiType.
std::unique_ptr<clAudioTransport> ReaderOf(uint32_t uiType)
{
    // A type without a case of its own falls through to the WAV reader, so a new kind of entry
    // needs a case here before it can stand in the table of EachKindAsItsReaderSeesIt.
    switch (uiType)
    {
        case clAudioTransport::TRANSPORT_DSD:
            return std::make_unique<clReadDSD>();
        case clAudioTransport::TRANSPORT_FLAC:
            return std::make_unique<clReadFLAC>();
        case clAudioTransport::TRANSPORT_WV:
            return std::make_unique<clReadWV>();
        case clAudioTransport::TRANSPORT_MP3:
            return std::make_unique<clReadMP3>();
        default:
            return std::make_unique<clReadWAV>();
    }
}

// The checks are EXPECTs, so one run shows every field that differs. Numbers are compared exactly,
// since both records come from the same kind of reader on the same file. Title and artist are
// compared as text because the two records may hold them in separate objects.
void ExpectSameRecord(const clTrackInfo &Got, const clTrackInfo &Want)
{
    EXPECT_EQ(Got.bFloat, Want.bFloat);
    EXPECT_EQ(Got.bSDM, Want.bSDM);
    EXPECT_EQ(Got.uSampleRate, Want.uSampleRate);
    EXPECT_EQ(Got.uChannels, Want.uChannels);
    EXPECT_EQ(Got.uBits, Want.uBits);
    EXPECT_EQ(Got.uBitRate, Want.uBitRate);
    EXPECT_EQ(Got.uiFrames, Want.uiFrames);
    EXPECT_EQ(Got.uTrack, Want.uTrack);
    EXPECT_EQ(Got.dTrackGain, Want.dTrackGain);
    EXPECT_EQ(readertest::Text(Got.spTitle.get()), readertest::Text(Want.spTitle.get()));
    EXPECT_EQ(readertest::Text(Got.spArtist.get()), readertest::Text(Want.spArtist.get()));
    EXPECT_EQ(Got.iPictureType, Want.iPictureType);
    EXPECT_EQ(Got.uPictureSize, Want.uPictureSize);
}

// No line of the playlist's own in the log.
bool PlaylistLogged(const Logged &Lines)
{
    // The text is searched anywhere in a line because the playlist's lines have a mark in front,
    // as in "#clPlaylist::AddFile(". Lines of the readers do not count.
    for (const std::string &strLine : Lines.vecLines)
        if (strLine.find("clPlaylist::") != std::string::npos)
            return true;
    return false;
}

// The files are made once and shared by all tests of the suite through the static pFolder, so a
// test must leave them as they are.
class AddFiles : public ::testing::Test
{
protected:
    // The order matters where one file is made from another: b.wav comes before Track.FLAC, v.wav
    // before g.wv, a.wav before h.mp3 and i.dsf before k.wv.
    static void SetUpTestSuite()
    {
        pFolder = new TempFolder;
        const std::string strSine = " synth 0.5 sine 440 sine 660";
        // Without dither (-D) and with repeatable random numbers (-R) sox writes the same samples
        // each time. Half a second at 44100 Hz gives the 22050 frames that the table below
        // expects.
        readertest::Run("sox -D -R -n -r 44100 -c 2 -b 16 " + Path("a.wav") + strSine);
        readertest::Run("sox -D -R -n -r 48000 -c 2 -b 16 " + Path("b.wav") + strSine);
        readertest::Run("sox -D -R -n -r 96000 -c 2 -b 24 " + Path("v.wav") + strSine);
        // A ".w64" name opens as WAVE; the Wave64 container is not read.
        readertest::Run("sox -D -R -n -r 88200 -c 1 -b 24 -t wav " + Path("c.w64") + " synth 0.5 sine 440");
        // This one is a genuine Wave64 file and serves as a refused file, whereas c.w64 has only
        // the name.
        readertest::Run("sox -D -R -n -r 88200 -c 1 -b 24 -t w64 " + Path("sony.w64") + " synth 0.5 sine 440");
        readertest::Run("sox -D -R -n -r 32000 -c 2 -b 16 " + Path("d.aiff") + strSine);
        // The mixed case of this name, like that of Track.FLAC and j.DFF, checks that the suffix
        // is matched without regard to case.
        readertest::Run("sox -D -R -n -r 22050 -c 2 -b 16 " + Path("E.Wav") + strSine);
        readertest::Run("flac -s -f -T TITLE=Flacked -T REPLAYGAIN_TRACK_GAIN=-2.5 -o " + Path("Track.FLAC") + " " +
                        Path("b.wav"));
        readertest::Run("wavpack -q -y -w Title=Packed " + Path("v.wav") + " -o " + Path("g.wv"));
        readertest::Run("lame --quiet -b 128 --tt Lamed --ta Someone " + Path("a.wav") + " " + Path("h.mp3"));
        WriteDSD<clDSF>(Path("i.dsf"), "Ours");
        WriteDSD<clDSDIFF>(Path("j.DFF"), "Ours too");
        readertest::Run("wavpack -q -y " + Path("i.dsf") + " -o " + Path("k.wv"));
        pFolder->WriteFile("x.ogg", "OggS but not really");
        // x.ogg and bad.flac fail at different stages: the first has a suffix that is not taken
        // and leaves no log line, the second gets as far as a reader, which refuses its content.
        pFolder->WriteFile("bad.flac", "not a FLAC file at all");
        // A folder whose name ends in .wav shows that the suffix alone does not make a file.
        std::filesystem::create_directory(Path("folder.wav"));
    }
    static void TearDownTestSuite()
    {
        delete pFolder;
        pFolder = nullptr;
    }
    static std::string Path(const std::string &strName) { return pFolder->Path(strName); }

    static inline TempFolder *pFolder = nullptr;
};

TEST_F(AddFiles, EachKindAsItsReaderSeesIt)
{
    // Frames count per channel, for DSD in one-bit samples: two seconds are 2 * 2822400. In k.wv
    // the entry type follows the WavPack container while bSDM follows the content.
    const struct
    {
        const char *cpName;
        uint32_t uiType;
        uint32_t uRate;     // as the tool or writer was told
        uint32_t uChannels;
        uint64_t uiFrames;  // 0: lossy, not checked
        bool bSDM;
        const char *cpTitle;
    } Cases[] = {
        {"a.wav", clAudioTransport::TRANSPORT_WAV, 44100, 2, 22050, false, ""},
        {"E.Wav", clAudioTransport::TRANSPORT_WAV, 22050, 2, 11025, false, ""},
        {"c.w64", clAudioTransport::TRANSPORT_WAV, 88200, 1, 44100, false, ""},
        {"d.aiff", clAudioTransport::TRANSPORT_WAV, 32000, 2, 16000, false, ""},
        {"Track.FLAC", clAudioTransport::TRANSPORT_FLAC, 48000, 2, 24000, false, "Flacked"},
        {"g.wv", clAudioTransport::TRANSPORT_WV, 96000, 2, 48000, false, "Packed"},
        {"h.mp3", clAudioTransport::TRANSPORT_MP3, 44100, 2, 0, false, "Lamed"},
        {"i.dsf", clAudioTransport::TRANSPORT_DSD, 2822400, 2, 2 * 2822400, true, "Ours"},
        {"j.DFF", clAudioTransport::TRANSPORT_DSD, 2822400, 2, 2 * 2822400, true, "Ours too"},
        {"k.wv", clAudioTransport::TRANSPORT_WV, 2822400, 2, 2 * 2822400, true, ""},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        const std::string strPath = Path(c.cpName);
        // Each case needs a fresh list, because the format checks below depend on this file being
        // the first entry.
        TestPlaylist List;
        ASSERT_TRUE(List.AddFile(strPath.c_str()));
        ASSERT_EQ(List.Count(), 1u);
        const clPlaylistEntry &Entry = List.At(1);
        EXPECT_EQ(Entry.uiType, c.uiType);
        EXPECT_STREQ(Entry.strURI.c_str(), ("file://" + strPath).c_str());
        EXPECT_TRUE(Entry.strMimeType.IsEmpty());
        EXPECT_FALSE(Entry.bTransient || Entry.bSecure || Entry.bFreewheel);
        // Adding has read the record from the file, yet no reader stays attached to the entry.
        EXPECT_FALSE(Entry.spTransport);
        EXPECT_EQ(List.GetCurrentTrack(), 1u);
        EXPECT_TRUE(List.IsIdle());

        // The same reader on the same file.
        std::unique_ptr<clAudioTransport> upReader = ReaderOf(c.uiType);
        ASSERT_TRUE(upReader->OpenURI(new clStreamReaderFile(strPath.c_str(), false), true));
        // Exact equality is right here, as both lengths come from the same reader class; the
        // length worked out from frames and rate further down is allowed a few units in the last
        // place.
        EXPECT_EQ(Entry.dLength, upReader->GetTrackLength(1));
        ExpectSameRecord(Entry.TrackInfo, *upReader->GetTrackInfo(1));

        // What the tools wrote.
        EXPECT_EQ(Entry.TrackInfo.uSampleRate, c.uRate);
        EXPECT_EQ(Entry.TrackInfo.uChannels, c.uChannels);
        EXPECT_EQ(Entry.TrackInfo.bSDM, c.bSDM);
        EXPECT_EQ(readertest::Text(Entry.TrackInfo.spTitle.get()), c.cpTitle);
        // An MP3 encoder pads the signal to whole frames of 1152 samples, about 26 ms at 44100 Hz,
        // so the length of h.mp3 is only held to within 0.06 s of the half second.
        if (c.uiFrames != 0)
        {
            EXPECT_EQ(Entry.TrackInfo.uiFrames, c.uiFrames);
            EXPECT_DOUBLE_EQ(Entry.dLength, double(c.uiFrames) / c.uRate);
        }
        else
            EXPECT_NEAR(Entry.dLength, 0.5, 0.06);

        // The first entry sets the list's format; a second file of another
        // kind changes nothing.
        EXPECT_EQ(List.CurrentSDM(), c.bSDM);
        EXPECT_EQ(List.CurrentRate(), c.uRate);
        // The second file is of the opposite kind and has another rate in every case, so a list
        // that took over the format of its latest entry would fail both checks below.
        const char *cpOther = c.bSDM ? "b.wav" : "i.dsf";
        ASSERT_TRUE(List.AddFile(Path(cpOther).c_str()));
        EXPECT_EQ(List.Count(), 2u);
        EXPECT_EQ(List.CurrentSDM(), c.bSDM);
        EXPECT_EQ(List.CurrentRate(), c.uRate);
        EXPECT_TRUE(List.IsIdle());
    }
    // The gain a reader read is kept too.
    TestPlaylist List;
    // The -2.5 was written by flac as a REPLAYGAIN_TRACK_GAIN tag.
    ASSERT_TRUE(List.AddFile(Path("Track.FLAC").c_str()));
    EXPECT_DOUBLE_EQ(List.GetTrackGain(1), -2.5);
}

TEST_F(AddFiles, FilesThatAreNotAddedLeaveNoTrace)
{
    TestPlaylist List;
    // The list starts with one entry at 44100 Hz, so a refused file that added an entry or reset
    // the format would be noticed.
    ASSERT_TRUE(List.AddFile(Path("a.wav").c_str()));
    // Each path fails for a reason of its own: a folder, a missing file, a suffix that is not
    // taken, a known suffix that is not the last one, and an empty path.
    for (const std::string &strPath :
         {Path("folder.wav"), Path("missing.wav"), Path("x.ogg"), Path("a.wav.txt"), std::string()})
    {
        SCOPED_TRACE(strPath);
        Logged Lines;
        EXPECT_FALSE(List.AddFile(strPath.c_str()));
        // The streamed operand is evaluated only when the check fails, that is when there is a
        // first line to show; front() is not called on an empty vector.
        EXPECT_TRUE(Lines.vecLines.empty()) << Lines.vecLines.front();
        EXPECT_EQ(List.Count(), 1u);
    }
    // A reader that refuses the file logs its own line, the playlist none.
    {
        Logged Lines;
        EXPECT_FALSE(List.AddFile(Path("bad.flac").c_str()));
        EXPECT_FALSE(List.AddFile(Path("sony.w64").c_str()));
        // Only the playlist's own lines are ruled out here, since the readers may log why they
        // refused.
        EXPECT_FALSE(PlaylistLogged(Lines));
        EXPECT_EQ(List.Count(), 1u);
    }
    EXPECT_EQ(List.CurrentRate(), 44100u);
}

TEST_F(AddFiles, AReaderThatThrowsIsCaughtAndLogged)
{
    // Every reader's base refuses a channel-mapping switch that is no number.
    TestPlaylist List;
    // The capture has to exist before AddFile runs, or the line would be missed.
    Logged Lines;
    setenv("TARVANEL_NOCHMAP", "x", 1);
    // The result is kept and checked after unsetenv, so the variable is gone before any check runs
    // and cannot reach the readers of later tests.
    const bool bAdded = List.AddFile(Path("a.wav").c_str());
    unsetenv("TARVANEL_NOCHMAP");
    EXPECT_FALSE(bAdded);
    EXPECT_EQ(List.Count(), 0u);
    // Comparing the whole vector also requires that this is the only line: the call with its path,
    // then the text of the exception.
    EXPECT_EQ(Lines.vecLines, std::vector<std::string>{"#clPlaylist::AddFile(\"" + Path("a.wav") +
                                                        "\"): clString::ToUInt(): not an integer"});
}

// Folder is an ordinary member, so each test gets a tree of its own, built anew in SetUp.
class AddFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Folder.Path("tree/sub"));
        const std::string strSine = " synth 0.1 sine 440";
        // Only this file has 44100 Hz; all others come from w.wav at 48000, so the list's rate
        // tells whether the subfolder's file was really added first.
        readertest::Run("sox -D -R -n -r 44100 -c 1 -b 16 " + Folder.Path("tree/sub/c.wav") + strSine);
        readertest::Run("sox -D -R -n -r 48000 -c 1 -b 16 " + Folder.Path("w.wav") + strSine);
        readertest::Run("flac -s -f -o " + Folder.Path("tree/A.flac") + " " + Folder.Path("w.wav"));
        readertest::Run("flac -s -f -o " + Folder.Path("tree/b.flac") + " " + Folder.Path("w.wav"));
        Folder.WriteFile("tree/notes.txt", "not audio");
        std::filesystem::create_directories(Folder.Path("top/deeper"));
        // The name sorts before b.wav, so a walk of the top folder meets a file that leaves no
        // entry before it meets a playable one.
        Folder.WriteFile("top/a.txt", "first in order, not playable");
        std::filesystem::copy_file(Folder.Path("w.wav"), Folder.Path("top/b.wav"));
        std::filesystem::copy_file(Folder.Path("w.wav"), Folder.Path("top/c.wav"));
        std::filesystem::copy_file(Folder.Path("w.wav"), Folder.Path("top/deeper/d.wav"));
    }
    std::string URI(const std::string &strName) const { return "file://" + Folder.Path(strName); }

    TempFolder Folder;
};

TEST_F(AddFolders, SubfoldersFirstThenNamesInByteOrder)
{
    TestPlaylist List;
    Logged Lines;
    ASSERT_TRUE(List.AddDirectory(Folder.Path("tree").c_str(), false));
    ASSERT_EQ(List.Count(), 3u);
    // By name alone c.wav would come after A.flac and b.flac; it leads because its folder is read
    // before the files beside it. notes.txt is passed over and adds nothing.
    EXPECT_EQ(List.Entry(1), URI("tree/sub/c.wav"));
    EXPECT_EQ(List.Entry(2), URI("tree/A.flac"));
    EXPECT_EQ(List.Entry(3), URI("tree/b.flac"));
    EXPECT_EQ(List.At(1).uiType, uint32_t(clAudioTransport::TRANSPORT_WAV));
    EXPECT_EQ(List.At(2).uiType, uint32_t(clAudioTransport::TRANSPORT_FLAC));
    // The first entry's format is the list's.
    EXPECT_EQ(List.CurrentRate(), 44100u);
    EXPECT_FALSE(PlaylistLogged(Lines));
}

TEST_F(AddFolders, FoldersThatListNothing)
{
    TestPlaylist List;
    {
        Logged Lines;
        // With false as second argument a missing folder counts as success, so true does not tell
        // a caller that entries were added. An empty path is refused in both modes.
        EXPECT_TRUE(List.AddDirectory(Folder.Path("missing").c_str(), false));
        EXPECT_FALSE(List.AddDirectory("", false));
        EXPECT_FALSE(List.AddDirectory("", true));
        EXPECT_TRUE(Lines.vecLines.empty());
    }
    // Only the one-folder listing fails on a folder that cannot be opened.
    Logged Lines;
    EXPECT_FALSE(List.AddDirectory(Folder.Path("missing").c_str(), true));
    // The temporary string lives until the end of the full expression, so the pointer from c_str()
    // stays valid during the call.
    EXPECT_TRUE(Lines.Has(("#clPlaylist::AddDirectory(\"" + Folder.Path("missing") +
                           "\"): clDirEntry::ReadDir(): FindFirstFileW()")
                              .c_str()));
    // The same list went through all five calls, so this covers the successful one as well.
    EXPECT_EQ(List.Count(), 0u);
}

TEST_F(AddFolders, TopOnlyStopsAtTheFirstFileThatLeavesEntries)
{
    // Empty list: past the text file, the first playable file, then stop;
    // the subfolder is not read.
    TestPlaylist List;
    // The walk takes a.txt and still has no entry, then b.wav and has one, so it stops before
    // c.wav.
    ASSERT_TRUE(List.AddDirectory(Folder.Path("top").c_str(), true));
    ASSERT_EQ(List.Count(), 1u);
    EXPECT_EQ(List.Entry(1), URI("top/b.wav"));

    // A list that has entries already stops after the first file, whatever
    // it is.
    ASSERT_TRUE(List.AddDirectory(Folder.Path("top").c_str(), true));
    // This time the list already holds b.wav when a.txt has been tried, so the walk ends there:
    // the call succeeds, adds nothing, and b.wav is not entered twice.
    EXPECT_EQ(List.Count(), 1u);

    // The whole tree otherwise.
    TestPlaylist All;
    ASSERT_TRUE(All.AddDirectory(Folder.Path("top").c_str(), false));
    // a.txt leaves no entry, so the three are d.wav from the subfolder, then b.wav and c.wav.
    ASSERT_EQ(All.Count(), 3u);
    EXPECT_EQ(All.Entry(1), URI("top/deeper/d.wav"));
    EXPECT_EQ(All.Entry(3), URI("top/c.wav"));
}

}  // namespace addfiletest
