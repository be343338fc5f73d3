// The handshake and the control connection against a stand-in adapter on
// 127.0.0.1 and ::1.
#include "ondrel/clNetEngine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeAdapter.h"
#include "NetEngineTestSupport.h"

namespace netengine_connect_test
{

using fakeadapter::Challenge;
using fakeadapter::Connection;
using fakeadapter::FakeAdapter;
using fakeadapter::Reply;
using fakeadapter::Script;
using netenginetest::LogCapture;
using netenginetest::OwnedSettings;
using netenginetest::Settings;

namespace
{

constexpr const char *kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// Short waits, so that silent peers fail fast.
constexpr uint32_t kShortWaitMs = 300;

// Driven by hand: Attach ends the sender thread before the test connects.
struct Engine : OwnedSettings, netenginetest::TestEngine
{
    explicit Engine(std::unique_ptr<clXmlElement> pOwn = Settings())
        : OwnedSettings{std::move(pOwn)}, TestEngine(upOwnSettings.get())
    {
    }
    using clNetEngine::bConnected;
    using clNetEngine::bRun;
    using clNetEngine::bStreaming;
    using clNetEngine::bStreamPCM;
    using clNetEngine::bStreamSDM;
    using clNetEngine::Connect;
    using clNetEngine::Disconnect;
    using clNetEngine::Handshake;
    using clNetEngine::Keepalive;
    using clNetEngine::mapAdapters;
    using clNetEngine::pRandom;
    using clNetEngine::SendRequest;
    using clNetEngine::Socket;
    using clNetEngine::uAdapterPeriod;
    using clNetEngine::uChallengeWaitMs;
    using clNetEngine::uControlWaitMs;
    using clAudioEngine::bSDM;
    using clAudioEngine::uBits;
    using clAudioEngine::uDeviceBits;
    using clAudioEngine::uDeviceChannels;
    using clAudioEngine::vecFormats;
    using clAudioEngine::vecRates;

    // The sender thread ends before this class's part of the object goes.
    ~Engine() override { StopThread(); }

    bool bQoS = true;  // false: the quality-of-service request fails
    bool JoinQoSFlow() override { return bQoS && clNetEngine::JoinQoSFlow(); }

    // Initialised for the device path, knowing the adapter cpName at the
    // fake's address.
    void Attach(const FakeAdapter &Fake, const char *cpPath = "ad/dev", uint32_t uDir = 0, uint32_t uPeriod = 100,
                bool bV6 = false, const char *cpName = "ad")
    {
        Initialize(cpPath, 2, uPeriod, uDir, nullptr);
        StopThread();
        if (bV6)
            mapAdapters[cpName] = std::make_shared<clSocketAddrIPv6>("::1", Fake.Port());
        else
            mapAdapters[cpName] = std::make_shared<clSocketAddrIPv4>("127.0.0.1", Fake.Port());
    }
};

// A client socket connected to the fake.
void Dial(clSocket &Sock, const FakeAdapter &Fake, bool bV6)
{
    if (bV6)
    {
        clSocketAddrIPv6 Addr("::1", Fake.Port());
        Sock.Create(Addr.GetFamily(), SOCK_STREAM, 0);
        ASSERT_TRUE(Sock.Connect(Addr, 5000));
    }
    else
    {
        clSocketAddrIPv4 Addr("127.0.0.1", Fake.Port());
        Sock.Create(Addr.GetFamily(), SOCK_STREAM, 0);
        ASSERT_TRUE(Sock.Connect(Addr, 5000));
    }
}

bool Ended(FakeAdapter &Fake, size_t sizeIndex)
{
    return Fake.WaitFor([&](const std::vector<Connection> &v) { return v.size() > sizeIndex && v[sizeIndex].bEnded; });
}

std::string InitializeLine(const std::string &strDevice, const char *cpChannels, const char *cpPeriod,
                           const char *cpDirection = "output", const char *cpOffset = "0")
{
    return std::string(kDeclaration) + "<ondrelwire><operation channel_offset=\"" + cpOffset + "\" channels=\"" +
           cpChannels + "\" device=\"" + strDevice + "\" direction=\"" + cpDirection + "\" periodtime=\"" + cpPeriod +
           "\" type=\"initialize\"/></ondrelwire>";
}

}  // namespace

// The adapter accepts our answer on both address families; the same
// challenge twice gets fresh random bytes and a fresh digest.
TEST(clNetEngineHandshake, AcceptedAndFreshPerRun)
{
    for (const bool bV6 : {false, true})
    {
        Script Plan;
        Plan.Value = std::array<uint8_t, 15>{};
        Plan.Value->fill(255);  // the check byte must be 241
        FakeAdapter Fake(bV6 ? "::1" : "127.0.0.1", Plan);
        Engine Client;
        ASSERT_TRUE(Client.HasHandshakeKey());
        for (int i = 0; i < 2; i++)
        {
            clSocket Sock;
            Dial(Sock, Fake, bV6);
            EXPECT_TRUE(Client.Handshake(Sock)) << bV6;
            Sock.Close();
            ASSERT_TRUE(Ended(Fake, size_t(i)));
        }
        const std::vector<Connection> Seen = Fake.Connections();
        ASSERT_EQ(Seen.size(), 2u);
        EXPECT_EQ(Seen[0].Challenge[15], 241);
        for (const Connection &c : Seen)
        {
            EXPECT_EQ(c.Answer.size(), 80u);
            EXPECT_TRUE(c.bDigestOk);
        }
        EXPECT_EQ(Seen[0].Challenge, Seen[1].Challenge);
        EXPECT_NE(std::vector<uint8_t>(Seen[0].Answer.begin(), Seen[0].Answer.begin() + 16),
                  std::vector<uint8_t>(Seen[1].Answer.begin(), Seen[1].Answer.begin() + 16));
        EXPECT_NE(std::vector<uint8_t>(Seen[0].Answer.begin() + 16, Seen[0].Answer.end()),
                  std::vector<uint8_t>(Seen[1].Answer.begin() + 16, Seen[1].Answer.end()));
    }
}

// Every refusal sends nothing at all.
TEST(clNetEngineHandshake, RefusalsSendNothing)
{
    const struct
    {
        const char *cpName;
        Challenge eChallenge;
        bool bKey, bRandom;
    } Cases[] = {
        {"bad check byte", Challenge::BadCheck, true, true},
        {"split challenge", Challenge::Split, true, true},
        {"no challenge", Challenge::None, true, true},
        {"no key", Challenge::Good, false, true},
        {"no random generator", Challenge::Good, true, false},
    };
    for (const auto &c : Cases)
    {
        Script Plan;
        Plan.eChallenge = c.eChallenge;
        Plan.Value = std::array<uint8_t, 15>{};
        Plan.Value->fill(255);
        FakeAdapter Fake("127.0.0.1", Plan);
        Engine Client(c.bKey ? Settings() : std::make_unique<clXmlElement>("network"));
        Client.uChallengeWaitMs = kShortWaitMs;
        if (!c.bRandom)
        {
            CprngDestroy(Client.pRandom);
            Client.pRandom = nullptr;
        }
        clSocket Sock;
        Dial(Sock, Fake, false);
        EXPECT_FALSE(Client.Handshake(Sock)) << c.cpName;
        Sock.Close();
        ASSERT_TRUE(Ended(Fake, 0)) << c.cpName;
        EXPECT_TRUE(Fake.Connections()[0].Answer.empty()) << c.cpName;
    }
}

// Handshakes of one object from two threads at once: each completes whole
// (the ThreadSanitizer build checks the shared hash and generator).
TEST(clNetEngineHandshake, TwoThreads)
{
    FakeAdapter Fake("::1", Script{});
    Engine Client;
    constexpr int kRuns = 8;
    auto Run = [&] {
        int iAccepted = 0;
        for (int i = 0; i < kRuns; i++)
        {
            clSocket Sock;
            Dial(Sock, Fake, true);
            iAccepted += Client.Handshake(Sock) ? 1 : 0;
        }
        return iAccepted;
    };
    auto First = std::async(std::launch::async, Run);
    const int iSecond = Run();
    EXPECT_EQ(First.get() + iSecond, 2 * kRuns);
    ASSERT_TRUE(Fake.WaitFor([](const std::vector<Connection> &v) {
        if (v.size() != 2 * kRuns)
            return false;
        for (const Connection &c : v)
            if (!c.bEnded)
                return false;
        return true;
    }));
    for (const Connection &c : Fake.Connections())
        EXPECT_TRUE(c.bDigestOk);
}

// A silent adapter holds the lock no longer than the challenge wait: a
// Disconnect from another thread gets through and Connect fails.
TEST(clNetEngineConnect, SilentChallengeReleasesTheLock)
{
    Script Plan;
    Plan.eChallenge = Challenge::None;
    FakeAdapter Fake("127.0.0.1", Plan);
    LogCapture Capture;
    Engine Client;
    Client.uChallengeWaitMs = kShortWaitMs;
    Client.Attach(Fake);
    auto Connecting = std::async(std::launch::async, [&] { return Client.Connect(); });
    ASSERT_TRUE(Fake.WaitFor([](const std::vector<Connection> &v) { return !v.empty(); }));
    auto Disconnecting = std::async(std::launch::async, [&] { Client.Disconnect(); });
    ASSERT_EQ(Disconnecting.wait_for(std::chrono::minutes(5)), std::future_status::ready);
    ASSERT_EQ(Connecting.wait_for(std::chrono::minutes(5)), std::future_status::ready);
    EXPECT_FALSE(Connecting.get());
    EXPECT_TRUE(Capture.Has("#Ondrel output clNetEngine::Connect(): initialization failed")) << Capture.All();
    Client.Uninitialize();
}

// The whole set-up on both families: the request lines byte for byte, the
// formats logged and taken, the rate list built and the start signalled.
TEST(clNetEngineConnect, InitializeAndFormats)
{
    for (const bool bV6 : {false, true})
    {
        FakeAdapter Fake(bV6 ? "::1" : "127.0.0.1", Script{});
        LogCapture Capture;
        Engine Client;
        Client.Attach(Fake, "ad/dev", 0, 500, bV6);
        ASSERT_TRUE(Client.Connect()) << Capture.All();
        EXPECT_TRUE(Client.bConnected);
        EXPECT_TRUE(Client.InitializeWait(0));
        const std::vector<Connection> Seen = Fake.Connections();
        ASSERT_EQ(Seen.size(), 1u);
        EXPECT_TRUE(Seen[0].bDigestOk);
        ASSERT_EQ(Seen[0].Lines.size(), 2u);
        EXPECT_EQ(Seen[0].Lines[0], InitializeLine("dev", "2", "500"));
        EXPECT_EQ(Seen[0].Lines[1], std::string(kDeclaration) + "<ondrelwire><operation type=\"getformats\"/></ondrelwire>");
        const std::string strAddress = bV6 ? "[::1]:" + std::to_string(Fake.Port()) + " [ipv6]"
                                           : "127.0.0.1:" + std::to_string(Fake.Port()) + " [ipv4]";
        EXPECT_TRUE(Capture.Has("+Ondrel output connect to " + strAddress)) << Capture.All();
        EXPECT_TRUE(Capture.Has(" Ondrel output network format: 44100/16/2 [pcm]")) << Capture.All();
        EXPECT_TRUE(Capture.Has(" Ondrel output network format: 96000/24/2 [pcm]")) << Capture.All();
        ASSERT_EQ(Client.vecFormats.size(), 2u);
        EXPECT_EQ(Client.vecFormats[1].uRate, 96000u);
        EXPECT_EQ(Client.vecFormats[1].uBits, 24u);
        EXPECT_EQ(Client.vecRates, (std::vector<uint32_t>{44100, 96000}));
        EXPECT_EQ(Client.uDeviceBits, 24u);
        EXPECT_TRUE(Client.bStreamPCM);
        EXPECT_FALSE(Client.bStreamSDM);
        // A second Connect starts over on a new connection.
        ASSERT_TRUE(Client.Connect());
        ASSERT_TRUE(Ended(Fake, 0));
        EXPECT_EQ(Client.vecFormats.size(), 2u);
    }
}

// Device paths, the overriding settings, the period and escaping.
TEST(clNetEngineConnect, DevicePathAndSettings)
{
    const struct
    {
        const char *cpPath;
        std::vector<std::pair<const char *, const char *>> Extra;
        uint32_t uPeriod;
        const char *cpAdapter;      // the name the adapter is known by
        std::string strLine;        // the initialize line; empty: no connection
        std::string strLog;         // a line the log must hold
    } Cases[] = {
        {"a/b", {}, 100, "a", InitializeLine("b", "2", "100"), ""},
        {"a//b", {}, 100, "a", InitializeLine("b", "2", "100"), ""},
        {"/a/b/", {}, 100, "a", InitializeLine("b", "2", "100"), ""},
        {"a", {}, 100, "a", "", "#Ondrel output clNetEngine::Connect(): invalid device path: a"},
        {"a/b/c", {}, 100, "a", "", "#Ondrel output clNetEngine::Connect(): invalid device path: a/b/c"},
        {"", {}, 100, "a", "", "?Ondrel output adapter '' not found"},
        {"x/y", {}, 100, "a", "", "?Ondrel output adapter 'x' not found"},
        {"x/y", {{"address", "a"}, {"device", "q\"u&a"}, {"period_time", "250"}}, 100, "a",
         InitializeLine("q&quot;u&amp;a", "2", "250"), ""},
        {"a/b", {}, 1000, "a", InitializeLine("b", "2", "100"), ""},
        {"a/b", {}, 40, "a", InitializeLine("b", "2", "40"), ""},
    };
    for (const auto &c : Cases)
    {
        FakeAdapter Fake("127.0.0.1", Script{});
        LogCapture Capture;
        Engine Client(Settings(c.Extra));
        Client.Attach(Fake, c.cpPath, 0, c.uPeriod, false, c.cpAdapter);
        EXPECT_EQ(Client.Connect(), !c.strLine.empty()) << c.cpPath << "\n" << Capture.All();
        if (!c.strLog.empty())
        {
            EXPECT_TRUE(Capture.Has(c.strLog)) << c.cpPath << "\n" << Capture.All();
        }
        if (c.strLine.empty())
        {
            EXPECT_TRUE(Fake.Connections().empty()) << c.cpPath;
            continue;
        }
        const std::vector<Connection> Seen = Fake.Connections();
        ASSERT_EQ(Seen.size(), 1u);
        ASSERT_FALSE(Seen[0].Lines.empty());
        EXPECT_EQ(Seen[0].Lines[0], c.strLine) << c.cpPath;
    }
    // The input direction, channel offset and dual-wire channel count.
    FakeAdapter Fake("127.0.0.1", Script{});
    Engine Client(Settings({{"channel_offset", "4"}, {"dualwire", "1"}}));
    Client.Attach(Fake, "a/in", 1, 100, false, "a");
    ASSERT_TRUE(Client.Connect());
    EXPECT_EQ(Fake.Connections()[0].Lines[0],
              InitializeLine("in", std::to_string(Client.uDeviceChannels).c_str(), "100", "input", "4"));
}

// Failing and malformed replies fail Connect with their texts.
TEST(clNetEngineConnect, ReplyFailures)
{
    const std::string strFormat = "<format rate=\"44100\" bits=\"16\" channels=\"2\"/>";
    const struct
    {
        const char *cpType;
        std::string strReply;
        std::string strLog;
    } Cases[] = {
        {"initialize", Reply("initialize", "result=\"0\""), "initialize: 0"},
        {"initialize", Reply("initialize", "result=\"-1\" error=\"device busy\""), "initialize: device busy"},
        {"initialize", Reply("initialize", "result=\"-1\""), "initialize: -1"},
        {"initialize", Reply("initialize", "result=\"1x\""), "clString::ToInt(): not an integer"},
        {"initialize", std::string(kDeclaration) + "<ondrelwire/>", "clXmlElement::GetElement(\"operation\"): not found"},
        {"getformats", Reply("getformats", "result=\"0\" error=\"no formats\""), "getformats: no formats"},
        {"getformats", Reply("getformats", "result=\"1\"", strFormat + "<format rate=\"48000\" channels=\"2\"/>"),
         "clXmlElement::GetAttribute(\"bits\"): not found"},
        {"getformats", Reply("getformats", "result=\"1\"", "<format rate=\"4x\" bits=\"16\" channels=\"2\"/>"),
         "clString::ToUInt(): "},
        {"getformats", "<ondrelwire><operation", "clXmlElement::GetElement(\"operation\"): not found"},
        {"getformats", "no xml here", "clNetEngine::RecvResponse(): clXmlElement::"},
        {"getformats", "<<<", "clNetEngine::RecvResponse(): clXmlElement::Parse(): empty element name"},
        {"getformats", std::string(1 << 20, 'a'),
         "clNetEngine::RecvResponse(): clSocket::GetLine(): line too long"},
    };
    for (const auto &c : Cases)
    {
        Script Plan;
        Plan.mapReplies[c.cpType] = c.strReply;
        FakeAdapter Fake("127.0.0.1", Plan);
        LogCapture Capture;
        Engine Client;
        Client.Attach(Fake);
        EXPECT_FALSE(Client.Connect()) << c.strLog;
        EXPECT_FALSE(Client.bConnected);
        EXPECT_FALSE(Client.InitializeWait(0));
        const std::string strLog = Capture.All();
        EXPECT_NE(strLog.find("#Ondrel output clNetEngine::Connect(): "), std::string::npos) << strLog;
        EXPECT_NE(strLog.find(c.strLog), std::string::npos) << c.strLog << "\n" << strLog.substr(0, 2000);
    }
    // An over-long line closes the connection: the adapter sees it end.
    Script Plan;
    Plan.mapReplies["getformats"] = std::string(1 << 20, 'a');
    FakeAdapter Fake("127.0.0.1", Plan);
    Engine Client;
    Client.Attach(Fake);
    EXPECT_FALSE(Client.Connect());
    EXPECT_FALSE(Client.Socket.IsOpen());
    EXPECT_TRUE(Ended(Fake, 0));
}

// The stream kinds: the last format carrying the attribute decides; the
// input direction takes the adapter's initial format.
TEST(clNetEngineConnect, StreamKindsAndInitialFormat)
{
    const struct
    {
        std::string strFormats;
        bool bPCM, bSDM;
    } Cases[] = {
        {"<format rate=\"44100\" bits=\"16\" channels=\"2\" pcm=\"1\"/><format rate=\"48000\" bits=\"16\" channels=\"2\" pcm=\"0\"/>",
         false, false},
        {"<format rate=\"44100\" bits=\"16\" channels=\"2\" pcm=\"1\" sdm=\"1\"/><format rate=\"48000\" bits=\"16\" channels=\"2\"/>",
         true, true},
        {"<format rate=\"44100\" bits=\"16\" channels=\"2\" sdm=\"0\"/><other rate=\"x\"/><format rate=\"2822400\" bits=\"1\" "
         "channels=\"2\" dsd=\"1\" sdm=\"1\"/>",
         false, true},
    };
    for (const auto &c : Cases)
    {
        Script Plan;
        Plan.mapReplies["getformats"] = Reply("getformats", "result=\"1\"", c.strFormats);
        FakeAdapter Fake("127.0.0.1", Plan);
        Engine Client;
        Client.Attach(Fake);
        ASSERT_TRUE(Client.Connect()) << c.strFormats;
        EXPECT_EQ(Client.bStreamPCM, c.bPCM) << c.strFormats;
        EXPECT_EQ(Client.bStreamSDM, c.bSDM) << c.strFormats;
        EXPECT_EQ(Client.vecFormats.size(), 2u) << c.strFormats;
    }
    // Input: the initial format is applied; an SDM format is logged as such.
    Script Plan;
    Plan.mapReplies["getformats"] =
        Reply("getformats", "result=\"1\"",
              "<initial_format rate=\"88200\" channels=\"4\" bits=\"24\" dsd=\"0\"/>"
              "<format rate=\"88200\" bits=\"24\" channels=\"4\"/><format rate=\"2822400\" bits=\"1\" channels=\"2\" dsd=\"1\"/>");
    FakeAdapter Fake("127.0.0.1", Plan);
    LogCapture Capture;
    Engine Client;
    Client.Attach(Fake, "ad/dev", 1);
    ASSERT_TRUE(Client.Connect()) << Capture.All();
    EXPECT_TRUE(Capture.Has(" Ondrel input initial format: 88200/24/4 [pcm]")) << Capture.All();
    EXPECT_TRUE(Capture.Has(" Ondrel input network format: 2822400/1/2 [dsd]")) << Capture.All();
    EXPECT_EQ(Client.GetChannels(), 4u);
    EXPECT_EQ(Client.GetSampleRate(), 88200u);
    EXPECT_EQ(Client.uBits, 24u);
    EXPECT_FALSE(Client.bSDM);
    ASSERT_EQ(Client.vecFormats.size(), 2u);
    EXPECT_TRUE(Client.vecFormats[1].bSDM);
}

// A refused quality-of-service request is reported and the connection
// goes on.
TEST(clNetEngineConnect, NoQoS)
{
    FakeAdapter Fake("127.0.0.1", Script{});
    LogCapture Capture;
    Engine Client;
    Client.bQoS = false;
    Client.Attach(Fake);
    EXPECT_TRUE(Client.Connect());
    EXPECT_TRUE(Capture.Has("?Ondrel output network QoS functionality not available")) << Capture.All();
}

// A peer that closes at any point fails Connect with no SIGPIPE, the
// default disposition kept.
TEST(clNetEngineConnect, PeerClosesWithoutSigpipe)
{
    ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
    for (const uint64_t uAfter : {uint64_t(0), uint64_t(40), uint64_t(80), uint64_t(100)})
    {
        Script Plan;
        Plan.uCloseAfter = uAfter;
        FakeAdapter Fake("127.0.0.1", Plan);
        LogCapture Capture;
        Engine Client;
        Client.Attach(Fake);
        EXPECT_FALSE(Client.Connect()) << uAfter;
        EXPECT_NE(Capture.All().find("#Ondrel output clNetEngine::Connect(): "), std::string::npos) << uAfter;
        // Requests on the reset connection fail by exception, not by signal.
        clXmlElement Request("ondrelwire");
        Request.AddElement("operation").SetAttribute("type", "keepalive");
        ASSERT_TRUE(Ended(Fake, 0));
        bool bThrown = false;
        for (int i = 0; i < 3 && !bThrown && Client.Socket.IsOpen(); i++)
        {
            try
            {
                Client.SendRequest(Client.Socket, Request);
            }
            catch (const clXNetEngine &e)
            {
                bThrown = true;
                EXPECT_EQ(std::string(e.what()).rfind("clNetEngine::SendRequest(): ", 0), 0u) << e.what();
            }
        }
    }
    EXPECT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
}

// Keepalive: one request while connected and idle; none while streaming or
// disconnected; a silent adapter disconnects the back-end.
TEST(clNetEngineConnect, Keepalive)
{
    Script Plan;
    FakeAdapter Fake("127.0.0.1", Plan);
    LogCapture Capture;
    Engine Client;
    Client.Attach(Fake);
    ASSERT_TRUE(Client.Connect());
    Client.Keepalive(Client.Socket);
    Client.bStreaming = true;
    Client.Keepalive(Client.Socket);
    Client.bStreaming = false;
    EXPECT_TRUE(Client.bConnected);
    const std::string strKeepalive = std::string(kDeclaration) + "<ondrelwire><operation type=\"keepalive\"/></ondrelwire>";
    std::vector<std::string> Lines = Fake.Connections()[0].Lines;
    ASSERT_EQ(Lines.size(), 3u);
    EXPECT_EQ(Lines[2], strKeepalive);
    Client.Disconnect();
    Client.Keepalive(Client.Socket);  // not connected: nothing
    ASSERT_TRUE(Ended(Fake, 0));
    EXPECT_EQ(Fake.Connections()[0].Lines.size(), 3u);

    Plan.mapReplies["keepalive"] = std::nullopt;
    Fake.SetScript(Plan);
    Client.uControlWaitMs = kShortWaitMs;
    ASSERT_TRUE(Client.Connect());
    Client.Keepalive(Client.Socket);
    EXPECT_FALSE(Client.bConnected);
    EXPECT_FALSE(Client.Socket.IsOpen());
    EXPECT_TRUE(Capture.Has("#Ondrel output Ondrel keepalive: clNetEngine::RecvResponse(): clSocket::WaitRead()"))
        << Capture.All();
    ASSERT_TRUE(Ended(Fake, 1));
    Lines = Fake.Connections()[1].Lines;
    ASSERT_EQ(Lines.size(), 3u);
    EXPECT_EQ(Lines[2], strKeepalive);
}

}  // namespace netengine_connect_test
