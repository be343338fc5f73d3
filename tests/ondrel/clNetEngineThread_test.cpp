// The sender thread on its own: discovery while no adapter answers, the
// connection once one does, reconnection after the adapter drops the link
// (idle and streaming), a discovery that throws, and Uninitialize during a
// stream. The adapter is the stand-in on 127.0.0.1, discovered through a
// responder on its port.
#include "ondrel/clNetEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "FakeAdapter.h"
#include "NetEngineTestSupport.h"

namespace netengine_thread_test
{

using fakeadapter::Connection;
using fakeadapter::FakeAdapter;
using fakeadapter::Reply;
using fakeadapter::Script;
using netenginetest::Answer;
using netenginetest::ClosedPort;
using netenginetest::LogCapture;
using netenginetest::OwnedSettings;
using netenginetest::Responder;
using netenginetest::Settings;
using Clock = std::chrono::steady_clock;

namespace
{

// The back-end discovering at usDiscoveryPort on 127.0.0.1 only, with the
// time of every discovery.
struct ThreadEngine : OwnedSettings, netenginetest::TestEngine
{
    explicit ThreadEngine(uint16_t usDiscoveryPort)
        : OwnedSettings{Settings({{"ipv6", "0"}})}, TestEngine(upOwnSettings.get())
    {
        upOwnSettings->SetAttribute("port", std::to_string(usDiscoveryPort).c_str());
        uReadyPollMs = 5;
        // A producer waiting for the hand-over holds the lock that a failed
        // send needs: its wait fails first.
        uFrameWaitMs = 1000;
    }
    ~ThreadEngine() override { StopThread(); }

    int32_t Disco(int32_t iDirection) override
    {
        {
            std::lock_guard<std::mutex> Guard(TimesLock);
            vecTimes.push_back(Clock::now());
        }
        return TestEngine::Disco(iDirection);
    }
    std::vector<Clock::time_point> Times()
    {
        std::lock_guard<std::mutex> Guard(TimesLock);
        return vecTimes;
    }
    // A PCM stream at 44.1 kHz, 16 bits.
    void StartPCM()
    {
        uRate = uDeviceRate = 44100;
        uBits = 16;
        Start();
    }

    using clNetEngine::bConnected;
    using clNetEngine::bStreaming;
    using clNetEngine::bThreadRunning;
    using clNetEngine::uControlWaitMs;
    using clNetEngine::uFrameWaitMs;
    using clNetEngine::uReadyPollMs;
    using clAudioEngine::uBits;
    using clAudioEngine::uDeviceRate;
    using clAudioEngine::uRate;

    std::mutex TimesLock;
    std::vector<Clock::time_point> vecTimes;
};

constexpr const char *kAdapterAnswer = "<?xml version=\"1.0\"?><ondrelwire><discover result=\"OK\" name=\"ad\"/></ondrelwire>";

Script StreamFormats()
{
    Script Plan;
    Plan.mapReplies["getformats"] =
        Reply("getformats", "result=\"1\"", "<format rate=\"44100\" bits=\"16\" channels=\"2\" pcm=\"1\"/>");
    return Plan;
}

// The control connections the adapter saw (the device queries left out).
std::vector<Connection> ControlConnections(FakeAdapter &Fake)
{
    std::vector<Connection> v;
    for (const Connection &c : Fake.Connections())
        if (!c.Lines.empty() && c.Lines[0].find("type=\"initialize\"") != std::string::npos)
            v.push_back(c);
    return v;
}

size_t Count(const std::string &strAll, const std::string &strPart)
{
    size_t sizeCount = 0;
    for (size_t i = strAll.find(strPart); i != std::string::npos; i = strAll.find(strPart, i + 1))
        sizeCount++;
    return sizeCount;
}

int64_t Milliseconds(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// A stand-in adapter with Plan, discovered on 127.0.0.1, and the back-end
// with a control wait of one second, initialised for output.
struct ShortWaits
{
    explicit ShortWaits(const Script &Plan) : Fake("127.0.0.1", Plan), e(Fake.Port())
    {
        e.uControlWaitMs = 1000;
        e.Initialize("ad/dev", 2, 100, 0, nullptr);
    }
    // A back-end still stuck on the adapter (a failed test) is let go
    // before it is joined.
    ~ShortWaits() { Fake.Drop(); }
    FakeAdapter Fake;
    Responder Udp{"127.0.0.1", Fake.Port(), {kAdapterAnswer}, Responder::Mode::Every};
    LogCapture Log;
    ThreadEngine e;
};

// fn() on a thread of its own; false when it has not returned within
// iBoundMs (the adapter's connections are then dropped so that it can).
bool ReturnsWithin(FakeAdapter &Fake, int64_t iBoundMs, const std::function<void()> &fn)
{
    auto Done = std::async(std::launch::async, fn);
    if (Done.wait_for(std::chrono::milliseconds(iBoundMs)) == std::future_status::ready)
        return true;
    Fake.Drop();
    Done.wait();
    return false;
}

}  // namespace

// With nobody answering the thread discovers at once, then after every five
// 200 ms passes, logging the count each time and never connecting; once an
// adapter answers, the next discovery connects to it.
TEST(clNetEngineThread, DiscoversUntilAnAdapterAnswers)
{
    FakeAdapter Fake("127.0.0.1", Script{});
    Responder Udp("127.0.0.1", Fake.Port(), {}, Responder::Mode::Every);
    ASSERT_TRUE(Udp.Bound());
    LogCapture Log;
    ThreadEngine e(Fake.Port());
    const Clock::time_point Begin = Clock::now();
    e.Initialize("ad/dev", 2, 100, 0, nullptr);
    ASSERT_TRUE(e.Until([&] { return e.Times().size() >= 3; }));
    const std::vector<Clock::time_point> Times = e.Times();
    EXPECT_LT(Milliseconds(Times[0] - Begin), 500);
    for (size_t i = 1; i < Times.size(); i++)
    {
        EXPECT_GE(Milliseconds(Times[i] - Times[i - 1]), 1000) << i;
        EXPECT_LT(Milliseconds(Times[i] - Times[i - 1]), 3000) << i;
    }
    ASSERT_TRUE(e.Until([&] { return Count(Log.All(), " Ondrel output discovered 0 Ondrels\n") >= 3; }));
    EXPECT_TRUE(Fake.Connections().empty());
    EXPECT_FALSE(e.InitializeWait(0));
    EXPECT_GE(Udp.Datagrams().size(), 6u);

    Udp.SetAnswers({kAdapterAnswer});
    EXPECT_TRUE(e.InitializeWait(5000)) << Log.All();
    EXPECT_TRUE(e.bConnected);
    EXPECT_TRUE(Log.Has(" Ondrel output discovered 1 Ondrels")) << Log.All();
    EXPECT_EQ(ControlConnections(Fake).size(), 1u);
    e.Uninitialize();
}

// Connected and idle: a keepalive about every second; an adapter that drops
// the link is noticed by the next one, and the thread connects again.
TEST(clNetEngineThread, ReconnectsAfterAnIdleDrop)
{
    FakeAdapter Fake("127.0.0.1", Script{});
    Responder Udp("127.0.0.1", Fake.Port(), {kAdapterAnswer}, Responder::Mode::Every);
    LogCapture Log;
    ThreadEngine e(Fake.Port());
    e.Initialize("ad/dev", 2, 100, 0, nullptr);
    ASSERT_TRUE(e.InitializeWait(5000)) << Log.All();
    const Clock::time_point Connected = Clock::now();
    ASSERT_TRUE(Fake.WaitFor([](const std::vector<Connection> &v) { return !v.empty() && v.back().Lines.size() >= 4; }));
    const int64_t iTwoKeepalives = Milliseconds(Clock::now() - Connected);
    EXPECT_GE(iTwoKeepalives, 1800);
    EXPECT_LT(iTwoKeepalives, 4000);
    EXPECT_NE(Fake.Connections().back().Lines[2].find("type=\"keepalive\""), std::string::npos);

    Fake.Drop();
    ASSERT_TRUE(e.Until([&] { return ControlConnections(Fake).size() >= 2 && e.bConnected; })) << Log.All();
    EXPECT_NE(Log.All().find("#Ondrel output Ondrel keepalive: "), std::string::npos) << Log.All();
    EXPECT_TRUE(ControlConnections(Fake)[0].bEnded);
}

// Streaming: a frame send that fails disconnects with its log line; the
// thread connects again and a new stream runs.
TEST(clNetEngineThread, ReconnectsAfterAStreamingDrop)
{
    FakeAdapter Fake("127.0.0.1", StreamFormats());
    Responder Udp("127.0.0.1", Fake.Port(), {kAdapterAnswer}, Responder::Mode::Every);
    LogCapture Log;
    ThreadEngine e(Fake.Port());
    e.Initialize("ad/dev", 2, 100, 0, nullptr);
    ASSERT_TRUE(e.InitializeWait(5000)) << Log.All();
    e.StartPCM();
    std::vector<int32_t> In(1176, 3);
    bool bPrefill = false;
    ASSERT_TRUE(e.PushPCM(In.data(), 588, bPrefill));
    ASSERT_TRUE(Fake.WaitFor([](const std::vector<Connection> &v) { return !v.empty() && !v.back().Frames.empty(); }));

    Fake.Drop();
    const Clock::time_point End = Clock::now() + std::chrono::minutes(5);
    while (!Log.Has("#Ondrel output stream send failure, disconnected") && Clock::now() < End)
        e.PushPCM(In.data(), 588, bPrefill);
    ASSERT_TRUE(Log.Has("#Ondrel output stream send failure, disconnected")) << Log.All();
    EXPECT_FALSE(e.bStreaming);
    ASSERT_TRUE(e.Until([&] { return ControlConnections(Fake).size() >= 2 && e.bConnected; })) << Log.All();
    EXPECT_TRUE(e.bThreadRunning);

    e.StartPCM();
    ASSERT_TRUE(e.PushPCM(In.data(), 588, bPrefill));
    ASSERT_TRUE(Fake.WaitFor([](const std::vector<Connection> &v) { return !v.empty() && !v.back().Frames.empty(); }));
    e.Stop();
}

// Uninitialize during a stream, the frame handed over sent: the thread ends
// within a pass, then Stop closes the stream on the connection.
TEST(clNetEngineThread, UninitializeDuringAStream)
{
    FakeAdapter Fake("127.0.0.1", StreamFormats());
    Responder Udp("127.0.0.1", Fake.Port(), {kAdapterAnswer}, Responder::Mode::Every);
    LogCapture Log;
    ThreadEngine e(Fake.Port());
    e.Initialize("ad/dev", 2, 100, 0, nullptr);
    ASSERT_TRUE(e.InitializeWait(5000)) << Log.All();
    e.StartPCM();
    std::vector<int32_t> In(1176, 9);
    bool bPrefill = false;
    ASSERT_TRUE(e.PushPCM(In.data(), 588, bPrefill));
    ASSERT_TRUE(Fake.WaitFor([](const std::vector<Connection> &v) { return !v.empty() && !v.back().Frames.empty(); }));
    const Clock::time_point Begin = Clock::now();
    e.Uninitialize();
    EXPECT_LT(Milliseconds(Clock::now() - Begin), 1500);
    EXPECT_FALSE(e.bThreadRunning);
    EXPECT_FALSE(e.bStreaming);
    ASSERT_TRUE(Fake.WaitFor([](const std::vector<Connection> &v) { return !v.empty() && v.back().bEnded; }));
    const std::vector<std::string> Sequence = ControlConnections(Fake).back().Sequence;
    ASSERT_GE(Sequence.size(), 6u);
    EXPECT_EQ(Sequence[Sequence.size() - 3], "frame 4708");
    EXPECT_EQ(Sequence[Sequence.size() - 2], "end");
    EXPECT_NE(Sequence.back().find("type=\"stop\""), std::string::npos) << Sequence.back();
    EXPECT_TRUE(Log.Has("-Ondrel output network engine stopped")) << Log.All();
}

// A reply naming a port that refuses makes discovery throw: the thread logs
// it and discovers again after five passes instead of ending.
TEST(clNetEngineThread, RefusedPortDoesNotEndTheThread)
{
    const uint16_t usPort = ClosedPort();
    ASSERT_NE(usPort, 0);
    Responder Udp("127.0.0.1", usPort, {Answer("result=\"OK\" name=\"gone\"")}, Responder::Mode::Every);
    ASSERT_TRUE(Udp.Bound());
    LogCapture Log;
    ThreadEngine e(usPort);
    e.Initialize("gone/dev", 2, 100, 0, nullptr);
    const std::string strLine = "#Ondrel output clNetEngine::Execute(): clNetEngine::Disco(): clSocket::";
    ASSERT_TRUE(e.Until([&] { return Count(Log.All(), strLine) >= 2; })) << Log.All();
    const std::vector<Clock::time_point> Times = e.Times();
    ASSERT_GE(Times.size(), 2u);
    EXPECT_GE(Milliseconds(Times[1] - Times[0]), 1000);
    EXPECT_TRUE(e.bThreadRunning);
    // A discovery that threw logs no count; only a pass whose reply came
    // too late (a loaded machine) may log that it found none.
    EXPECT_EQ(Count(Log.All(), " Ondrels\n"), Count(Log.All(), " discovered 0 Ondrels\n")) << Log.All();
    e.Uninitialize();
    EXPECT_FALSE(e.bThreadRunning);
}

// A reply line that never ends, the connection kept open, in discovery's
// device query, in Connect and in a keepalive: each fails once the control
// wait has passed, logged, the socket closed, and Uninitialize returns.
TEST(clNetEngineThread, ReplyLinesThatNeverEnd)
{
    const std::string strNotEnded = "clNetEngine::RecvResponse(): clSocket::PeekRecvLine(): line not complete in time";
    const struct
    {
        const char *cpType;
        std::string strLine;
    } Cases[] = {
        {"getdevices", "#Ondrel output clNetEngine::Execute(): clNetEngine::Disco(): " + strNotEnded},
        {"initialize", "#Ondrel output clNetEngine::Connect(): " + strNotEnded},
        {"keepalive", "#Ondrel output Ondrel keepalive: " + strNotEnded},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpType);
        Script Plan;
        Plan.mapReplies[c.cpType] = "<?xml version=\"1.0\"";
        Plan.setUnterminated = {c.cpType};
        ShortWaits Run(Plan);
        FakeAdapter &Fake = Run.Fake;
        LogCapture &Log = Run.Log;
        ThreadEngine &e = Run.e;
        ASSERT_TRUE(e.Until([&] { return Log.Has(c.strLine); })) << Log.All();
        // The connection that got the unended reply is closed.
        EXPECT_TRUE(Fake.WaitFor([&](const std::vector<Connection> &v) {
            for (const Connection &Seen : v)
                if (!Seen.Lines.empty() &&
                    Seen.Lines.back().find(std::string("type=\"") + c.cpType) != std::string::npos)
                    return Seen.bEnded;
            return false;
        }));
        EXPECT_FALSE(e.bConnected);
        EXPECT_TRUE(e.bThreadRunning);
        EXPECT_TRUE(ReturnsWithin(Fake, 60000, [&] { e.Uninitialize(); }));
    }
}

// An adapter that stops reading once the stream has started: a frame the
// sender thread cannot get out, or a "data" payload, fails once the control
// wait has passed and disconnects; Uninitialize returns within that wait.
TEST(clNetEngineThread, AnAdapterThatStopsReading)
{
    for (const bool bFrames : {true, false})
    {
        SCOPED_TRACE(bFrames ? "stream frames" : "data requests");
        Script Plan;
        Plan.mapReplies["getformats"] = Reply("getformats", "result=\"1\"",
                                              bFrames ? "<format rate=\"44100\" bits=\"16\" channels=\"2\" pcm=\"1\"/>"
                                                      : "<format rate=\"44100\" bits=\"16\" channels=\"2\"/>");
        Plan.bStallAfterStart = true;
        ShortWaits Run(Plan);
        FakeAdapter &Fake = Run.Fake;
        LogCapture &Log = Run.Log;
        ThreadEngine &e = Run.e;
        ASSERT_TRUE(e.InitializeWait(5000)) << Log.All();
        e.StartPCM();
        // Four seconds of stereo: more than the socket buffers on both ends take.
        std::vector<int32_t> In(176400 * 2, 7);
        bool bPrefill = false;
        const Clock::time_point Begin = Clock::now();
        bool bTaken = false;
        ASSERT_TRUE(ReturnsWithin(Fake, 60000, [&] { bTaken = e.PushPCM(In.data(), 176400, bPrefill); }));
        EXPECT_EQ(bTaken, bFrames);
        if (bFrames)
        {
            // Once the thread is stuck in the send, Uninitialize waits for it.
            ASSERT_TRUE(Fake.WaitFor([](const std::vector<Connection> &v) { return !v.empty() && v.back().uUnread > 0; }));
            EXPECT_TRUE(ReturnsWithin(Fake, 60000, [&] { e.Uninitialize(); }));
            EXPECT_TRUE(Log.Has("#Ondrel output stream send failure, disconnected")) << Log.All();
        }
        else
        {
            EXPECT_TRUE(Log.Has("!Ondrel output clNetEngine::PushPCM(): clNetEngine::SendData(): clSocket::WaitWrite()"))
                << Log.All();
            EXPECT_TRUE(ReturnsWithin(Fake, 60000, [&] { e.Uninitialize(); }));
        }
        EXPECT_GE(Milliseconds(Clock::now() - Begin), 900);
        EXPECT_FALSE(e.bConnected);
        EXPECT_FALSE(e.bThreadRunning);
    }
}

}  // namespace netengine_thread_test
