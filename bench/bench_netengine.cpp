// The network back-end's block layouts: the dual-wire PCM split and DoP
// packing (single and dual wire) of one 10 ms block, 2 to 32 channels, PCM
// 44.1 to 768 kHz and DSD64 to DSD512, each beside a memcpy of the same bytes
// (the least any layout costs). Prints the layout's time over memcpy's (1 is
// memcpy's speed) and the fraction of real time the layout takes. Buffers are
// allocated before the timed loops.
#include "bench/clTimeReporter.h"
#include "ondrel/clNetEngine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr double dBlockSeconds = 0.01;

enum Kind : int64_t
{
    kDualWirePCM = 0,
    kDoPSingle = 1,
    kDoPDual = 2,
};

const char *KindName(int64_t iKind)
{
    return iKind == kDualWirePCM ? "dual-wire PCM" : (iKind == kDoPSingle ? "DoP" : "DoP dual wire");
}

struct Block
{
    std::vector<int32_t> vecPCM;          // PCM input
    std::vector<unsigned char> vecBytes;  // 1-bit input
    std::vector<int32_t> vecOut;
    uint64_t uUnits = 0;                  // frames (PCM) or bytes per channel (1-bit)
    size_t sizeOutBytes = 0;
};

Block MakeBlock(int64_t iKind, uint32_t uRate, uint32_t uChannels)
{
    Block b;
    uint32_t uState = 12345;
    if (iKind == kDualWirePCM)
    {
        b.uUnits = uint64_t(uRate * dBlockSeconds) & ~uint64_t(1);
        b.vecPCM.resize(size_t(b.uUnits) * uChannels);
        for (int32_t &i : b.vecPCM)
            i = int32_t(uState = uState * 1664525u + 1013904223u);
        b.sizeOutBytes = b.vecPCM.size() * 4;
    }
    else
    {
        b.uUnits = uint64_t(uRate / 8 * dBlockSeconds) & ~uint64_t(3);
        b.vecBytes.resize(size_t(b.uUnits) * uChannels);
        for (unsigned char &uc : b.vecBytes)
            uc = (unsigned char)((uState = uState * 1664525u + 1013904223u) >> 24);
        b.sizeOutBytes = b.vecBytes.size() * 2;
    }
    b.vecOut.resize(b.sizeOutBytes / 4);
    return b;
}

void BM_Layout(benchmark::State &state)
{
    const int64_t iKind = state.range(0);
    const uint32_t uRate = uint32_t(state.range(1));
    const uint32_t uChannels = uint32_t(state.range(2));
    Block b = MakeBlock(iKind, uRate, uChannels);
    uint32_t uMarker = 0;
    for (auto _ : state)
    {
        if (iKind == kDualWirePCM)
            benchmark::DoNotOptimize(clNetEngine::LayOutDualWire(b.vecOut.data(), b.vecPCM.data(), b.uUnits, uChannels));
        else
            benchmark::DoNotOptimize(clNetEngine::PackDoP(b.vecOut.data(), b.vecBytes.data(), b.uUnits, uChannels,
                                                          iKind == kDoPDual, &uMarker));
        benchmark::ClobberMemory();
    }
}

void BM_Memcpy(benchmark::State &state)
{
    Block b = MakeBlock(state.range(0), uint32_t(state.range(1)), uint32_t(state.range(2)));
    // memcpy moves the output's bytes; for DoP the source is the input twice over.
    std::vector<unsigned char> vecSource(b.sizeOutBytes, 0x5A);
    for (auto _ : state)
    {
        std::memcpy(b.vecOut.data(), vecSource.data(), b.sizeOutBytes);
        benchmark::ClobberMemory();
    }
}

const int64_t kPCMRates[] = {44100, 192000, 768000};
const int64_t kOneBitRates[] = {2822400, 11289600, 22579200};
const int64_t kChannelCounts[] = {2, 8, 32};

void Arguments(benchmark::internal::Benchmark *b)
{
    for (const int64_t iKind : {kDualWirePCM, kDoPSingle, kDoPDual})
        for (const int64_t iRate : iKind == kDualWirePCM ? kPCMRates : kOneBitRates)
            for (const int64_t iChannels : kChannelCounts)
                b->Args({iKind, iRate, iChannels});
}

BENCHMARK(BM_Layout)->Apply(Arguments)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Apply(Arguments)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    std::printf("\n%-14s %9s %4s %16s %14s\n", "layout", "rate", "ch", "time / memcpy", "of real time");
    for (const int64_t iKind : {kDualWirePCM, kDoPSingle, kDoPDual})
        for (const int64_t iRate : iKind == kDualWirePCM ? kPCMRates : kOneBitRates)
            for (const int64_t iChannels : kChannelCounts)
            {
                char caArgs[64];
                std::snprintf(caArgs, sizeof(caArgs), "/%lld/%lld/%lld/real_time", (long long)iKind, (long long)iRate,
                              (long long)iChannels);
                const std::string strArgs(caArgs);
                const auto Ours = Reporter.Times.find("BM_Layout" + strArgs);
                const auto Copy = Reporter.Times.find("BM_Memcpy" + strArgs);
                if (Ours == Reporter.Times.end() || Copy == Reporter.Times.end())
                    continue;
                std::printf("%-14s %9lld %4lld %16.2f %14.5f\n", KindName(iKind), (long long)iRate,
                            (long long)iChannels, Ours->second / Copy->second, Ours->second * 1e-6 / dBlockSeconds);
            }
    benchmark::Shutdown();
    return 0;
}
