// Reading M3U, M3U8 and PLS lists from files, memory and streams: which
// locations reach AddFile and AddURI, resolved against which folder, with
// which flags and metadata.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "playlist/clPlaylist.h"
#include "tests/playlist/PlaylistTestSupport.h"
#include "tests/system/TempFolder.h"

namespace playlistfilestest
{

using namespace playlisttest;

// A stream of a given name, content type, body and announced size that
// tells whether it was stopped, read and destroyed.
class ListStream : public clStreamReader
{
public:
    // Kept outside the stream because OpenURI destroys the stream; the test reads the flags
    // afterwards, so the Trace has to outlive it.
    struct Trace
    {
        bool bStopped = false;
        bool bRead = false;
        bool bDestroyed = false;
    };
    // The announced size is independent of the body, which lets a test promise more bytes than
    // Read can deliver.
    ListStream(const char *cpName, const char *cpType, const std::string &strBody, uint64_t uAnnounced, Trace &T) :
        clStreamReader(cpName), strType(cpType), strBody(strBody), uAnnounced(uAnnounced), T(T)
    {
    }
    ~ListStream() override { T.bDestroyed = true; }
    void Stop() override { T.bStopped = true; }
    // Hands out at most what is left of the body and 0 at its end. sizePos never passes the body's
    // size, so the subtraction cannot wrap.
    uint64_t Read(void *vpBuffer, uint64_t uCount) override
    {
        T.bRead = true;
        const uint64_t uGot = std::min<uint64_t>(uCount, strBody.size() - sizePos);
        std::memcpy(vpBuffer, strBody.data() + sizePos, uGot);
        sizePos += uGot;
        return uGot;
    }
    uint64_t GetSize() override { return uAnnounced; }
    bool IsRemote() override { return true; }
    bool IsSeekable() override { return false; }
    const char *GetContentType() override { return strType.c_str(); }

private:
    std::string strType;
    std::string strBody;
    uint64_t uAnnounced;
    Trace &T;
    size_t sizePos = 0;
};

// Changes the working folder while it lives.
class WorkingFolder
{
public:
    // The old folder is saved in the initializer, before the body changes it. The working folder
    // belongs to the whole process, so it has to be put back even when an ASSERT leaves the test
    // early; the destructor sees to that.
    explicit WorkingFolder(const std::string &strDir) : pathOld(std::filesystem::current_path())
    {
        std::filesystem::current_path(strDir);
    }
    ~WorkingFolder() { std::filesystem::current_path(pathOld); }

private:
    std::filesystem::path pathOld;
};

// A folder tree of list files and empty stand-ins for audio files.
class ListTree
{
public:
    using Files = std::vector<std::pair<std::string, std::string>>;
    // Takes pairs of relative name and text. Parent folders are created first, so names such as
    // "sub/in.flac" need no entry for the folder itself.
    explicit ListTree(const std::vector<std::pair<std::string, std::string>> &vecFiles)
    {
        for (const auto &[strName, strText] : vecFiles)
        {
            std::filesystem::create_directories(std::filesystem::path(Dir.Path(strName)).parent_path());
            Dir.WriteFile(strName, strText);
        }
    }
    std::string Path(const std::string &strName) const { return Dir.Path(strName); }
    // Ends in a slash because BaseDir() does, which allows a direct comparison.
    std::string Root() const { return Dir.Root() + "/"; }

private:
    TempFolder Dir;
};

TEST(PlaylistM3U, FixtureAddsOneEntryFromTheListsFolder)
{
    // Puts a byte order mark, CRLF ends, comments, a blank line and padding around the one real
    // line, so only "song.flac" may remain.
    const std::string strList = "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:12,Artist - Song\r\n\r\n  song.flac  \r\n";
    for (const char *cpName : {"list.m3u", "LIST.M3U8", "x.m3U"})
    {
        SCOPED_TRACE(cpName);
        ListTree Tree({{cpName, strList}, {"song.flac", ""}});
        RecordingPlaylist List;
        // An entry from before, which Open has to drop.
        List.AppendEntry(clPlaylistEntry(clAudioTransport::TRANSPORT_WAV, "/old.wav", nullptr, 0, clTrackInfo(), false,
                                         false, false, nullptr));
        EXPECT_TRUE(List.Open(Tree.Path(cpName).c_str(), true));
        // The recording list notes the calls to AddFile and AddURI instead of adding entries, so 0
        // here means that the old entry is gone.
        EXPECT_EQ(List.GetLastTrack(), 0u);
        ASSERT_EQ(List.Locations(), std::vector<std::string>{Tree.Path("song.flac")});
        EXPECT_TRUE(List.vecCalls[0].bFile);
        EXPECT_EQ(List.BaseDir(), Tree.Root());
        EXPECT_EQ(List.Nesting(), 0u);
    }
}

TEST(PlaylistM3U, LinesAndTheirEnds)
{
    // LF, CR, NUL and a last line without an end; comments and blank lines.
    ListTree Tree({{"l.m3u", std::string("a.flac\nb.flac\rc.flac\0#d.flac\n\n\t \ne.flac", 39)}});
    RecordingPlaylist List;
    EXPECT_TRUE(List.Open(Tree.Path("l.m3u").c_str(), false));
    // The NUL ends a line like LF and CR do, so "#d.flac" starts a line of its own and counts as a
    // comment. The text holds that NUL, hence the explicit length of 39 in its constructor. None
    // of the files exists, so the names reach AddURI unresolved.
    EXPECT_EQ(List.Locations(), (std::vector<std::string>{"a.flac", "b.flac", "c.flac", "e.flac"}));
    for (const auto &c : List.vecCalls)
    {
        EXPECT_FALSE(c.bFile);
        EXPECT_FALSE(c.bSecure);
        EXPECT_FALSE(c.bMetadata);
    }
}

TEST(PlaylistM3U, TheWorkingFolderWinsOverTheListsFolder)
{
    ListTree Tree({{"lists/l.m3u", "x.flac\ny.flac\nhttp://host/z.mp3\n"}, {"x.flac", ""}, {"lists/x.flac", ""},
                   {"lists/y.flac", ""}});
    // Declared after Tree, so it is destroyed first and the process has left the folder before the
    // tree goes.
    WorkingFolder Here(Tree.Root());
    RecordingPlaylist List;
    EXPECT_TRUE(List.Open(Tree.Path("lists/l.m3u").c_str(), false));
    // x.flac exists in both folders and stays relative, as found from the working folder. y.flac
    // exists only beside the list and gets that folder in front. The address is passed on
    // untouched.
    ASSERT_EQ(List.Locations(),
              (std::vector<std::string>{"x.flac", Tree.Path("lists/y.flac"), "http://host/z.mp3"}));
    EXPECT_TRUE(List.vecCalls[0].bFile);
    EXPECT_TRUE(List.vecCalls[1].bFile);
    EXPECT_FALSE(List.vecCalls[2].bFile);
}

TEST(PlaylistM3U, AfterANestedListRelativeLinesUseTheOuterFolder)
{
    ListTree Tree({{"outer.m3u", "sub/inner.pls\nafter.flac\n"},
                   {"sub/inner.pls", "[playlist]\nnumberofentries=1\nfile1=in.flac\n"},
                   {"sub/in.flac", ""},
                   {"sub/after.flac", ""},
                   {"after.flac", ""}});
    RecordingPlaylist List;
    EXPECT_TRUE(List.Open(Tree.Path("outer.m3u").c_str(), false));
    // after.flac exists in both folders, so a base folder left over from the nested list would
    // give sub/after.flac instead. The nested entries come at the place of the line that names
    // their list.
    EXPECT_EQ(List.Locations(), (std::vector<std::string>{Tree.Path("sub/in.flac"), Tree.Path("after.flac")}));
    // The outer list's folder is back once its lines are read.
    EXPECT_EQ(List.BaseDir(), Tree.Root());
}

TEST(PlaylistM3U, SelfInclusionEnds)
{
    // Directly, through two files, and under another spelling of the path.
    ListTree Tree({{"self.m3u", "self.m3u\n./self.m3u\nx.flac\n"},
                   {"a.m3u", "b.m3u\na.flac\n"},
                   {"b.m3u", "a.m3u\nsub/../b.m3u\nb.flac\n"},
                   {"x.flac", ""}, {"a.flac", ""}, {"b.flac", ""}, {"sub/keep", ""}});
    RecordingPlaylist Self;
    // Both spellings of the list's own name are passed over without making the load fail, and the
    // line after them is still read.
    EXPECT_TRUE(Self.Open(Tree.Path("self.m3u").c_str(), false));
    EXPECT_EQ(Self.Locations(), std::vector<std::string>{Tree.Path("x.flac")});
    EXPECT_EQ(Self.Nesting(), 0u);

    RecordingPlaylist Pair;
    EXPECT_TRUE(Pair.Open(Tree.Path("a.m3u").c_str(), false));
    // a.m3u opens b.m3u, which skips a.m3u and itself, then adds b.flac; only then does a.m3u go
    // on to a.flac. The file sub/keep exists so that the folder in "sub/../b.m3u" does.
    EXPECT_EQ(Pair.Locations(), (std::vector<std::string>{Tree.Path("b.flac"), Tree.Path("a.flac")}));
    EXPECT_EQ(Pair.Nesting(), 0u);
}

TEST(PlaylistM3U, NestingDeeperThanEightListsIsRefused)
{
    std::vector<std::pair<std::string, std::string>> vecFiles;
    // Each list names the next one first and its own audio file second, so the files are recorded
    // from the innermost list outwards.
    for (int i = 0; i < 10; i++)
    {
        vecFiles.push_back({"l" + std::to_string(i) + ".m3u", "l" + std::to_string(i + 1) + ".m3u\nf" +
                                                                std::to_string(i) + ".flac\n"});
        vecFiles.push_back({"f" + std::to_string(i) + ".flac", ""});
    }
    ListTree Tree(vecFiles);
    Logged Lines;
    RecordingPlaylist List;
    EXPECT_TRUE(List.Open(Tree.Path("l0.m3u").c_str(), false));
    std::vector<std::string> vecExpected;
    // l0 to l7 are the eight lists allowed. l8 is refused, so f8 and f9 do not appear, but l7 goes
    // on to its second line and the outer lists finish too.
    for (int i = 7; i >= 0; i--)
        vecExpected.push_back(Tree.Path("f" + std::to_string(i) + ".flac"));
    EXPECT_EQ(List.Locations(), vecExpected);
    // One line for the refused list alone; the lists around it report nothing.
    EXPECT_EQ(Lines.vecLines, std::vector<std::string>{"#clPlaylist::LoadM3U(\"" + Tree.Path("l8.m3u") +
                                                          "\"): nesting too deep"});
    EXPECT_EQ(List.Nesting(), 0u);
}

TEST(PlaylistM3U, OpenDecidesByTheExtension)
{
    ListTree Tree({{"a.txt", "x.flac\n"}, {"a.PLS", "[playlist]\nnumberofentries=1\nfile1=http://h/p\n"}});
    struct Case
    {
        std::string strPath;
        bool bResult;
        std::vector<std::string> vecLocations;
    };
    // An empty path succeeds with nothing loaded. A query after the name hides the extension, so
    // the last address is not taken for a list.
    const std::vector<Case> Cases = {
        {"", true, {}},
        {Tree.Path("a.txt"), false, {}},
        {Tree.Path("a.PLS"), true, {"http://h/p"}},
        {"http://h/list.m3u?x=1", false, {}},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.strPath);
        RecordingPlaylist List;
        List.AppendEntry(clPlaylistEntry(clAudioTransport::TRANSPORT_WAV, "/old.wav", nullptr, 0, clTrackInfo(), false,
                                         false, false, nullptr));
        // A base folder from earlier use, which must not survive an Open that loads no list.
        List.SetBaseDir("/old/");
        EXPECT_EQ(List.Open(c.strPath.c_str(), false), c.bResult);
        // The old entry is dropped even when Open returns false.
        EXPECT_EQ(List.GetLastTrack(), 0u);
        EXPECT_EQ(List.Locations(), c.vecLocations);
        if (c.vecLocations.empty())
        {
            EXPECT_EQ(List.BaseDir(), "");
        }
    }
}

TEST(PlaylistM3U, FailuresAreLoggedWithThePath)
{
    TempFolder Dir;
    std::filesystem::create_directories(Dir.Path("folder.m3u"));
    for (const std::string &strPath : {Dir.Path("missing.m3u"), Dir.Path("folder.m3u")})
    {
        SCOPED_TRACE(strPath);
        Logged Lines;
        RecordingPlaylist List;
        EXPECT_FALSE(List.Open(strPath.c_str(), false));
        ASSERT_EQ(Lines.vecLines.size(), 1u);
        // rfind with position 0 tests for a prefix. The rest of the line is the reason for the
        // failure, which is left open here.
        EXPECT_EQ(Lines.vecLines[0].rfind("#clPlaylist::LoadM3U(\"" + strPath + "\"): ", 0), 0u) << Lines.vecLines[0];
    }
    // A list whose folder is the root.
    RecordingPlaylist Root;
    // Assumes that no such file exists in the root. The base folder is set although the load
    // fails, and it is a single slash, not an empty string.
    EXPECT_FALSE(Root.LoadM3U(clString("/no-such-list.m3u")));
    EXPECT_EQ(Root.BaseDir(), "/");
    // Nothing accepted: false.
    ListTree Tree({{"l.m3u", "http://h/a\n"}, {"unused.flac", ""}});
    RecordingPlaylist Refusing;
    // Makes the recording list turn down each location: the call is still noted, but a list that
    // adds nothing counts as failed.
    Refusing.bAnswer = false;
    EXPECT_FALSE(Refusing.Open(Tree.Path("l.m3u").c_str(), false));
    EXPECT_EQ(Refusing.Locations(), std::vector<std::string>{"http://h/a"});
}

TEST(PlaylistPLS, KeysCountsAndTheirMetadata)
{
    struct Case
    {
        const char *cpName;
        std::string strText;
        std::vector<std::string> vecLocations;
        const char *cpLog;
    };
    // The count limits the key numbers, not how many are found: with 3, keys 1 and 3 pass and 4
    // does not. It is read with C prefixes, and -1 becomes 4294967295. The items come in numeric
    // order, 3, 20, 4294967295, whatever their order in the text, and only keys that are present
    // are visited. An empty value, a number with a leading zero and another section's keys are
    // skipped.
    const std::vector<Case> Cases = {
        {"count 3, keys 1, 3 and 4",
         "[Playlist]\nNumberOfEntries=3\nFile1=http://h/1\nFile3=http://h/3\nFile4=http://h/4\n",
         {"http://h/1", "http://h/3"}, nullptr},
        {"010 is octal 8",
         "[playlist]\nnumberofentries=010\nfile1=u1\nfile2=u2\nfile3=u3\nfile4=u4\nfile5=u5\nfile6=u6\nfile7=u7\n"
         "file8=u8\nfile9=u9\nfile10=u10\n",
         {"u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8"}, nullptr},
        {"0x2", "[playlist]\nnumberofentries=0x2\nfile1=u1\nfile2=u2\nfile3=u3\n", {"u1", "u2"}, nullptr},
        {"-1 costs nothing", "[playlist]\nnumberofentries=-1\nfile4294967295=last\nfile20=u20\nfile3=u3\nfile2=\n",
         {"u3", "u20", "last"}, nullptr},
        {"leading zeros and other keys",
         "[playlist]\nnumberofentries=5\nfile01=u01\nfile=u\nfilex=ux\nfile2=u2\nversion=2\n[other]\nfile1=o1\n",
         {"u2"}, nullptr},
        {"no count", "[playlist]\nfile1=u1\n", {}, "#clPlaylist::LoadPLS(): clString::ToUInt(): not an integer"},
        {"no section", "numberofentries=1\nfile1=u1\n", {},
         "#clPlaylist::LoadPLS(): clString::ToUInt(): not an integer"},
        {"count that is no number", "[playlist]\nnumberofentries=two\nfile1=u1\n", {},
         "#clPlaylist::LoadPLS(): clString::ToUInt(): not an integer"},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        Logged Lines;
        RecordingPlaylist List;
        // The result is true exactly when at least one location was passed on.
        EXPECT_EQ(List.LoadData("list.pls", Block(c.strText)), !c.vecLocations.empty());
        EXPECT_EQ(List.Locations(), c.vecLocations);
        // A null cpLog stands for no log line at all.
        EXPECT_EQ(Lines.vecLines, c.cpLog ? std::vector<std::string>{c.cpLog} : std::vector<std::string>{});
    }
}

// The first item is a file beside the list and goes to AddFile, which receives no title. The
// second goes to AddURI with an element in which the title is called "song"; the length -1 is
// passed on as text.
TEST(PlaylistPLS, TitleAndLengthReachOnlyAddURI)
{
    ListTree Tree({{"l.pls", "[Playlist]\r\nNumberOfEntries=2\r\nFile1=a.flac\r\nTitle1=T\r\n"
                             "File2=http://host/radio\r\nTitle2=S\r\nLength2=-1\r\nVersion=2"},
                   {"a.flac", ""}});
    RecordingPlaylist List;
    EXPECT_TRUE(List.Open(Tree.Path("l.pls").c_str(), false));
    ASSERT_EQ(List.vecCalls.size(), 2u);
    EXPECT_TRUE(List.vecCalls[0].bFile);
    EXPECT_EQ(List.vecCalls[0].strLocation, Tree.Path("a.flac"));
    EXPECT_FALSE(List.vecCalls[1].bFile);
    EXPECT_EQ(List.vecCalls[1].strLocation, "http://host/radio");
    EXPECT_FALSE(List.vecCalls[1].bSecure);
    EXPECT_TRUE(List.vecCalls[1].bMetadata);
    EXPECT_EQ(List.vecCalls[1].mapMetadata, (std::map<std::string, std::string>{{"song", "S"}, {"length", "-1"}}));

    // An item without title or length still comes with an element.
    RecordingPlaylist Bare;
    EXPECT_TRUE(Bare.LoadData("x.PLS", Block("[playlist]\nnumberofentries=1\nfile1=http://h/a\n")));
    ASSERT_EQ(Bare.vecCalls.size(), 1u);
    EXPECT_TRUE(Bare.vecCalls[0].bMetadata);
    EXPECT_TRUE(Bare.vecCalls[0].mapMetadata.empty());
}

// The caller's element is the starting point for each item, and the item's own title replaces its
// "song". Item 2 has no title and keeps "Radio"; if the items shared one element, it would show
// "One" from item 1.
TEST(PlaylistPLS, TheStreamElementIsCopiedIntoEachItem)
{
    clXmlElement Stream("metadata");
    Stream.SetAttribute("bitrate", "128000");
    Stream.SetAttribute("song", "Radio");
    RecordingPlaylist List;
    clAlloc Text = Block("[playlist]\nnumberofentries=2\nfile1=http://h/1\ntitle1=One\nfile2=http://h/2\n");
    EXPECT_TRUE(List.LoadPLS(Text, true, &Stream));
    ASSERT_EQ(List.vecCalls.size(), 2u);
    // The second argument of LoadPLS arrives as the secure flag of the calls.
    EXPECT_TRUE(List.vecCalls[0].bSecure);
    EXPECT_EQ(List.vecCalls[0].mapMetadata, (std::map<std::string, std::string>{{"bitrate", "128000"}, {"song", "One"}}));
    EXPECT_EQ(List.vecCalls[1].mapMetadata,
              (std::map<std::string, std::string>{{"bitrate", "128000"}, {"song", "Radio"}}));
    EXPECT_EQ(Stream.mapAttributes.size(), 2u);
}

// Unlike Open, LoadData keeps the existing entry and the base folder, and it goes by the name's
// extension alone. The M3U text under the name "a.pls" yields nothing, since it has no count.
TEST(PlaylistM3U, LoadDataParsesACopyAndAppends)
{
    const std::string strText = "#EXTM3U\r\nhttp://h/a.flac\r\nrel.flac\r\n";
    const clAlloc Data = Block(strText);
    struct Case
    {
        const char *cpName;
        bool bResult;
        size_t sizeCalls;
    };
    for (const Case &c : {Case{"LIST.M3U8", true, 2}, Case{"a.m3u", true, 2}, Case{"a.txt", false, 0},
                          Case{"", false, 0}, Case{"a.pls", false, 0}})
    {
        SCOPED_TRACE(c.cpName);
        Logged Lines;
        RecordingPlaylist List;
        List.AppendEntry(clPlaylistEntry(clAudioTransport::TRANSPORT_WAV, "/kept.wav", nullptr, 0, clTrackInfo(), false,
                                         false, false, nullptr));
        // Nothing can be found under this folder, so "rel.flac" is recorded as a second call
        // without being resolved.
        List.SetBaseDir("/no/such/base/");
        EXPECT_EQ(List.LoadData(c.cpName, Data), c.bResult);
        EXPECT_EQ(List.vecCalls.size(), c.sizeCalls);
        EXPECT_EQ(List.GetLastTrack(), 1u);
        EXPECT_EQ(List.BaseDir(), "/no/such/base/");
        // Compared by size rather than up to a NUL, so a line end overwritten in the caller's
        // block would be noticed.
        EXPECT_EQ(std::string(static_cast<const char *>(Data.GetPtr()), size_t(Data.GetSize())), strText);
    }
}

TEST(PlaylistOpenURI, NameBeforeContentType)
{
    const std::string strM3U = "http://h/m\n";
    const std::string strPLS = "[playlist]\nnumberofentries=1\nfile1=http://h/p\n";
    struct Case
    {
        const char *cpName;
        const char *cpType;
        const std::string *pBody;
        bool bResult;
        std::vector<std::string> vecLocations;
    };
    // An extension that is known decides even against the content type, as the first two cases
    // show. Without one the type must match exactly: a charset parameter or different capitals are
    // enough for a refusal.
    const std::vector<Case> Cases = {
        {"http://h/list.pls", "application/x-mpegurl", &strPLS, true, {"http://h/p"}},
        {"http://h/list.M3U", "audio/x-scpls", &strM3U, true, {"http://h/m"}},
        {"http://h/list", "application/x-mpegurl", &strM3U, true, {"http://h/m"}},
        {"http://h/list", "audio/x-scpls", &strPLS, true, {"http://h/p"}},
        {"http://h/list", "audio/x-scpls; charset=utf-8", &strPLS, false, {}},
        {"http://h/list", "Application/X-MpegURL", &strM3U, false, {}},
        {"http://h/list.txt", "text/plain", &strM3U, false, {}},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(std::string(c.cpName) + " " + c.cpType);
        ListStream::Trace T;
        RecordingPlaylist List;
        List.AppendEntry(clPlaylistEntry(clAudioTransport::TRANSPORT_WAV, "/old.wav", nullptr, 0, clTrackInfo(), false,
                                         false, false, nullptr));
        // OpenURI takes over the stream and destroys it whether or not it succeeds, so the test
        // must not delete it and looks only at T afterwards.
        EXPECT_EQ(List.OpenURI(new ListStream(c.cpName, c.cpType, *c.pBody, c.pBody->size(), T), false), c.bResult);
        EXPECT_EQ(List.GetLastTrack(), 0u);
        EXPECT_EQ(List.Locations(), c.vecLocations);
        // A stream that is not recognised as a list is stopped and destroyed without a single
        // read.
        EXPECT_EQ(T.bRead, c.bResult);
        EXPECT_TRUE(T.bStopped);
        EXPECT_TRUE(T.bDestroyed);
    }
    RecordingPlaylist None;
    EXPECT_FALSE(None.OpenURI(nullptr, false));
}

TEST(PlaylistOpenURI, SizesThatDoNotFit)
{
    const std::string strBody = "http://h/a\nhttp://h/b\n";
    struct Case
    {
        const char *cpName;
        // What GetSize reports, which need not match the 22 bytes of the body.
        uint64_t uAnnounced;
        bool bRead;
        const char *cpLog;
    };
    const std::vector<Case> Cases = {
        // Nothing announced: an empty text.
        {"no size", 0, false, nullptr},
        {"short body", strBody.size() + 1, true, "#clPlaylist::OpenURI(): clStreamReader::Read() < Data.Size()"},
        // Refused before anything is allocated or read.
        {"3 GiB", uint64_t(3) << 30, false, "#clPlaylist::OpenURI(): clStreamReader::Read() < Data.Size()"},
        {"4 MiB + 1", (uint64_t(4) << 20) + 1, false, "#clPlaylist::OpenURI(): clStreamReader::Read() < Data.Size()"},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        Logged Lines;
        ListStream::Trace T;
        RecordingPlaylist List;
        // The name alone marks the stream as M3U, since the content type is empty.
        EXPECT_FALSE(List.OpenURI(new ListStream("http://h/l.m3u", "", strBody, c.uAnnounced, T), false));
        // In the short body case both lines arrive whole, 22 bytes of 23, and still neither is
        // added.
        EXPECT_TRUE(List.vecCalls.empty());
        // Sizes above the limit log the same text as a short read, so this flag is what tells the
        // two apart.
        EXPECT_EQ(T.bRead, c.bRead);
        EXPECT_TRUE(T.bStopped && T.bDestroyed);
        EXPECT_EQ(Lines.vecLines, c.cpLog ? std::vector<std::string>{c.cpLog} : std::vector<std::string>{});
    }
}

}  // namespace playlistfilestest
