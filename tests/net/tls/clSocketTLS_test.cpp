#include "net/tls/clSocketTLS.h"

#include "tests/net/tls/TlsTestSupport.h"

#include <botan/tls_alert.h>

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

const std::string kRejected = "clSocketTLS::Negotiate(): clSocketTLS::tls_verify_cert_chain(): ";

std::string Pattern(size_t sizeCount)
{
    std::string strBytes(sizeCount, '\0');
    for (size_t i = 0; i < sizeCount; ++i)
        strBytes[i] = char((i * 131 + i / 251) & 0xFF);
    return strBytes;
}

// Reads exactly sizeCount bytes through Recv calls of the sizes given in
// turn (repeated); stops early at a 0.
std::string RecvInSteps(clSocketTLS &Socket, size_t sizeCount, const std::vector<size_t> &Steps)
{
    std::string strBytes;
    for (size_t i = 0; strBytes.size() < sizeCount; ++i)
    {
        std::vector<char> Buffer(std::min(Steps[i % Steps.size()], sizeCount - strBytes.size()));
        const int64_t iGot = Socket.Recv(Buffer.data(), Buffer.size(), 0);
        EXPECT_LE(uint64_t(iGot), Buffer.size());
        if (iGot <= 0)
            break;
        strBytes.append(Buffer.data(), size_t(iGot));
    }
    return strBytes;
}

// A TLS session of a clSocketTLS with a Botan server that runs fnServe
// once the handshake is done. The socket goes first, so the server sees
// the connection end before it is joined.
struct BotanSession
{
    explicit BotanSession(std::function<void(BotanServerPeer &)> fnServe) :
        Server(std::move(fnServe))
    {
        ConnectTo(Socket, Server.Port());
        Socket.StartSession("localhost", Server.Port(), 2000);
    }
    TrustTestRoot Trust;
    BotanServerThread Server;
    clSocketTLS Socket;
};

struct TrustCase
{
    const char *cpName;
    std::vector<std::string> Args;  // s_server's certificate options
    const char *cpHost;
    std::string strError;  // empty: accepted
};

void PrintTo(const TrustCase &Case, std::ostream *pStream)
{
    *pStream << Case.cpName;
}

class TrustTest : public ::testing::TestWithParam<TrustCase>
{
protected:
    TrustTestRoot Trust;
};

std::vector<std::string> ServerFiles(const std::string &strName, bool bChain = true)
{
    const TestPKI &PKI = TestPKI::Get();
    std::vector<std::string> Args = {"-cert", PKI.Path(strName + ".pem"), "-key", PKI.Path(strName + ".key")};
    if (bChain)
        Args.insert(Args.end(), {"-cert_chain", PKI.Path("inter.pem")});
    return Args;
}

std::vector<std::string> With(std::vector<std::string> Args, const std::vector<std::string> &More)
{
    Args.insert(Args.end(), More.begin(), More.end());
    return Args;
}

// Accepted connections carry data both ways, checked on the server's side
// by openssl; refused ones fail the handshake with the verdict's text.
TEST_P(TrustTest, ServerChainVerdict)
{
    const TrustCase &Case = GetParam();
    OpenSSLServer Server(Case.Args);
    clSocketTLS Socket;
    ConnectTo(Socket, Server.Port());
    if (!Case.strError.empty())
    {
        ExpectThrow<clXSocketTLS>([&] { Socket.StartSession(Case.cpHost, Server.Port(), 2000); }, Case.strError, 0);
        EXPECT_FALSE(Server.Output().find("CIPHER is") != std::string::npos);
        return;
    }
    Socket.StartSession(Case.cpHost, Server.Port(), 2000);
    ASSERT_TRUE(Socket.IsOpen());
    Socket.SendLine("hello from the client");
    ASSERT_TRUE(Server.WaitFor("hello from the client\n", 60000)) << Server.Output();
    EXPECT_NE(Server.Output().find("CIPHER is ECDHE-ECDSA-AES"), std::string::npos) << Server.Output();
    Server.Type("hello from openssl\n");
    clString Line;
    Socket.RecvLine(Line);
    EXPECT_EQ(std::string(Line.c_str()), "hello from openssl");
}

INSTANTIATE_TEST_SUITE_P(
    Chains, TrustTest,
    ::testing::Values(
        TrustCase{"ValidChain", ServerFiles("good"), "localhost", ""},
        TrustCase{"ValidChainWithGoodStaple", With(ServerFiles("good"), {"-status_file", TestPKI::Get().Path("good.ocsp")}),
                  "localhost", ""},
        // Revocation unknown (no CRL, no staple) is accepted.
        TrustCase{"RevokedWithoutStaple", ServerFiles("revoked"), "localhost", ""},
        // The server asks for a client certificate and gets none.
        TrustCase{"ClientCertificateRequested", With(ServerFiles("good"), {"-verify", "1"}), "localhost", ""},
        TrustCase{"UnknownRoot", ServerFiles("stranger", false), "localhost",
                  kRejected + "server certificate validation failed"},
        TrustCase{"MissingIntermediate", ServerFiles("good", false), "localhost",
                  kRejected + "server certificate validation failed"},
        TrustCase{"WrongHostName", ServerFiles("good"), "tarvanel.invalid",
                  kRejected + "server certificate validation failed"},
        TrustCase{"Expired", ServerFiles("expired"), "localhost", kRejected + "server certificate validation failed"},
        TrustCase{"StapledRevocation",
                  With(ServerFiles("revoked"), {"-status_file", TestPKI::Get().Path("revoked.ocsp")}), "localhost",
                  kRejected + "server certificate revoked"}),
    [](const ::testing::TestParamInfo<TrustCase> &Info) { return std::string(Info.param.cpName); });

// The second connection to the same host and port resumes the first
// session from the process-wide cache (openssl reports the reuse); one
// object serves both sessions.
TEST(SocketTLS, SecondConnectionResumesTheSession)
{
    TrustTestRoot Trust;
    OpenSSLServer Server(With(ServerFiles("good"), {"-naccept", "2"}));
    clSocketTLS Socket;
    for (int iConnection = 0; iConnection < 2; ++iConnection)
    {
        const size_t sizeFrom = Server.Output().size();
        ConnectTo(Socket, Server.Port());
        Socket.StartSession("localhost", Server.Port(), 2000);
        Socket.SendLine("ping");
        ASSERT_TRUE(Server.WaitFor("ping\n", 60000, sizeFrom)) << Server.Output();
        EXPECT_EQ(Server.Output().find("Reused session-id", sizeFrom) != std::string::npos, iConnection == 1)
            << Server.Output().substr(sizeFrom);
    }
}

// One full 16 KB record read through small requests arrives whole and in
// order; bytes decrypted but not yet taken make WaitRead ready at once.
TEST(SocketTLS, LargeRecordThroughSmallReads)
{
    const std::string strRecord = Pattern(16384);
    BotanSession Session([&](BotanServerPeer &Peer) {
        Peer.Server.send(strRecord);
        Peer.Expect(3);
    });
    clSocketTLS &Socket = Session.Socket;
    char cFirst[5];
    ASSERT_EQ(Socket.Recv(cFirst, sizeof(cFirst), 0), 5);
    EXPECT_TRUE(Socket.WaitRead(0));
    const std::string strRest = RecvInSteps(Socket, strRecord.size() - 5, {1, 7, 100, 1000, 3000});
    EXPECT_EQ(std::string(cFirst, 5) + strRest, strRecord);
    Socket.Send("end", 3, 0);
}

// Header lines read with RecvLine leave the body's first bytes as
// read-ahead; Recv hands them out before anything decrypted later.
TEST(SocketTLS, RecvLineThenBody)
{
    const std::string strBody = Pattern(3000);
    BotanSession Session([&](BotanServerPeer &Peer) {
        if (!Peer.Expect(std::string("GET / HTTP/1.1\n").size()))
            return;
        Peer.Server.send("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + strBody.substr(0, 1000));
        Peer.Server.send(strBody.substr(1000));
        Peer.Expect(Peer.strReceived.size() + 3);
    });
    clSocketTLS &Socket = Session.Socket;
    Socket.SendLine("GET / HTTP/1.1");
    clString Line;
    std::vector<std::string> Lines;
    for (int i = 0; i < 3; ++i)
    {
        Socket.RecvLine(Line);
        Lines.push_back(Line.c_str());
    }
    EXPECT_EQ(Lines, (std::vector<std::string>{"HTTP/1.1 200 OK", "Content-Length: 3000", ""}));
    EXPECT_EQ(RecvInSteps(Socket, strBody.size(), {700}), strBody);
    Socket.Send("end", 3, 0);
}

// The server's close notify ends the stream: the call that meets it
// returns 0, the next closes the socket and returns 0, later calls throw.
TEST(SocketTLS, CloseNotifyEndsTheStream)
{
    BotanSession Session([&](BotanServerPeer &Peer) {
        Peer.Server.send("last words");
        if (Peer.Expect(3))
            Peer.Server.close();
        Peer.PumpUntil([] { return false; }, 1000);
    });
    clSocketTLS &Socket = Session.Socket;
    EXPECT_EQ(RecvInSteps(Socket, 10, {64}), "last words");
    Socket.Send("ack", 3, 0);
    char cBuffer[64];
    EXPECT_EQ(Socket.Recv(cBuffer, sizeof(cBuffer), 0), 0);
    EXPECT_EQ(Socket.Recv(cBuffer, sizeof(cBuffer), 0), 0);
    EXPECT_FALSE(Socket.IsOpen());
    ExpectThrow<clXSocketTLS>([&] { Socket.Recv(cBuffer, sizeof(cBuffer), 0); },
                              "clSocketTLS::Recv(): socket is not open", 0);
    ExpectThrow<clXSocketTLS>([&] { Socket.Send("x", 1, 0); }, "clSocketTLS::Send(): socket is not open", 0);
}

// A response and the server's close notify in one segment: the body that
// the header lines left as read-ahead is all read, a send meanwhile keeps
// it, then one 0, then "socket is not open".
TEST(SocketTLS, BodyBeforeCloseNotifyIsAllRead)
{
    for (const auto &[sizeBody, sizeStep] : {std::pair<size_t, size_t>{31, 16}, {20000, 1000}})
    {
        SCOPED_TRACE(sizeBody);
        const std::string strBody = Pattern(sizeBody);
        const std::string strHead = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(sizeBody) + "\r\n\r\n";
        BotanSession Session([&](BotanServerPeer &Peer) {
            if (!Peer.Expect(4))
                return;
            Peer.Hold();
            Peer.Server.send(strHead + strBody);
            Peer.Server.close();
            Peer.Flush();
            Peer.PumpUntil([] { return false; }, 5000);
        });
        clSocketTLS &Socket = Session.Socket;
        Socket.SendLine("GET");
        clString Line;
        std::vector<std::string> Lines;
        do
        {
            Socket.RecvLine(Line);
            Lines.push_back(Line.c_str());
        } while (Line.GetLength() > 0 && Lines.size() < 3);
        EXPECT_EQ(Lines, (std::vector<std::string>{"HTTP/1.1 200 OK", "Content-Length: " + std::to_string(sizeBody), ""}));
        std::string strGot = RecvInSteps(Socket, sizeStep, {sizeStep});
        ExpectThrow<clXSocketTLS>([&] { Socket.Send("x", 1, 0); }, "clSocketTLS::Send(): session closed", 0);
        strGot += RecvInSteps(Socket, sizeBody - strGot.size(), {sizeStep});
        EXPECT_EQ(strGot.size(), strBody.size());
        EXPECT_TRUE(strGot == strBody);
        char cBuffer[64];
        EXPECT_EQ(Socket.Recv(cBuffer, sizeof(cBuffer), 0), 0);
        EXPECT_FALSE(Socket.IsOpen());
        ExpectThrow<clXSocketTLS>([&] { Socket.Recv(cBuffer, sizeof(cBuffer), 0); },
                                  "clSocketTLS::Recv(): socket is not open", 0);
    }
}

// A fatal alert throws with its name and type number, on every later call,
// until the socket is closed.
TEST(SocketTLS, FatalAlertThrowsUntilClosed)
{
    BotanSession Session([&](BotanServerPeer &Peer) {
        Peer.Server.send("data");
        if (Peer.Expect(3))
            Peer.Server.send_fatal_alert(Botan::TLS::Alert::INTERNAL_ERROR);
        Peer.PumpUntil([] { return false; }, 1000);
    });
    clSocketTLS &Socket = Session.Socket;
    EXPECT_EQ(RecvInSteps(Socket, 4, {64}), "data");
    Socket.Send("ack", 3, 0);
    char cBuffer[64];
    const std::string strAlert = "clSocketTLS::HandleAlert(): internal_error";
    for (int i = 0; i < 2; ++i)
        ExpectThrow<clXSocketTLS>([&] { Socket.Recv(cBuffer, sizeof(cBuffer), 0); }, strAlert, 80);
    ExpectThrow<clXSocketTLS>([&] { Socket.Send("x", 1, 0); }, strAlert, 80);
    Socket.Close();
    ExpectThrow<clXSocketTLS>([&] { Socket.Recv(cBuffer, sizeof(cBuffer), 0); },
                              "clSocketTLS::Recv(): socket is not open", 0);
}

// A warning alert is reported on the debug output by each later call; the
// data after it still arrive.
TEST(SocketTLS, WarningAlertIsLoggedAndDataFlow)
{
    BotanSession Session([&](BotanServerPeer &Peer) {
        Peer.Server.send_warning_alert(Botan::TLS::Alert::USER_CANCELED);
        Peer.Server.send("after the warning");
        Peer.Expect(3);
    });
    clSocketTLS &Socket = Session.Socket;
    const std::string strData = RecvInSteps(Socket, 17, {64});
    testing::internal::CaptureStderr();
    Socket.Send("ack", 3, 0);
    const std::string strLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(strData, "after the warning");
    EXPECT_EQ(strLog, "clSocketTLS::HandleAlert(): user_canceled (90)\n");
}

// A connection reset is an error, never the stream's clean end: with
// nothing delivered the call throws; bytes already delivered are returned
// and the next call throws.
TEST(SocketTLS, ResetIsThrownNotReadAsTheEnd)
{
    const std::string strReset = "clSocket::Recv(): recv(): " + std::string(strerror(ECONNRESET));
    for (const bool bBuffered : {false, true})
    {
        SCOPED_TRACE(bBuffered ? "bytes buffered" : "nothing buffered");
        const std::string strRecord = Pattern(bBuffered ? 16384 : 0);
        BotanSession Session([&](BotanServerPeer &Peer) {
            if (!strRecord.empty())
                Peer.Server.send(strRecord);
            if (Peer.Expect(3))
                Peer.Reset();
        });
        clSocketTLS &Socket = Session.Socket;
        std::vector<char> Buffer(20000);
        if (bBuffered)
        {
            ASSERT_EQ(Socket.Recv(Buffer.data(), 5, 0), 5);
        }
        Socket.Send("bye", 3, 0);
        // The network socket itself turns readable once the reset arrived.
        ASSERT_TRUE(Socket.clSocket::WaitRead(5000));
        if (bBuffered)
        {
            ASSERT_EQ(Socket.Recv(Buffer.data(), Buffer.size(), 0), int64_t(strRecord.size() - 5));
            EXPECT_EQ(std::string(Buffer.data(), strRecord.size() - 5), strRecord.substr(5));
        }
        ExpectThrow<clXSocket>([&] { Socket.Recv(Buffer.data(), Buffer.size(), 0); }, strReset, ECONNRESET);
    }
}

// A record that stops half-way: a receive keeps the socket's receive
// time-out instead of waiting for the rest, and the record is read whole
// once the rest arrives.
TEST(SocketTLS, HalfRecordKeepsTheReceiveTimeout)
{
    const std::string strRecord = Pattern(10000);
    BotanSession Session([&](BotanServerPeer &Peer) {
        Peer.Hold();
        Peer.Server.send(strRecord);
        const std::string strWire = Peer.strHeld;
        Peer.strHeld.clear();
        Peer.bHolding = false;
        ::send(Peer.iFD, strWire.data(), strWire.size() / 2, MSG_NOSIGNAL);
        if (Peer.Expect(2))
            ::send(Peer.iFD, strWire.data() + strWire.size() / 2, strWire.size() - strWire.size() / 2, MSG_NOSIGNAL);
        Peer.Expect(4);
    });
    clSocketTLS &Socket = Session.Socket;
    Socket.SetRecvTimeout(200);
    ASSERT_TRUE(Socket.WaitRead(5000));
    std::vector<char> Buffer(20000);
    const auto Start = std::chrono::steady_clock::now();
    ExpectThrow<clXSocketTimeout>([&] { Socket.Recv(Buffer.data(), Buffer.size(), 0); }, "clSocket::Recv(): timeout", 0);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    EXPECT_LT(dSeconds, 3.0);
    Socket.Send("go", 2, 0);
    EXPECT_EQ(RecvInSteps(Socket, strRecord.size(), {Buffer.size()}), strRecord);
    Socket.Send("ok", 2, 0);
}

// Servers that stay silent or hang up during the handshake.
TEST(SocketTLS, HandshakeTimeoutAndHangUp)
{
    TrustTestRoot Trust;
    struct Case
    {
        bool bHangUp;
        const char *cpMessage;
    };
    for (const Case &C : {Case{false, "clSocketTLS::Negotiate(): clSocketTLS::Negotiate(): timeout"},
                          Case{true, "clSocketTLS::Negotiate(): clSocketTLS::Negotiate(): failed"}})
    {
        SCOPED_TRACE(C.cpMessage);
        LoopbackListener Listener;
        clSocketTLS Socket;
        ConnectTo(Socket, Listener.Port());
        const int iPeer = Listener.Accept();
        if (C.bHangUp)
            ::close(iPeer);
        ExpectThrow<clXSocketTLS>([&] { Socket.StartSession("localhost", Listener.Port(), 200); }, C.cpMessage, 0);
        if (!C.bHangUp)
            ::close(iPeer);
    }
}

// Calls before a session, a peek, and an empty request.
TEST(SocketTLS, MisuseAndEmptyRequests)
{
    TrustTestRoot Trust;
    char cBuffer[16];
    {
        clSocketTLS Socket;
        EXPECT_FALSE(Socket.IsOpen());
        ExpectThrow<clXSocketTLS>([&] { Socket.Recv(cBuffer, sizeof(cBuffer), 0); },
                                  "clSocketTLS::Recv(): socket is not open", 0);
        ExpectThrow<clXSocketTLS>([&] { Socket.Send("x", 1, 0); }, "clSocketTLS::Send(): socket is not open", 0);
        LoopbackListener Listener;
        ConnectTo(Socket, Listener.Port());
        EXPECT_FALSE(Socket.IsOpen()) << "a connected socket without session";
    }
    BotanSession Session([&](BotanServerPeer &Peer) { Peer.Expect(3); });
    clSocketTLS &Socket = Session.Socket;
    EXPECT_EQ(Socket.Recv(cBuffer, 0, 0), 0);
    const std::string strPeek = "clSocketTLS::Recv(): MSG_PEEK flag is not supported on TLS";
    ExpectThrow<clXSocketTLS>([&] { Socket.Recv(cBuffer, sizeof(cBuffer), MSG_PEEK); }, strPeek, 0);
    clString Line;
    ExpectThrow<clXSocketTLS>([&] { Socket.PeekRecvLine(Line); }, strPeek, 0);
    Socket.Send("end", 3, 0);
}

}  // namespace
