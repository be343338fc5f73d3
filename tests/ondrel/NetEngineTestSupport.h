// Helpers of the back-end tests: the settings with the test key, the log
// lines of the running test, a back-end whose discovery stays on loopback, a
// discovery responder and a closed port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeAdapter.h"
#include "ondrel/clNetEngine.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace netenginetest
{

// Settings with the test key and the given extra attributes.
inline std::unique_ptr<clXmlElement> Settings(const std::vector<std::pair<const char *, const char *>> &Extra = {})
{
    auto pSettings = std::make_unique<clXmlElement>("network");
    pSettings->SetAttribute("handshake_key", fakeadapter::kTestKey);
    for (const auto &a : Extra)
        pSettings->SetAttribute(a.first, a.second);
    return pSettings;
}

// The engine's settings element, made before the engine that keeps it.
struct OwnedSettings
{
    std::unique_ptr<clXmlElement> upOwnSettings;
};

// Captures the log lines of the running test, from any thread.
class LogCapture
{
public:
    LogCapture()
    {
        clLogFile::pHookFunc = [](void *pContext, char cLevel, const char *cpText, const char *) {
            auto *pSelf = static_cast<LogCapture *>(pContext);
            std::lock_guard<std::mutex> Guard(pSelf->Lock);
            pSelf->Lines.push_back(std::string(1, cLevel) + cpText);
        };
        Log.pHookContext = this;
    }
    ~LogCapture()
    {
        clLogFile::pHookFunc = nullptr;
        Log.pHookContext = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    // Every line so far, each as its level byte and text, ended by "\n".
    std::string All()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        std::string s;
        for (const std::string &l : Lines)
            s += l + "\n";
        return s;
    }
    bool Has(const std::string &strLine) { return All().find(strLine + "\n") != std::string::npos; }

private:
    std::mutex Lock;
    std::vector<std::string> Lines;
};

// Set in a process that runs in a network namespace of its own holding only
// the loopback and a dummy link: only there may discovery use the real groups.
inline bool bInTestNamespace = false;

// The back-end with its discovery on 127.0.0.1 and ::1 and short reply
// waits. Discovery to any other address fails the test outside the test
// namespace and sends nothing. The sender thread is joined here, before the
// override goes; a subclass that overrides more joins in its own destructor.
class TestEngine : public clNetEngine
{
public:
    explicit TestEngine(const clXmlElement *pSettingsElement = nullptr) : clNetEngine(pSettingsElement)
    {
        aGroupsIPv4 = {"127.0.0.1", "127.0.0.1"};
        aGroupsIPv6 = {"::1", "::1"};
        uReplyWaitMs = 100;
    }
    ~TestEngine() override { StopThread(); }
    TestEngine(const TestEngine &) = delete;
    TestEngine &operator=(const TestEngine &) = delete;

    int32_t Disco(int32_t iDirection) override
    {
        iDiscoveries++;
        if (!bInTestNamespace)
            for (const char *cpGroup : {aGroupsIPv4[0], aGroupsIPv4[1], aGroupsIPv6[0], aGroupsIPv6[1]})
                if (std::strcmp(cpGroup, "127.0.0.1") != 0 && std::strcmp(cpGroup, "::1") != 0)
                {
                    ADD_FAILURE() << "discovery to " << cpGroup << " outside the test namespace";
                    return 0;
                }
        return clNetEngine::Disco(iDirection);
    }
    // The multicast groups of the adapters.
    void UseRealGroups()
    {
        aGroupsIPv4 = {"224.0.0.199", "239.192.0.199"};
        aGroupsIPv6 = {"ff02::c7", "ff05::c7"};
    }
    // Ends the sender thread, if it runs.
    void StopThread()
    {
        bRun = false;
        Wait();
    }
    // Polls until the predicate holds; false when the time passed first.
    static bool Until(const std::function<bool()> &Pred, std::chrono::milliseconds Timeout = std::chrono::minutes(5))
    {
        const auto End = std::chrono::steady_clock::now() + Timeout;
        while (!Pred())
        {
            if (std::chrono::steady_clock::now() > End)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::atomic<int> iDiscoveries{0};
};

// A discovery reply with the given attributes of "discover".
inline std::string Answer(const std::string &strAttributes)
{
    return "<?xml version=\"1.0\"?><ondrelwire><discover " + strAttributes + "/></ondrelwire>";
}

// Answers discovery datagrams with the given datagrams, from strHost at
// usPort (the address the back-end then connects to); records every datagram
// it gets. Answers the first datagram only, every one, or (Flood) keeps
// answering from the first one on until destroyed.
class Responder
{
public:
    enum class Mode
    {
        First,
        Every,
        Flood,
    };
    Responder(const std::string &strHost, uint16_t usPort, std::vector<std::string> Answers, Mode eAnswer = Mode::First)
        : vecAnswers(std::move(Answers)), eMode(eAnswer)
    {
        const bool bV6 = strHost.find(':') != std::string::npos;
        iFd = socket(bV6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
        const int iOn = 1;
        if (bV6)
            setsockopt(iFd, IPPROTO_IPV6, IPV6_V6ONLY, &iOn, sizeof(iOn));
        sockaddr_storage Addr{};
        socklen_t uLength;
        if (bV6)
        {
            auto *p = reinterpret_cast<sockaddr_in6 *>(&Addr);
            p->sin6_family = AF_INET6;
            p->sin6_port = htons(usPort);
            inet_pton(AF_INET6, strHost.c_str(), &p->sin6_addr);
            uLength = sizeof(*p);
        }
        else
        {
            auto *p = reinterpret_cast<sockaddr_in *>(&Addr);
            p->sin_family = AF_INET;
            p->sin_port = htons(usPort);
            inet_pton(AF_INET, strHost.c_str(), &p->sin_addr);
            uLength = sizeof(*p);
        }
        bBound = bind(iFd, reinterpret_cast<sockaddr *>(&Addr), uLength) == 0;
        Worker = std::thread([this] { Run(); });
    }
    ~Responder()
    {
        bStop = true;
        Worker.join();
        close(iFd);
    }
    Responder(const Responder &) = delete;
    Responder &operator=(const Responder &) = delete;
    bool Bound() const { return bBound; }
    // Joins the multicast group on the interface of that index; false when
    // refused.
    bool Join(const char *cpGroup, unsigned uIndex)
    {
        if (std::strchr(cpGroup, ':') != nullptr)
        {
            ipv6_mreq Request{};
            inet_pton(AF_INET6, cpGroup, &Request.ipv6mr_multiaddr);
            Request.ipv6mr_interface = uIndex;
            return setsockopt(iFd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &Request, sizeof(Request)) == 0;
        }
        ip_mreqn Request{};
        inet_pton(AF_INET, cpGroup, &Request.imr_multiaddr);
        Request.imr_ifindex = int(uIndex);
        return setsockopt(iFd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &Request, sizeof(Request)) == 0;
    }
    // Replies from now on.
    void SetAnswers(std::vector<std::string> Answers)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        vecAnswers = std::move(Answers);
    }
    std::vector<std::string> Datagrams()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        return vecGot;
    }

private:
    void Send(const sockaddr_storage &To, socklen_t uToLength)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        for (const std::string &a : vecAnswers)
            sendto(iFd, a.data(), a.size(), 0, reinterpret_cast<const sockaddr *>(&To), uToLength);
    }
    void Run()
    {
        bool bAnswered = false;
        sockaddr_storage From{};
        socklen_t uFromLength = 0;
        while (!bStop)
        {
            pollfd Poll{iFd, POLLIN, 0};
            if (poll(&Poll, 1, 20) == 1)
            {
                char caBuffer[2048];
                uFromLength = sizeof(From);
                const ssize_t iGot =
                    recvfrom(iFd, caBuffer, sizeof(caBuffer), 0, reinterpret_cast<sockaddr *>(&From), &uFromLength);
                if (iGot < 0)
                    continue;
                {
                    std::lock_guard<std::mutex> Guard(Lock);
                    vecGot.emplace_back(caBuffer, size_t(iGot));
                }
                if (bAnswered && eMode != Mode::Every)
                    continue;
                bAnswered = true;
                Send(From, uFromLength);
            }
            else if (bAnswered && eMode == Mode::Flood)
                Send(From, uFromLength);
        }
    }

    int iFd = -1;
    bool bBound = false;
    std::vector<std::string> vecAnswers;
    Mode eMode;
    std::atomic<bool> bStop{false};
    std::mutex Lock;
    std::vector<std::string> vecGot;
    std::thread Worker;
};

// A loopback TCP port nobody listens on (bound, then closed); 0 on failure.
inline uint16_t ClosedPort()
{
    const int iFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t uLength = sizeof(Addr);
    const bool bOk = bind(iFd, reinterpret_cast<sockaddr *>(&Addr), sizeof(Addr)) == 0 &&
                     getsockname(iFd, reinterpret_cast<sockaddr *>(&Addr), &uLength) == 0;
    close(iFd);
    return bOk ? ntohs(Addr.sin_port) : 0;
}

}  // namespace netenginetest
