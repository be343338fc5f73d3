// DoP packing of one 10 ms device period of DSD512 (22.5792 MHz) on eight
// channels: ReadDoP from a full SDM queue beside a plain packing loop that
// pulls the same bytes from a queue of the same size and packs them frame by
// frame. Prints ns per 1-bit sample, the fraction of real time used and our
// speed over the plain loop (above 1: we are faster).
#include "bench/clTimeReporter.h"
#include "core/clSyncQueue.h"
#include "output/clAudioEngine.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace
{

constexpr uint32_t uOneBitRate = 22579200;
constexpr uint32_t uChannels = 8;
constexpr double dPeriod = 0.01;
// DoP frames of one period: two SDM bytes (16 one-bit samples) per channel each.
constexpr uint64_t uDoPFrames = uint64_t(uOneBitRate / 16 * dPeriod);
constexpr size_t sizeBlockBytes = size_t(uDoPFrames) * 2 * uChannels;
constexpr double dOneBitSamples = double(uDoPFrames) * 16.0 * uChannels;

std::vector<unsigned char> MakeBlock()
{
    std::vector<unsigned char> vecBlock(sizeBlockBytes);
    uint32_t uState = 12345;
    for (unsigned char &uc : vecBlock)
    {
        uState = uState * 1664525u + 1013904223u;
        uc = (unsigned char)(uState >> 24);
    }
    return vecBlock;
}

// A back-end that can switch to 1-bit mode, as the DoP-capable ones do.
class clDoPEngine : public clAudioEngine
{
public:
    bool SetSDM(bool bEnable) override
    {
        bSDM = bEnable;
        return bSDM;
    }
};

void BM_ReadDoP(benchmark::State &state)
{
    clDoPEngine Engine;
    Engine.Initialize("", uChannels, 0, 0, nullptr);
    Engine.SetFormat({1, uOneBitRate, 1, uChannels}, dPeriod);
    Engine.Start();
    const std::vector<unsigned char> vecBlock = MakeBlock();
    std::vector<int32_t> vecWords(size_t(uDoPFrames) * uChannels);
    bool bPrefill = false;
    for (auto _ : state)
    {
        Engine.PushSDM(vecBlock.data(), 2 * uDoPFrames, bPrefill);
        Engine.ReadDoP(vecWords.data(), uDoPFrames);
        benchmark::DoNotOptimize(vecWords.data());
        benchmark::ClobberMemory();
    }
    Engine.Stop();
}

// The plain loop: frame by frame, channel by channel, markers from uPhase on.
void PlainPack(const unsigned char *ucpBytes, int32_t *ipWords, size_t sizeCh, uint32_t &uPhase)
{
    const uint32_t upMarkers[2] = {0x05, 0xFA};
    for (uint64_t f = 0; f < uDoPFrames; f++)
    {
        const uint32_t uMarker = upMarkers[uPhase] << 24;
        uPhase = (uPhase + 1) % 2;
        for (size_t c = 0; c < sizeCh; c++)
            ipWords[f * sizeCh + c] = int32_t(uMarker | uint32_t(ucpBytes[2 * f * sizeCh + c]) << 16 |
                                              uint32_t(ucpBytes[(2 * f + 1) * sizeCh + c]) << 8);
    }
}

// Both ways give the same words for the same block.
bool SameWords()
{
    const std::vector<unsigned char> vecBlock = MakeBlock();
    clDoPEngine Engine;
    Engine.Initialize("", uChannels, 0, 0, nullptr);
    Engine.SetFormat({1, uOneBitRate, 1, uChannels}, dPeriod);
    Engine.Start();
    bool bPrefill = false;
    std::vector<int32_t> vecOurs(size_t(uDoPFrames) * uChannels), vecPlain(vecOurs.size());
    Engine.PushSDM(vecBlock.data(), 2 * uDoPFrames, bPrefill);
    Engine.ReadDoP(vecOurs.data(), uDoPFrames);
    uint32_t uPhase = 0;
    PlainPack(vecBlock.data(), vecPlain.data(), uChannels, uPhase);
    return vecOurs == vecPlain;
}

void BM_PlainPackingLoop(benchmark::State &state)
{
    clSyncQueue<unsigned char> Queue;
    Queue.SetSize(sizeBlockBytes, size_t(4096));
    Queue.SetActive(true);
    const std::vector<unsigned char> vecBlock = MakeBlock();
    std::vector<unsigned char> vecBytes(sizeBlockBytes);
    std::vector<int32_t> vecWords(size_t(uDoPFrames) * uChannels);
    uint32_t uPhase = 0;
    // The channel count as the engine has it: a run-time value.
    volatile uint32_t uRuntimeChannels = uChannels;
    for (auto _ : state)
    {
        Queue.Push(vecBlock.data(), sizeBlockBytes, 10000);
        if (Queue.TryPullStatus(vecBytes.data(), sizeBlockBytes) != 0)
            std::fill(vecBytes.begin(), vecBytes.end(), (unsigned char)0xAA);
        PlainPack(vecBytes.data(), vecWords.data(), uRuntimeChannels, uPhase);
        benchmark::DoNotOptimize(vecWords.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ReadDoP)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainPackingLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const auto Ours = Reporter.Times.find("BM_ReadDoP/real_time");
    const auto Ref = Reporter.Times.find("BM_PlainPackingLoop/real_time");
    printf("\nDSD512 x %u channels, one %.0f ms period (%llu DoP frames):\n", uChannels, dPeriod * 1000.0,
           (unsigned long long)uDoPFrames);
    for (const auto &It : {Ours, Ref})
    {
        if (It == Reporter.Times.end())
            continue;
        const double dMicroseconds = It->second;
        printf("  %-30s %.4f ns per 1-bit sample, %.4f of real time\n", It->first.c_str(),
               dMicroseconds * 1000.0 / dOneBitSamples, dMicroseconds * 1e-6 / dPeriod);
    }
    printf("  same words from both: %s\n", SameWords() ? "yes" : "NO");
    const clTimeReporter::RatioRow Rows[] = {{"ReadDoP", "BM_PlainPackingLoop/real_time", "BM_ReadDoP/real_time"}};
    Reporter.PrintRatios("speed over the plain packing loop (above 1: we are faster):", Rows);
    benchmark::Shutdown();
    return 0;
}
