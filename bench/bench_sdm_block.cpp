// The engine's 1-bit block loop, 44.1 kHz to DSD256 (11289600 Hz) through
// the default chain (oversampling filter 40, modulator 13), 2 and 8 channels
// of 16-bit input in reads of eight 1/75 s blocks. No Debian library
// converts PCM to 1-bit, so the named reference does part of the work only:
// libsoxr at very-high quality raising the same input (as interleaved
// doubles) to 11289600 Hz, the oversampling without the modulator, in the
// same run. Every benchmark measures the CPU time of the whole process, all
// threads together; the loop runs free (no push).
//
// The closing table gives per row the real-time factor per core (seconds of
// audio, channels x frames / 44100, per CPU second) and ours over soxr's
// (soxr's CPU time over ours: above 1 we are faster). Then the benchmark
// runs itself again held to two processors (the affinity of the process and
// an OpenMP team of two), where the real-time factor on two cores is audio
// seconds per wall second, and per CPU second x 2 as the bound a quiet
// machine reaches. On a shared machine take --benchmark_repetitions=3: the
// table keeps each benchmark's least CPU time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "bench/clBlockBench.h"
#include "bench/clCpuTimeReporter.h"
#include "dsp/primitives/clDSPOp.h"

namespace
{
constexpr uint32_t uOutRate = 11289600;
constexpr const char *cpTwoCores = "TARVANEL_BENCH_TWO_CORES";

// Wall seconds of the timed iterations, by channel count (the run held to
// two processors reports them).
double dWallSeconds[9] = {};

void BM_OursBlock(benchmark::State &State)
{
    const auto uChannels = uint32_t(State.range(0));
    const std::unique_ptr<clXmlElement> upElement = EngineElement();
    clBenchEngine Engine(upElement.get(), uChannels, uOutRate, true);
    const std::vector<int16_t> vecBlock = NoiseRead(uChannels);
    for (int i = 0; i < 4; i++)
        Engine.Run(vecBlock);
    const auto tStart = std::chrono::steady_clock::now();
    for (auto _ : State)
        benchmark::DoNotOptimize(Engine.Run(vecBlock));
    const double dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    if (uChannels < 9 && State.iterations() > 0)
    {
        const double dPerRead = dWall / double(State.iterations());
        if (dWallSeconds[uChannels] == 0.0 || dPerRead < dWallSeconds[uChannels])
            dWallSeconds[uChannels] = dPerRead;
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * lFrames * uChannels);
}

void BM_SoxrVHQ(benchmark::State &State)
{
    const auto uChannels = uint32_t(State.range(0));
    clSoxr Soxr(uChannels, uOutRate);
    const std::vector<double> vecBlock = ToDouble(NoiseRead(uChannels));
    for (int i = 0; i < 4; i++)
        Soxr.Run(vecBlock);
    for (auto _ : State)
        benchmark::DoNotOptimize(Soxr.Run(vecBlock));
    State.SetItemsProcessed(int64_t(State.iterations()) * lFrames * uChannels);
}

BENCHMARK(BM_OursBlock)->Arg(2)->Arg(8)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoxrVHQ)->Arg(2)->Arg(8)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

constexpr double dAudio = double(lFrames) / double(uInRate);

void PrintTable(const clCpuTimeReporter &Reporter)
{
    std::printf("\n44.1 kHz -> 11289600 Hz (DSD256), reads of %lld frames; real-time factor per core: audio seconds "
                "(channels x frames / 44100) per CPU second of all threads\n",
                static_cast<long long>(lFrames));
    std::printf("%-52s %8s %10s %10s\n", "converter", "channels", "RT/core", "ours/soxr");
    for (int iChannels : {2, 8})
    {
        const std::string strArg = std::to_string(iChannels);
        const double dOurs = Reporter.Get("BM_OursBlock/" + strArg);
        const double dSoxr = Reporter.Get("BM_SoxrVHQ/" + strArg);
        if (dOurs > 0.0)
            std::printf("%-52s %8d %10.2f %10s\n", "ProcessBlockSDM (filter 40, modulator 13)", iChannels,
                        dAudio * iChannels / dOurs, dSoxr > 0.0 ? std::to_string(dSoxr / dOurs).substr(0, 5).c_str() : "");
        if (dSoxr > 0.0)
            std::printf("%-52s %8d %10.2f\n", "libsoxr VHQ (double), oversampling only", iChannels,
                        dAudio * iChannels / dSoxr);
    }
    std::printf("ours/soxr: soxr's CPU time over ours for the same reads (above 1: we are faster); soxr does not\n"
                "modulate, so it stands for the oversampling part of our work only\n");
}

// The rows of the run held to two processors: audio seconds per wall second
// (what the two cores deliver) and 2 x per CPU second.
void PrintTwoCoreRows(const clCpuTimeReporter &Reporter)
{
    std::printf("\nHeld to 2 processors (affinity and an OpenMP team of 2)\n");
    std::printf("%-52s %8s %12s %12s\n", "converter", "channels", "RT (wall)", "2 x RT/core");
    for (int iChannels : {2, 8})
    {
        const double dOurs = Reporter.Get("BM_OursBlock/" + std::to_string(iChannels));
        if (dOurs <= 0.0 || dWallSeconds[iChannels] <= 0.0)
            continue;
        std::printf("%-52s %8d %12.2f %12.2f\n", "ProcessBlockSDM (filter 40, modulator 13)", iChannels,
                    dAudio * iChannels / dWallSeconds[iChannels], 2.0 * dAudio * iChannels / dOurs);
    }
    std::printf("goal: 8 channels at 1.0 or more on 2 cores\n");
}

// Holds the process to the first two processors of its affinity.
bool HoldToTwoProcessors()
{
    cpu_set_t Set;
    if (sched_getaffinity(0, sizeof(Set), &Set) != 0)
        return false;
    cpu_set_t Two;
    CPU_ZERO(&Two);
    int iTaken = 0;
    for (int i = 0; i < CPU_SETSIZE && iTaken < 2; i++)
        if (CPU_ISSET(i, &Set))
        {
            CPU_SET(i, &Two);
            iTaken++;
        }
    return iTaken == 2 && sched_setaffinity(0, sizeof(Two), &Two) == 0;
}
}  // namespace

int main(int argc, char **argv)
{
    // As in the program (dsp_init's default), the OpenMP team waits asleep
    // between the loop's parallel steps rather than spinning on the process's
    // CPU time; the runtime reads the switches as it loads, so the benchmark
    // starts itself again with them (and held to two processors for the
    // second run).
    const bool bTwoCores = std::getenv(cpTwoCores) != nullptr;
    if (std::getenv("OMP_WAIT_POLICY") == nullptr)
    {
        setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
        execv("/proc/self/exe", argv);
    }
    if (bTwoCores && !HoldToTwoProcessors())
    {
        std::fprintf(stderr, "bench_sdm_block: cannot hold the process to two processors\n");
        return 1;
    }
    // Initialize takes its flags out of argv; the second run gets them too.
    std::vector<char *> vecArguments(argv, argv + argc + 1);
    dsp_init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clCpuTimeReporter Reporter;
    if (bTwoCores)
    {
        benchmark::RunSpecifiedBenchmarks(&Reporter, "BM_OursBlock");
        PrintTwoCoreRows(Reporter);
        benchmark::Shutdown();
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    PrintTable(Reporter);
    benchmark::Shutdown();
    std::fflush(stdout);

    // The same loop again in a process held to two processors.
    setenv(cpTwoCores, "1", 1);
    setenv("OMP_NUM_THREADS", "2", 1);
    unsetenv("OMP_WAIT_POLICY");
    execv("/proc/self/exe", vecArguments.data());
    return 1;
}
