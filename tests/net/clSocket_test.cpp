#include "net/clSocket.h"

#include "NetTestSupport.h"
#include "tests/core/Watchdog.h"
#include "tests/platform/InterruptingSignal.h"

#include <chrono>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <netinet/tcp.h>
#include <pthread.h>
#include <thread>
#include <vector>

namespace
{

std::unique_ptr<clSocketAddr> LoopbackAddr(int iFamily, uint16_t usPort)
{
    if (iFamily == AF_INET)
        return std::make_unique<clSocketAddrIPv4>("127.0.0.1", usPort);
    return std::make_unique<clSocketAddrIPv6>("::1", usPort);
}

double ElapsedMs(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

// A clSocket that shows its handle, for the system's own view of it.
class TestSocket : public clSocket
{
public:
    using clSocket::operator=;
    SOCKET Handle() const { return hSocket; }
    int Option(int iLevel, int iName) const
    {
        int iValue = -1;
        socklen_t uLen = sizeof(iValue);
        EXPECT_EQ(getsockopt(hSocket, iLevel, iName, &iValue, &uLen), 0) << strerror(errno);
        return iValue;
    }
};

// A clSocket connected to a raw descriptor on loopback.
class ConnectedPair : public ::testing::Test
{
protected:
    void SetUp() override { Open(AF_INET); }
    void TearDown() override
    {
        if (Writer.joinable())
            Writer.join();
        if (iPeer >= 0)
            ::close(iPeer);
    }
    void Open(int iFamily)
    {
        Listener = std::make_unique<LoopbackListener>(iFamily);
        Client.Create(iFamily, SOCK_STREAM, 0);
        ASSERT_TRUE(Client.Connect(*LoopbackAddr(iFamily, Listener->Port()), 5000));
        iPeer = Listener->Accept();
    }
    // Sends the parts from the peer, one send each, with a pause between
    // them so they arrive as separate receives.
    void PeerSends(std::vector<std::string> Parts, bool bCloseAfter = false)
    {
        Writer = std::thread([this, Parts = std::move(Parts), bCloseAfter] {
            for (size_t i = 0; i < Parts.size(); ++i)
            {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                SendAll(iPeer, Parts[i]);
            }
            if (bCloseAfter)
                ::shutdown(iPeer, SHUT_WR);
        });
    }
    void WaitForWriter()
    {
        Writer.join();
    }

    Watchdog Guard{kHangSeconds, "clSocket test"};
    std::unique_ptr<LoopbackListener> Listener;
    TestSocket Client;
    int iPeer = -1;
    std::thread Writer;
};

TEST_F(ConnectedPair, RawTransfersBothWays)
{
    EXPECT_TRUE(Client.IsOpen());
    EXPECT_EQ(Client.Write("hello", 5), 5);
    EXPECT_EQ(RecvExactly(iPeer, 5), "hello");
    EXPECT_EQ(Client.Send("abc", 3, 0), 3);
    EXPECT_EQ(RecvExactly(iPeer, 3), "abc");

    SendAll(iPeer, "world");
    ASSERT_TRUE(Client.WaitRead(5000));
    char cBuf[16] = {};
    EXPECT_EQ(Client.Recv(cBuf, 2, MSG_PEEK), 2);
    EXPECT_EQ(std::string(cBuf, 2), "wo");
    EXPECT_EQ(Client.Read(cBuf, sizeof(cBuf)), 5);
    EXPECT_EQ(std::string(cBuf, 5), "world");
    EXPECT_TRUE(Client.WaitWrite(0));

    ::close(iPeer);
    iPeer = -1;
    EXPECT_EQ(Client.Read(cBuf, sizeof(cBuf)), 0);
}

TEST_F(ConnectedPair, WaitsTimeOutInMilliseconds)
{
    for (unsigned uTimeout : {0u, 120u, 1250u})
    {
        const auto Start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Client.WaitRead(uTimeout));
        // A time-out never ends early; 1250 ms is one second and 250 ms.
        EXPECT_GE(ElapsedMs(Start), double(uTimeout) - 1.0) << uTimeout;
        EXPECT_LT(ElapsedMs(Start), double(uTimeout) + 5000.0) << uTimeout;
    }
    SendAll(iPeer, "x");
    EXPECT_TRUE(Client.WaitRead(5000));
}

// A receive time-out ends a receive that gets no byte; one that gets some
// before it (MSG_WAITALL) returns those; a line read fails the same way.
TEST_F(ConnectedPair, ReceiveTimeOutBoundsEveryReceive)
{
    Client.SetRecvTimeout(150);
    char cBuf[16] = {};
    struct Case
    {
        const char *cpMessage;
        std::function<void()> fnCall;
    };
    const Case Cases[] = {
        {"clSocket::Recv(): timeout", [&] { Client.Recv(cBuf, sizeof(cBuf), 0); }},
        {"clSocket::Read(): timeout", [&] { Client.Read(cBuf, sizeof(cBuf)); }},
        {"clSocket::Read(): timeout", [&] {
             clString Line;
             Client.RecvLine(Line);
         }},
    };
    for (const auto &c : Cases)
    {
        const auto Start = std::chrono::steady_clock::now();
        ExpectThrow<clXSocketTimeout>(c.fnCall, c.cpMessage, 0);
        EXPECT_GE(ElapsedMs(Start), 140.0);
        EXPECT_LT(ElapsedMs(Start), 3000.0);
    }
    SendAll(iPeer, "abc");
    EXPECT_EQ(Client.Recv(cBuf, sizeof(cBuf), MSG_WAITALL), 3);
    EXPECT_EQ(std::string(cBuf, 3), "abc");
}

struct LineCase
{
    const char *cpName;
    std::vector<std::string> Parts;  // sent one after the other
    bool bClose;                     // the peer closes after the parts
    std::vector<std::string> Lines;  // what RecvLine returns in turn
};

TEST_F(ConnectedPair, RecvLineTable)
{
    using namespace std::string_literals;
    const LineCase Cases[] = {
        {"CR LF then LF in one segment", {"ab\r\ncd\n"}, false, {"ab", "cd"}},
        {"CR inside a line is dropped", {"a\rb\n"}, false, {"ab"}},
        {"EOT and NUL end lines", {"one\x04two\0three\n"s}, false, {"one", "two", "three"}},
        {"empty lines", {"\n\r\n"}, false, {"", ""}},
        {"line over several receives", {"HEL", "LO\n"}, false, {"HELLO"}},
        {"terminator in a later receive", {"ab", "\r", "\nz\n"}, false, {"ab", "z"}},
        {"peer closes mid-line", {"xyz"}, true, {"xyz", "", ""}},
        {"longest line allowed", {std::string(clSocket::kMaxLine, 'a') + "\r\nend\n"}, false,
         {std::string(clSocket::kMaxLine, 'a'), "end"}},
    };
    for (const LineCase &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        Open(AF_INET);
        PeerSends(c.Parts, c.bClose);
        for (const std::string &strExpected : c.Lines)
        {
            clString Line;
            const int64_t iLength = Client.RecvLine(Line);
            EXPECT_EQ(iLength, int64_t(strExpected.size()));
            EXPECT_EQ(std::string(Line.c_str(), Line.GetLength()), strExpected);
        }
        WaitForWriter();
        ::close(iPeer);
        iPeer = -1;
    }
}

TEST_F(ConnectedPair, LineLongerThanTheLimitThrows)
{
    PeerSends({std::string(clSocket::kMaxLine + 1, 'a') + "\n"});
    clString Line;
    ExpectThrow<clXSocket>([&] { Client.RecvLine(Line); }, "clSocket::GetLine(): line too long", 0);
    WaitForWriter();

    Open(AF_INET);
    PeerSends({std::string(clSocket::kMaxLine / 2, 'b'), std::string(clSocket::kMaxLine, 'c')});
    ExpectThrow<clXSocket>([&] { Client.PeekRecvLine(Line); }, "clSocket::GetLine(): line too long", 0);
}

TEST_F(ConnectedPair, ReadAheadIsServedBeforeTheSocket)
{
    SendAll(iPeer, "line\nrest");
    clString Line;
    EXPECT_EQ(Client.RecvLine(Line), 4);
    SendAll(iPeer, "MORE");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));

    char cBuf[16] = {};
    // A zero-byte read receives nothing; a peek looks past the read-ahead.
    EXPECT_EQ(Client.Read(cBuf, 0), 0);
    EXPECT_EQ(Client.Recv(cBuf, 4, MSG_PEEK), 4);
    EXPECT_EQ(std::string(cBuf, 4), "MORE");
    EXPECT_EQ(Client.Read(cBuf, 2), 2);
    EXPECT_EQ(std::string(cBuf, 2), "re");
    // The rest of the read-ahead, then one receive.
    EXPECT_EQ(Client.Recv(cBuf, sizeof(cBuf), 0), 6);
    EXPECT_EQ(std::string(cBuf, 6), "stMORE");

    SendAll(iPeer, "a\nbc");
    EXPECT_EQ(Client.RecvLine(Line), 1);
    SendAll(iPeer, "d");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The bypass flag leaves the read-ahead for later.
    EXPECT_EQ(Client.Read(cBuf, sizeof(cBuf), true), 1);
    EXPECT_EQ(cBuf[0], 'd');
    EXPECT_EQ(Client.Read(cBuf, 2), 2);
    EXPECT_EQ(std::string(cBuf, 2), "bc");
}

TEST_F(ConnectedPair, PeekRecvLineTakesOnlyTheLine)
{
    SendAll(iPeer, "AB\nCD\nEF");
    clString Line;
    EXPECT_EQ(Client.PeekRecvLine(Line), 2);
    EXPECT_STREQ(Line.c_str(), "AB");
    // Exactly three bytes were taken: the rest is still in the socket.
    char cBuf[16] = {};
    EXPECT_EQ(Client.Recv(cBuf, sizeof(cBuf), MSG_PEEK), 5);
    EXPECT_EQ(std::string(cBuf, 5), "CD\nEF");
    EXPECT_EQ(Client.PeekRecvLine(Line), 2);
    EXPECT_STREQ(Line.c_str(), "CD");

    // Read-ahead of RecvLine is dropped by PeekRecvLine.
    SendAll(iPeer, "\nG\nH\n");
    EXPECT_EQ(Client.RecvLine(Line), 2);
    EXPECT_STREQ(Line.c_str(), "EF");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SendAll(iPeer, "I\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Client.PeekRecvLine(Line), 1);
    EXPECT_STREQ(Line.c_str(), "I");

    // A line over several receives, then the end of the stream.
    PeerSends({"J", "K\n", "L"}, true);
    EXPECT_EQ(Client.PeekRecvLine(Line), 2);
    EXPECT_STREQ(Line.c_str(), "JK");
    EXPECT_EQ(Client.PeekRecvLine(Line), 1);
    EXPECT_STREQ(Line.c_str(), "L");
    EXPECT_EQ(Client.PeekRecvLine(Line), 0);
}

// The bounded form: a line in pieces that ends in time is read as the plain
// form reads it; a line whose end never comes throws once the time is up,
// while the peer keeps the connection open.
TEST_F(ConnectedPair, PeekRecvLineWithinATimeOut)
{
    PeerSends({"<a", "b/>\nrest"});
    clString Line;
    EXPECT_EQ(Client.PeekRecvLine(Line, 5000), 5);
    EXPECT_STREQ(Line.c_str(), "<ab/>");
    WaitForWriter();
    char cBuf[16] = {};
    EXPECT_EQ(Client.Recv(cBuf, sizeof(cBuf), MSG_PEEK), 4);

    SendAll(iPeer, "\n<?xml version=\"1.0\"");
    EXPECT_EQ(Client.PeekRecvLine(Line, 5000), 4);
    EXPECT_STREQ(Line.c_str(), "rest");
    for (unsigned uTimeout : {0u, 300u})
    {
        const auto Start = std::chrono::steady_clock::now();
        ExpectThrow<clXSocket>([&] { Client.PeekRecvLine(Line, uTimeout); },
                               "clSocket::PeekRecvLine(): line not complete in time", 0);
        EXPECT_GE(ElapsedMs(Start), double(uTimeout) - 1.0) << uTimeout;
        EXPECT_LT(ElapsedMs(Start), double(uTimeout) + 5000.0) << uTimeout;
    }
}

TEST_F(ConnectedPair, SendLineAddsALineFeedOnlyWhenNoneIsThere)
{
    const struct
    {
        const char *cpText;
        const char *cpSent;
    } Cases[] = {{"abc", "abc\n"}, {"abc\n", "abc\n"}, {"a\nb", "a\nb"}, {"", "\n"}};
    for (const auto &c : Cases)
    {
        EXPECT_EQ(Client.SendLine(c.cpText), int64_t(strlen(c.cpSent))) << c.cpText;
        EXPECT_EQ(RecvExactly(iPeer, strlen(c.cpSent)), c.cpSent);
    }
    EXPECT_EQ(Client.SendLine(clString("xyz")), 4);
    EXPECT_EQ(RecvExactly(iPeer, 4), "xyz\n");
}

// Signals that reach a thread blocked in a receive or a send (with a receive
// time-out set, where Linux restarts neither) end neither: the data still
// comes through.
TEST_F(ConnectedPair, SignalsDoNotEndABlockedTransfer)
{
    InterruptingSignal Signal;
    Client.SetRecvTimeout(20000);
    std::string strError;
    int64_t iDone = -1;
    const auto Interrupt = [](std::thread &Blocked) {
        for (int i = 0; i < 20; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pthread_kill(Blocked.native_handle(), SIGUSR1);
        }
    };

    char cBuf[8] = {};
    std::thread Reader([&] {
        try
        {
            iDone = Client.Read(cBuf, 5);
        }
        catch (const std::exception &e)
        {
            strError = e.what();
        }
    });
    Interrupt(Reader);
    SendAll(iPeer, "hello");
    Reader.join();
    EXPECT_EQ(strError, "");
    ASSERT_EQ(iDone, 5);
    EXPECT_EQ(std::string(cBuf, 5), "hello");

    // The send buffer filled up first, so the send blocks before it moves a byte.
    const std::string strBlock(4096, 'q');
    int64_t iQueued = 0;
    const int iFlags = fcntl(Client.Handle(), F_GETFL);
    ASSERT_EQ(fcntl(Client.Handle(), F_SETFL, iFlags | O_NONBLOCK), 0);
    try
    {
        for (;;)
            iQueued += Client.Send(strBlock.data(), strBlock.size(), 0);
    }
    catch (const clXSocket &e)
    {
        ASSERT_TRUE(e.GetErrorCode() == EAGAIN || e.GetErrorCode() == EWOULDBLOCK) << e.what();
    }
    ASSERT_EQ(fcntl(Client.Handle(), F_SETFL, iFlags), 0);
    std::thread Sender([&] {
        try
        {
            iDone = Client.Write(strBlock.data(), strBlock.size());
        }
        catch (const std::exception &e)
        {
            strError = e.what();
        }
    });
    Interrupt(Sender);
    EXPECT_EQ(RecvExactly(iPeer, size_t(iQueued)), std::string(size_t(iQueued), 'q'));
    Sender.join();
    EXPECT_EQ(strError, "");
    ASSERT_GT(iDone, 0);
    EXPECT_EQ(RecvExactly(iPeer, size_t(iDone)), std::string(size_t(iDone), 'q'));
}

TEST_F(ConnectedPair, SendToAClosedPeerFailsWithoutSignal)
{
    ::close(iPeer);
    iPeer = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The first send may be taken before the reset arrives; a later one
    // fails with EPIPE or ECONNRESET instead of raising SIGPIPE.
    const std::string strBlock(4096, 'z');
    try
    {
        for (int i = 0; i < 100; ++i)
        {
            Client.Send(strBlock.data(), strBlock.size(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "sends to a closed peer kept succeeding";
    }
    catch (const clXSocket &e)
    {
        EXPECT_TRUE(e.GetErrorCode() == EPIPE || e.GetErrorCode() == ECONNRESET) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("clSocket::Send(): send(): ", 0), 0u) << e.what();
    }
}

TEST_F(ConnectedPair, NagleSwitchSetsNoDelay)
{
    Client.SetNagle(false);
    EXPECT_EQ(Client.Option(IPPROTO_TCP, TCP_NODELAY), 1);
    Client.SetNagle(true);
    EXPECT_EQ(Client.Option(IPPROTO_TCP, TCP_NODELAY), 0);
    const int iSize = 32768;
    Client.SetOption(SOL_SOCKET, SO_RCVBUF, &iSize, sizeof(iSize));
    EXPECT_GE(Client.Option(SOL_SOCKET, SO_RCVBUF), iSize);
}

TEST_F(ConnectedPair, TrafficTypesMarkWithTheirDscp)
{
    // DSCP in the upper six bits of the TOS byte.
    const int Dscp[] = {0x00, 0x08, 0x28, 0x28, 0x38, 0x38};
    for (int iType = 0; iType < 6; ++iType)
    {
        EXPECT_TRUE(Client.AddToQoSFlow(iType)) << iType;
        EXPECT_EQ(Client.Option(IPPROTO_IP, IP_TOS) & 0xFC, Dscp[iType] << 2) << iType;
    }
    EXPECT_FALSE(Client.AddToQoSFlow(6));
    EXPECT_FALSE(Client.AddToQoSFlow(-1));

    if (HasIPv6Loopback())
    {
        Open(AF_INET6);
        EXPECT_TRUE(Client.AddToQoSFlow(3));
        EXPECT_EQ(Client.Option(IPPROTO_IPV6, IPV6_TCLASS), 0x28 << 2);
    }

    // Not connected, or closed: no flow, and no exception.
    clSocket Unconnected;
    EXPECT_FALSE(Unconnected.AddToQoSFlow(3));
    Unconnected.Create(AF_INET, SOCK_STREAM, 0);
    EXPECT_FALSE(Unconnected.AddToQoSFlow(3));
    Client.Close();
    EXPECT_FALSE(Client.AddToQoSFlow(3));
}

TEST_F(ConnectedPair, AssignmentDuplicatesTheHandle)
{
    {
        TestSocket Copy;
        Copy = Client;
        EXPECT_TRUE(Copy.IsOpen());
        EXPECT_NE(Copy.Handle(), Client.Handle());
        Client.Close();
        // The duplicate outlives the original's close.
        EXPECT_EQ(Copy.Write("dup", 3), 3);
        EXPECT_EQ(RecvExactly(iPeer, 3), "dup");
        Client = Copy;
    }
    EXPECT_EQ(Client.Write("again", 5), 5);
    EXPECT_EQ(RecvExactly(iPeer, 5), "again");

    clSocket Closed;
    TestSocket Target;
    ExpectThrow<clXSocket>([&] { Target = Closed; },
                           std::string("clSocket::operator=(): WSADuplicateSocket(): ") + strerror(EBADF), EBADF);
}

TEST(clSocket, ConnectsWithinTheTimeOut)
{
    Watchdog Guard(kHangSeconds, "connect");
    for (int iFamily : LoopbackFamilies())
    {
        LoopbackListener Listener(iFamily);
        clSocket Socket;
        Socket.Create(iFamily, SOCK_STREAM, 0);
        EXPECT_TRUE(Socket.Connect(*LoopbackAddr(iFamily, Listener.Port()), 5000));
        const int iPeer = Listener.Accept();
        // The socket is blocking again after the connect.
        SendAll(iPeer, "ok");
        char cBuf[2];
        EXPECT_EQ(Socket.Read(cBuf, 2), 2);
        ::close(iPeer);
    }
    // A datagram socket connects at once, with no wait even at time-out 0.
    clSocket Datagram;
    Datagram.Create(AF_INET, SOCK_DGRAM, 0);
    EXPECT_TRUE(Datagram.Connect(clSocketAddrIPv4("127.0.0.1", 9), 0));
}

TEST(clSocket, RefusedConnectIsASocketError)
{
    // A port that was bound and released has no listener.
    uint16_t usPort = 0;
    {
        LoopbackListener Gone;
        usPort = Gone.Port();
    }
    clSocket Socket;
    Socket.Create(AF_INET, SOCK_STREAM, 0);
    ExpectThrow<clXSocketError>([&] { Socket.Connect(clSocketAddrIPv4("127.0.0.1", usPort), 5000); },
                                "clSocket::WaitReadWrite(): socket error", 0);
}

TEST(clSocket, ConnectToAFullBacklogTimesOut)
{
    Watchdog Guard(kHangSeconds, "full backlog");
    // A listener that never accepts drops further attempts once its queue
    // is full, so they stay unanswered.
    LoopbackListener Listener(AF_INET, 0);
    std::vector<std::unique_ptr<clSocket>> Sockets;
    bool bTimedOut = false;
    for (int i = 0; i < 64 && !bTimedOut; ++i)
    {
        Sockets.push_back(std::make_unique<clSocket>());
        Sockets.back()->Create(AF_INET, SOCK_STREAM, 0);
        const auto Start = std::chrono::steady_clock::now();
        bTimedOut = !Sockets.back()->Connect(clSocketAddrIPv4("127.0.0.1", Listener.Port()), 300);
        if (bTimedOut)
        {
            EXPECT_GE(ElapsedMs(Start), 299.0);
        }
    }
    ASSERT_TRUE(bTimedOut);
    // The socket stays open with its attempt pending.
    EXPECT_TRUE(Sockets.back()->IsOpen());
}

TEST(clSocket, ClosedObjectReportsEachCall)
{
    const std::string strBadFD = strerror(EBADF);
    clSocket Socket;
    EXPECT_FALSE(Socket.IsOpen());
    ExpectThrow<clXSocket>([&] { Socket.Connect(clSocketAddrIPv4("127.0.0.1", 1), 10); },
                           "clSocket::SetBlocking(): ioctlsocket(FIONBIO): " + strBadFD, EBADF);
    ExpectThrow<clXSocket>([&] { Socket.WaitRead(0); }, "clSocket::WaitRead(): invalid handle", 0);
    ExpectThrow<clXSocket>([&] { Socket.WaitWrite(0); }, "clSocket::WaitWrite(): invalid handle", 0);
    char cBuf[4];
    ExpectThrow<clXSocket>([&] { Socket.Read(cBuf, 4); }, "clSocket::Read(): recv(): " + strBadFD, EBADF);
    ExpectThrow<clXSocket>([&] { Socket.Write(cBuf, 4); }, "clSocket::Write(): send(): " + strBadFD, EBADF);
    ExpectThrow<clXSocket>([&] { Socket.Recv(cBuf, 4, 0); }, "clSocket::Recv(): recv(): " + strBadFD, EBADF);
    ExpectThrow<clXSocket>([&] { Socket.Send(cBuf, 4, 0); }, "clSocket::Send(): send(): " + strBadFD, EBADF);
    ExpectThrow<clXSocket>([&] { Socket.Bind(clSocketAddrIPv4("127.0.0.1", 0)); },
                           "clSocket::Bind(): bind(): " + strBadFD, EBADF);
    ExpectThrow<clXSocket>([&] { Socket.SetNagle(false); },
                           "clSocket::SetNagle(): clSocket::SetOption(): setsockopt(..., 6,1, ...): " + strBadFD, 0);
    const int iOn = 1;
    ExpectThrow<clXSocket>([&] { Socket.SetOption(SOL_SOCKET, SO_KEEPALIVE, &iOn, sizeof(iOn)); },
                           "clSocket::SetOption(): setsockopt(..., 1,9, ...): " + strBadFD, EBADF);
    ExpectThrow<clXSocket>([&] { Socket.Create(AF_INET, 12345, 0); },
                           std::string("clSocket::Create(): socket(): ") + strerror(EINVAL), EINVAL);
    Socket.Close();
    Socket.Close();
}

TEST(clSocket, BindToATakenPortFails)
{
    LoopbackListener Listener;
    clSocket Socket;
    Socket.Create(AF_INET, SOCK_STREAM, 0);
    ExpectThrow<clXSocket>([&] { Socket.Bind(clSocketAddrIPv4("127.0.0.1", Listener.Port())); },
                           std::string("clSocket::Bind(): bind(): ") + strerror(EADDRINUSE), EADDRINUSE);
}

TEST(clSocket, FailedCloseReleasesTheHandle)
{
    // A descriptor number above any the process may hold.
    const clSocket::SOCKET hNever = INT_MAX - 1;
    {
        clSocket Socket;
        Socket.Attach(hNever);
        EXPECT_TRUE(Socket.IsOpen());
        ExpectThrow<clXSocket>([&] { Socket.Close(); },
                               std::string("clSOcket::Close(): closesocket(): ") + strerror(EBADF), EBADF);
        EXPECT_FALSE(Socket.IsOpen());
        Socket.Close();
    }
    {
        // The destructor lets no exception escape.
        clSocket Socket;
        Socket.Attach(hNever);
    }
}

TEST(clSocket, DatagramsCarryTheirSourceAddress)
{
    Watchdog Guard(kHangSeconds, "datagrams");
    for (int iFamily : LoopbackFamilies())
    {
        SCOPED_TRACE(iFamily);
        clSocket Receiver;
        clSocket Sender;
        Receiver.Create(iFamily, SOCK_DGRAM, 0);
        Sender.Create(iFamily, SOCK_DGRAM, 0);
        Receiver.Bind(*LoopbackAddr(iFamily, 0));
        Sender.Bind(*LoopbackAddr(iFamily, 0));
        // The ports the system chose.
        sockaddr_storage Bound{};
        socklen_t uLen = sizeof(Bound);
        TestSocket View;
        View = Receiver;
        ASSERT_EQ(getsockname(View.Handle(), reinterpret_cast<sockaddr *>(&Bound), &uLen), 0);
        std::unique_ptr<clSocketAddr> pTarget = LoopbackAddr(iFamily, 0);
        pTarget->Set(reinterpret_cast<sockaddr *>(&Bound), uLen);

        EXPECT_EQ(Sender.SendTo("ping", 4, 0, pTarget->GetSockAddr(), pTarget->GetSockAddrLen()), 4);
        ASSERT_TRUE(Receiver.WaitRead(5000));
        std::unique_ptr<clSocketAddr> pFrom = iFamily == AF_INET
                                                  ? std::unique_ptr<clSocketAddr>(new clSocketAddrIPv4)
                                                  : std::unique_ptr<clSocketAddr>(new clSocketAddrIPv6);
        int iFromLen = pFrom->GetSockAddrLen();
        char cBuf[16] = {};
        EXPECT_EQ(Receiver.RecvFrom(cBuf, sizeof(cBuf), 0, pFrom->GetSockAddr(), &iFromLen), 4);
        EXPECT_EQ(std::string(cBuf, 4), "ping");
        EXPECT_EQ(iFromLen, pFrom->GetSockAddrLen());
        EXPECT_STREQ(pFrom->AsString().c_str(), iFamily == AF_INET ? "127.0.0.1" : "::1");
        EXPECT_NE(std::string(pFrom->AsStringPort().c_str()), std::string(pTarget->AsStringPort().c_str()));
    }
    clSocket Closed;
    char cBuf[4];
    ExpectThrow<clXSocket>([&] { Closed.RecvFrom(cBuf, 4, 0, nullptr, nullptr); },
                           std::string("clSocket::RecvFrom(): recvfrom(): ") + strerror(EBADF), EBADF);
    ExpectThrow<clXSocket>([&] { Closed.SendTo(cBuf, 4, 0, nullptr, 0); },
                           std::string("clSocket::SendTo(): sendto(): ") + strerror(EBADF), EBADF);
}

}  // namespace
