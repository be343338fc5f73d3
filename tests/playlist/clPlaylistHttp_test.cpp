// Lists fetched from a loopback HTTP or HTTPS server: the stream metadata
// from the ICY headers, the secure flag, the size rules and the stream form.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "net/http/clStreamReaderHTTP.h"
#include "playlist/clPlaylist.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/playlist/PlaylistTestSupport.h"

namespace playlisthttptest
{

using namespace playlisttest;

// Answers HEAD and GET with strHeaders, the body's length unless
// bNoLength, and (for GET) strBody; with uAnnounced the length announced
// instead. The GET answer ends the connection in the same send().
HttpTestServer::Script ListScript(const std::string &strBody, const std::string &strHeaders, bool bNoLength = false,
                                  uint64_t uAnnounced = 0)
{
    // The script runs after ListScript has returned, so the lambda captures by copy; references to
    // strBody or strHeaders would dangle.
    return [=](HttpConn &Conn, const std::string &strHead, size_t) {
        std::string strFields = strHeaders;
        // An announced length of 0 means the body's real size. The fields are simply joined, so
        // strHeaders must end each of its own with \r\n.
        if (!bNoLength)
            strFields += "Content-Length: " + std::to_string(uAnnounced != 0 ? uAnnounced : strBody.size()) + "\r\n";
        const std::string strAnswer = Head(200, strFields + "Connection: close\r\n");
        // HEAD gets the same length field as GET but no body, so a reader can learn the size
        // before it asks for the content.
        if (MethodOf(strHead) == "HEAD")
            Conn.Send(strAnswer);
        else
            Conn.SendAndClose(strAnswer + strBody);
    };
}

size_t Gets(HttpTestServer &Server)
{
    size_t sizeGets = 0;
    // The comparison adds 1 for a GET and 0 for any other method, so the HEAD requests do not
    // count.
    for (const std::string &strHead : Server.Requests())
        sizeGets += MethodOf(strHead) == "GET";
    return sizeGets;
}

TEST(PlaylistHttp, IcyHeadersBecomeTheStreamMetadata)
{
    HttpTestServer Server(ListScript("#EXTM3U\nhttp://radio/a\nrel/b.flac\n",
                                     "Content-Type: audio/x-mpegurl\r\nicy-br: 128\r\nicy-name: Radio\r\n"
                                     "icy-genre: Jazz\r\nicy-url: http://radio/\r\nicy-notice1: x\r\n"));
    RecordingPlaylist List;
    EXPECT_TRUE(List.Open(Server.URL("/list.m3u").c_str(), false));
    ASSERT_EQ(List.Locations(), (std::vector<std::string>{"http://radio/a", "rel/b.flac"}));
    // The rate is given in thousands, so 128 becomes "128000". The maps are compared whole, so
    // this also pins that Content-Type and icy-notice1 leave no key behind.
    const std::map<std::string, std::string> mapExpected = {
        {"bitrate", "128000"}, {"song", "Radio"}, {"genre", "Jazz"}, {"performer", "http://radio/"}};
    for (const RecordingPlaylist::Call &c : List.vecCalls)
    {
        EXPECT_FALSE(c.bSecure);
        EXPECT_TRUE(c.bMetadata);
        EXPECT_EQ(c.mapMetadata, mapExpected);
    }
    // A fetched list sets no base folder, and the relative "rel/b.flac" above arrives unchanged.
    EXPECT_EQ(List.BaseDir(), "");

    // A PLS item's title replaces the "icy-name" value.
    HttpTestServer Pls(ListScript("[playlist]\nnumberofentries=2\nfile1=http://r/1\ntitle1=One\nfile2=http://r/2\n",
                                  "icy-name: Radio\r\n"));
    RecordingPlaylist PlsList;
    EXPECT_TRUE(PlsList.Open(Pls.URL("/x.pls").c_str(), false));
    ASSERT_EQ(PlsList.vecCalls.size(), 2u);
    EXPECT_EQ(PlsList.vecCalls[0].mapMetadata, (std::map<std::string, std::string>{{"song", "One"}}));
    // The second item has no title2 line, so it keeps the server's name, while the first shows
    // only "One".
    EXPECT_EQ(PlsList.vecCalls[1].mapMetadata, (std::map<std::string, std::string>{{"song", "Radio"}}));
}

TEST(PlaylistHttp, HttpsMarksEntriesSecure)
{
    TrustTestRoot Trust;
    HttpTestServer Server(ListScript("http://radio/a\nhttps://radio/b\n", "icy-br: 64\r\n"), true);
    RecordingPlaylist List;
    EXPECT_TRUE(List.Open(Server.URL("/list.M3U8").c_str(), false));
    ASSERT_EQ(List.vecCalls.size(), 2u);
    for (const RecordingPlaylist::Call &c : List.vecCalls)
    {
        EXPECT_TRUE(c.bSecure);
        EXPECT_EQ(c.mapMetadata, (std::map<std::string, std::string>{{"bitrate", "64000"}}));
    }
}

TEST(PlaylistHttp, WithoutALengthUpTo4MiBAreRead)
{
    const size_t size4MiB = size_t(4) << 20;
    const std::string strFirst = "http://h/first\n", strInside = "http://h/inside\n", strBeyond = "http://h/beyond\n";
    // The filler is one long comment line. With 15 bytes in strFirst and 16 in strInside, 4194304
    // - 15 - 16 - 2 leaves 4194271 'x', the 2 being the '#' and the line end. The last byte of
    // strInside is then exactly byte 4194304, and strBeyond starts just past the limit.
    std::string strBody = strFirst + "#" + std::string(size4MiB - strFirst.size() - strInside.size() - 2, 'x') + "\n";
    strBody += strInside;
    ASSERT_EQ(strBody.size(), size4MiB);
    strBody += strBeyond;
    HttpTestServer Server(ListScript(strBody, "", true));
    RecordingPlaylist List;
    EXPECT_TRUE(List.Open(Server.URL("/list.m3u").c_str(), false));
    // Reaching the limit is no failure: Open() still returns true and the rest is dropped without
    // an error.
    EXPECT_EQ(List.Locations(), (std::vector<std::string>{"http://h/first", "http://h/inside"}));
}

TEST(PlaylistHttp, ShortBodiesAndHugeLengthsAreRefused)
{
    struct Case
    {
        const char *cpName;
        uint64_t uAnnounced;
        bool bGet;
    };
    // The body has 22 bytes, so announcing 200 leaves the read short. The shift needs the 64-bit
    // operand, because 3 << 30 does not fit a 32-bit int.
    for (const Case &c : {Case{"short body", 200, true}, Case{"3 GiB", uint64_t(3) << 30, false}})
    {
        SCOPED_TRACE(c.cpName);
        HttpTestServer Server(ListScript("http://h/a\nhttp://h/b\n", "", false, c.uAnnounced));
        Logged Lines;
        RecordingPlaylist List;
        const std::string strURL = Server.URL("/list.m3u");
        EXPECT_FALSE(List.Open(strURL.c_str(), false));
        // Both complete lines of the short body did arrive, yet neither is added: the size is
        // checked before any entry is handed on.
        EXPECT_TRUE(List.vecCalls.empty());
        // Comparing the whole vector also demands that exactly one line is logged. Both cases give
        // the same text, so only the count of GET requests below tells them apart.
        EXPECT_EQ(Lines.vecLines, std::vector<std::string>{"#clPlaylist::LoadM3U(\"" + strURL +
                                                              "\"): clStreamReader::Read() < Data.Size()"});
        // A huge list is not even requested.
        EXPECT_EQ(Gets(Server) > 0, c.bGet);
    }
}

TEST(PlaylistHttp, FailedFetchesAreLogged)
{
    // The list itself is served properly with status 200; the rate that is not a number is enough
    // to fail the whole load.
    HttpTestServer BadRate(ListScript("http://h/a\n", "icy-br: fast\r\n"));
    HttpTestServer Missing([](HttpConn &Conn, const std::string &, size_t) {
        Conn.Send(Head(404, "Content-Length: 0\r\nConnection: close\r\n"));
    });
    struct Case
    {
        std::string strURL;
        std::string strDetail;
    };
    for (const Case &c : {Case{BadRate.URL("/l.pls"), "clString::ToUInt(): not an integer"},
                          Case{Missing.URL("/l.m3u"), "clStreamReaderHTTP::"}})
    {
        SCOPED_TRACE(c.strURL);
        Logged Lines;
        RecordingPlaylist List;
        EXPECT_FALSE(List.Open(c.strURL.c_str(), false));
        EXPECT_TRUE(List.vecCalls.empty());
        // The extension selects the loader and so the name in the message: "/l.pls" reports
        // LoadPLS, "/l.m3u" reports LoadM3U.
        const std::string strPrefix =
            std::string(clString(c.strURL.c_str()).CaseEndsWith(".pls") ? "#clPlaylist::LoadPLS(\"" : "#clPlaylist::LoadM3U(\"") +
            c.strURL + "\"): " + c.strDetail;
        ASSERT_EQ(Lines.vecLines.size(), 1u);
        // rfind() with position 0 can match only at the start, so this tests for a prefix.
        // Whatever follows the detail stays open.
        EXPECT_EQ(Lines.vecLines[0].rfind(strPrefix, 0), 0u) << Lines.vecLines[0];
    }
}

TEST(PlaylistHttp, OpenURIByNameAndContentType)
{
    const std::string strM3U = "http://h/m\n";
    const std::string strPLS = "[playlist]\nnumberofentries=1\nfile1=http://h/p\n";
    struct Case
    {
        const char *cpPath;
        const char *cpType;
        const std::string *pBody;
        std::vector<std::string> vecLocations;
    };
    // The name is tried before the type: "/list.pls" is read as PLS although its type says M3U.
    // Without a known extension the type decides, and it must match whole, so "audio/x-scpls;
    // charset=utf-8" is not recognised.
    const std::vector<Case> Cases = {
        {"/list.pls", "application/x-mpegurl", &strPLS, {"http://h/p"}},
        {"/list", "application/x-mpegurl", &strM3U, {"http://h/m"}},
        {"/list", "audio/x-scpls", &strPLS, {"http://h/p"}},
        {"/list", "audio/x-scpls; charset=utf-8", &strPLS, {}},
        {"/list.mp3", "audio/mpeg", &strM3U, {}},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(std::string(c.cpPath) + " " + c.cpType);
        HttpTestServer Server(ListScript(*c.pBody, std::string("Content-Type: ") + c.cpType + "\r\n"));
        RecordingPlaylist List;
        auto *pStream = new clStreamReaderHTTP(Server.URL(c.cpPath).c_str(), true, false);
        // An empty vecLocations stands for a refused stream, so the expected result is derived
        // from it.
        EXPECT_EQ(List.OpenURI(pStream, false), !c.vecLocations.empty());
        EXPECT_EQ(List.Locations(), c.vecLocations);
    }
}

}  // namespace playlisthttptest
