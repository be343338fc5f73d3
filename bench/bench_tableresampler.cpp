// Throughput of the Kaiser-table resampler (clReSampler, float blocks of 4096
// inputs) beside libsamplerate's best sinc converter at the same ratios;
// prints our speed over libsamplerate's at the end, with each converter's
// THD+N for a 1 kHz and a high tone (their quality differs).
#include "bench/clTimeReporter.h"
#include "dsp/resample/clReSampler.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kBlock = 4096;
// Input rate first, output rate second; the ratio is always output over input.
constexpr int64_t kRatePairs[][2] = {{44100, 48000}, {48000, 44100}, {44100, 88200}, {96000, 48000}};

// A linear congruential generator that relies on unsigned wrap-around. The shift leaves a signed
// 24-bit value, which a float holds exactly, and dividing by 2^24 gives the range [-0.5, 0.5). The
// fixed start value hands both converters identical input.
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
    // One converter serves all iterations, so the timed calls form one continuous stream and the
    // set-up in Initialize is not timed.
    clReSampler Resampler;
    Resampler.Initialize(dRatio);
    const std::vector<float> Input = Noise();
    // Room for the outputs of one block, rounded up, plus two: 44100 to 48000 gives ceil(4458.2) +
    // 2 = 4461.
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
    // After SkipWithError the function must leave without entering the timing loop.
    if (spState == nullptr)
    {
        state.SkipWithError(src_strerror(iError));
        return;
    }
    const std::vector<float> Input = Noise();
    std::vector<float> Output(size_t(std::ceil(kBlock * dRatio)) + 64);
    SRC_DATA sData{};
    sData.src_ratio = dRatio;
    // Zero says that more input follows, so the converter keeps its history from one iteration to
    // the next and is not flushed.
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
            // Each call writes to the start of Output again. Only the time counts here, so earlier
            // results may be overwritten.
            sData.data_out = Output.data();
            sData.output_frames = long(Output.size());
            if (src_process(spState, &sData) != 0)
                throw std::runtime_error("src_process()");
            // The converter may take fewer frames than offered; pointer and remainder move by what
            // it really used.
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
    // These names produce the "/in:44100/out:48000" suffix that main builds again to find the
    // times, so both places must change together.
    spBench->ArgNames({"in", "out"});
    for (const auto &Pair : kRatePairs)
        spBench->Args({Pair[0], Pair[1]});
}

BENCHMARK(BM_clReSampler)->Apply(RatePairs);
BENCHMARK(BM_libsamplerate_best)->Apply(RatePairs);

// Converts a second of a -6 dBFS tone at dFreq in blocks through our
// converter (bOurs) or libsamplerate's best, and returns the residual of a
// least-squares sine at dFreq over the settled outputs, in dB re the tone.
double ThdN(bool bOurs, int64_t llIn, int64_t llOut, double dFreq)
{
    // An amplitude of 0.5 is 20 * log10(0.5) = -6.02 dB relative to full scale.
    const double dRatio = double(llOut) / double(llIn), dAmp = 0.5;
    std::vector<float> In(static_cast<size_t>(llIn));
    for (size_t i = 0; i < In.size(); i++)
        In[i] = float(dAmp * std::sin(2.0 * M_PI * dFreq * double(i) / double(llIn)));
    std::vector<float> Out, Block(size_t(std::ceil(kBlock * dRatio)) + 64);
    clReSampler Ours;
    Ours.Initialize(dRatio);
    int iError = 0;
    // The state stays null when our converter is measured, which is why its release further down
    // is conditional.
    SRC_STATE *spState = bOurs ? nullptr : src_new(SRC_SINC_BEST_QUALITY, 1, &iError);
    for (size_t i = 0; i < In.size(); i += kBlock)
    {
        // The last block is shorter: 44100 inputs are ten blocks of 4096 and one of 3140.
        const long lCount = long(std::min<size_t>(kBlock, In.size() - i));
        if (bOurs)
        {
            const int32_t lDone = Ours.Process(Block.data(), int32_t(Block.size()), In.data() + i, int32_t(lCount));
            // Block is larger than one result, so only the lDone samples written by this call are
            // kept.
            Out.insert(Out.end(), Block.begin(), Block.begin() + lDone);
            continue;
        }
        SRC_DATA sData{};
        sData.src_ratio = dRatio;
        sData.data_in = In.data() + i;
        sData.input_frames = lCount;
        while (sData.input_frames > 0)
        {
            sData.data_out = Block.data();
            sData.output_frames = long(Block.size());
            if (src_process(spState, &sData) != 0)
                throw std::runtime_error("src_process()");
            Out.insert(Out.end(), Block.begin(), Block.begin() + sData.output_frames_gen);
            sData.data_in += sData.input_frames_used;
            sData.input_frames -= sData.input_frames_used;
        }
    }
    if (spState != nullptr)
        src_delete(spState);
    // Skip the settling and what the converters hold back at the end.
    const size_t sizeFirst = 4096, sizeLast = Out.size() > 8192 ? Out.size() - 4096 : sizeFirst;
    // Sums for the normal equations of a fit Y = A * sin + B * cos. With both terms free, the fit
    // takes up any constant delay and gain of the converter, so neither counts as distortion.
    double dSS = 0, dSC = 0, dCC = 0, dYS = 0, dYC = 0;
    for (size_t n = sizeFirst; n < sizeLast; n++)
    {
        // Output n lies at time n / llOut, so the phase uses the output rate although the tone was
        // generated at the input rate.
        const double dPhase = 2.0 * M_PI * dFreq * double(n) / double(llOut);
        const double dS = std::sin(dPhase), dC = std::cos(dPhase), dY = Out[n];
        dSS += dS * dS, dSC += dS * dC, dCC += dC * dC, dYS += dY * dS, dYC += dY * dC;
    }
    // Cramer's rule for the 2 x 2 system. Over many periods dSS and dCC are each near half the
    // sample count and dSC near zero, which keeps the determinant well away from zero.
    const double dDet = dSS * dCC - dSC * dSC;
    const double dA = (dYS * dCC - dYC * dSC) / dDet, dB = (dYC * dSS - dYS * dSC) / dDet;
    double dRes = 0;
    for (size_t n = sizeFirst; n < sizeLast; n++)
    {
        const double dPhase = 2.0 * M_PI * dFreq * double(n) / double(llOut);
        // What the fitted sine cannot explain: harmonics, aliases and noise together.
        const double dE = Out[n] - dA * std::sin(dPhase) - dB * std::cos(dPhase);
        dRes += dE * dE;
    }
    const double dRms = std::sqrt(dRes / double(sizeLast - sizeFirst));
    // The tone's RMS is 0.5 / sqrt(2) = 0.354, so a residual RMS of 3.54e-6 reads -100 dB. The
    // floor of 1e-300 keeps the logarithm finite for a zero residual.
    return 20.0 * std::log10(std::max(dRms, 1e-300) / (dAmp / std::sqrt(2.0)));
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    printf("\nour speed over libsamplerate SRC_SINC_BEST_QUALITY (above 1: we are faster), and THD+N\n"
           "(dB re a -6 dBFS tone, float samples) at 1 kHz and at 0.4 of the lower rate, ours / theirs:\n");
    for (const auto &Pair : kRatePairs)
    {
        const std::string sArgs = "/in:" + std::to_string(Pair[0]) + "/out:" + std::to_string(Pair[1]);
        const auto Ours = Reporter.Times.find("BM_clReSampler" + sArgs);
        const auto Ref = Reporter.Times.find("BM_libsamplerate_best" + sArgs);
        // Without both times, as under a benchmark filter, the row is dropped and its slow ThdN
        // conversions are not run.
        if (Ours != Reporter.Times.end() && Ref != Reporter.Times.end())
        {
            // For 44100 to 48000 this is 17640 Hz, below half of either rate, so the tone exists
            // on both sides of the conversion.
            const double dHigh = 0.4 * double(std::min(Pair[0], Pair[1]));
            // Reference time over our time: 200 against 100 prints 2.00. In each pair of THD+N
            // values ours comes first.
            printf("  %6lld -> %6lld  %5.2f   1 kHz %7.1f / %7.1f   %5.0f Hz %7.1f / %7.1f\n", (long long)Pair[0],
                   (long long)Pair[1], Ref->second / Ours->second, ThdN(true, Pair[0], Pair[1], 1000.0),
                   ThdN(false, Pair[0], Pair[1], 1000.0), dHigh, ThdN(true, Pair[0], Pair[1], dHigh),
                   ThdN(false, Pair[0], Pair[1], dHigh));
        }
    }
    benchmark::Shutdown();
    return 0;
}
