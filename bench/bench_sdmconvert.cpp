// PCM to DSD through the delta-sigma converter with the engine's default
// choices (oversampling filter 40, modulator kind 13, integrator 5) from
// 44.1 kHz, a 1 kHz sine at -6 dBFS in blocks of 100 ms, at DSD64, DSD128
// and DSD256. Every row is CPU time, so a loaded machine moves it less than
// wall time would.
//
// Stage rows, one thread each, on the converter's own stages fed with what
// the stage before gives: the first polyphase stage (44.1 kHz to the mid
// rate), the second (mid rate to the DSD rate), the modulator in its direct
// form, and the textbook modulator loop of the same order
// (bench/clTextbookModulator.h) as the reference. Chain rows: the direct
// form Convert on one thread (real-time factor per channel per core) and
// eight channels in the pipelined form, each on a thread of its own, all held
// to the first two cores, the process's CPU time spread over two cores (the
// real-time factor of eight channels on a two-core budget; 1 or more keeps
// up), with the wall-time factor beside it.
//
// The table at the end gives per rate each stage's milliseconds of CPU per
// second of audio, what the chain costs beyond the three stages' sum (the
// chain runs a block in sub-blocks, the stage rows whole blocks), the
// chain's real-time factors, the chain over the textbook loop (above 1: the
// whole chain is faster than the bare reference loop) and the SNR (20 Hz -
// 20 kHz) of the chain's output; with --benchmark_repetitions the medians.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/clMedian.h"
#include "bench/clTextbookModulator.h"
#include "dsp/sdm/clDeltaSigma.h"
#include "system/clProcessorSet.h"
#include "tests/dsp/sdm/SDMTestSupport.h"

namespace
{

constexpr int32_t lInRate = 44100;
constexpr int32_t lOutRates[3] = {2822400, 5644800, 11289600};
constexpr const char *cpRateNames[3] = {"DSD64", "DSD128", "DSD256"};
constexpr uint32_t uiFilter = 40;
constexpr uint32_t uiModulator = 13;
constexpr int32_t lIntegrator = 5;
constexpr int32_t lBlock = 4410;  // 100 ms, 100 periods of the tone
constexpr int32_t lChannels = 8;

enum eRow
{
    FirstStageRow,
    SecondStageRow,
    ModulatorRow,
    TextbookRow,
    ChainRow,
    EightOnTwoRow,
    RowCount
};
constexpr const char *cpRowNames[RowCount] = {"Stage1", "Stage2", "Modulator", "Textbook", "Chain",
                                              "EightOnTwo"};

std::map<std::pair<int32_t, int32_t>, std::vector<double>> mapRTF;
std::map<std::pair<int32_t, int32_t>, double> mapMedianRTF;
std::map<int32_t, double> mapWallRTF;
std::map<int32_t, double> mapSNR;

// The converter with its stages in reach.
class clChainProbe : public clDeltaSigma
{
public:
    using clDeltaSigma::FirstStage;
    using clDeltaSigma::Modulator;
    using clDeltaSigma::SecondStage;
};

std::vector<double> Tone()
{
    std::vector<double> vIn(lBlock);
    for (int32_t i = 0; i < lBlock; i++)
        vIn[size_t(i)] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * i / lInRate);
    return vIn;
}

std::unique_ptr<clChainProbe> NewChain(int32_t lOutRate, clDeltaSigma *Shared = nullptr)
{
    auto Chain = std::make_unique<clChainProbe>();
    Chain->Initialize(lInRate, lOutRate, uiFilter, uiModulator, lIntegrator, Shared);
    Chain->SetGain(1.0, 0.5);
    return Chain;
}

double ProcessSeconds()
{
    timespec Now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return double(Now.tv_sec) + 1e-9 * double(Now.tv_nsec);
}

// In-band SNR of 2 s of the chain's output after 0.5 s of settling.
double ChainSNR(int32_t lOutRate)
{
    auto Chain = NewChain(lOutRate);
    const std::vector<double> vIn = Tone();
    std::vector<uint8_t> vBlock(size_t(Chain->GetOutputBytes(lBlock))), vBits;
    for (int32_t b = 0; b < 25; b++)
    {
        const int32_t lBytes = Chain->Convert(vBlock.data(), int32_t(vBlock.size()), vIn.data(), lBlock);
        if (b >= 5)
            vBits.insert(vBits.end(), vBlock.begin(), vBlock.begin() + lBytes);
    }
    const std::vector<double> vDecoded = sdm_test::Decode(vBits, double(lOutRate));
    const int32_t lLength = 262144;
    return sdm_test::MeasureTone(vDecoded, vDecoded.size() - size_t(lLength), lLength, 1000.0).dSNR;
}

void Stage(benchmark::State &State)
{
    const int32_t lRow = int32_t(State.range(0));
    const int32_t lRateIndex = int32_t(State.range(1));
    const int32_t lOutRate = lOutRates[lRateIndex];
    auto Chain = NewChain(lOutRate);
    const std::vector<double> vIn = Tone();
    std::vector<double> vMid(size_t(lBlock) * 16 + 1024);
    const int32_t lMid = Chain->FirstStage->Process(vMid.data(), int32_t(vMid.size()), vIn.data(), lBlock);
    std::vector<double> vOut(size_t(lOutRate / 10) + 1024);
    const int32_t lOut = Chain->SecondStage->Process(vOut.data(), int32_t(vOut.size()), vMid.data(), lMid);
    std::vector<uint8_t> vBits(size_t(lOut / 8 + 16));
    clTextbookModulator Textbook(clDeltaSigmaModulator::LoopParams(uiModulator, 0, lOutRate), Order(uiModulator));
    for (auto _ : State)
    {
        switch (lRow)
        {
            case FirstStageRow:
                benchmark::DoNotOptimize(
                    Chain->FirstStage->Process(vMid.data(), int32_t(vMid.size()), vIn.data(), lBlock));
                break;
            case SecondStageRow:
                benchmark::DoNotOptimize(
                    Chain->SecondStage->Process(vOut.data(), int32_t(vOut.size()), vMid.data(), lMid));
                break;
            case ModulatorRow:
            {
                int32_t lBytes = int32_t(vBits.size());
                benchmark::DoNotOptimize(Chain->Modulator->Process(vBits.data(), &lBytes, vOut.data(), lOut, false));
                break;
            }
            case TextbookRow:
                Textbook.Process(vBits.data(), vOut.data(), lOut);
                break;
            default:
                benchmark::DoNotOptimize(Chain->Convert(vBits.data(), int32_t(vBits.size()), vIn.data(), lBlock));
                break;
        }
        benchmark::ClobberMemory();
    }
    if (lRow == TextbookRow && !Textbook.Bounded())
        State.SkipWithError("the textbook loop diverged");
    State.counters["rtf"] =
        benchmark::Counter(double(State.iterations()) * lBlock / lInRate, benchmark::Counter::kIsRate);
    if (lRow == ChainRow && mapSNR.count(lRateIndex) == 0)
        mapSNR[lRateIndex] = ChainSNR(lOutRate);
    if (lRow == ChainRow)
        State.counters["snr_db"] = mapSNR[lRateIndex];
}

ProcessorMask FirstCores(int32_t lCores)
{
    ProcessorMask Set;
    for (int32_t i = 0; i < lCores; i++)
        Set.Mask.set(size_t(i));
    return Set;
}

// Eight channels, each a thread calling the pipelined form; channel c
// modulates on core c % 2 and oversamples on the other.
void EightOnTwo(benchmark::State &State)
{
    const int32_t lRateIndex = int32_t(State.range(1));
    const ProcessorMask Cores = FirstCores(2);
    std::vector<std::unique_ptr<clChainProbe>> vChains;
    for (int32_t c = 0; c < lChannels; c++)
    {
        ProcessorMask Modulation, Oversampling;
        Modulation.Mask.set(size_t(c % 2));
        Oversampling.Mask.set(size_t((c + 1) % 2));
        vChains.push_back(std::make_unique<clChainProbe>());
        vChains.back()->SetWorkerProcessors(Oversampling, Modulation);
        vChains.back()->Initialize(lInRate, lOutRates[lRateIndex], uiFilter, uiModulator, lIntegrator,
                                   c == 0 ? nullptr : vChains[0].get());
        vChains.back()->SetGain(1.0, 0.5);
    }
    // The designs' OpenMP team spins for a while after the set-up: the timed
    // loop starts once it has gone to sleep, so that the process's CPU time
    // is the conversion's.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<double> vIn = Tone();
    const int32_t lBytes = vChains[0]->GetOutputBytes(lBlock);
    std::vector<std::vector<uint8_t>> vOut(static_cast<size_t>(lChannels), std::vector<uint8_t>(static_cast<size_t>(lBytes)));
    double dWall = 0.0;
    for (auto _ : State)
    {
        const double dStart = ProcessSeconds();
        const auto tStart = std::chrono::steady_clock::now();
        std::vector<std::thread> vThreads;
        for (int32_t c = 0; c < lChannels; c++)
            vThreads.emplace_back([&, c] {
                clProcessorSet::SetAffinity(Cores);
                benchmark::DoNotOptimize(
                    vChains[size_t(c)]->ConvertPipelined(vOut[size_t(c)].data(), lBytes, vIn.data(), lBlock));
            });
        for (std::thread &Thread : vThreads)
            Thread.join();
        dWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        State.SetIterationTime((ProcessSeconds() - dStart) / 2.0);
    }
    const double dAudio = double(State.iterations()) * lBlock / lInRate;
    State.counters["rtf"] = benchmark::Counter(dAudio, benchmark::Counter::kIsRate);
    State.counters["wall_rtf"] = dAudio / dWall;
    mapWallRTF[lRateIndex] = dAudio / dWall;
}

void StageArgs(benchmark::internal::Benchmark *spBench)
{
    for (int64_t lRow = FirstStageRow; lRow <= ChainRow; lRow++)
        for (int64_t r = 0; r < 3; r++)
            spBench->Args({lRow, r});
    spBench->ArgNames({"row", "rate"})->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

void EightArgs(benchmark::internal::Benchmark *spBench)
{
    for (int64_t r = 0; r < 3; r++)
        spBench->Args({EightOnTwoRow, r});
    spBench->ArgNames({"row", "rate"})->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
}

BENCHMARK(Stage)->Apply(StageArgs);
BENCHMARK(EightOnTwo)->Apply(EightArgs);

// The median real-time factor of a row at a rate.
double RTF(int32_t lRow, int32_t lRate)
{
    const auto It = mapMedianRTF.find({lRow, lRate});
    return It != mapMedianRTF.end() ? It->second : Median(mapRTF[{lRow, lRate}]);
}

class clChainReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &vRuns) override
    {
        ConsoleReporter::ReportRuns(vRuns);
        for (const Run &R : vRuns)
        {
            // Each repetition, or only their median where only aggregates
            // are reported.
            const auto It = R.counters.find("rtf");
            const bool bMedian = R.run_type == Run::RT_Aggregate && R.aggregate_name == "median";
            if (It == R.counters.end() || R.error_occurred || (R.run_type != Run::RT_Iteration && !bMedian))
                continue;
            int32_t lRow = 0, lRate = 0;
            const std::string strName = R.run_name.str();
            std::sscanf(strName.c_str() + strName.find('/'), "/row:%d/rate:%d", &lRow, &lRate);
            if (bMedian)
                mapMedianRTF[{lRow, lRate}] = It->second.value;
            else
                mapRTF[{lRow, lRate}].push_back(It->second.value);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nfilter %u, modulator %u, from %d Hz; CPU ms per second of audio per stage (one\n"
                    "thread) and the chain's rest beyond them, real-time factors of the chain (one\n"
                    "channel per core; eight channels on two cores by CPU time, and by wall time on\n"
                    "the first two cores of this machine), chain / textbook loop, SNR 20 Hz - 20 kHz\n"
                    "of a 1 kHz tone at -6 dBFS\n",
                    uiFilter, uiModulator, lInRate);
        std::printf("%-7s", "rate");
        for (int32_t lRow = FirstStageRow; lRow <= TextbookRow; lRow++)
            std::printf(" %10s", cpRowNames[lRow]);
        std::printf(" %10s %9s %10s %9s %9s %8s\n", "Rest", "chain rtf", "8ch/2 rtf", "wall rtf", "/textbook",
                    "SNR dB");
        for (int32_t r = 0; r < 3; r++)
        {
            std::printf("%-7s", cpRateNames[r]);
            for (int32_t lRow = FirstStageRow; lRow <= TextbookRow; lRow++)
                std::printf(" %10.1f", 1000.0 / RTF(lRow, r));
            const double dChain = RTF(ChainRow, r);
            const double dWall = mapWallRTF.count(r) ? mapWallRTF[r] : std::nan("");
            const double dSNR = mapSNR.count(r) ? mapSNR[r] : std::nan("");
            double dRest = 1000.0 / dChain;
            for (int32_t lRow = FirstStageRow; lRow <= ModulatorRow; lRow++)
                dRest -= 1000.0 / RTF(lRow, r);
            std::printf(" %10.1f %9.2f %10.2f %9.2f %9.2f %8.1f\n", dRest, dChain, RTF(EightOnTwoRow, r), dWall,
                        dChain / RTF(TextbookRow, r), dSNR);
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clChainReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
