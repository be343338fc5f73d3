// PCM to DSD256 through the delta-sigma converter with the engine's default
// choices (oversampling filter 40, modulator kind 13): 44.1 kHz stereo and
// 8 channels, each channel one converter in its pipelined form on a thread
// of its own, every thread and worker held to the first 1, 2 or all cores
// (channel c modulates on core c modulo that count).
// Reported: the real-time factor of the whole set of channels (seconds of
// audio per second of wall time; 1 or more keeps up). The aim: 8 channels in
// real time on 2 cores.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/sdm/clDeltaSigma.h"
#include "system/clProcessorSet.h"

namespace
{

constexpr int32_t lInRate = 44100;
constexpr int32_t lOutRate = 11289600;
constexpr uint32_t uiFilter = 40;
constexpr uint32_t uiModulator = 13;
constexpr int32_t lBlock = 4410;  // 100 ms

ProcessorMask FirstCores(int32_t lCores)
{
    ProcessorMask Set;
    for (int32_t i = 0; i < lCores; i++)
        Set.Mask.set(size_t(i));
    return Set;
}

void ConvertChannels(benchmark::State &State)
{
    const int32_t lChannels = int32_t(State.range(0));
    const int32_t lCores = State.range(1) > 0 ? int32_t(State.range(1))
                                              : int32_t(std::thread::hardware_concurrency());
    const ProcessorMask Cores = FirstCores(lCores);
    std::vector<std::unique_ptr<clDeltaSigma>> vConv;
    for (int32_t c = 0; c < lChannels; c++)
    {
        vConv.push_back(std::make_unique<clDeltaSigma>());
        // Each channel modulates on a core of its own in turn; its
        // oversampling takes the others.
        ProcessorMask Modulation, Oversampling = Cores;
        Modulation.Mask.set(size_t(c % lCores));
        if (lCores > 1)
            Oversampling.Mask.reset(size_t(c % lCores));
        vConv.back()->SetWorkerProcessors(Oversampling, Modulation);
        vConv.back()->Initialize(lInRate, lOutRate, uiFilter, uiModulator, 5, c == 0 ? nullptr : vConv[0].get());
        vConv.back()->SetGain(1.0, 0.5);
    }
    std::vector<double> vIn(lBlock);
    for (int32_t i = 0; i < lBlock; i++)
        vIn[size_t(i)] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * i / lInRate);
    const int32_t lBytes = vConv[0]->GetOutputBytes(lBlock);
    std::vector<std::vector<uint8_t>> vOut(static_cast<size_t>(lChannels), std::vector<uint8_t>(static_cast<size_t>(lBytes)));
    for (auto _ : State)
    {
        std::vector<std::thread> vThreads;
        for (int32_t c = 0; c < lChannels; c++)
            vThreads.emplace_back([&, c] {
                clProcessorSet::SetAffinity(Cores);
                benchmark::DoNotOptimize(
                    vConv[size_t(c)]->ConvertPipelined(vOut[size_t(c)].data(), lBytes, vIn.data(), lBlock));
            });
        for (std::thread &Thread : vThreads)
            Thread.join();
    }
    const double dSeconds = double(State.iterations()) * lBlock / lInRate;
    State.counters["rtf"] = benchmark::Counter(dSeconds, benchmark::Counter::kIsRate);
    State.counters["cores"] = lCores;
}

BENCHMARK(ConvertChannels)
    ->ArgNames({"channels", "cores"})
    ->ArgsProduct({{2, 8}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
