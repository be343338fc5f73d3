#include "net/http/clStreamReaderHTTP.h"
#include "system/clEnvironment.h"
#include "tests/core/Watchdog.h"
#include "tests/net/http/HttpTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// A reader whose waits suit a test: seconds, not the tens of seconds a
// real network needs. The buffered pull waits longer than the receive
// thread, as with the real waits, so that the thread's verdict comes first.
// The probe keeps the real waits.
class TestReader : public clStreamReaderHTTP
{
public:
    explicit TestReader(const std::string &strURL, bool bDirect = false, bool bFreewheel = false,
                        uint32_t uWaitMs = 3000) :
        clStreamReaderHTTP(strURL.c_str(), bDirect, bFreewheel)
    {
        uIdleTimeoutMs = uWaitMs;
        uFirstByteTimeoutMs = 2 * uWaitMs;
        uNextByteTimeoutMs = uWaitMs;
    }
    // Joins the receive thread before this class's part is gone.
    ~TestReader() override { Stop(); }
};

// Reads blocks of sizeBlock until a read delivers nothing.
std::string ReadAll(clStreamReader &Reader, size_t sizeBlock = 4096)
{
    std::string strOut;
    std::vector<char> Block(sizeBlock);
    for (;;)
    {
        const uint64_t uGot = Reader.Read(Block.data(), Block.size());
        if (uGot == 0)
            return strOut;
        strOut.append(Block.data(), size_t(uGot));
    }
}

// How the test's file is served.
struct FileOptions
{
    bool bRanges = true;
    bool bChunked = false;
    // The first GET closes after this many body bytes.
    size_t sizeCutFirst = std::string::npos;
    // Range requests are answered with the whole body and 200.
    bool bIgnoreRange = false;
    // Range requests are answered with 206 and no byte.
    bool bEmptyRange = false;
    // The first range answer closes after this many body bytes.
    size_t sizeCutRanged = std::string::npos;
    // A whole GET answer goes out with the connection's end in one send().
    bool bEndWithBody = false;
};

// Serves strBody at any path: HEAD, GET and "Range: bytes=N-".
HttpTestServer::Script FileScript(const std::string &strBody, FileOptions Opt)
{
    auto spGets = std::make_shared<std::atomic<int>>(0);
    auto spRanged = std::make_shared<std::atomic<int>>(0);
    return [strBody, Opt, spGets, spRanged](HttpConn &Conn, const std::string &strHead, size_t) {
        std::string strHeaders = "Content-Type: audio/x-test\r\n";
        if (Opt.bRanges)
            strHeaders += "Accept-Ranges: bytes\r\n";
        const long long llRange = RangeOf(strHead);
        if (llRange >= 0 && !Opt.bIgnoreRange)
        {
            const size_t sizeFrom = Opt.bEmptyRange ? strBody.size() : size_t(llRange);
            const size_t sizeCount = spRanged->fetch_add(1) == 0 ? Opt.sizeCutRanged : std::string::npos;
            Conn.Send(Head(206, strHeaders + "Content-Range: bytes " + std::to_string(llRange) + "-" +
                                    std::to_string(strBody.size() - 1) + "/" + std::to_string(strBody.size()) +
                                    "\r\nContent-Length: " + std::to_string(strBody.size() - llRange) + "\r\n") +
                      strBody.substr(sizeFrom, sizeCount));
            return;
        }
        if (Opt.bChunked)
            strHeaders += "Transfer-Encoding: chunked\r\n";
        else
            strHeaders += "Content-Length: " + std::to_string(strBody.size()) + "\r\n";
        const std::string strHeadText = Head(200, strHeaders);
        if (MethodOf(strHead) == "HEAD")
            Conn.Send(strHeadText);
        else if (spGets->fetch_add(1) == 0 && Opt.sizeCutFirst != std::string::npos)
            Conn.Send(strHeadText + strBody.substr(0, Opt.sizeCutFirst));
        else if (Opt.bEndWithBody)
            Conn.SendAndClose(strHeadText + (Opt.bChunked ? Chunked(strBody, 7) : strBody));
        else
            Conn.Send(strHeadText + (Opt.bChunked ? Chunked(strBody, 7) : strBody));
    };
}

template <class F>
void ExpectMessage(F fnCall, const std::string &strMessage)
{
    try
    {
        fnCall();
        ADD_FAILURE() << "no exception, expected \"" << strMessage << "\"";
    }
    catch (const std::exception &e)
    {
        EXPECT_EQ(std::string(e.what()), strMessage);
    }
}

TEST(StreamReaderHTTP, SplitsURLs)
{
    struct Case
    {
        const char *cpURL;
        bool bHTTPS;
        const char *cpHostPort;
        const char *cpPath;
    };
    const Case Cases[] = {
        {"http://example.org", false, "example.org:80", "/"},
        {"https://example.org:8443/a?b=c", true, "example.org:8443", "/a?b=c"},
        {"https://example.org/x#frag", true, "example.org:443", "/x#frag"},
        {"http://h:81/", false, "h:81", "/"},
    };
    for (const auto &c : Cases)
    {
        bool bHTTPS = !c.bHTTPS;
        clString HostPort, Path;
        clStreamReaderHTTP::SplitURL(c.cpURL, bHTTPS, HostPort, Path);
        EXPECT_EQ(bHTTPS, c.bHTTPS) << c.cpURL;
        EXPECT_STREQ(HostPort.c_str(), c.cpHostPort) << c.cpURL;
        EXPECT_STREQ(Path.c_str(), c.cpPath) << c.cpURL;
    }
    for (const char *cpBad : {"ftp://example.org/", "HTTP://example.org/", "http:///path", "https://", "example.org"})
    {
        bool bHTTPS;
        clString HostPort, Path;
        ExpectMessage([&] { clStreamReaderHTTP::SplitURL(cpBad, bHTTPS, HostPort, Path); },
                      "clStreamReaderHTTP::SetupURI(): invalid URL");
    }
    ExpectMessage([] { clStreamReaderHTTP("http:///a", false, false); },
                  "clStreamReaderHTTP::clStreamReaderHTTP(): clStreamReaderHTTP::SetupURI(): invalid URL");
}

TEST(StreamReaderHTTP, ParsesResponseLines)
{
    clString Reason;
    EXPECT_EQ(clStreamReaderHTTP::ParseStatusLine("HTTP/1.1 206 Partial Content", Reason), 206u);
    EXPECT_STREQ(Reason.c_str(), "Partial Content");
    ExpectMessage([&] { clStreamReaderHTTP::ParseStatusLine("", Reason); }, "clString::ToUInt(): not an integer");

    clString Name, Value;
    clStreamReaderHTTP::ParseHeaderLine("Location:  http://h/a:b \t", Name, Value);
    EXPECT_STREQ(Name.c_str(), "Location");
    EXPECT_STREQ(Value.c_str(), "http://h/a:b");
    clStreamReaderHTTP::ParseHeaderLine("no colon", Name, Value);
    EXPECT_STREQ(Name.c_str(), "no colon");
    EXPECT_STREQ(Value.c_str(), "");

    struct Case
    {
        const char *cpValue, *cpFirst, *cpLast, *cpSize;
    };
    const Case Cases[] = {
        {"bytes 100-199/1000", "100", "199", "1000"},
        {"bytes */1000", "*", "", "1000"},
        {"bytes 0-99/*", "0", "99", "*"},
        {"bytes", "", "", ""},
    };
    for (const auto &c : Cases)
    {
        clString First, Last, Size;
        clStreamReaderHTTP::ParseContentRange(c.cpValue, First, Last, Size);
        EXPECT_STREQ(First.c_str(), c.cpFirst) << c.cpValue;
        EXPECT_STREQ(Last.c_str(), c.cpLast) << c.cpValue;
        EXPECT_STREQ(Size.c_str(), c.cpSize) << c.cpValue;
    }
}

TEST(StreamReaderHTTP, RequestTextIsExact)
{
    const std::string strBody = RandomBytes(1000, 1);
    HttpTestServer Server(FileScript(strBody, {}));
    TestReader Reader(Server.URL("/a/b.wav?x=1&y=2"));
    EXPECT_EQ(ReadAll(Reader), strBody);
    const std::string strCommon = " /a/b.wav?x=1&y=2 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Server.Port()) +
                                  "\r\nConnection: close\r\nUser-Agent: CalderwynTarvanel/4\r\nAccept: */*\r\n\r\n";
    const auto Requests = Server.Requests();
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[0], "HEAD" + strCommon);
    EXPECT_EQ(Requests[1], "GET" + strCommon);
    EXPECT_STREQ(Reader.GetContentType(), "audio/x-test");
    EXPECT_TRUE(Reader.HasHeader("Accept-Ranges"));
    EXPECT_STREQ(Reader.GetHeader("Content-Length").c_str(), "1000");
    EXPECT_STREQ(Reader.GetHeader("content-length").c_str(), "1000");
    ExpectMessage([&] { Reader.GetHeader("icy-name"); }, "clStreamReaderHTTP::GetHeader(): 'icy-name' not found");
    EXPECT_TRUE(Reader.IsRemote());
}

// The probe's answer as size and seekability.
TEST(StreamReaderHTTP, ProbeLearnsTheSize)
{
    struct Case
    {
        const char *cpHeaders;
        uint64_t uSize;
        bool bSeekable;
    };
    const Case Cases[] = {
        {"Content-Length: 500\r\n", 500, true},
        {"Content-Range: bytes 100-199/1000\r\n", 1000, true},
        {"Content-Range: bytes */1000\r\nContent-Length: 7\r\n", 1000, true},
        {"Content-Range: bytes 0-99/*\r\n", 0, false},
        {"content-length: 500\r\n", 500, true},
        {"Content-Length: 4294967295\r\ntransfermode.dlna.org: streaming\r\n", 0, false},
        {"TransferMode.DLNA.ORG: Interactive\r\nContent-Length: 4294967295\r\n", 4294967295u, false},
        {"Content-Length: 3221225472\r\n", 3221225472u, false},
        {"Content-Length: 900\r\nTransfer-Encoding: chunked\r\n", 0, false},
    };
    for (const auto &c : Cases)
    {
        const std::string strHeaders = c.cpHeaders;
        HttpTestServer Server([&](HttpConn &Conn, const std::string &, size_t) { Conn.Send(Head(200, strHeaders)); });
        TestReader Reader(Server.URL("/"));
        EXPECT_EQ(Reader.GetSize(), c.uSize) << c.cpHeaders;
        EXPECT_EQ(Reader.IsSeekable(), c.bSeekable) << c.cpHeaders;
        EXPECT_STREQ(Reader.GetContentType(), "") << c.cpHeaders;
        if (!c.bSeekable)
            ExpectMessage([&] { Reader.Seek(0); }, "clStreamReaderHTTP::Seek(): not seekable!");
    }
}

TEST(StreamReaderHTTP, ProbeFallsBackToGetAndRefusesErrors)
{
    for (int iRefusal : {400, 403, 405})
    {
        HttpTestServer Server([&](HttpConn &Conn, const std::string &strHead, size_t) {
            Conn.Send(MethodOf(strHead) == "HEAD" ? Head(iRefusal, "") : Head(200, "Content-Length: 10\r\n") + "0123456789");
        });
        TestReader Reader(Server.URL("/f"));
        EXPECT_EQ(Reader.GetSize(), 10u);
        const auto Requests = Server.Requests();
        ASSERT_EQ(Requests.size(), 2u);
        EXPECT_EQ(MethodOf(Requests[0]), "HEAD");
        EXPECT_EQ(MethodOf(Requests[1]), "GET");
        EXPECT_EQ(ReadAll(Reader), "0123456789");
    }
    struct Case
    {
        std::string strAnswer;
        std::string strMessage;
    };
    const Case Cases[] = {
        {Head(404, ""), "clStreamReaderHTTP::clStreamReaderHTTP(): clStreamReaderHTTP::GetHead(): 404"},
        {Head(300, "Location: http://127.0.0.1:1/\r\n"),
         "clStreamReaderHTTP::clStreamReaderHTTP(): clStreamReaderHTTP::GetHead(): 300"},
        {Head(302, "Location: /relative\r\n"),
         "clStreamReaderHTTP::clStreamReaderHTTP(): clStreamReaderHTTP::SetupURI(): invalid URL"},
        {"", "clStreamReaderHTTP::clStreamReaderHTTP(): clString::ToUInt(): not an integer"},
        {Head(200, "Content-Length: many\r\n"),
         "clStreamReaderHTTP::clStreamReaderHTTP(): clString::ToUInt64(): not an integer"},
    };
    for (const auto &c : Cases)
    {
        HttpTestServer Server([&](HttpConn &Conn, const std::string &, size_t) { Conn.Send(c.strAnswer); });
        ExpectMessage([&] { TestReader Reader(Server.URL("/")); }, c.strMessage);
    }
    // The body request needs 200 even where the probe took 204.
    HttpTestServer Server([](HttpConn &Conn, const std::string &strHead, size_t) {
        Conn.Send(Head(MethodOf(strHead) == "HEAD" ? 204 : 503, ""));
    });
    TestReader Reader(Server.URL("/"));
    char c;
    ExpectMessage([&] { Reader.Read(&c, 1); },
                  "clStreamReaderHTTP::StartNL(): clStreamReaderHTTP::MakeRequest(): 503");
    ExpectMessage([&] { Reader.Start(false); },
                  "clStreamReaderHTTP::Start(): clStreamReaderHTTP::StartNL(): clStreamReaderHTTP::MakeRequest(): 503");
}

// /hop/N answers 301 or 302 to /hop/N-1 of the same server, /hop/0 to the
// file server's /final.
HttpTestServer::Script HopScript(std::atomic<uint16_t> &usSelf, const std::string &strTarget)
{
    return [&usSelf, strTarget](HttpConn &Conn, const std::string &strHead, size_t) {
        const int iHop = std::stoi(strHead.substr(strHead.find("/hop/") + 5));
        const std::string strNext =
            iHop == 0 ? strTarget : "http://127.0.0.1:" + std::to_string(usSelf.load()) + "/hop/" + std::to_string(iHop - 1);
        Conn.Send(Head(iHop % 2 == 0 ? 302 : 301, "Content-Length: 0\r\nLocation: " + strNext + "\r\n"));
    };
}

TEST(StreamReaderHTTP, FollowsRedirectsWithinABound)
{
    const std::string strBody = RandomBytes(5000, 2);
    HttpTestServer Target(FileScript(strBody, {}));
    std::atomic<uint16_t> usSelf{0};
    HttpTestServer Hops(HopScript(usSelf, Target.URL("/final")));
    usSelf = Hops.Port();

    // Ten redirects are followed; the location replaces the URI for good.
    TestReader Reader(Hops.URL("/hop/9"));
    EXPECT_EQ(Reader.URI.c_str(), Target.URL("/final"));
    EXPECT_EQ(Reader.GetSize(), strBody.size());
    EXPECT_EQ(ReadAll(Reader), strBody);
    EXPECT_EQ(Hops.Requests().size(), 10u);
    const auto Requests = Target.Requests();
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[0].substr(0, 22), "HEAD /final HTTP/1.1\r\n");
    EXPECT_EQ(Requests[1].substr(0, 21), "GET /final HTTP/1.1\r\n");

    ExpectMessage([&] { TestReader Far(Hops.URL("/hop/10")); },
                  "clStreamReaderHTTP::clStreamReaderHTTP(): clStreamReaderHTTP::GetHead(): too many redirects");
    // A loop ends at the bound as well.
    std::atomic<uint16_t> usLoop{0};
    HttpTestServer SelfLoop([&usLoop](HttpConn &Conn, const std::string &, size_t) {
        Conn.Send(Head(307, "Location: http://127.0.0.1:" + std::to_string(usLoop.load()) + "/again\r\n"));
    });
    usLoop = SelfLoop.Port();
    ExpectMessage([&] { TestReader Circle(SelfLoop.URL("/")); },
                  "clStreamReaderHTTP::clStreamReaderHTTP(): clStreamReaderHTTP::GetHead(): too many redirects");
    EXPECT_EQ(SelfLoop.Requests().size(), 11u);
}

enum class Mode
{
    Threadless,  // no ring size, no freewheel: reads on the caller's thread
    Direct,      // Start(true)
    Buffered,    // a ring smaller than the body
    Fits,        // a ring larger than the body: freewheel delivery
    Freewheel    // the constructor's freewheel flag
};

const char *ModeName(Mode eMode)
{
    switch (eMode)
    {
    case Mode::Threadless:
        return "Threadless";
    case Mode::Direct:
        return "Direct";
    case Mode::Buffered:
        return "Buffered";
    case Mode::Fits:
        return "Fits";
    case Mode::Freewheel:
        return "Freewheel";
    }
    return "?";
}

std::unique_ptr<TestReader> MakeReader(const std::string &strURL, Mode eMode, uint64_t uBodySize,
                                       uint32_t uWaitMs = 3000)
{
    auto spReader = std::make_unique<TestReader>(strURL, false, eMode == Mode::Freewheel, uWaitMs);
    if (eMode == Mode::Direct)
        spReader->Start(true);
    else if (eMode == Mode::Buffered)
        spReader->SetBufferSize(65536, 4096);
    else if (eMode == Mode::Fits)
        spReader->SetBufferSize(uBodySize + 1000, 4096);
    return spReader;
}

const Mode AllModes[] = {Mode::Threadless, Mode::Direct, Mode::Buffered, Mode::Fits, Mode::Freewheel};

// (mode, chunked body, TLS)
class StreamReaderHTTPModes : public testing::TestWithParam<std::tuple<Mode, bool, bool>>
{
};

TEST_P(StreamReaderHTTPModes, DeliversTheWholeBody)
{
    const auto [eMode, bChunked, bTLS] = GetParam();
    std::unique_ptr<TrustTestRoot> spTrust;
    if (bTLS)
        spTrust = std::make_unique<TrustTestRoot>();
    // An odd size, so that no block size divides it and a tail remains.
    const std::string strBody = RandomBytes(300001, 3);
    FileOptions Opt;
    Opt.bChunked = bChunked;
    HttpTestServer Server(FileScript(strBody, Opt), bTLS);
    auto spReader = MakeReader(Server.URL("/body"), eMode, strBody.size());
    EXPECT_EQ(spReader->GetSize(), bChunked ? 0u : strBody.size());
    EXPECT_EQ(spReader->IsSeekable(), !bChunked);
    const std::string strGot = ReadAll(*spReader, 4000);
    EXPECT_EQ(strGot.size(), strBody.size());
    EXPECT_TRUE(strGot == strBody);
    EXPECT_TRUE(spReader->IsEOF());
    EXPECT_EQ(spReader->Tell(), strBody.size());
    if (bTLS)
    {
        const auto Requests = Server.Requests();
        ASSERT_EQ(Requests.size(), 2u);
        EXPECT_EQ(Requests[1], "GET /body HTTP/1.1\r\nHost: localhost:" + std::to_string(Server.Port()) +
                                   "\r\nConnection: close\r\nUser-Agent: CalderwynTarvanel/4\r\nAccept: */*\r\n\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(All, StreamReaderHTTPModes,
                         testing::Combine(testing::ValuesIn(AllModes), testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Mode, bool, bool>> &Info) {
                             return std::string(ModeName(std::get<0>(Info.param))) +
                                    (std::get<1>(Info.param) ? "Chunked" : "Length") +
                                    (std::get<2>(Info.param) ? "TLS" : "Plain");
                         });

class StreamReaderHTTPEachMode : public testing::TestWithParam<Mode>
{
};

// The first GET ends after 1000 of 5000 bytes: with byte ranges the rest is
// asked for from byte 1000, and a server that answers the range with the
// whole body and 200 still gives each byte once, in place.
TEST_P(StreamReaderHTTPEachMode, ResumesAnEarlyClose)
{
    const Mode eMode = GetParam();
    const std::string strBody = RandomBytes(5000, 4);
    for (bool bIgnoreRange : {false, true})
    {
        LogLines Lines;
        FileOptions Opt;
        Opt.sizeCutFirst = 1000;
        Opt.bIgnoreRange = bIgnoreRange;
        HttpTestServer Server(FileScript(strBody, Opt));
        auto spReader = MakeReader(Server.URL("/r"), eMode, strBody.size());
        EXPECT_TRUE(ReadAll(*spReader, 500) == strBody) << bIgnoreRange;
        const auto Requests = Server.Requests();
        ASSERT_EQ(Requests.size(), 3u);
        EXPECT_EQ(RangeOf(Requests[1]), -1);
        EXPECT_EQ(RangeOf(Requests[2]), 1000);
        EXPECT_NE(Requests[2].find("\r\nAccept: */*\r\nRange: bytes=1000-\r\n\r\n"), std::string::npos);
        EXPECT_TRUE(Lines.Has("?Stream of size 5000 terminated at 1000 - retrying with offset"));
    }
    // The ranged answer ends early as well: a second range request follows.
    {
        LogLines Lines;
        FileOptions Opt;
        Opt.sizeCutFirst = 1000;
        Opt.sizeCutRanged = 1500;
        HttpTestServer Server(FileScript(strBody, Opt));
        auto spReader = MakeReader(Server.URL("/r"), eMode, strBody.size());
        EXPECT_TRUE(ReadAll(*spReader, 500) == strBody);
        const auto Requests = Server.Requests();
        ASSERT_EQ(Requests.size(), 4u);
        EXPECT_EQ(RangeOf(Requests[2]), 1000);
        EXPECT_EQ(RangeOf(Requests[3]), 2500);
        EXPECT_TRUE(Lines.Has("?Stream of size 5000 terminated at 2500 - retrying with offset"));
    }
    // Without byte ranges the stream ends short.
    FileOptions Opt;
    Opt.sizeCutFirst = 1000;
    Opt.bRanges = false;
    HttpTestServer Server(FileScript(strBody, Opt));
    auto spReader = MakeReader(Server.URL("/r"), eMode, strBody.size());
    EXPECT_TRUE(ReadAll(*spReader, 500) == strBody.substr(0, 1000));
    EXPECT_EQ(Server.Requests().size(), 2u);
}

// A small body that arrives together with the connection's end (over TLS
// the server's close notify) before the reader asks for it: every mode
// reads each byte, then the end, from the one GET (no byte ranges to
// resume with).
TEST_P(StreamReaderHTTPEachMode, SmallBodyArrivingWithTheEnd)
{
    const Mode eMode = GetParam();
    TrustTestRoot Trust;
    const std::string strBody = RandomBytes(31, 8);
    for (const bool bTLS : {false, true})
        for (const bool bChunked : {false, true})
        {
            SCOPED_TRACE(std::string(bTLS ? "TLS" : "plain") + (bChunked ? ", chunked" : ", length"));
            FileOptions Opt;
            Opt.bChunked = bChunked;
            Opt.bEndWithBody = true;
            Opt.bRanges = false;
            HttpTestServer Server(FileScript(strBody, Opt), bTLS);
            auto spReader = MakeReader(Server.URL("/small"), eMode, strBody.size());
            const std::string strGot = ReadAll(*spReader);
            EXPECT_EQ(strGot.size(), strBody.size());
            EXPECT_TRUE(strGot == strBody);
            EXPECT_TRUE(spReader->IsEOF());
            EXPECT_EQ(Server.Requests().size(), 2u);
        }
}

// A server that stops sending: each mode reports it within its wait.
TEST_P(StreamReaderHTTPEachMode, ReportsAStall)
{
    const Mode eMode = GetParam();
    const std::string strBody = RandomBytes(5000, 5);
    HttpTestServer Server([&](HttpConn &Conn, const std::string &strHead, size_t) {
        const std::string strHeadText = Head(200, "Content-Length: 500000\r\n");
        if (MethodOf(strHead) == "HEAD")
            return Conn.Send(strHeadText);
        Conn.Send(strHeadText + strBody.substr(0, 1000));
        Conn.Hold(5000);
    });
    auto spReader = MakeReader(Server.URL("/s"), eMode, 500000, 300);
    std::vector<char> Block(2000);
    switch (eMode)
    {
    case Mode::Threadless:
    case Mode::Direct:
        ExpectMessage([&] { spReader->Read(Block.data(), Block.size()); }, "clStreamReaderHTTP::Read(): read timeout 2");
        EXPECT_EQ(spReader->Tell(), 1000u);
        break;
    default:
    {
        // The receive thread gives up: what it received comes first, then
        // its error. In freewheel delivery the read's own wait may expire
        // before the thread's.
        std::string strGot, strError;
        for (int i = 0; i < 10 && strError.empty(); i++)
        {
            try
            {
                const uint64_t uGot = spReader->Read(Block.data(), Block.size());
                ASSERT_GT(uGot, 0u) << "a silent end";
                strGot.append(Block.data(), uGot);
            }
            catch (const clXStreamReader &e)
            {
                if (eMode == Mode::Buffered || std::string(e.what()) != "clStreamReaderHTTP::Read(): timeout")
                    strError = e.what();
            }
        }
        EXPECT_TRUE(strGot == strBody.substr(0, 1000));
        EXPECT_EQ(strError, "clStreamReaderHTTP::Read(): read timeout");
        EXPECT_FALSE(spReader->IsEOF());
        break;
    }
    }
    // Stop gives up the connection at once; a new read asks again.
    spReader->Stop();
    EXPECT_EQ(spReader->GetSize(), 0u);
    EXPECT_EQ(spReader->Tell(), 0u);
}

// Seeks are served from the memory copy, in every mode.
TEST_P(StreamReaderHTTPEachMode, SeeksAndSkips)
{
    const Mode eMode = GetParam();
    const std::string strBody = RandomBytes(200000, 6);
    HttpTestServer Server(FileScript(strBody, {}));
    auto spReader = MakeReader(Server.URL("/k"), eMode, strBody.size());
    std::vector<char> Block(3000);
    ASSERT_EQ(spReader->Read(Block.data(), Block.size()), Block.size());
    EXPECT_TRUE(std::string(Block.data(), Block.size()) == strBody.substr(0, 3000));
    // Forward past what has arrived, back, and a skip.
    struct Step
    {
        bool bSkip;
        uint64_t uValue;
        uint64_t uThen;
    };
    const Step Steps[] = {{false, 150000, 150000}, {false, 10, 10}, {true, 100000, 103010}, {false, 0, 0},
                          {true, 196999, 199999}};
    for (const auto &Step : Steps)
    {
        if (Step.bSkip)
            spReader->Skip(Step.uValue);
        else
            spReader->Seek(Step.uValue);
        EXPECT_EQ(spReader->Tell(), Step.uThen);
        const uint64_t uGot = spReader->Read(Block.data(), Block.size());
        const uint64_t uExpected = std::min<uint64_t>(Block.size(), strBody.size() - Step.uThen);
        ASSERT_EQ(uGot, uExpected) << Step.uValue;
        EXPECT_TRUE(std::string(Block.data(), uGot) == strBody.substr(Step.uThen, uGot)) << Step.uValue;
    }
    EXPECT_TRUE(spReader->IsEOF());
    ExpectMessage([&] { spReader->Seek(strBody.size()); }, "clStreamReaderHTTP::Seek(): uOffset >= uSize");
    spReader->Seek(strBody.size() - 1);
    ExpectMessage([&] { spReader->Skip(1); }, "clStreamReaderHTTP::Skip(): uNewPos >= uSize");
    // After Stop the body is fetched again from its start.
    spReader->Stop();
    if (eMode == Mode::Buffered)
        spReader->SetBufferSize(65536, 4096);
    EXPECT_TRUE(ReadAll(*spReader, 4000) == strBody);
    EXPECT_EQ(Server.Requests().size(), 3u);
}


// Seconds since Start.
double SecondsSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Reads blocks until an error or a read that delivers nothing: the bytes
// and the error text ("" for a clean end). A freewheel read's own
// "timeout" (its wait may expire before the receive thread's) reads on.
std::pair<std::string, std::string> ReadToError(clStreamReader &Reader, size_t sizeBlock = 4000)
{
    std::string strOut;
    std::vector<char> Block(sizeBlock);
    for (int iTimeouts = 0;;)
    {
        try
        {
            const uint64_t uGot = Reader.Read(Block.data(), Block.size());
            if (uGot == 0)
                return {strOut, ""};
            strOut.append(Block.data(), size_t(uGot));
        }
        catch (const std::exception &e)
        {
            if (std::string(e.what()) != "clStreamReaderHTTP::Read(): timeout" || ++iTimeouts > 5)
                return {strOut, e.what()};
        }
    }
}

// Header names in any case: the size, type, byte ranges and redirects
// still count.
TEST(StreamReaderHTTP, HeaderNamesIgnoreCase)
{
    const std::string strBody = RandomBytes(3000, 13);
    auto spGets = std::make_shared<std::atomic<int>>(0);
    std::atomic<uint16_t> usSelf{0};
    HttpTestServer Server([&, spGets](HttpConn &Conn, const std::string &strHead, size_t) {
        const long long llRange = RangeOf(strHead);
        if (strHead.find("/moved") != std::string::npos)
            return Conn.Send(Head(302, "location: http://127.0.0.1:" + std::to_string(usSelf.load()) + "/file\r\n"));
        if (llRange >= 0)
            return Conn.Send(Head(206, "CONTENT-RANGE: bytes " + std::to_string(llRange) + "-2999/3000\r\n") +
                             strBody.substr(size_t(llRange)));
        const std::string strHeadText = Head(200, "content-type: audio/x-wav\r\naccept-ranges: bytes\r\n"
                                                  "Content-length: 3000\r\n");
        if (MethodOf(strHead) == "HEAD")
            return Conn.Send(strHeadText);
        // The first body request ends early: a resume needs the byte ranges.
        Conn.Send(strHeadText + strBody.substr(0, spGets->fetch_add(1) == 0 ? 1000 : 3000));
    });
    usSelf = Server.Port();
    TestReader Reader(Server.URL("/moved"));
    EXPECT_EQ(Reader.URI.c_str(), Server.URL("/file"));
    EXPECT_STREQ(Reader.GetContentType(), "audio/x-wav");
    EXPECT_EQ(Reader.GetSize(), 3000u);
    EXPECT_TRUE(Reader.HasHeader("Content-Type"));
    EXPECT_TRUE(Reader.HasHeader("ACCEPT-RANGES"));
    EXPECT_STREQ(Reader.GetHeader("content-length").c_str(), "3000");
    EXPECT_TRUE(ReadAll(Reader, 700) == strBody);
    EXPECT_EQ(RangeOf(Server.Requests().back()), 1000);
    // Python's http.server spelling.
    HttpTestServer Python([](HttpConn &Conn, const std::string &, size_t) {
        Conn.Send(Head(200, "Content-type: audio/mpeg\r\nContent-Length: 0\r\n"));
    });
    TestReader PyReader(Python.URL("/"));
    EXPECT_STREQ(PyReader.GetContentType(), "audio/mpeg");
}

// At most 100 header lines and 64 KiB of head per response.
TEST(StreamReaderHTTP, HeaderTableIsBounded)
{
    auto Lines = [](int iCount, size_t sizeValue) {
        std::string strLines;
        for (int i = 0; i < iCount; i++)
            strLines += "X-Line-" + std::to_string(i) + ": " + std::string(sizeValue, 'v') + "\r\n";
        return strLines;
    };
    struct Case
    {
        std::string strHeaders;
        bool bAccepted;
    };
    const Case Cases[] = {
        {Lines(99, 10) + "Content-Length: 0\r\n", true},
        {Lines(100, 10) + "Content-Length: 0\r\n", false},
        {Lines(20, 3200), true},
        {Lines(21, 3200), false},
        // A flood of distinct lines ends at the bound.
        {Lines(200000, 1), false},
    };
    for (const auto &c : Cases)
    {
        HttpTestServer Server([&](HttpConn &Conn, const std::string &, size_t) { Conn.Send(Head(200, c.strHeaders)); });
        const auto Start = std::chrono::steady_clock::now();
        if (c.bAccepted)
        {
            TestReader Reader(Server.URL("/"));
            EXPECT_TRUE(Reader.HasHeader("X-Line-19"));
        }
        else
            ExpectMessage([&] { TestReader Reader(Server.URL("/")); },
                          "clStreamReaderHTTP::clStreamReaderHTTP(): clStreamReaderHTTP::GetHead(): too many header lines");
        EXPECT_LT(SecondsSince(Start), 60.0);
    }
}

// Buffered reads of any size up to the ring, with the default chunk (the
// whole ring while it is full) and with a set one: every byte arrives
// without the reader and the receive thread waiting on each other (a wait
// that runs out throws "timeout"; one without end trips the watchdog).
TEST(StreamReaderHTTP, BufferedReadsOfEverySizeUpToTheRing)
{
    Watchdog Dog(kHangSeconds, "buffered reads of every size");
    const std::string strBody = RandomBytes(1500007, 14);
    HttpTestServer Server(FileScript(strBody, {}));
    struct Ring
    {
        uint64_t uSize, uChunk;
    };
    for (const Ring &r : {Ring{0, 0}, Ring{262144, 0}, Ring{262144, 26214}, Ring{100000, 90000}})
        for (const size_t sizeRead : {size_t(1), size_t(4000), size_t(65536), size_t(200000), size_t(262144)})
        {
            if (sizeRead > (r.uSize == 0 ? 262144 : r.uSize))
                continue;
            SCOPED_TRACE("ring " + std::to_string(r.uSize) + "/" + std::to_string(r.uChunk) + ", reads of " +
                         std::to_string(sizeRead));
            TestReader Reader(Server.URL("/ring"));
            Reader.SetBufferSize(r.uSize, r.uChunk);
            const std::string strGot = ReadAll(Reader, sizeRead);
            EXPECT_EQ(strGot.size(), strBody.size());
            EXPECT_TRUE(strGot == strBody);
        }
}

// A server that stops in the middle of a TLS record (over plain HTTP: in
// the middle of the body) and holds the connection: every mode gives up
// within its wait, after the bytes that came; Stop and the destructor are
// quick.
TEST_P(StreamReaderHTTPEachMode, StallInsideARecord)
{
    const Mode eMode = GetParam();
    TrustTestRoot Trust;
    const std::string strBody = RandomBytes(100000, 15);
    for (const bool bTLS : {false, true})
    {
        SCOPED_TRACE(bTLS ? "TLS" : "plain");
        // A server per connection that stalls, as each holds its connection.
        auto MakeServer = [&] {
            return std::make_unique<HttpTestServer>(
                [&](HttpConn &Conn, const std::string &strHead, size_t) {
                    const std::string strHeadText = Head(200, "Content-Length: 500000\r\n");
                    if (MethodOf(strHead) == "HEAD")
                        return Conn.Send(strHeadText);
                    Conn.SendCut(strHeadText + strBody);
                    Conn.Hold(30000);
                },
                bTLS);
        };
        auto spServer = MakeServer();
        auto spReader = MakeReader(spServer->URL("/cut"), eMode, 500000, 500);
        auto Start = std::chrono::steady_clock::now();
        const auto [strGot, strError] = ReadToError(*spReader);
        // Well under the 30 s the server holds the connection.
        EXPECT_LT(SecondsSince(Start), 20.0);
        // Without a thread a stall at the start of a read meets the first
        // wait ("read timeout"), one within a read the later one.
        const bool bThreadless = eMode == Mode::Threadless || eMode == Mode::Direct;
        if (!bThreadless || strError != "clStreamReaderHTTP::Read(): read timeout 2")
        {
            EXPECT_EQ(strError, "clStreamReaderHTTP::Read(): read timeout");
        }
        EXPECT_TRUE(strGot == strBody.substr(0, strGot.size()));
        EXPECT_GE(strGot.size(), bTLS ? strBody.size() - 16384 : strBody.size());

        // Stop while the receive thread waits, and a reader destroyed then:
        // both well within the 10 s wait they cut short.
        for (const bool bStop : {true, false})
        {
            auto spStalled = MakeServer();
            auto spStopped = MakeReader(spStalled->URL("/cut"), eMode, 500000, 10000);
            char c;
            ASSERT_EQ(spStopped->Read(&c, 1), 1u);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Start = std::chrono::steady_clock::now();
            if (bStop)
                spStopped->Stop();
            else
                spStopped.reset();
            EXPECT_LT(SecondsSince(Start), 8.0) << (bStop ? "Stop" : "destructor");
        }
    }
}

// A server that accepts and never answers the probe fails construction
// within the idle wait, over plain HTTP and TLS at once.
TEST(StreamReaderHTTP, SilentServerFailsTheProbe)
{
    TrustTestRoot Trust;
    HttpTestServer Plain([](HttpConn &Conn, const std::string &, size_t) { Conn.Hold(30000); });
    HttpTestServer Secure([](HttpConn &Conn, const std::string &, size_t) { Conn.Hold(30000); }, true);
    auto Probe = [](const std::string &strURL) {
        const auto Start = std::chrono::steady_clock::now();
        std::string strError;
        try
        {
            clStreamReaderHTTP Reader(strURL.c_str(), false, false);
        }
        catch (const std::exception &e)
        {
            strError = e.what();
        }
        return std::make_pair(strError, SecondsSince(Start));
    };
    auto PlainResult = std::async(std::launch::async, Probe, Plain.URL("/"));
    const auto SecureResult = Probe(Secure.URL("/"));
    for (const auto &Result : {PlainResult.get(), SecureResult})
    {
        EXPECT_EQ(Result.first, "clStreamReaderHTTP::clStreamReaderHTTP(): clStreamReaderHTTP::GetHead(): timeout");
        EXPECT_GT(Result.second, 9.0);
        EXPECT_LT(Result.second, 25.0);
    }
}

// The first GET closes after 50000 bytes; the range request that should
// resume it is never answered: each mode hands out the 50000 bytes, then
// the resume's failure.
TEST_P(StreamReaderHTTPEachMode, UnansweredResumeDeliversWhatCameFirst)
{
    const Mode eMode = GetParam();
    const std::string strBody = RandomBytes(200000, 16);
    HttpTestServer Server([&](HttpConn &Conn, const std::string &strHead, size_t) {
        const std::string strHeadText = Head(200, "Accept-Ranges: bytes\r\nContent-Length: 200000\r\n");
        if (MethodOf(strHead) == "HEAD")
            return Conn.Send(strHeadText);
        if (RangeOf(strHead) >= 0)
            return Conn.Hold(30000);
        Conn.SendAndClose(strHeadText + strBody.substr(0, 50000));
    });
    auto spReader = MakeReader(Server.URL("/u"), eMode, strBody.size(), 1000);
    const auto Start = std::chrono::steady_clock::now();
    const auto [strGot, strError] = ReadToError(*spReader);
    EXPECT_LT(SecondsSince(Start), 20.0);
    EXPECT_EQ(strGot.size(), 50000u);
    EXPECT_TRUE(strGot == strBody.substr(0, 50000));
    EXPECT_EQ(strError, std::string(eMode == Mode::Threadless || eMode == Mode::Direct ? "" : "clStreamReaderHTTP::Read(): ") +
                            "clStreamReaderHTTP::GetHead(): timeout");
}

// A reset in the middle of the body is resumed like an early close; where
// no resume is possible the reader reports it after the bytes that came.
TEST_P(StreamReaderHTTPEachMode, ResetMidBody)
{
    const Mode eMode = GetParam();
    TrustTestRoot Trust;
    const std::string strBody = RandomBytes(2000011, 17);
    for (const bool bTLS : {false, true})
        for (const bool bRanges : {true, false})
        {
            SCOPED_TRACE(std::string(bTLS ? "TLS" : "plain") + (bRanges ? ", byte ranges" : ", no byte ranges"));
            LogLines Lines;
            auto spGets = std::make_shared<std::atomic<int>>(0);
            HttpTestServer Server([&, spGets](HttpConn &Conn, const std::string &strHead, size_t) {
                const long long llRange = RangeOf(strHead);
                const std::string strRanges = bRanges ? "Accept-Ranges: bytes\r\n" : "";
                if (llRange >= 0)
                    return Conn.Send(Head(206, strRanges + "Content-Range: bytes " + std::to_string(llRange) +
                                                   "-2000010/2000011\r\n") +
                                     strBody.substr(size_t(llRange)));
                const std::string strHeadText = Head(200, strRanges + "Content-Length: 2000011\r\n");
                if (MethodOf(strHead) == "HEAD")
                    return Conn.Send(strHeadText);
                if (spGets->fetch_add(1) > 0)
                    return Conn.Send(strHeadText + strBody);
                Conn.Send(strHeadText + strBody.substr(0, 500000));
                Conn.Hold(200);
                Conn.Reset();
            }, bTLS);
            auto spReader = MakeReader(Server.URL("/reset"), eMode, strBody.size(), 3000);
            const auto Start = std::chrono::steady_clock::now();
            const auto [strGot, strError] = ReadToError(*spReader);
            EXPECT_LT(SecondsSince(Start), 15.0);
            if (bRanges)
            {
                EXPECT_EQ(strError, "");
                EXPECT_EQ(strGot.size(), strBody.size());
                EXPECT_TRUE(strGot == strBody);
                EXPECT_TRUE(Lines.HasPrefix("?Stream of size 2000011 terminated at "));
            }
            else
            {
                EXPECT_NE(strError.find("Connection reset by peer"), std::string::npos) << strError;
                EXPECT_TRUE(strGot == strBody.substr(0, strGot.size()));
            }
        }
}

INSTANTIATE_TEST_SUITE_P(All, StreamReaderHTTPEachMode, testing::ValuesIn(AllModes),
                         [](const testing::TestParamInfo<Mode> &Info) { return ModeName(Info.param); });

TEST(StreamReaderHTTP, FreewheelFromTheEnvironment)
{
    const std::string strBody = RandomBytes(100000, 8);
    HttpTestServer Server(FileScript(strBody, {}));
    struct Case
    {
        const char *cpValue;
        const char *cpLine;
    };
    const Case Cases[] = {{"1", " Stream reader freewheel mode enabled"}, {"0", nullptr}};
    for (const auto &c : Cases)
    {
        clEnvironment::SetValue("TARVANEL_STREAM_FREEWHEEL", c.cpValue, true);
        LogLines Lines;
        TestReader Reader(Server.URL("/e"));
        EXPECT_TRUE(ReadAll(Reader) == strBody) << c.cpValue;
        if (c.cpLine != nullptr)
            EXPECT_TRUE(Lines.Has(c.cpLine));
        else
        {
            EXPECT_FALSE(Lines.Has(" Stream reader freewheel mode enabled"));
            EXPECT_FALSE(Lines.Has(" Stream reader freewheel mode disabled"));
        }
    }
    clEnvironment::Remove("TARVANEL_STREAM_FREEWHEEL");
    // The default ring: a body that fits it is delivered in freewheel mode.
    LogLines Lines;
    TestReader Reader(Server.URL("/e"));
    Reader.SetBufferSize(0, 0);
    EXPECT_TRUE(Lines.Has(" Stream buffer 262144/0"));
    EXPECT_TRUE(ReadAll(Reader) == strBody);
    EXPECT_TRUE(Lines.Has(" Stream reader freewheel mode enabled"));
}

// Buffered delivery: a read larger than the ring is refused once the ring
// is ready; reads within it drain the ring to the last byte.
TEST(StreamReaderHTTP, BufferedReadsAreBoundByTheRing)
{
    const std::string strBody = RandomBytes(600000, 9);
    HttpTestServer Server(FileScript(strBody, {}));
    TestReader Reader(Server.URL("/b"));
    Reader.SetBufferSize(262144, 0);
    std::vector<char> Block(262145);
    ExpectMessage([&] { Reader.Read(Block.data(), Block.size()); }, "clQueue<>::TryPull(): sizeCount > sizeQueue");
    std::string strGot;
    for (uint64_t uGot; (uGot = Reader.Read(Block.data(), 262144)) > 0;)
        strGot.append(Block.data(), uGot);
    EXPECT_TRUE(strGot == strBody);
}

// A size beyond the memory copy's limit is kept whole; the stream plays
// without a memory copy and cannot seek. The server sends only a little.
TEST(StreamReaderHTTP, HugeSizeStreamsWithoutMemoryCopy)
{
    const uint64_t uHuge = 3ull << 30;
    const std::string strPart = RandomBytes(65536, 10);
    for (Mode eMode : {Mode::Threadless, Mode::Buffered, Mode::Freewheel})
    {
        HttpTestServer Server([&](HttpConn &Conn, const std::string &strHead, size_t) {
            const std::string strHeadText = Head(200, "Content-Length: " + std::to_string(uHuge) + "\r\n");
            Conn.Send(MethodOf(strHead) == "HEAD" ? strHeadText : strHeadText + strPart);
        });
        auto spReader = MakeReader(Server.URL("/huge"), eMode, uHuge);
        EXPECT_EQ(spReader->GetSize(), uHuge);
        EXPECT_FALSE(spReader->IsSeekable());
        EXPECT_TRUE(ReadAll(*spReader) == strPart) << ModeName(eMode);
        EXPECT_EQ(spReader->GetSize(), uHuge);
        ExpectMessage([&] { spReader->Skip(1); }, "clStreamReaderHTTP::Skip(): not seekable!");
    }
}

// A server that accepts every range request and sends nothing is asked a
// bounded number of times.
TEST(StreamReaderHTTP, EmptyResumesAreBounded)
{
    const std::string strBody = RandomBytes(4000, 11);
    FileOptions Opt;
    Opt.sizeCutFirst = 1500;
    Opt.bEmptyRange = true;
    HttpTestServer Server(FileScript(strBody, Opt));
    TestReader Reader(Server.URL("/n"));
    std::vector<char> Block(4000);
    // The bytes that came first, then the failure.
    ASSERT_EQ(Reader.Read(Block.data(), Block.size()), 1500u);
    EXPECT_TRUE(std::string(Block.data(), 1500) == strBody.substr(0, 1500));
    EXPECT_FALSE(Reader.IsEOF());
    ExpectMessage([&] { Reader.Read(Block.data(), Block.size()); }, "clStreamReaderHTTP::Read(): too many resumes");
    EXPECT_EQ(Reader.Tell(), 1500u);
    EXPECT_EQ(Server.Requests().size(), 2u + clStreamReaderHTTP::kMaxEmptyResumes);
}

// A plain URL that redirects to HTTPS; the test root is trusted, another
// root is not.
TEST(StreamReaderHTTP, RedirectsToHTTPS)
{
    const std::string strBody = RandomBytes(70000, 12);
    std::string strTarget;
    {
        TrustTestRoot Trust;
        HttpTestServer Secure(FileScript(strBody, {}), true);
        strTarget = Secure.URL("/secure");
        // The reader closes the plain connection when it moves to TLS.
        std::atomic<int> iClosed{-1};
        HttpTestServer Plain([&](HttpConn &Conn, const std::string &, size_t) {
            Conn.Send(Head(302, "Location: " + strTarget + "\r\n"));
            iClosed = Conn.WaitPeerClose(60000) ? 1 : 0;
        });
        TestReader Reader(Plain.URL("/start"));
        EXPECT_EQ(Reader.URI.c_str(), strTarget);
        for (int i = 0; i < 3000 && iClosed < 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(iClosed, 1);
        EXPECT_TRUE(ReadAll(Reader) == strBody);
    }
    HttpTestServer Secure(FileScript(strBody, {}), true);
    try
    {
        TestReader Reader(Secure.URL("/secure"));
        ADD_FAILURE() << "an untrusted server was accepted";
    }
    catch (const clXStreamReader &e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("clStreamReaderHTTP::clStreamReaderHTTP(): clSocketTLS::", 0), 0u)
            << e.what();
    }
}

}  // namespace
