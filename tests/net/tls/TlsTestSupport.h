// Helpers of the TLS tests: a test PKI made by openssl in a temporary folder,
// an openssl s_server child on 127.0.0.1, and a Botan TLS server on a thread
// for the stream cases that need records and alerts sent on cue. Every wait
// is bounded.
#pragma once

#include "net/clSocketAddr.h"
#include "net/tls/clClientCredentials.h"
#include "net/tls/clSocketTLS.h"
#include "tests/net/NetTestSupport.h"

#include <botan/auto_rng.h>
#include <botan/certstor.h>
#include <botan/data_src.h>
#include <botan/pkcs8.h>
#include <botan/tls_server.h>
#include <botan/tls_session_manager.h>
#include <botan/x509cert.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

// The certificates and keys of make_test_pki.sh, made once per test program.
class TestPKI
{
public:
    static const TestPKI &Get()
    {
        static TestPKI PKI;
        return PKI;
    }
    std::string Path(const std::string &strName) const { return strDir + "/" + strName; }
    // A store holding only the test root.
    std::shared_ptr<Botan::Certificate_Store> RootStore() const
    {
        auto spStore = std::make_shared<Botan::Certificate_Store_In_Memory>();
        spStore->add_certificate(Botan::X509_Certificate(Path("root.pem")));
        return spStore;
    }
    ~TestPKI() { std::filesystem::remove_all(strDir); }

private:
    TestPKI()
    {
        char caTemplate[] = "/tmp/tarvanel-tls-XXXXXX";
        if (mkdtemp(caTemplate) == nullptr)
            throw std::runtime_error("TestPKI: mkdtemp()");
        strDir = caTemplate;
        const std::string strCommand = std::string("sh ") + TARVANEL_TEST_PKI_SCRIPT + " " + strDir;
        if (std::system(strCommand.c_str()) != 0)
            throw std::runtime_error("TestPKI: " + strCommand + " failed");
    }
    std::string strDir;
};

// Sets the test root as the trust store for the test's life.
class TrustTestRoot
{
public:
    TrustTestRoot() { clClientCredentials::SetTrustStore(TestPKI::Get().RootStore()); }
    ~TrustTestRoot() { clClientCredentials::SetTrustStore(nullptr); }
};

// Polls iFD for readability within iTimeoutMs.
inline bool Readable(int iFD, int iTimeoutMs)
{
    pollfd Poll{iFD, POLLIN, 0};
    return ::poll(&Poll, 1, iTimeoutMs) > 0;
}

// "openssl s_server" on 127.0.0.1 at a port the system picks, its standard
// input held open (its end closes the connection) and its output collected.
class OpenSSLServer
{
public:
    explicit OpenSSLServer(const std::vector<std::string> &Args)
    {
        int iIn[2], iOut[2];
        if (::pipe2(iIn, O_CLOEXEC) != 0 || ::pipe2(iOut, O_CLOEXEC) != 0)
            throw std::runtime_error("OpenSSLServer: pipe()");
        std::vector<std::string> Argv = {"openssl", "s_server", "-accept", "127.0.0.1:0"};
        Argv.insert(Argv.end(), Args.begin(), Args.end());
        std::vector<char *> cpArgv;
        for (auto &strArg : Argv)
            cpArgv.push_back(strArg.data());
        cpArgv.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, iIn[0], 0);
        posix_spawn_file_actions_adddup2(&Actions, iOut[1], 1);
        posix_spawn_file_actions_adddup2(&Actions, iOut[1], 2);
        const int iErr = posix_spawnp(&iPid, "openssl", &Actions, nullptr, cpArgv.data(), environ);
        posix_spawn_file_actions_destroy(&Actions);
        ::close(iIn[0]);
        ::close(iOut[1]);
        iStdin = iIn[1];
        iStdout = iOut[0];
        if (iErr != 0)
            throw std::runtime_error("OpenSSLServer: posix_spawnp(openssl)");
        if (!WaitFor("ACCEPT 127.0.0.1:", 60000))
            throw std::runtime_error("OpenSSLServer: no ACCEPT line: " + strOutput);
        const size_t sizeAt = strOutput.find("ACCEPT 127.0.0.1:") + 17;
        usPort = uint16_t(std::stoi(strOutput.substr(sizeAt)));
    }
    ~OpenSSLServer()
    {
        ::close(iStdin);
        ::kill(iPid, SIGTERM);
        ::waitpid(iPid, nullptr, 0);
        ::close(iStdout);
    }
    OpenSSLServer(const OpenSSLServer &) = delete;
    OpenSSLServer &operator=(const OpenSSLServer &) = delete;

    uint16_t Port() const { return usPort; }
    // Text for the server to send to the client.
    void Type(const std::string &strText)
    {
        for (size_t sizeDone = 0; sizeDone < strText.size();)
        {
            const ssize_t iDone = ::write(iStdin, strText.data() + sizeDone, strText.size() - sizeDone);
            if (iDone <= 0)
                throw std::runtime_error("OpenSSLServer: write()");
            sizeDone += size_t(iDone);
        }
    }
    // True once the output holds strText (counted from uFrom), within iTimeoutMs.
    bool WaitFor(const std::string &strText, int iTimeoutMs, size_t uFrom = 0)
    {
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
        while (strOutput.find(strText, uFrom) == std::string::npos)
        {
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now());
            if (Left.count() <= 0 || !Readable(iStdout, int(Left.count())))
                return false;
            char cBuffer[4096];
            const ssize_t iGot = ::read(iStdout, cBuffer, sizeof(cBuffer));
            if (iGot <= 0)
                return false;
            strOutput.append(cBuffer, size_t(iGot));
        }
        return true;
    }
    const std::string &Output() const { return strOutput; }

private:
    pid_t iPid = -1;
    int iStdin = -1;
    int iStdout = -1;
    uint16_t usPort = 0;
    std::string strOutput;
};

// A TCP connection from a clSocketTLS to 127.0.0.1:usPort, no session yet.
inline void ConnectTo(clSocketTLS &Socket, uint16_t usPort)
{
    Socket.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_TRUE(Socket.Connect(clSocketAddrIPv4("127.0.0.1", usPort), 5000));
}

// One TLS server connection driven by Botan on a raw descriptor, for the
// server side of the stream tests.
class BotanServerPeer : public Botan::TLS::Callbacks, public Botan::Credentials_Manager
{
public:
    explicit BotanServerPeer(int iFD) :
        iFD(iFD),
        Sessions(),
        Chain{Botan::X509_Certificate(TestPKI::Get().Path("good.pem")),
              Botan::X509_Certificate(TestPKI::Get().Path("inter.pem"))},
        Server(*this, Sessions, *this, Policy, Rng)
    {
        Botan::DataSource_Stream Source(TestPKI::Get().Path("good.key"));
        spKey = Botan::PKCS8::load_key(Source);
    }
    ~BotanServerPeer() override { ::close(iFD); }

    // Feeds the server what arrives until fnDone() holds, at most iTimeoutMs.
    bool PumpUntil(const std::function<bool()> &fnDone, int iTimeoutMs = 60000)
    {
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
        while (!fnDone())
        {
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now());
            if (Left.count() <= 0 || !Readable(iFD, int(Left.count())))
                return false;
            uint8_t ucBuffer[4096];
            const ssize_t iGot = ::recv(iFD, ucBuffer, sizeof(ucBuffer), 0);
            if (iGot <= 0)
                return fnDone();
            Server.received_data(ucBuffer, size_t(iGot));
        }
        return true;
    }
    bool Handshake() { return PumpUntil([this] { return Server.is_active(); }); }
    // Waits until the client has sent at least sizeCount bytes of data.
    bool Expect(size_t sizeCount) { return PumpUntil([&] { return strReceived.size() >= sizeCount; }); }
    // Closes the TCP connection with a reset.
    void Reset()
    {
        const linger Linger{1, 0};
        ::setsockopt(iFD, SOL_SOCKET, SO_LINGER, &Linger, sizeof(Linger));
        ::close(iFD);
        iFD = -1;
    }

    // Keeps what the server emits until Flush, which sends it with one
    // send(): records and alerts then reach the client in one segment.
    void Hold() { bHolding = true; }
    void Flush()
    {
        bHolding = false;
        if (iFD >= 0 && !strHeld.empty())
            ::send(iFD, strHeld.data(), strHeld.size(), MSG_NOSIGNAL);
        strHeld.clear();
    }

    void tls_emit_data(const uint8_t ucpData[], size_t sizeData) override
    {
        if (bHolding)
            strHeld.append(reinterpret_cast<const char *>(ucpData), sizeData);
        else if (iFD >= 0)
            ::send(iFD, ucpData, sizeData, MSG_NOSIGNAL);
    }
    void tls_record_received(uint64_t, const uint8_t ucpData[], size_t sizeData) override
    {
        strReceived.append(reinterpret_cast<const char *>(ucpData), sizeData);
    }
    void tls_alert(Botan::TLS::Alert) override {}
    bool tls_session_established(const Botan::TLS::Session &) override { return true; }

    std::vector<Botan::X509_Certificate> cert_chain(const std::vector<std::string> &, const std::string &strType,
                                                    const std::string &) override
    {
        return strType == "tls-server" ? Chain : std::vector<Botan::X509_Certificate>();
    }
    Botan::Private_Key *private_key_for(const Botan::X509_Certificate &, const std::string &,
                                        const std::string &) override
    {
        return spKey.get();
    }

    int iFD;
    bool bHolding = false;
    std::string strHeld;
    std::string strReceived;
    Botan::AutoSeeded_RNG Rng;
    Botan::TLS::Session_Manager_Noop Sessions;
    Botan::TLS::Policy Policy;
    std::vector<Botan::X509_Certificate> Chain;
    std::unique_ptr<Botan::Private_Key> spKey;
    Botan::TLS::Server Server;
};

// Runs fnServe on a thread with a Botan server peer on the listener's next
// connection; joins in the destructor. The peer waits at most 5 s for the
// connection.
class BotanServerThread
{
public:
    explicit BotanServerThread(std::function<void(BotanServerPeer &)> fnServe) :
        Thread([this, fnServe] {
            if (!Readable(Listener.Descriptor(), 5000))
                return;
            BotanServerPeer Peer(Listener.Accept());
            if (Peer.Handshake())
                fnServe(Peer);
        })
    {
    }
    ~BotanServerThread() { Thread.join(); }
    uint16_t Port() const { return Listener.Port(); }

private:
    LoopbackListener Listener;
    std::thread Thread;
};
