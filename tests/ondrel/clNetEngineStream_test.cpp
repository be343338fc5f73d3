// Stream start and stop, PCM and 1-bit sample transfer, DoP packing and the
// input requests, against a stand-in adapter on 127.0.0.1 that the sender
// thread discovers and connects to; the thread sends the stream frames.
#include "ondrel/clNetEngine.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeAdapter.h"
#include "NetEngineTestSupport.h"

namespace netengine_stream_test
{

using fakeadapter::Connection;
using fakeadapter::FakeAdapter;
using fakeadapter::Reply;
using fakeadapter::Script;
using netenginetest::Answer;
using netenginetest::LogCapture;
using netenginetest::OwnedSettings;
using netenginetest::Responder;
using netenginetest::Settings;

namespace
{

constexpr const char *kPCM = "<format rate=\"44100\" bits=\"16\" channels=\"2\"/>";
constexpr const char *kPCMStream = "<format rate=\"44100\" bits=\"16\" channels=\"2\" pcm=\"1\"/>";
constexpr const char *kDualWire = "<format rate=\"22050\" bits=\"16\" channels=\"4\"/>";
constexpr const char *kDoP = "<format rate=\"176400\" bits=\"24\" channels=\"2\"/>";
constexpr const char *kDoPMono = "<format rate=\"176400\" bits=\"24\" channels=\"1\"/>";
constexpr const char *kDoPDual = "<format rate=\"88200\" bits=\"24\" channels=\"2\"/>";
constexpr const char *kDoPDualStereo = "<format rate=\"88200\" bits=\"24\" channels=\"4\"/>";
constexpr const char *kDSDStream = "<format rate=\"2822400\" bits=\"1\" channels=\"2\" dsd=\"1\" sdm=\"1\"/>";

// A script whose format list holds the given formats.
Script Formats(const std::string &strFormats)
{
    Script Plan;
    Plan.mapReplies["getformats"] = Reply("getformats", "result=\"1\"", strFormats);
    return Plan;
}

struct Engine : OwnedSettings, netenginetest::TestEngine
{
    Engine() : OwnedSettings{Settings()}, TestEngine(upOwnSettings.get()) {}
    using clNetEngine::bConnected;
    using clNetEngine::bRun;
    using clNetEngine::bStreaming;
    using clNetEngine::bStreamPCM;
    using clNetEngine::bStreamSDM;
    using clNetEngine::Connect;
    using clNetEngine::Disconnect;
    using clNetEngine::mapAdapters;
    using clNetEngine::pFrame;
    using clNetEngine::pSemFree;
    using clNetEngine::pSemReady;
    using clNetEngine::sizeFrame;
    using clNetEngine::Socket;
    using clNetEngine::SendStreamSDM;
    using clNetEngine::uAdapterPeriod;
    using clNetEngine::uControlWaitMs;
    using clNetEngine::uDoPMarker;
    using clNetEngine::uFrameWaitMs;
    using clNetEngine::uiFrameCount;
    using clNetEngine::uiPrefill;
    using clNetEngine::uReadyPollMs;
    using clAudioEngine::bDualWire;
    using clAudioEngine::bSDM;
    using clAudioEngine::uBits;
    using clAudioEngine::uChannels;
    using clAudioEngine::uDeviceChannels;
    using clAudioEngine::uDeviceRate;
    using clAudioEngine::uPackSDM;
    using clAudioEngine::uRate;

    // The sender thread ends before the responder goes.
    ~Engine() override { StopThread(); }

    // Initialised for uChannelCount channels (dual wire: twice as many
    // adapter channels), the fake discovered as "ad" and connected by the
    // sender thread, at uStreamRate.
    void Open(const FakeAdapter &Fake, uint32_t uChannelCount, uint32_t uStreamRate, uint32_t uDir = 0,
              bool bDual = false)
    {
        Attach(Fake, uChannelCount, uDir, bDual ? Keys{{"dualwire", "1"}} : Keys{});
        uRate = uStreamRate;
        uDeviceRate = bDual ? uStreamRate / 2 : uStreamRate;
        uBits = 24;
    }
    // Initialised with the extra settings, the fake discovered as "ad" and
    // connected by the sender thread; the format is left to the setters.
    using Keys = std::vector<std::pair<const char *, const char *>>;
    void Attach(const FakeAdapter &Fake, uint32_t uChannelCount, uint32_t uDir, const Keys &Extra)
    {
        const std::string strPort = std::to_string(Fake.Port());
        upOwnSettings->SetAttribute("port", strPort.c_str());
        upOwnSettings->SetAttribute("ipv6", "0");
        for (const auto &[cpKey, cpValue] : Extra)
            upOwnSettings->SetAttribute(cpKey, cpValue);
        upDiscovery = std::make_unique<Responder>("127.0.0.1", Fake.Port(),
                                                  std::vector<std::string>{Answer("result=\"OK\" name=\"ad\"")},
                                                  Responder::Mode::Every);
        ASSERT_TRUE(upDiscovery->Bound());
        Initialize("ad/dev", uChannelCount, 100, uDir, nullptr);
        ASSERT_TRUE(WaitConnected());
        uReadyPollMs = 5;
        uFrameWaitMs = 500;
    }
    // 1-bit output, DoP packed when bPack.
    void OneBit(bool bPack)
    {
        bSDM = true;
        uPackSDM = bPack ? 1 : 0;
    }
    bool WaitConnected()
    {
        return Until([this] { return bool(bConnected); });
    }
    // Drops the connection; the sender thread connects again.
    bool Reconnect()
    {
        Disconnect();
        return WaitConnected();
    }
    // The counts pSemFree holds, taken and given back.
    int FreeCount()
    {
        int i = 0;
        while (pSemFree->TryWait())
            i++;
        for (int j = 0; j < i; j++)
            pSemFree->Post();
        return i;
    }

    std::unique_ptr<Responder> upDiscovery;
};

// The connection without the keepalives that the idle thread sends.
Connection WithoutKeepalives(Connection c)
{
    c.Sequence.erase(std::remove_if(c.Sequence.begin(), c.Sequence.end(),
                                    [](const std::string &l) { return l.find("type=\"keepalive\"") != std::string::npos; }),
                     c.Sequence.end());
    return c;
}

// The control connection: the latest one (the device query comes before it).
Connection Control(FakeAdapter &Fake)
{
    return WithoutKeepalives(Fake.Connections().back());
}

Connection WaitSequence(FakeAdapter &Fake, size_t sizeEntries)
{
    EXPECT_TRUE(Fake.WaitFor([&](const std::vector<Connection> &v) {
        return !v.empty() && WithoutKeepalives(v.back()).Sequence.size() >= sizeEntries;
    })) << "the adapter saw too little";
    return Control(Fake);
}

// The sequence without the handshake's "initialize" and "getformats".
std::vector<std::string> After(const Connection &c, size_t sizeSkip = 2)
{
    return std::vector<std::string>(c.Sequence.begin() + ptrdiff_t(std::min(sizeSkip, c.Sequence.size())),
                                    c.Sequence.end());
}

bool Contains(const std::string &strLine, const std::string &strPart)
{
    return strLine.find(strPart) != std::string::npos;
}

std::vector<int32_t> Samples(const std::vector<uint8_t> &Bytes, size_t sizeOffset = 0)
{
    std::vector<int32_t> v((Bytes.size() - sizeOffset) / 4);
    std::memcpy(v.data(), Bytes.data() + sizeOffset, v.size() * 4);
    return v;
}

uint32_t CountOf(const std::vector<uint8_t> &Frame)
{
    uint32_t u = 0;
    std::memcpy(&u, Frame.data(), 4);
    return u;
}

// The value an option of this process's socket bound to usLocalPort reads.
int SocketOption(uint16_t usLocalPort, int iName)
{
    DIR *pDir = opendir("/proc/self/fd");
    int iValue = -1;
    while (dirent *pEntry = readdir(pDir))
    {
        const int iFd = std::atoi(pEntry->d_name);
        sockaddr_storage Addr{};
        socklen_t uLength = sizeof(Addr);
        if (iFd <= 2 || getsockname(iFd, reinterpret_cast<sockaddr *>(&Addr), &uLength) != 0 ||
            Addr.ss_family != AF_INET || ntohs(reinterpret_cast<sockaddr_in *>(&Addr)->sin_port) != usLocalPort)
            continue;
        socklen_t uSize = sizeof(iValue);
        getsockopt(iFd, SOL_SOCKET, iName, &iValue, &uSize);
    }
    closedir(pDir);
    return iValue;
}

}  // namespace

// Request mode: the "data" line counts the samples, the payload follows in
// the adapter's layout: as given, or each channel split even/odd over two
// wires with a last odd frame left out.
TEST(clNetEngineTransfer, RequestModeLayout)
{
    const struct
    {
        bool bDual;
        uint64_t uFrames;
        const char *cpSamples;
    } Cases[] = {{false, 588, "samples=\"1176\""}, {true, 588, "samples=\"1176\""}, {true, 587, "samples=\"1172\""}};
    for (const auto &c : Cases)
    {
        FakeAdapter Fake("127.0.0.1", Formats(c.bDual ? kDualWire : kPCM));
        Engine e;
        e.Open(Fake, 2, 44100, 0, c.bDual);
        e.uBits = 16;
        std::vector<int32_t> In(c.uFrames * 2);
        for (uint64_t f = 0; f < c.uFrames; f++)
            for (int ch = 0; ch < 2; ch++)
                In[f * 2 + ch] = int32_t(f * 16 + uint64_t(ch) + 0x1000000);
        bool bPrefill = false;
        ASSERT_TRUE(e.PushPCM(In.data(), c.uFrames, bPrefill));
        const Connection Seen = WaitSequence(Fake, 5);
        const std::vector<std::string> Steps = After(Seen);
        ASSERT_EQ(Steps.size(), 3u);
        EXPECT_TRUE(Contains(Steps[0], "type=\"start\""));
        EXPECT_TRUE(Contains(Steps[1], c.cpSamples)) << Steps[1];
        EXPECT_TRUE(Contains(Steps[1], "type=\"data\""));
        const std::vector<int32_t> Out = Samples(Seen.Payloads.at(0));
        if (!c.bDual)
            EXPECT_EQ(Out, In);
        else
        {
            ASSERT_EQ(Out.size(), c.uFrames / 2 * 4);
            for (size_t k = 0; k < Out.size() / 4; k++)
                for (int a = 0; a < 4; a++)
                    ASSERT_EQ(Out[k * 4 + size_t(a)], In[(2 * k + size_t(a % 2)) * 2 + size_t(a / 2)])
                        << "wire frame " << k << " adapter channel " << a;
        }
        e.Stop();
    }
}

// Stream mode: one frame per push, its count first, sent by the thread in
// order; Stop sends the end of the stream, then "stop"; the hand-over never
// holds two free counts.
TEST(clNetEngineTransfer, StreamFramesAndStop)
{
    FakeAdapter Fake("127.0.0.1", Formats(std::string(kPCMStream) + kDSDStream));
    Engine e;
    e.Open(Fake, 2, 44100);
    e.uBits = 16;
    constexpr int kFrames = 20;
    std::vector<std::vector<int32_t>> In(kFrames, std::vector<int32_t>(1176));
    for (int f = 0; f < kFrames; f++)
        for (size_t i = 0; i < In[size_t(f)].size(); i++)
            In[size_t(f)][i] = int32_t(i * 7919 + size_t(f) * 1000003);
    bool bPrefill = false;
    e.Start();
    EXPECT_EQ(e.FreeCount(), 1);
    for (int f = 0; f < kFrames; f++)
        ASSERT_TRUE(e.PushPCM(In[size_t(f)].data(), 588, bPrefill)) << f;
    WaitSequence(Fake, 3 + kFrames);
    EXPECT_TRUE(e.Until([&] { return e.FreeCount() == 1; }));
    e.Stop();
    EXPECT_EQ(e.FreeCount(), 0);
    Connection Seen = WaitSequence(Fake, 5 + kFrames);
    std::vector<std::string> Steps = After(Seen);
    ASSERT_EQ(Steps.size(), 3u + kFrames);
    EXPECT_TRUE(Contains(Steps[0], "stream=\"pcm\"")) << Steps[0];
    for (int f = 0; f < kFrames; f++)
    {
        EXPECT_EQ(Steps[size_t(f) + 1], "frame 4708");
        EXPECT_EQ(CountOf(Seen.Frames[size_t(f)]), 1176u);
        EXPECT_EQ(Samples(Seen.Frames[size_t(f)], 4), In[size_t(f)]) << f;
    }
    EXPECT_EQ(Steps[kFrames + 1], "end");
    EXPECT_TRUE(Contains(Steps[kFrames + 2], "type=\"stop\""));

    // A count left over from an earlier stream is not added to.
    e.pSemFree->Post();
    e.OneBit(false);
    e.uRate = e.uDeviceRate = 2822400;
    e.Start();
    EXPECT_EQ(e.FreeCount(), 1);
    std::vector<unsigned char> Bits(9408);
    for (size_t i = 0; i < Bits.size(); i++)
        Bits[i] = uint8_t(i * 31 + 7);
    ASSERT_TRUE(e.PushSDM(Bits.data(), 4704, bPrefill));
    e.Stop();
    Seen = WaitSequence(Fake, 9 + kFrames);
    Steps = After(Seen, 5 + kFrames);
    ASSERT_EQ(Steps.size(), 4u);
    EXPECT_TRUE(Contains(Steps[0], "stream=\"dsd\"")) << Steps[0];
    EXPECT_TRUE(Contains(Steps[0], "bits=\"1\""));
    EXPECT_EQ(Steps[1], "frame 9412");
    EXPECT_EQ(CountOf(Seen.Frames[kFrames + 1]), 9408u);
    EXPECT_EQ(std::vector<unsigned char>(Seen.Frames[kFrames + 1].begin() + 4, Seen.Frames[kFrames + 1].end()), Bits);
    EXPECT_EQ(e.uDoPMarker, 0u);
}

// DoP words: the example block reads 00 96 69 05 on the wire, the markers run
// on across calls and across Stop and Start; dual wire uses 06 and F9.
TEST(clNetEngineTransfer, DoPWords)
{
    Script Plan = Formats(std::string(kDoP) + kDoPMono);
    Plan.mapReplies["start"] = Reply("start", "result=\"1\" rate=\"176400\"");
    FakeAdapter Fake("127.0.0.1", Plan);
    Engine e;
    e.Open(Fake, 2, 2822400);
    e.OneBit(true);
    bool bPrefill = false;
    // Three frames: bytes (0x69, 0xA5), (0x96, 0x5A) first, then filler.
    const unsigned char ucaBlock[12] = {0x69, 0xA5, 0x96, 0x5A, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(e.PushSDM(ucaBlock, 6, bPrefill));
    ASSERT_TRUE(e.PushSDM(ucaBlock, 4, bPrefill));
    e.Stop();
    e.Start();
    ASSERT_TRUE(e.PushSDM(ucaBlock, 4, bPrefill));
    const Connection Seen = WaitSequence(Fake, 11);
    ASSERT_EQ(Seen.Payloads.size(), 3u);
    const std::vector<uint8_t> &First = Seen.Payloads[0];
    ASSERT_EQ(First.size(), 3u * 2 * 4);
    EXPECT_EQ(std::vector<uint8_t>(First.begin(), First.begin() + 8),
              (std::vector<uint8_t>{0x00, 0x96, 0x69, 0x05, 0x00, 0x5A, 0xA5, 0x05}));
    auto Markers = [](const std::vector<uint8_t> &Payload) {
        std::string s;
        for (size_t i = 3; i < Payload.size(); i += 8)
            s += std::to_string(Payload[i]) + " ";
        return s;
    };
    EXPECT_EQ(Markers(Seen.Payloads[0]), "5 250 5 ");
    EXPECT_EQ(Markers(Seen.Payloads[1]), "250 5 ");
    EXPECT_EQ(Markers(Seen.Payloads[2]), "250 5 ");
    EXPECT_TRUE(Contains(After(Seen)[0], "rate=\"176400\""));
    EXPECT_FALSE(Contains(After(Seen)[0], "stream="));
    EXPECT_EQ(e.GetSampleRate(), 2822400u);
}

// Dual-wire DoP, one channel: each wire frame spreads four bytes over two
// adapter channels under one marker.
TEST(clNetEngineTransfer, DoPDualWire)
{
    FakeAdapter Fake("127.0.0.1", Formats(kDoPDual));
    Engine e;
    e.Open(Fake, 1, 2822400, 0, true);
    e.OneBit(true);
    bool bPrefill = false;
    const unsigned char ucaBytes[8] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    ASSERT_TRUE(e.PushSDM(ucaBytes, 8, bPrefill));
    const Connection Seen = WaitSequence(Fake, 5);
    EXPECT_TRUE(Contains(After(Seen)[0], "rate=\"88200\"")) << After(Seen)[0];
    EXPECT_EQ(Samples(Seen.Payloads.at(0)),
              (std::vector<int32_t>{0x06B0B100, 0x06B2B300, int32_t(0xF9B4B500), int32_t(0xF9B6B700)}));
    e.Stop();
}

// Dual wire through the format setters, against an adapter that lists 44100
// and 88200 Hz at four channels: the window's list holds the stream rates; a
// PCM stream at 88200 Hz starts on 44100 Hz wires and DSD64 as DoP on 88200
// Hz wires, each with the even/odd layout; a rate with no wire rate behind
// it is refused by the setter.
TEST(clNetEngineStart, DualWireThroughTheSetters)
{
    FakeAdapter Fake("127.0.0.1", Formats("<format rate=\"44100\" bits=\"32\" channels=\"4\"/>"
                                          "<format rate=\"88200\" bits=\"32\" channels=\"4\"/>"));
    Engine e;
    e.Attach(Fake, 2, 0, {{"dualwire", "1"}, {"pack_sdm", "1"}});
    for (const uint32_t uRate : {88200u, 176400u})
        EXPECT_TRUE(e.IsRateAvailable(uRate)) << uRate;
    for (const uint32_t uRate : {44100u, 352800u})
        EXPECT_FALSE(e.IsRateAvailable(uRate)) << uRate;
    try
    {
        e.SetSampleRate(352800);
        FAIL() << "a rate without a wire rate was taken";
    }
    catch (const clXAudioEngine &x)
    {
        EXPECT_STREQ(x.what(), "clAudioEngine::SetSampleRate(): requested rate not available");
    }

    e.SetFormat({0, 88200, 32, 2}, 1.0);
    EXPECT_EQ(e.GetSampleRate(), 88200u);
    std::vector<int32_t> In(8 * 2);
    for (size_t i = 0; i < In.size(); i++)
        In[i] = int32_t(0x100 + i);
    bool bPrefill = false;
    ASSERT_TRUE(e.PushPCM(In.data(), 8, bPrefill));
    Connection Seen = WaitSequence(Fake, 5);
    EXPECT_TRUE(Contains(After(Seen)[0], "channels=\"4\"") && Contains(After(Seen)[0], "rate=\"44100\""))
        << After(Seen)[0];
    // Wire frame k: channel c's frame 2k on wire 2c, frame 2k + 1 on wire 2c + 1.
    std::vector<int32_t> Want;
    for (size_t k = 0; k < 4; k++)
        for (size_t c = 0; c < 2; c++)
            for (size_t w = 0; w < 2; w++)
                Want.push_back(In[(2 * k + w) * 2 + c]);
    EXPECT_EQ(Samples(Seen.Payloads.at(0)), Want);
    e.Stop();

    ASSERT_TRUE(e.SetSDM(true));
    for (const uint32_t uRate : {1411200u, 2822400u})
        EXPECT_TRUE(e.IsRateAvailable(uRate)) << uRate;
    e.SetFormat({1, 2822400, 1, 2}, 1.0);
    const unsigned char ucaBytes[8] = {0x10, 0x20, 0x11, 0x21, 0x12, 0x22, 0x13, 0x23};
    ASSERT_TRUE(e.PushSDM(ucaBytes, 4, bPrefill));
    Seen = WaitSequence(Fake, 9);
    const std::string strStart = After(Seen).at(4);
    EXPECT_TRUE(Contains(strStart, "type=\"start\"") && Contains(strStart, "channels=\"4\"") &&
                Contains(strStart, "rate=\"88200\""))
        << strStart;
    // Bytes 0 and 1 of a channel on its first wire, 2 and 3 on its second.
    EXPECT_EQ(Samples(Seen.Payloads.at(1)),
              (std::vector<int32_t>{0x06101100, 0x06121300, 0x06202100, 0x06222300}));
    EXPECT_EQ(e.GetSampleRate(), 2822400u);
    e.Stop();
}

// The start reply's bits are the device's, not the DAC limit: with
// "dac_bits" 16 every start asks for 16 bits, also after a reply of 24.
TEST(clNetEngineStart, ReplyBitsLeaveTheDACLimit)
{
    Script Plan = Formats("<format rate=\"44100\" bits=\"16\" channels=\"2\"/>"
                          "<format rate=\"44100\" bits=\"24\" channels=\"2\"/>");
    Plan.mapReplies["start"] = Reply("start", "bits=\"24\" result=\"1\"");
    FakeAdapter Fake("127.0.0.1", Plan);
    Engine e;
    e.Attach(Fake, 2, 0, {{"dac_bits", "16"}});
    e.SetSampleRate(44100);
    e.Start();
    e.Start();
    const std::vector<std::string> Steps = After(WaitSequence(Fake, 5));
    ASSERT_EQ(Steps.size(), 3u);
    EXPECT_TRUE(Contains(Steps[0], "bits=\"16\"")) << Steps[0];
    EXPECT_TRUE(Contains(Steps[2], "bits=\"16\"")) << Steps[2];
    EXPECT_EQ(e.GetBits(), 16u);
    e.Stop();
}

// Blocks cut to whole DoP frames; below four bytes nothing at all happens.
TEST(clNetEngineTransfer, DoPCuts)
{
    {
        Engine Idle;
        bool bPrefill = true;
        unsigned char ucaBytes[6] = {};
        EXPECT_TRUE(Idle.PushSDM(ucaBytes, 3, bPrefill));
        EXPECT_TRUE(bPrefill);
    }
    const struct
    {
        bool bDual;
        uint64_t uBytes;
        size_t sizeWords;
    } Cases[] = {{false, 4705, 2352 * 2}, {true, 4707, 1176 * 4}};
    for (const auto &c : Cases)
    {
        FakeAdapter Fake("127.0.0.1", Formats(c.bDual ? kDoPDualStereo : kDoP));
        Engine e;
        e.Open(Fake, 2, 2822400, 0, c.bDual);
        e.OneBit(true);
        std::vector<unsigned char> Bytes(c.uBytes * 2, 0x33);
        bool bPrefill = false;
        ASSERT_TRUE(e.PushSDM(Bytes.data(), c.uBytes, bPrefill));
        const Connection Seen = WaitSequence(Fake, 5);
        EXPECT_EQ(Seen.Payloads.at(0).size(), c.sizeWords * 4) << c.bDual;
        EXPECT_EQ(e.uDoPMarker, 0u);  // an even number of frames
        e.Stop();
    }
}

// The socket buffers sized by the adapter period (Linux reads SO_SNDBUF back
// doubled); periods 0 and 1000 leave them alone.
TEST(clNetEngineStart, SocketBuffers)
{
    const struct
    {
        const char *cpFormats;
        bool bNative;
        uint32_t uRate, uPeriod;
        int iSend;  // 0: untouched
    } Cases[] = {
        {kPCMStream, false, 44100, 100, 35284}, {kDSDStream, true, 2822400, 100, 70564},
        {kPCM, false, 44100, 30, 10688},        {kPCM, false, 44100, 0, 0},
        {kPCM, false, 44100, 1000, 0},
    };
    for (const auto &c : Cases)
    {
        FakeAdapter Fake("127.0.0.1", Formats(c.cpFormats));
        Engine e;
        e.Open(Fake, 2, c.uRate);
        e.uBits = 16;
        if (c.bNative)
            e.OneBit(false);
        e.uAdapterPeriod = c.uPeriod;
        const uint16_t usPort = Control(Fake).usPeerPort;
        const int iSendBefore = SocketOption(usPort, SO_SNDBUF);
        const int iRecvBefore = SocketOption(usPort, SO_RCVBUF);
        e.Start();
        ASSERT_TRUE(e.bStreaming) << c.uPeriod;
        EXPECT_EQ(SocketOption(usPort, SO_SNDBUF), c.iSend != 0 ? 2 * c.iSend : iSendBefore) << c.uPeriod;
        EXPECT_EQ(SocketOption(usPort, SO_RCVBUF), c.iSend != 0 ? 2 * 65536 : iRecvBefore) << c.uPeriod;
    }
}

// The allowance of one second per channel: the 75th block of 588 frames at
// 44100 Hz clears the caller's flag; a false flag leaves it alone.
TEST(clNetEngineTransfer, Prefill)
{
    FakeAdapter Fake("127.0.0.1", Formats(kPCM));
    Engine e;
    e.Open(Fake, 2, 44100);
    e.uBits = 16;
    std::vector<int32_t> In(1176);
    bool bPrefill = false;
    e.Start();
    EXPECT_EQ(e.uiPrefill, 44100u);
    ASSERT_TRUE(e.PushPCM(In.data(), 588, bPrefill));
    EXPECT_EQ(e.uiPrefill, 44100u);
    bPrefill = true;
    for (int i = 1; i <= 74; i++)
    {
        ASSERT_TRUE(e.PushPCM(In.data(), 588, bPrefill));
        ASSERT_TRUE(bPrefill) << i;
    }
    EXPECT_EQ(e.uiPrefill, 588u);
    ASSERT_TRUE(e.PushPCM(In.data(), 588, bPrefill));
    EXPECT_FALSE(bPrefill);
    EXPECT_EQ(e.uiPrefill, 0u);
    bPrefill = true;
    ASSERT_TRUE(e.PushPCM(In.data(), 588, bPrefill));
    EXPECT_FALSE(bPrefill);
}

// Start's own paths: refused while disconnected; a running stream is stopped
// first; an adapter refusal disconnects.
TEST(clNetEngineStart, StartPaths)
{
    {
        Engine e;
        try
        {
            e.Start();
            FAIL() << "started while disconnected";
        }
        catch (const clXNetEngine &x)
        {
            EXPECT_STREQ(x.what(), "clNetEngine::Start(): not connected to adapter");
        }
        EXPECT_FALSE(e.bConnected);
    }
    {
        LogCapture Log;
        FakeAdapter Fake("127.0.0.1", Formats(kPCM));
        Engine e;
        e.Open(Fake, 2, 44100);
        e.uBits = 16;
        e.Start();
        e.Start();
        const std::vector<std::string> Steps = After(WaitSequence(Fake, 5));
        ASSERT_EQ(Steps.size(), 3u);
        EXPECT_TRUE(Contains(Steps[0], "type=\"start\""));
        EXPECT_TRUE(Contains(Steps[1], "type=\"stop\""));
        EXPECT_TRUE(Contains(Steps[2], "type=\"start\""));
        EXPECT_TRUE(Log.Has("-Ondrel output network engine stopping..."));
        EXPECT_TRUE(Log.Has(" Ondrel output network format: 44100/16/2 [pcm]"));
        EXPECT_TRUE(Log.Has("+Ondrel output network engine started at: 44100"));
        e.Stop();
        EXPECT_TRUE(Log.Has("-Ondrel output network engine stopped"));
    }
    {
        Script Plan = Formats(kPCM);
        Plan.mapReplies["start"] = Reply("start", "result=\"0\" error=\"busy\"");
        FakeAdapter Fake("127.0.0.1", Plan);
        Engine e;
        e.Open(Fake, 2, 44100);
        e.uBits = 16;
        try
        {
            e.Start();
            FAIL() << "a refused start went unnoticed";
        }
        catch (const clXNetEngine &x)
        {
            EXPECT_STREQ(x.what(), "clNetEngine::Start(): start: busy");
        }
        EXPECT_FALSE(e.bConnected);
        EXPECT_FALSE(e.bStreaming);
    }
}

// Pushes that fail: disconnected, no fitting format, no 1-bit transport, a
// peer that resets mid-payload (no SIGPIPE, the back-end disconnects).
TEST(clNetEngineTransfer, PushFailures)
{
    std::vector<int32_t> In(1176 * 4, 5);
    bool bPrefill = true;
    {
        LogCapture Log;
        Engine e;
        e.Initialize("ad/dev", 2, 100, 0, nullptr);
        EXPECT_FALSE(e.PushPCM(In.data(), 588, bPrefill));
        EXPECT_TRUE(Log.Has("!Ondrel output clNetEngine::PushPCM(): not connected to adapter")) << Log.All();
        EXPECT_TRUE(bPrefill);
    }
    {
        LogCapture Log;
        FakeAdapter Fake("127.0.0.1", Formats(kPCM));
        Engine e;
        e.Open(Fake, 2, 48000);
        EXPECT_FALSE(e.PushPCM(In.data(), 588, bPrefill));
        EXPECT_TRUE(Log.Has("%Ondrel output requested format not available!"));
        EXPECT_TRUE(Log.Has("!Ondrel output clNetEngine::PushPCM(): engine not ready")) << Log.All();
        EXPECT_TRUE(e.bConnected);
        e.OneBit(false);
        std::vector<unsigned char> Bits(64);
        EXPECT_FALSE(e.PushSDM(Bits.data(), 32, bPrefill));
        EXPECT_TRUE(Log.Has("!Ondrel output clNetEngine::PushSDM(): no 1-bit transport")) << Log.All();
        EXPECT_EQ(After(Control(Fake)).size(), 0u);
        EXPECT_TRUE(bPrefill);
    }
    {
        LogCapture Log;
        FakeAdapter Fake("127.0.0.1", Formats(kPCM));
        Engine e;
        e.Open(Fake, 2, 44100);
        e.uBits = 16;
        Script Plan = Formats(kPCM);
        // The handshake's 80 bytes, two lines and part of the first payload.
        Plan.uCloseAfter = 80 + 2000;
        Fake.SetScript(Plan);
        ASSERT_TRUE(e.Reconnect());
        bool bFailed = false;
        for (int i = 0; i < 50 && !bFailed; i++)
            bFailed = !e.PushPCM(In.data(), 2352, bPrefill);
        EXPECT_TRUE(bFailed);
        EXPECT_NE(Log.All().find("!Ondrel output clNetEngine::PushPCM(): clNetEngine::SendData(): "),
                  std::string::npos)
            << Log.All();
        EXPECT_FALSE(e.bConnected);
        EXPECT_FALSE(e.bStreaming);
    }
}

// Pulls deliver the adapter's samples and keep the last status word.
TEST(clNetEngineTransfer, Pulls)
{
    Script Plan = Formats(std::string(kPCM) + kDSDStream);
    Plan.StatusWords = {96000, 0, 44100};
    FakeAdapter Fake("127.0.0.1", Plan);
    Engine e;
    e.Open(Fake, 2, 44100, 1);
    e.uBits = 16;
    std::vector<int32_t> Pcm(1176);
    EXPECT_FALSE(e.PullPCM(Pcm.data(), 588));  // no stream: never starts one
    e.Start();
    ASSERT_TRUE(e.PullPCM(Pcm.data(), 588));
    ASSERT_TRUE(e.PullPCM(Pcm.data(), 588));
    for (size_t i = 0; i < Pcm.size(); i++)
        ASSERT_EQ(Pcm[i], int32_t(i + 1));
    EXPECT_EQ(e.TakeStatusWord(), 0u);
    ASSERT_TRUE(e.PullPCM(Pcm.data(), 1));
    EXPECT_EQ(e.TakeStatusWord(), 44100u);
    e.Stop();

    e.OneBit(false);
    e.uRate = e.uDeviceRate = 2822400;
    e.Start();
    std::vector<unsigned char> Bits(200);
    ASSERT_TRUE(e.PullSDM(Bits.data(), 100));
    for (size_t i = 0; i < Bits.size(); i++)
        ASSERT_EQ(Bits[i], uint8_t(i + 1));
    const std::vector<std::string> Steps = After(Control(Fake));
    EXPECT_EQ(Steps.back(), "input 200");
    e.Stop();
}

// A frame nobody sends (the sender thread ended): the next hand-over gives up
// quoting the frames handed over, and a Stop behind an unsent frame fails;
// both disconnect.
TEST(clNetEngineTransfer, StalledHandOver)
{
    LogCapture Log;
    FakeAdapter Fake("127.0.0.1", Formats(kPCMStream));
    Engine e;
    e.Open(Fake, 2, 44100);
    e.StopThread();
    e.uBits = 16;
    std::vector<int32_t> In(1176, 1);
    bool bPrefill = false;
    ASSERT_TRUE(e.PushPCM(In.data(), 588, bPrefill));
    EXPECT_FALSE(e.PushPCM(In.data(), 588, bPrefill));
    EXPECT_TRUE(Log.Has("!Ondrel output clNetEngine::PushPCM(): clNetEngine::SendStreamPCM(): clSemaphore::Wait() (1)"))
        << Log.All();
    EXPECT_FALSE(e.bConnected);

    ASSERT_TRUE(e.Connect());
    e.uBits = 16;
    ASSERT_TRUE(e.PushPCM(In.data(), 588, bPrefill));
    try
    {
        e.Stop();
        FAIL() << "stopped past an unsent frame";
    }
    catch (const clXNetEngine &x)
    {
        EXPECT_STREQ(x.what(), "clNetEngine::Stop(): clSemaphore::Wait()");
    }
    EXPECT_FALSE(e.bConnected);
    EXPECT_FALSE(e.bStreaming);
}

// Every channel count (the common ones have loops of their own) gives the
// words of the definition: frame k, channel c from bytes 2k and 2k + 1 (dual
// wire: 4k to 4k + 3 over two wires), the marker flipping per frame from the
// state given, odd frame counts carrying it on.
TEST(clNetEngineTransfer, LayoutsByChannelCount)
{
    for (const uint32_t C : {1u, 2u, 3u, 8u})
        for (const bool bDual : {false, true})
            for (const uint64_t uBytes : {4ull, 10ull, 12ull})
            {
                std::vector<unsigned char> In(uBytes * C);
                for (size_t i = 0; i < In.size(); i++)
                    In[i] = uint8_t(i * 37 + 11);
                const uint64_t uPer = bDual ? 4 : 2;
                const uint64_t uFrames = uBytes / uPer;
                std::vector<int32_t> Out(uFrames * C * 2 + 1, 0x7777);
                uint32_t uMarker = 1;
                const uint64_t uWords = clNetEngine::PackDoP(Out.data(), In.data(), uBytes, C, bDual, &uMarker);
                ASSERT_EQ(uWords, uFrames * C * (bDual ? 2 : 1));
                EXPECT_EQ(uMarker, uint32_t(1 ^ (uFrames & 1)));
                EXPECT_EQ(Out[uWords], 0x7777);
                const uint8_t ucaMarkers[4] = {0x05, 0xFA, 0x06, 0xF9};
                for (uint64_t k = 0; k < uFrames; k++)
                {
                    const uint32_t uTop = uint32_t(ucaMarkers[(bDual ? 2 : 0) + ((1 + k) & 1)]) << 24;
                    for (uint64_t c = 0; c < C; c++)
                        for (uint64_t w = 0; w < (bDual ? 2u : 1u); w++)
                        {
                            const uint64_t uFirst = k * uPer + 2 * w;
                            const uint32_t uWant =
                                uTop | uint32_t(In[uFirst * C + c]) << 16 | uint32_t(In[(uFirst + 1) * C + c]) << 8;
                            const uint64_t uAt = bDual ? k * 2 * C + 2 * c + w : k * C + c;
                            ASSERT_EQ(uint32_t(Out[uAt]), uWant) << C << " " << bDual << " " << k << " " << c;
                        }
                }
            }
    for (const uint32_t C : {1u, 2u, 3u, 8u})
    {
        std::vector<int32_t> In(7 * C);
        for (size_t i = 0; i < In.size(); i++)
            In[i] = int32_t(i * 1000003);
        std::vector<int32_t> Out(6 * C);
        ASSERT_EQ(clNetEngine::LayOutDualWire(Out.data(), In.data(), 7, C), 6u * C);
        for (uint64_t k = 0; k < 3; k++)
            for (uint64_t c = 0; c < C; c++)
            {
                ASSERT_EQ(Out[k * 2 * C + 2 * c], In[2 * k * C + c]) << C;
                ASSERT_EQ(Out[k * 2 * C + 2 * c + 1], In[(2 * k + 1) * C + c]) << C;
            }
    }
}

// An adapter that takes 1-bit stream frames gets the bytes as they are even
// with DoP on ("dop" tells it to pack them); no marker is used up. A frame
// handed over after the stream stopped is dropped without an error.
TEST(clNetEngineTransfer, DoPAsStreamFrames)
{
    FakeAdapter Fake("127.0.0.1", Formats("<format rate=\"176400\" bits=\"24\" channels=\"2\" sdm=\"1\"/>"));
    Engine e;
    e.Open(Fake, 2, 2822400);
    e.OneBit(true);
    bool bPrefill = false;
    const unsigned char ucaBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(e.PushSDM(ucaBytes, 4, bPrefill));
    e.Stop();
    const Connection Seen = WaitSequence(Fake, 6);
    EXPECT_TRUE(Contains(After(Seen)[0], "stream=\"dop\"")) << After(Seen)[0];
    EXPECT_EQ(Seen.Frames.at(0), (std::vector<uint8_t>{8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(e.uDoPMarker, 0u);

    e.SendStreamSDM(ucaBytes, 8);
    EXPECT_FALSE(e.pSemReady->TryWait());
    EXPECT_EQ(e.uiFrameCount, 1u);
}

}  // namespace netengine_stream_test
