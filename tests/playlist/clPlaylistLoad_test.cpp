// Lists that load through the playlist's own AddFile and AddURI: real audio
// files from the reference tools, local and remote lists, nesting and the
// cover of a remote list, entries added by nested lists, local lists above
// 4 MiB, addresses of FIFOs and folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "net/stream/clStreamReaderFile.h"

#include "playlist/clPlaylist.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/playlist/PlaylistTestSupport.h"
#include "tests/system/TempFolder.h"

namespace playlistloadtest
{

using namespace playlisttest;

// Serves strBody as strType for HEAD and GET; uAnnounced replaces the length.
HttpTestServer::Script TypedList(const std::string &strBody, const std::string &strType, uint64_t uAnnounced = 0)
{
    return [=](HttpConn &Conn, const std::string &strHead, size_t) {
        const std::string strAnswer =
            Head(200, "Content-Type: " + strType + "\r\nContent-Length: " +
                          std::to_string(uAnnounced != 0 ? uAnnounced : strBody.size()) + "\r\nConnection: close\r\n");
        Conn.Send(MethodOf(strHead) == "HEAD" ? strAnswer : strAnswer + strBody);
    };
}

TEST_F(PlaylistFiles, AddFileOfAListAddsItsEntries)
{
    TempFolder Lists;
    Lists.WriteFile("l.M3U8", "#EXTM3U\r\n" + Path("a.wav") + "\r\n" + Path("f.flac") + "\r\n");
    Lists.WriteFile("l.pls", "[playlist]\nnumberofentries=2\nfile1=" + Path("g.wv") + "\ntitle1=Ignored\nfile2=" +
                                 Path("h.mp3") + "\n");
    TestPlaylist List;
    EXPECT_TRUE(List.AddFile(Lists.Path("l.M3U8").c_str()));
    EXPECT_TRUE(List.AddFile(Lists.Path("l.pls").c_str()));
    ASSERT_EQ(List.Count(), 4u);
    const std::vector<Fixture> Expected = {{clAudioTransport::TRANSPORT_WAV, "a.wav", 44100, 2},
                                           {clAudioTransport::TRANSPORT_FLAC, "f.flac", 48000, 2},
                                           {clAudioTransport::TRANSPORT_WV, "g.wv", 88200, 2},
                                           {clAudioTransport::TRANSPORT_MP3, "h.mp3", 44100, 2}};
    for (uint32_t i = 0; i < Expected.size(); i++)
    {
        SCOPED_TRACE(Expected[i].strName);
        EXPECT_EQ(List.At(i + 1).uiType, Expected[i].uiType);
        EXPECT_EQ(List.Entry(i + 1), "file://" + Path(Expected[i].strName));
        EXPECT_EQ(List.GetTrackRate(i + 1), Expected[i].uRate);
        EXPECT_EQ(List.GetTrackName(i + 1), nullptr);
    }
    // An empty list adds nothing.
    Lists.WriteFile("empty.m3u", "#EXTM3U\n");
    EXPECT_FALSE(List.AddFile(Lists.Path("empty.m3u").c_str()));
    EXPECT_EQ(List.Count(), 4u);
}

TEST_F(PlaylistFiles, AListOfTheTempTreeLoadsEndToEndThroughOpen)
{
    TempFolder Tree;
    std::filesystem::create_directories(Tree.Path("sub"));
    std::filesystem::copy_file(Path("b.wav"), Tree.Path("sub/b.wav"));
    std::filesystem::copy_file(Path("f.flac"), Tree.Path("f.flac"));
    Tree.WriteFile("top.m3u", "\xEF\xBB\xBF#EXTM3U\r\nsub/b.wav\r\nsub/inner.pls\r\n  f.flac  \r\n" + Path("g.wv"));
    Tree.WriteFile("sub/inner.pls", "[Playlist]\r\nNumberOfEntries=2\r\nFile1=b.wav\r\nFile2=missing.wav\r\n");
    Tree.WriteFile("sub/f.flac", "not audio");
    Logged Lines;
    TestPlaylist List;
    List.Add(clAudioTransport::TRANSPORT_WAV, Path("a.wav"));
    ASSERT_TRUE(List.Open(Tree.Path("top.m3u").c_str(), false));
    ASSERT_EQ(List.Count(), 4u);
    EXPECT_EQ(List.Entry(1), "file://" + Tree.Path("sub/b.wav"));
    EXPECT_EQ(List.Entry(2), "file://" + Tree.Path("sub/b.wav"));
    EXPECT_EQ(List.Entry(3), "file://" + Tree.Path("f.flac"));
    EXPECT_EQ(List.Entry(4), "file://" + Path("g.wv"));
    EXPECT_TRUE(List.CurrentRate() == 48000u);
    ASSERT_TRUE(List.SetTrack(3));
    EXPECT_EQ(List.GetSampleRate(), 48000u);
    std::vector<uint8_t> vecBlock(List.GetBlockSize());
    EXPECT_GT(List.Read(vecBlock.data(), 1), 0u);
    ASSERT_TRUE(List.Next());
    EXPECT_EQ(List.GetSampleRate(), 88200u);
    // The missing item went to AddURI, which could not open it.
    EXPECT_TRUE(Lines.Has("clPlaylist::AddURI(\"missing.wav\"): "));
}

TEST_F(PlaylistFiles, ARemoteListGivesTheCoverToItsLastEntry)
{
    HttpTestServer Three(TypedList(Path("a.wav") + "\n" + Path("b.wav") + "\n" + Path("f.flac") + "\n",
                                   "application/x-mpegurl"));
    HttpTestServer Nothing(TypedList("#EXTM3U\n", "application/x-mpegurl"));
    clXmlElement Metadata("metadata");
    Metadata.SetAttribute("cover", "http://covers/album-front.jpg");
    TestPlaylist List;
    EXPECT_TRUE(List.AddURI(Three.URL("/list").c_str(), false, false, &Metadata, false, false));
    ASSERT_EQ(List.Count(), 3u);
    EXPECT_EQ(List.GetTrackPictureType(1), clTrackInfo::PICTURE_NONE);
    EXPECT_EQ(List.GetTrackPictureType(2), clTrackInfo::PICTURE_NONE);
    EXPECT_EQ(List.GetTrackPictureType(3), clTrackInfo::PICTURE_LINK);
    EXPECT_STREQ(reinterpret_cast<const char *>(List.GetTrackPicture(3)), "http://covers/album-front.jpg");
    EXPECT_FALSE(List.AddURI(Nothing.URL("/list.m3u").c_str(), false, false, &Metadata, false, false));
    EXPECT_EQ(List.Count(), 3u);
}

TEST_F(PlaylistFiles, RemoteListsThatDoNotFitOrNameThemselves)
{
    HttpTestServer Huge(TypedList(Path("a.wav") + "\n", "audio/x-scpls", uint64_t(3) << 30));
    HttpTestServer Empty(TypedList("", "application/x-mpegurl"));
    std::string strSelf;
    HttpTestServer Self([&](HttpConn &Conn, const std::string &strHead, size_t) {
        TypedList(strSelf + "\n" + Path("a.wav") + "\n", "application/x-mpegurl")(Conn, strHead, 0);
    });
    strSelf = Self.URL("/self.m3u");
    for (const std::string &strURL : {Huge.URL("/l.pls"), Empty.URL("/l.m3u")})
    {
        SCOPED_TRACE(strURL);
        Logged Lines;
        TestPlaylist List;
        EXPECT_FALSE(List.AddURI(strURL.c_str(), false, false, nullptr, false, false));
        EXPECT_EQ(List.Count(), 0u);
        EXPECT_TRUE(Lines.Has(("clPlaylist::AddURI(\"" + strURL + "\"): clStreamReader::Read() < Data.Size()").c_str()));
    }
    TestPlaylist List;
    EXPECT_TRUE(List.Open(strSelf.c_str(), false));
    EXPECT_EQ(List.Count(), 1u);
}

TEST_F(PlaylistFiles, RemoteListsNestAtMostEightDeep)
{
    // /lN.m3u names /l(N+1).m3u and a file.
    std::string strBase;
    HttpTestServer Chain([&](HttpConn &Conn, const std::string &strHead, size_t) {
        const size_t sizeAt = strHead.find(" /l") + 3;
        const int iLevel = std::stoi(strHead.substr(sizeAt));
        TypedList(strBase + "/l" + std::to_string(iLevel + 1) + ".m3u\n" + Path("a.wav") + "\n",
                  "application/x-mpegurl")(Conn, strHead, 0);
    });
    strBase = Chain.URL("");
    Logged Lines;
    TestPlaylist List;
    EXPECT_TRUE(List.Open((strBase + "/l0.m3u").c_str(), false));
    EXPECT_EQ(List.Count(), 8u);
    EXPECT_TRUE(Lines.Has(("#clPlaylist::AddURI(\"" + strBase + "/l8.m3u\"): nesting too deep").c_str()));
}

// The lines "audio:<strPrefix><i>" for i below uCount: entries that cost
// no probing.
std::string CaptureLines(const std::string &strPrefix, uint32_t uCount)
{
    std::string strText;
    for (uint32_t i = 0; i < uCount; i++)
        strText += "audio:" + strPrefix + std::to_string(i) + "\n";
    return strText;
}

// Lists read from inside a list add 100000 entries in all; then the whole
// load stops, logged, keeping what it added (the outer list's own entries
// included). One list alone has no cap, and the count starts afresh with
// the next load.
TEST(PlaylistNesting, ListsInsideAListAddAtMostAHundredThousand)
{
    TempFolder Lists;
    Lists.WriteFile("leaf.m3u", CaptureLines("leaf", 1000));
    std::string strMid;
    for (int i = 0; i < 60; i++)
        strMid += "leaf.m3u\n";
    Lists.WriteFile("mid.m3u", strMid);
    Lists.WriteFile("top.m3u", "audio:first\nmid.m3u\nmid.m3u\naudio:after\n");
    Lists.WriteFile("single.m3u", CaptureLines("one", 100050));
    {
        Logged Lines;
        TestPlaylist List;
        EXPECT_TRUE(List.Open(Lists.Path("top.m3u").c_str(), false));
        ASSERT_EQ(List.Count(), 100001u);
        EXPECT_EQ(List.Entry(1), "audio:first");
        EXPECT_EQ(List.Entry(100001), "audio:leaf999");
        EXPECT_TRUE(Lines.Has("?clPlaylist: lists inside a list added 100000 entries; the rest is not loaded"));
        // A new load counts afresh.
        EXPECT_TRUE(List.AddFile(Lists.Path("leaf.m3u").c_str()));
        EXPECT_EQ(List.Count(), 101001u);
    }
    Logged Lines;
    TestPlaylist List;
    EXPECT_TRUE(List.Open(Lists.Path("single.m3u").c_str(), false));
    EXPECT_EQ(List.Count(), 100050u);
    EXPECT_TRUE(Lines.vecLines.empty());
}

// A local list above 4 MiB loads through OpenURI as through Open: only a
// fetched list is capped.
TEST(PlaylistNesting, LocalListAboveFourMiBLoadsThroughItsStream)
{
    TempFolder Lists;
    const std::string strText = "audio:a\n#" + std::string(size_t(4) << 20, 'x') + "\naudio:b\n";
    Lists.WriteFile("big.m3u", strText);
    TestPlaylist ByPath;
    EXPECT_TRUE(ByPath.Open(Lists.Path("big.m3u").c_str(), false));
    for (const bool bDirect : {false, true})
    {
        SCOPED_TRACE(bDirect);
        TestPlaylist ByStream;
        EXPECT_TRUE(ByStream.OpenURI(new clStreamReaderFile(Lists.Path("big.m3u").c_str(), bDirect), false));
        ASSERT_EQ(ByStream.Count(), 2u);
        EXPECT_EQ(ByStream.Entry(1), ByPath.Entry(1));
        EXPECT_EQ(ByStream.Entry(2), ByPath.Entry(2));
    }
    ASSERT_EQ(ByPath.Count(), 2u);
    // Named by a "file:" address in a list, it loads whole too.
    Lists.WriteFile("outer.m3u", "file:" + Lists.Path("big.m3u") + "\n");
    TestPlaylist Outer;
    EXPECT_TRUE(Outer.Open(Lists.Path("outer.m3u").c_str(), false));
    EXPECT_EQ(Outer.Count(), 2u);
}

// fn() on a thread of its own; empty when it has not returned within a minute
// (a writer on the FIFO strFifo then lets it go on).
std::optional<bool> WithinAMinute(const std::function<bool()> &fn, const std::string &strFifo)
{
    auto Done = std::async(std::launch::async, fn);
    if (Done.wait_for(std::chrono::minutes(1)) == std::future_status::ready)
        return Done.get();
    const int iFd = ::open(strFifo.c_str(), O_RDWR);
    Done.wait();
    ::close(iFd);
    return std::nullopt;
}

// Addresses of something other than a regular file are refused at once: a
// FIFO (whose opening would wait for a writer for good) and a folder, as a
// path, a "file:" or "file://" address, or a "file:" line of a list.
TEST(PlaylistNesting, AddressesOfFIFOsAndFoldersAreRefused)
{
    TempFolder Files;
    const std::string strFifo = Files.Path("pipe.flac");
    ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
    std::filesystem::create_directory(Files.Path("folder.flac"));
    Files.WriteFile("list.m3u", "file:" + strFifo + "\n");
    const std::vector<std::string> Addresses = {strFifo, "file:" + strFifo, "file://" + strFifo,
                                                "file:" + Files.Path("folder.flac")};
    for (const std::string &strAddress : Addresses)
    {
        SCOPED_TRACE(strAddress);
        Logged Lines;
        TestPlaylist List;
        const std::optional<bool> Added = WithinAMinute(
            [&] { return List.AddURI(strAddress.c_str(), false, false, nullptr, false, false); }, strFifo);
        ASSERT_TRUE(Added.has_value()) << "the address blocked the adding";
        EXPECT_FALSE(*Added);
        EXPECT_EQ(List.Count(), 0u);
        EXPECT_TRUE(Lines.Has(("#clPlaylist::AddURI(\"" + strAddress + "\"): not a regular file").c_str()));
    }
    TestPlaylist List;
    const std::optional<bool> Loaded =
        WithinAMinute([&] { return List.Open(Files.Path("list.m3u").c_str(), false); }, strFifo);
    ASSERT_TRUE(Loaded.has_value()) << "the list blocked its loading";
    EXPECT_FALSE(*Loaded);
}

}  // namespace playlistloadtest
