// Throughput of the Kaiser-table resampler (clReSampler, float blocks of 4096
// inputs) beside libsamplerate's best sinc converter at the same ratios;
// prints the time ratios at the end.
#include "bench/clTimeReporter.h"
#include "dsp/resample/clReSampler.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kBlock = 4096;
constexpr int64_t kRatePairs[][2] = {{44100, 48000}, {48000, 44100}, {44100, 88200}, {96000, 48000}};

std::vector<float> Noise()
{
    std::vector<float> Block(kBlock);
    uint32_t uiState = 1;
    for (float &fValue : Block)
    {
        uiState = uiState * 1664525u + 1013904223u;
        fValue = float(int32_t(uiState) >> 8) / float(1 << 24);
    }
    return Block;
}

void BM_clReSampler(benchmark::State &state)
{
    const double dRatio = double(state.range(1)) / double(state.range(0));
    clReSampler Resampler;
    Resampler.Initialize(dRatio);
    const std::vector<float> Input = Noise();
    std::vector<float> Output(size_t(std::ceil(kBlock * dRatio)) + 2);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Resampler.Process(Output.data(), int32_t(Output.size()), Input.data(), kBlock));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}

void BM_libsamplerate_best(benchmark::State &state)
{
    const double dRatio = double(state.range(1)) / double(state.range(0));
    int iError = 0;
    SRC_STATE *spState = src_new(SRC_SINC_BEST_QUALITY, 1, &iError);
    if (spState == nullptr)
    {
        state.SkipWithError(src_strerror(iError));
        return;
    }
    const std::vector<float> Input = Noise();
    std::vector<float> Output(size_t(std::ceil(kBlock * dRatio)) + 64);
    SRC_DATA sData{};
    sData.src_ratio = dRatio;
    sData.end_of_input = 0;
    for (auto _ : state)
    {
        // Feed the whole block, as many calls as the converter needs.
        long lLeft = kBlock;
        const float *fpIn = Input.data();
        while (lLeft > 0)
        {
            sData.data_in = fpIn;
            sData.input_frames = lLeft;
            sData.data_out = Output.data();
            sData.output_frames = long(Output.size());
            if (src_process(spState, &sData) != 0)
                throw std::runtime_error("src_process()");
            fpIn += sData.input_frames_used;
            lLeft -= sData.input_frames_used;
        }
        benchmark::ClobberMemory();
    }
    src_delete(spState);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}

void RatePairs(benchmark::internal::Benchmark *spBench)
{
    spBench->ArgNames({"in", "out"});
    for (const auto &Pair : kRatePairs)
        spBench->Args({Pair[0], Pair[1]});
}

BENCHMARK(BM_clReSampler)->Apply(RatePairs);
BENCHMARK(BM_libsamplerate_best)->Apply(RatePairs);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    printf("\ntime per block relative to libsamplerate SRC_SINC_BEST_QUALITY (lower is faster):\n");
    for (const auto &Pair : kRatePairs)
    {
        const std::string sArgs = "/in:" + std::to_string(Pair[0]) + "/out:" + std::to_string(Pair[1]);
        const auto Ours = Reporter.Times.find("BM_clReSampler" + sArgs);
        const auto Ref = Reporter.Times.find("BM_libsamplerate_best" + sArgs);
        if (Ours != Reporter.Times.end() && Ref != Reporter.Times.end())
            printf("  %6lld -> %6lld  %.2f\n", (long long)Pair[0], (long long)Pair[1], Ours->second / Ref->second);
    }
    benchmark::Shutdown();
    return 0;
}
