// The network back-end's stream through its sender thread on loopback: 10 ms
// blocks pushed as stream frames to a local adapter stand-in that drains
// them, PCM 2 ch 44.1 kHz to DSD512 8 ch. The reference is a plain send loop
// of the same frames (count word and payload, prepared once) on a loopback
// TCP socket with the system's default buffers to the same kind of drain.
// Prints audio frames per second of both, ours over the reference (above 1
// = we are faster) and how many times real time we stream.
#include "ondrel/clNetEngine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/clTimeReporter.h"

namespace
{

constexpr double dBlockSeconds = 0.01;
constexpr const char *kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

struct StreamCase
{
    const char *cpName;
    bool bDSD;
    uint32_t uRate;  // frames (PCM) or bits (1-bit) per second and channel
    uint32_t uChannels;
};

const StreamCase kCases[] = {
    {"PCM 44.1k 2ch", false, 44100, 2},     {"PCM 192k 8ch", false, 192000, 8},
    {"DSD64 2ch", true, 2822400, 2},        {"DSD512 8ch", true, 22579200, 8},
};

// The units of one block per channel: frames, or bytes of 1-bit data.
uint64_t BlockUnits(const StreamCase &c)
{
    return c.bDSD ? uint64_t(c.uRate / 8 * dBlockSeconds) & ~uint64_t(3) : uint64_t(c.uRate * dBlockSeconds);
}

// Reads whole amounts from a connected socket through a buffer of its own.
class Reader
{
public:
    explicit Reader(int iSocket) : iFd(iSocket), vecBuffer(1 << 20) {}
    // Skips or fetches sizeWanted bytes; false at the end of the connection.
    bool Take(size_t sizeWanted, void *vpOut = nullptr)
    {
        uint8_t *ucpOut = static_cast<uint8_t *>(vpOut);
        while (sizeWanted > 0)
        {
            if (sizeHead == sizeTail && !Fill())
                return false;
            const size_t sizeNow = std::min(sizeWanted, sizeTail - sizeHead);
            if (ucpOut != nullptr)
            {
                std::memcpy(ucpOut, vecBuffer.data() + sizeHead, sizeNow);
                ucpOut += sizeNow;
            }
            sizeHead += sizeNow;
            sizeWanted -= sizeNow;
        }
        return true;
    }
    bool Line(std::string &strLine)
    {
        strLine.clear();
        char c = 0;
        while (Take(1, &c))
        {
            if (c == '\n')
                return true;
            strLine += c;
        }
        return false;
    }

private:
    bool Fill()
    {
        const ssize_t iGot = recv(iFd, vecBuffer.data(), vecBuffer.size(), 0);
        sizeHead = 0;
        sizeTail = iGot > 0 ? size_t(iGot) : 0;
        return iGot > 0;
    }
    int iFd;
    std::vector<uint8_t> vecBuffer;
    size_t sizeHead = 0, sizeTail = 0;
};

// Drains stream frames (count word, then count units) until a count of 0.
bool DrainFrames(Reader &In, size_t sizeUnit)
{
    for (;;)
    {
        uint32_t uCount = 0;
        if (!In.Take(4, &uCount))
            return false;
        if (uCount == 0)
            return true;
        if (!In.Take(size_t(uCount) * sizeUnit))
            return false;
    }
}

bool SendAll(int iFd, const void *vpData, size_t sizeData)
{
    const uint8_t *ucp = static_cast<const uint8_t *>(vpData);
    while (sizeData > 0)
    {
        const ssize_t iSent = send(iFd, ucp, sizeData, MSG_NOSIGNAL);
        if (iSent <= 0)
            return false;
        ucp += iSent;
        sizeData -= size_t(iSent);
    }
    return true;
}

// A listener on 127.0.0.1 serving one connection at a time: as an adapter
// (challenge, request lines answered, stream frames drained) or, for the
// reference, stream frames only.
class Sink
{
public:
    Sink(const StreamCase &Case, bool bAdapter) : c(Case), bAdapterMode(bAdapter)
    {
        iListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in Addr{};
        Addr.sin_family = AF_INET;
        Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t uLength = sizeof(Addr);
        bind(iListen, reinterpret_cast<sockaddr *>(&Addr), sizeof(Addr));
        listen(iListen, 4);
        getsockname(iListen, reinterpret_cast<sockaddr *>(&Addr), &uLength);
        usPort = ntohs(Addr.sin_port);
        Worker = std::thread([this] { Run(); });
    }
    ~Sink()
    {
        shutdown(iListen, SHUT_RDWR);
        close(iListen);
        Worker.join();
    }
    uint16_t Port() const { return usPort; }

private:
    void Run()
    {
        for (;;)
        {
            const int iFd = accept(iListen, nullptr, nullptr);
            if (iFd < 0)
                return;
            Reader In(iFd);
            if (bAdapterMode)
                Serve(iFd, In);
            else
                DrainFrames(In, c.bDSD ? 1 : 4);
            close(iFd);
        }
    }
    void Serve(int iFd, Reader &In)
    {
        uint8_t ucaChallenge[16] = {};
        for (int i = 0; i < 15; i++)
        {
            ucaChallenge[i] = uint8_t(i * 17 + 3);
            ucaChallenge[15] = uint8_t(ucaChallenge[15] + ucaChallenge[i]);
        }
        if (!SendAll(iFd, ucaChallenge, sizeof(ucaChallenge)) || !In.Take(80))
            return;
        const std::string strFormat = "<format rate=\"" + std::to_string(c.uRate) + "\" bits=\"" +
                                      (c.bDSD ? "1" : "24") + "\" channels=\"" + std::to_string(c.uChannels) + "\"" +
                                      (c.bDSD ? " dsd=\"1\" sdm=\"1\"/>" : " pcm=\"1\"/>");
        std::string strLine;
        while (In.Line(strLine))
        {
            const size_t sizeType = strLine.find("type=\"");
            const std::string strType =
                sizeType == std::string::npos ? "" : strLine.substr(sizeType + 6, strLine.find('"', sizeType + 6) - sizeType - 6);
            std::string strReply = "<?xml version=\"1.0\"?><ondrelwire><operation type=\"" + strType + "\" result=\"1\"";
            strReply += strType == "getformats" ? ">" + strFormat + "</operation>" : "/>";
            strReply += "</ondrelwire>\n";
            if (!SendAll(iFd, strReply.data(), strReply.size()))
                return;
            if (strType == "start" && strLine.find("stream=\"") != std::string::npos && !DrainFrames(In, c.bDSD ? 1 : 4))
                return;
        }
    }

    StreamCase c;
    bool bAdapterMode;
    int iListen = -1;
    uint16_t usPort = 0;
    std::thread Worker;
};

// The back-end whose discovery names the stand-in at once.
class StreamEngine : public clNetEngine
{
public:
    StreamEngine(const clXmlElement *pSettingsElement, uint16_t usSinkPort)
        : clNetEngine(pSettingsElement), usPort(usSinkPort)
    {
    }
    ~StreamEngine() override
    {
        bRun = false;
        Wait();
    }
    int32_t Disco(int32_t) override
    {
        mapAdapters["ad"] = std::make_shared<clSocketAddrIPv4>("127.0.0.1", usPort);
        return 1;
    }
    // The stream mode and rate of the case.
    void Configure(const StreamCase &c)
    {
        bSDM = c.bDSD;
        uPackSDM = 0;
        uRate = uDeviceRate = c.uRate;
        uBits = c.bDSD ? 1 : 24;
    }

private:
    uint16_t usPort;
};

void BM_Thread(benchmark::State &state)
{
    const StreamCase &c = kCases[state.range(0)];
    Sink Adapter(c, true);
    clXmlElement Settings("network");
    Settings.SetAttribute("handshake_key", kKey);
    StreamEngine Engine(&Settings, Adapter.Port());
    Engine.Initialize("ad/dev", c.uChannels, 100, 0, nullptr);
    if (!Engine.InitializeWait(5000))
    {
        state.SkipWithError("not connected");
        return;
    }
    Engine.Configure(c);
    Engine.Start();
    const uint64_t uUnits = BlockUnits(c);
    std::vector<int32_t> vecPCM(c.bDSD ? 0 : size_t(uUnits) * c.uChannels, 0x123456);
    std::vector<unsigned char> vecBytes(c.bDSD ? size_t(uUnits) * c.uChannels : 0, 0x69);
    bool bPrefill = false;
    for (auto _ : state)
    {
        const bool bOk = c.bDSD ? Engine.PushSDM(vecBytes.data(), uUnits, bPrefill)
                                : Engine.PushPCM(vecPCM.data(), uUnits, bPrefill);
        if (!bOk)
        {
            state.SkipWithError("push failed");
            break;
        }
    }
    Engine.Stop();
    Engine.Uninitialize();
}

void BM_PlainSend(benchmark::State &state)
{
    const StreamCase &c = kCases[state.range(0)];
    Sink Drain(c, false);
    const int iFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Addr.sin_port = htons(Drain.Port());
    const int iOn = 1;
    setsockopt(iFd, IPPROTO_TCP, TCP_NODELAY, &iOn, sizeof(iOn));
    if (connect(iFd, reinterpret_cast<sockaddr *>(&Addr), sizeof(Addr)) != 0)
    {
        close(iFd);
        state.SkipWithError("connect failed");
        return;
    }
    const uint64_t uUnits = BlockUnits(c);
    const uint32_t uCount = uint32_t(uUnits * c.uChannels);
    std::vector<uint8_t> vecFrame(4 + size_t(uCount) * (c.bDSD ? 1 : 4), 0x69);
    std::memcpy(vecFrame.data(), &uCount, 4);
    for (auto _ : state)
        if (!SendAll(iFd, vecFrame.data(), vecFrame.size()))
        {
            state.SkipWithError("send failed");
            break;
        }
    const uint32_t uEnd = 0;
    SendAll(iFd, &uEnd, 4);
    close(iFd);
}

void Arguments(benchmark::internal::Benchmark *b)
{
    for (int64_t i = 0; i < int64_t(std::size(kCases)); i++)
        b->Arg(i);
}

BENCHMARK(BM_Thread)->Apply(Arguments)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainSend)->Apply(Arguments)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    std::printf("\n%-16s %14s %14s %12s %12s\n", "stream", "ours frames/s", "send frames/s", "ours/send",
                "x real time");
    for (size_t i = 0; i < std::size(kCases); i++)
    {
        char caOurs[64], caPlain[64];
        std::snprintf(caOurs, sizeof(caOurs), "BM_Thread/%zu/real_time", i);
        std::snprintf(caPlain, sizeof(caPlain), "BM_PlainSend/%zu/real_time", i);
        const auto Ours = Reporter.Times.find(caOurs);
        const auto Plain = Reporter.Times.find(caPlain);
        if (Ours == Reporter.Times.end() || Plain == Reporter.Times.end())
            continue;
        const StreamCase &c = kCases[i];
        // Audio frames per block: PCM frames, or 8 bits per byte.
        const double dFrames = double(BlockUnits(c)) * (c.bDSD ? 8.0 : 1.0);
        const double dOurs = dFrames / (Ours->second * 1e-6);
        const double dPlain = dFrames / (Plain->second * 1e-6);
        std::printf("%-16s %14.4g %14.4g %12.2f %12.1f\n", c.cpName, dOurs, dPlain, dOurs / dPlain,
                    dOurs / double(c.uRate));
    }
    benchmark::Shutdown();
    return 0;
}
