// The converter as the program drives it, without the window: the engine on
// the null back-end, free running, its default choices of the window
// (oversampling filter 22 and modulator 10 for 1-bit output, PCM filter 24
// and shaper 5 at 24 bits, meters on, volume 0 dB), converting one stereo
// 44.1 kHz 24-bit FLAC of a few seconds (sox) to a DSF at DSD256 and to a
// 192 kHz FLAC, from Play to the end of Stop. Beside it, in the same run,
// the chain alone on the same samples in reads of the engine's size, one
// thread per channel, its set-up not timed (the engine's per-track set-up
// is): for 1-bit output clDeltaSigma
// with the filter, modulator and integrator the engine chose; for PCM the
// engine's own resampling stage and quantiser of the filter and shaper it
// chose, driven without the block loop. The chain runs twice: with the DSP
// switches the engine's thread layout wrote into the environment (the
// classes' own worker pools, and on AMD processors the modulator's direct
// error filter instead of its IPP form) and, as "plain", without them.
//
// Every row is the process's CPU time (all threads) in CPU seconds per
// channel-second of the source; the table at the end lists every run and
// the median, the engine over its chain (above 1: the engine costs more),
// and that again without the engine's libFLAC work ("codec": decoding the
// source and, for the FLAC output, encoding the engine's samples at the
// writer's level 8, timed alone in the same run),
// the engine's threads (idle before Play and at most while converting) and
// its memory (resident before Play and the high-water mark while
// converting). TARVANEL_BENCH_SECONDS sets the source's length (5 s);
// two lengths part the engine's cost per track from its cost per second.
// TARVANEL_BENCH_OUTPUT=folder keeps the engine's files there
// (DSD256.dsf, PCM192.flac) to compare two builds' output (the modulator
// seeds from the clock's second: compare runs made under one fixed clock);
// pin the run with taskset on a shared machine.
//
// Two more rows run the plain DSD256 chain held to processors of the
// process's affinity (the first one or two; restored after the row): on one
// processor, its CPU time per channel-second (the real-time factor per
// channel per core is its inverse), and eight channels (the source's two,
// each four times) on two processors, the real-time factor in wall time
// (1 or more: the eight channels keep real time on two cores).
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/FlacCodecWork.h"
#include "bench/clBlockBench.h"
#include "bench/clMedian.h"
#include "dsp/sdm/clDeltaSigma.h"

namespace
{
constexpr uint32_t uChannels = 2;
// The source's length in seconds: 5, or TARVANEL_BENCH_SECONDS.
uint32_t SourceSeconds()
{
    const char *cpValue = std::getenv("TARVANEL_BENCH_SECONDS");
    const int iValue = cpValue != nullptr ? std::atoi(cpValue) : 0;
    return iValue > 0 ? uint32_t(iValue) : 5;
}
const uint32_t uSeconds = SourceSeconds();
constexpr uint32_t uDsdRate = 11289600;
constexpr uint32_t uPcmRate = 192000;
constexpr int32_t iDsfType = 5;
constexpr int32_t iFlacType = 1;
// The window's default choices.
constexpr int32_t iOversampling = 22;
constexpr int32_t iModulatorKind = 10;
constexpr int32_t iPcmFilterId = 24;
constexpr int32_t iShaper = 5;

enum eMode
{
    DsdMode,
    PcmMode
};
constexpr const char *cpModeNames[2] = {"DSD256 DSF", "192k FLAC"};
constexpr const char *cpOutputNames[2] = {"DSD256", "PCM192"};  // the writer adds the extension

// The source: its FLAC file and its channels as doubles of full scale 1.
std::string strSourceFolder;
std::string strSourceFile;
std::vector<std::vector<double>> vecSource;

// What the engine chose, for its chain alone; before the engine's row has
// run, what it chooses on this machine by default.
struct EngineChoices
{
    bool bKnown = false;
    int32_t iFilter = 0;
    int32_t iShaper = 0;
    int32_t iIntegrator = 5;
    bool bPipelined = false;
    int64_t lReadFrames = 4704;
};
EngineChoices Choices[2] = {{false, iOversampling, iModulatorKind}, {false, iPcmFilterId, iShaper}};

struct RunFigures
{
    double dCpuPerChannelSecond = 0.0;
    int32_t iThreadsIdle = 0;
    int32_t iThreadsMax = 0;
    double dRssIdleMB = 0.0;
    double dPeakMB = 0.0;
};
enum eRow
{
    EngineRow,
    ChainRow,  // with the DSP switches the engine wrote
    PlainRow,  // without them
    CodecRow,  // the engine's libFLAC work alone
    RowCount
};
constexpr const char *cpRowNames[RowCount] = {"engine", "chain", "plain", "codec"};
std::map<std::pair<int32_t, int32_t>, std::vector<RunFigures>> mapRuns;  // {mode, row}

// The DSP classes' switches the engine's thread layout writes: pools,
// pipelines and the modulator's IPP-form filter (off on AMD processors).
constexpr const char *cpPoolSwitches[] = {"DSP_USE_THREADPOOLS", "DSP_USE_PIPELINES", "DSP_PARALLEL_THREADS",
                                          "DSP_POOL_MASK", "DSP_SDM_NOMERGE", "DSP_USE_IPP"};

// Clears those switches for its life and then restores them.
class clWithoutPoolSwitches
{
public:
    clWithoutPoolSwitches()
    {
        for (const char *cpName : cpPoolSwitches)
            if (const char *cpValue = std::getenv(cpName))
            {
                vecSaved.emplace_back(cpName, cpValue);
                unsetenv(cpName);
            }
    }
    ~clWithoutPoolSwitches()
    {
        for (const auto &Saved : vecSaved)
            setenv(Saved.first.c_str(), Saved.second.c_str(), 1);
    }
    clWithoutPoolSwitches(const clWithoutPoolSwitches &) = delete;
    clWithoutPoolSwitches &operator=(const clWithoutPoolSwitches &) = delete;

private:
    std::vector<std::pair<std::string, std::string>> vecSaved;
};

// The switches as they are now, for the table.
std::string PoolSwitches()
{
    std::string strText;
    for (const char *cpName : cpPoolSwitches)
        if (const char *cpValue = std::getenv(cpName))
            strText += std::string(strText.empty() ? "" : " ") + cpName + "=" + cpValue;
    return strText.empty() ? "none" : strText;
}

double ProcessSeconds()
{
    timespec Now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return double(Now.tv_sec) + 1e-9 * double(Now.tv_nsec);
}

// The number of a line of /proc/self/status ("VmRSS:" and the like).
double StatusValue(const char *cpField)
{
    std::ifstream Status("/proc/self/status");
    std::string strLine;
    const size_t uiLength = std::strlen(cpField);
    while (std::getline(Status, strLine))
        if (strLine.compare(0, uiLength, cpField) == 0)
            return std::atof(strLine.c_str() + uiLength + 1);
    return 0.0;
}

double StatusMB(const char *cpField)
{
    return StatusValue(cpField) / 1024.0;
}

int32_t ThreadCount()
{
    return int32_t(StatusValue("Threads:"));
}

// Restarts the resident high-water mark at the present size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The set-up's OpenMP team spins a while before it sleeps: the timed part
// starts after that.
void SettleSetUp()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

bool MakeSource()
{
    char cpTemplate[] = "/tmp/bench_engine_convert.XXXXXX";
    if (mkdtemp(cpTemplate) == nullptr)
        return false;
    strSourceFolder = cpTemplate;
    strSourceFile = strSourceFolder + "/source.flac";
    const std::string strRaw = strSourceFolder + "/source.s32";
    const std::string strSynth = "sox -D -R -r 44100 -c 2 -b 24 -n '" + strSourceFile + "' synth " +
                                 std::to_string(uSeconds) + " sine 997 sine 1499 gain -6 2>/dev/null";
    const std::string strDecode =
        "sox '" + strSourceFile + "' -t raw -e signed -b 32 -L '" + strRaw + "' 2>/dev/null";
    if (std::system(strSynth.c_str()) != 0 || std::system(strDecode.c_str()) != 0)
        return false;
    std::ifstream Raw(strRaw, std::ios::binary);
    std::vector<int32_t> vecInterleaved;
    int32_t iSample = 0;
    while (Raw.read(reinterpret_cast<char *>(&iSample), sizeof(iSample)))
        vecInterleaved.push_back(iSample);
    vecSource.assign(uChannels, {});
    for (size_t i = 0; i < vecInterleaved.size(); i++)
        vecSource[i % uChannels].push_back(double(vecInterleaved[i]) / 2147483648.0);
    return !vecSource[0].empty();
}

double ChannelSeconds()
{
    return double(vecSource[0].size()) * uChannels / 44100.0;
}

// The engine that tells when it asks to stop and what it chose.
class clConvertEngine : public clTarvanelEngine
{
public:
    using clTarvanelEngine::clTarvanelEngine;
    std::atomic<bool> bStopAsked{false};

    void StopRequest() override
    {
        clTarvanelEngine::StopRequest();
        bStopAsked = true;
    }
    EngineChoices Chosen(bool bOneBit) const
    {
        EngineChoices C;
        C.bKnown = true;
        C.iFilter = bOneBit ? iSdmFilter : iPcmFilter;
        C.iShaper = bOneBit ? iModulator : iDither;
        C.iIntegrator = iSdmIntegrator;
        C.bPipelined = bPipelines;
        C.lReadFrames = lBlockFrames * lBlocksPerRead;
        return C;
    }
};

std::string OutputPath(int32_t iMode)
{
    const char *cpKeep = std::getenv("TARVANEL_BENCH_OUTPUT");
    return std::string(cpKeep != nullptr ? cpKeep : strSourceFolder.c_str()) + "/" + cpOutputNames[iMode];
}

// The libFLAC work of the engine's run: decoding the source, and for the
// FLAC output encoding the samples of the engine's file (read back first,
// untimed) as its writer does.
void Codec(benchmark::State &State)
{
    const auto iMode = int32_t(State.range(0));
    FlacSamples Output;
    if (iMode == PcmMode && !DecodeFlac(OutputPath(iMode) + ".flac", Output))
    {
        State.SkipWithError("the engine's FLAC output is missing: run the engine's row first");
        return;
    }
    for (auto _ : State)
    {
        RunFigures Figures;
        Figures.iThreadsIdle = Figures.iThreadsMax = ThreadCount();
        Figures.dRssIdleMB = StatusMB("VmRSS:");
        const double dStart = ProcessSeconds();
        FlacSamples Source;
        bool bOk = DecodeFlac(strSourceFile, Source);
        if (iMode == PcmMode)
            bOk = EncodeFlac(strSourceFolder + "/codec.flac", Output) && bOk;
        const double dSeconds = ProcessSeconds() - dStart;
        if (!bOk)
        {
            State.SkipWithError("libFLAC failed");
            break;
        }
        Figures.dPeakMB = StatusMB("VmHWM:");
        Figures.dCpuPerChannelSecond = dSeconds / ChannelSeconds();
        mapRuns[{iMode, CodecRow}].push_back(Figures);
        State.SetIterationTime(dSeconds);
    }
}

void Engine(benchmark::State &State)
{
    const auto iMode = int32_t(State.range(0));
    const bool bOneBit = iMode == DsdMode;
    for (auto _ : State)
    {
        clXmlElement Element("engine");
        Element.ParseString(
            clString("<engine type=\"null\" channels=\"2\" fft_size=\"512\" volume_min=\"-60\" volume_limit=\"0\"/>"));
        auto upEngine = std::make_unique<clConvertEngine>(&Element);
        upEngine->Initialize(clString(""), false);
        upEngine->SetMeterMode(1);
        if (bOneBit)
        {
            upEngine->SetMode(1);
            upEngine->SetOversampling(iOversampling);
            upEngine->SetModulator(iModulatorKind);
            upEngine->SetSampleRate(uDsdRate);
        }
        else
        {
            upEngine->SetFilter(iPcmFilterId);
            upEngine->SetDither(iShaper);
            upEngine->SetSampleRate(uPcmRate);
            upEngine->SetBits(24);
        }
        upEngine->SetTransportLocked(240, "");
        upEngine->PlaylistAddFile(strSourceFile.c_str());
        upEngine->SetFreeRunning(true);
        upEngine->SetVolume(0.0, false, false);
        upEngine->WriterSetFormat(bOneBit ? iDsfType : iFlacType, true, 0);
        upEngine->WriterCreateSplices(clString(OutputPath(iMode).c_str()));
        SettleSetUp();
        RunFigures Figures;
        Figures.iThreadsIdle = ThreadCount();
        Figures.dRssIdleMB = StatusMB("VmRSS:");
        ResetPeak();
        const double dStart = ProcessSeconds();
        upEngine->PlayLocked(-1, false);
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (!upEngine->bStopAsked && std::chrono::steady_clock::now() < tEnd)
        {
            Figures.iThreadsMax = std::max(Figures.iThreadsMax, ThreadCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        upEngine->Stop();
        const double dSeconds = ProcessSeconds() - dStart;
        Figures.dPeakMB = StatusMB("VmHWM:");
        if (!upEngine->bStopAsked)
        {
            State.SkipWithError("no stop request");
            break;
        }
        Choices[iMode] = upEngine->Chosen(bOneBit);
        Figures.dCpuPerChannelSecond = dSeconds / ChannelSeconds();
        mapRuns[{iMode, EngineRow}].push_back(Figures);
        State.SetIterationTime(dSeconds);
    }
    State.counters["cpu_per_ch_s"] = mapRuns[{iMode, EngineRow}].back().dCpuPerChannelSecond;
}

// The engine's resampling stage and quantiser, run a read at a time.
class clPcmChain : public clBenchEngine
{
public:
    clPcmChain(clXmlElement *pElement, const EngineChoices &C)
        : clBenchEngine(pElement, uChannels, uPcmRate, false, C.iFilter, C.iShaper)
    {
    }
    // Frames of a read the channel buffers hold.
    int64_t Capacity() const { return ChannelBuffer[0].GetSize() / int64_t(sizeof(double)); }
    void Convert(uint32_t c, const double *dpIn, int32_t lCount)
    {
        auto *dpChannel = static_cast<double *>(ChannelBuffer[c].GetPtr());
        std::memcpy(dpChannel, dpIn, size_t(lCount) * sizeof(double));
        auto *dpOut = static_cast<double *>(ChannelOutBuffer[c].GetPtr());
        const int32_t lSamples = ResampleChannel(dpOut, dpChannel, lCount, int32_t(c), false);
        if (lSamples > 0)
            Dither[c].ConvertMSB(static_cast<int32_t *>(ChannelIntBuffer[c].GetPtr()), dpOut, lSamples);
    }
};

// One thread per channel (uiCount of them, channel c on the source's c %
// uChannels), each calling Convert(c, in, count) read by read; the most
// threads the process had meanwhile.
template <class Fn> int32_t PerChannel(int64_t lRead, Fn Convert, uint32_t uiCount = uChannels)
{
    std::atomic<uint32_t> uDone{0};
    std::vector<std::thread> vecThreads;
    for (uint32_t c = 0; c < uiCount; c++)
        vecThreads.emplace_back([&, c] {
            const std::vector<double> &vecIn = vecSource[c % uChannels];
            for (size_t i = 0; i < vecIn.size(); i += size_t(lRead))
                Convert(c, vecIn.data() + i, int32_t(std::min(vecIn.size() - i, size_t(lRead))));
            uDone++;
        });
    int32_t iThreads = 0;
    while (uDone < uiCount)
    {
        iThreads = std::max(iThreads, ThreadCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread &Thread : vecThreads)
        Thread.join();
    return iThreads;
}

// The DSD chains alone on uiCount channels, set up as the engine chose
// (not timed): process CPU seconds and wall seconds of the conversion.
struct DsdRun
{
    double dCpuSeconds = 0.0;
    double dWallSeconds = 0.0;
    int32_t iThreadsMax = 0;
};
DsdRun RunDsdChains(const EngineChoices &C, uint32_t uiCount)
{
    std::vector<std::unique_ptr<clDeltaSigma>> vecChains;
    for (uint32_t c = 0; c < uiCount; c++)
    {
        vecChains.push_back(std::make_unique<clDeltaSigma>());
        vecChains.back()->Initialize(44100, int32_t(uDsdRate), uint32_t(C.iFilter), uint32_t(C.iShaper),
                                     C.iIntegrator, c == 0 ? nullptr : vecChains[0].get());
        vecChains.back()->SetGain(1.0, 0.5);
    }
    const int32_t lBytes = vecChains[0]->GetOutputBytes(int32_t(C.lReadFrames));
    std::vector<std::vector<uint8_t>> vecOut(uiCount, std::vector<uint8_t>(size_t(lBytes)));
    SettleSetUp();
    DsdRun Run;
    const double dStart = ProcessSeconds();
    const auto tStart = std::chrono::steady_clock::now();
    Run.iThreadsMax = PerChannel(
        C.lReadFrames,
        [&](uint32_t c, const double *dpIn, int32_t lCount) {
            clDeltaSigma &Chain = *vecChains[c];
            uint8_t *ucpOut = vecOut[c].data();
            benchmark::DoNotOptimize(C.bPipelined ? Chain.ConvertPipelined(ucpOut, lBytes, dpIn, lCount)
                                                  : Chain.Convert(ucpOut, lBytes, dpIn, lCount));
        },
        uiCount);
    Run.dCpuSeconds = ProcessSeconds() - dStart;
    Run.dWallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    return Run;
}

void Chain(benchmark::State &State)
{
    const auto iMode = int32_t(State.range(0));
    const auto iRow = int32_t(State.range(1));
    const EngineChoices &C = Choices[iMode];
    std::unique_ptr<clWithoutPoolSwitches> upPlain;
    if (iRow == PlainRow)
        upPlain = std::make_unique<clWithoutPoolSwitches>();
    for (auto _ : State)
    {
        RunFigures Figures;
        Figures.iThreadsIdle = ThreadCount();
        Figures.dRssIdleMB = StatusMB("VmRSS:");
        ResetPeak();
        double dSeconds = 0.0;
        if (iMode == DsdMode)
        {
            const DsdRun Run = RunDsdChains(C, uChannels);
            Figures.iThreadsMax = Run.iThreadsMax;
            dSeconds = Run.dCpuSeconds;
        }
        else
        {
            auto upElement = EngineElement();
            clPcmChain Chain(upElement.get(), C);
            const int64_t lRead = std::min(C.lReadFrames, Chain.Capacity());
            SettleSetUp();
            const double dStart = ProcessSeconds();
            Figures.iThreadsMax = PerChannel(
                lRead, [&](uint32_t c, const double *dpIn, int32_t lCount) { Chain.Convert(c, dpIn, lCount); });
            dSeconds = ProcessSeconds() - dStart;
        }
        Figures.dPeakMB = StatusMB("VmHWM:");
        Figures.dCpuPerChannelSecond = dSeconds / ChannelSeconds();
        mapRuns[{iMode, iRow}].push_back(Figures);
        State.SetIterationTime(dSeconds);
    }
    State.counters["cpu_per_ch_s"] = mapRuns[{iMode, iRow}].back().dCpuPerChannelSecond;
}

void Rows(benchmark::internal::Benchmark *spBench)
{
    spBench->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);
}

// Holds the calling thread, and the threads it starts meanwhile, to the
// first iCount processors of its affinity; then restores the affinity.
class clHeldTo
{
public:
    explicit clHeldTo(int iCount)
    {
        if (sched_getaffinity(0, sizeof(Saved), &Saved) != 0)
            return;
        cpu_set_t Set;
        CPU_ZERO(&Set);
        int iTaken = 0;
        for (int i = 0; i < CPU_SETSIZE && iTaken < iCount; i++)
            if (CPU_ISSET(i, &Saved))
            {
                CPU_SET(i, &Set);
                if (iTaken++ > 0)
                    strProcessors += ",";
                strProcessors += std::to_string(i);
            }
        bHeld = iTaken == iCount && sched_setaffinity(0, sizeof(Set), &Set) == 0;
    }
    ~clHeldTo()
    {
        if (bHeld)
            sched_setaffinity(0, sizeof(Saved), &Saved);
    }
    clHeldTo(const clHeldTo &) = delete;
    clHeldTo &operator=(const clHeldTo &) = delete;
    bool Held() const { return bHeld; }
    const std::string &Processors() const { return strProcessors; }

private:
    cpu_set_t Saved;
    bool bHeld = false;
    std::string strProcessors;
};

// The plain DSD chain held to one processor (the source's two channels)
// and, eight channels, to two.
struct HeldFigures
{
    double dCpuPerChannelSecond = 0.0;
    double dWallFactor = 0.0;  // seconds of the source per wall second
};
constexpr uint32_t uHeldChannels[3] = {0, uChannels, 8};
std::vector<HeldFigures> vecHeld[3];  // by processors
std::string strHeldProcessors[3];

void Held(benchmark::State &State)
{
    const auto iProcessors = int32_t(State.range(0));
    const uint32_t uiCount = uHeldChannels[iProcessors];
    const clWithoutPoolSwitches Plain;
    const clHeldTo Hold(iProcessors);
    if (!Hold.Held())
    {
        State.SkipWithError("cannot hold the run to its processors");
        return;
    }
    strHeldProcessors[iProcessors] = Hold.Processors();
    const double dChannelSeconds = ChannelSeconds() / uChannels * uiCount;
    for (auto _ : State)
    {
        const DsdRun Run = RunDsdChains(Choices[DsdMode], uiCount);
        vecHeld[iProcessors].push_back({Run.dCpuSeconds / dChannelSeconds, double(uSeconds) / Run.dWallSeconds});
        State.SetIterationTime(Run.dWallSeconds);
    }
    State.counters["cpu_per_ch_s"] = vecHeld[iProcessors].back().dCpuPerChannelSecond;
    State.counters["wall_rtf"] = vecHeld[iProcessors].back().dWallFactor;
}

BENCHMARK(Engine)->ArgName("mode")->Arg(DsdMode)->Arg(PcmMode)->Apply(Rows);
BENCHMARK(Chain)
    ->ArgNames({"mode", "plain"})
    ->Args({DsdMode, ChainRow})
    ->Args({DsdMode, PlainRow})
    ->Args({PcmMode, ChainRow})
    ->Args({PcmMode, PlainRow})
    ->Apply(Rows);
BENCHMARK(Codec)->ArgName("mode")->Arg(DsdMode)->Arg(PcmMode)->Apply(Rows);
BENCHMARK(Held)->ArgName("processors")->Arg(1)->Arg(2)->Apply(Rows);

std::vector<double> CpuFigures(const std::vector<RunFigures> &vecRuns)
{
    std::vector<double> vecCpu;
    for (const RunFigures &R : vecRuns)
        vecCpu.push_back(R.dCpuPerChannelSecond);
    return vecCpu;
}

// The held rows of the plain DSD chain: every run, then the medians.
void PrintHeld()
{
    std::printf("plain chain held to processors of the affinity (every run; the wall-time factor is seconds of "
                "the source per second)\n%-22s %10s %10s\n",
                "row", "CPU/ch-s", "wall RTF");
    for (int32_t iProcessors : {1, 2})
    {
        if (vecHeld[iProcessors].empty())
        {
            std::printf("%u ch on %d processor(s): not run (filtered out, or fewer in the affinity)\n",
                        uHeldChannels[iProcessors], iProcessors);
            continue;
        }
        std::vector<double> vecCpu, vecWall;
        for (const HeldFigures &F : vecHeld[iProcessors])
        {
            std::printf("%u ch on cpu %-9s %10.3f %10.2f\n", uHeldChannels[iProcessors],
                        strHeldProcessors[iProcessors].c_str(), F.dCpuPerChannelSecond, F.dWallFactor);
            vecCpu.push_back(F.dCpuPerChannelSecond);
            vecWall.push_back(F.dWallFactor);
        }
        if (iProcessors == 1)
            std::printf("median: %.3f CPU-s per channel-second on one processor: %.2fx real time per channel per "
                        "core (goal 4)\n",
                        Median(vecCpu), 1.0 / Median(vecCpu));
        else
            std::printf("median: 8 channels on two processors at %.2fx real time in wall time (goal 1), %.3f "
                        "CPU-s per channel-second\n",
                        Median(vecWall), Median(vecCpu));
    }
}

void PrintTable()
{
    std::printf("\nCPU seconds (all threads) per channel-second of a %u s stereo 44.1 kHz source; every run, then "
                "the median\n",
                uSeconds);
    for (int32_t iMode : {DsdMode, PcmMode})
    {
        const EngineChoices &C = Choices[iMode];
        if (!C.bKnown)
            std::printf("\n(the engine's row did not run: its default choices assumed)");
        if (iMode == DsdMode)
            std::printf("\n%s: filter %d, modulator %d, integrator %d, %s form, reads of %lld frames\n",
                        cpModeNames[iMode], C.iFilter, C.iShaper, C.iIntegrator,
                        C.bPipelined ? "pipelined" : "direct", static_cast<long long>(C.lReadFrames));
        else
            std::printf("\n%s: filter %d, shaper %d, reads of %lld frames\n", cpModeNames[iMode], C.iFilter,
                        C.iShaper, static_cast<long long>(C.lReadFrames));
        std::printf("%-7s %10s %8s %8s %10s %10s\n", "row", "CPU/ch-s", "threads", "(idle)", "peak MB",
                    "(before)");
        for (int32_t iRow = EngineRow; iRow < RowCount; iRow++)
            for (const RunFigures &R : mapRuns[{iMode, iRow}])
                std::printf("%-7s %10.4f %8d %8d %10.1f %10.1f\n", cpRowNames[iRow], R.dCpuPerChannelSecond,
                            R.iThreadsMax, R.iThreadsIdle, R.dPeakMB, R.dRssIdleMB);
        double dMedian[RowCount];
        for (int32_t iRow = EngineRow; iRow < RowCount; iRow++)
            dMedian[iRow] = Median(CpuFigures(mapRuns[{iMode, iRow}]));
        std::printf("median: engine %.3f, chain %.3f, plain chain %.3f; engine / chain %.2f, engine / plain "
                    "chain %.2f;\nreal-time factor per channel per core: chain %.2f, plain chain %.2f\n",
                    dMedian[EngineRow], dMedian[ChainRow], dMedian[PlainRow], dMedian[EngineRow] / dMedian[ChainRow],
                    dMedian[EngineRow] / dMedian[PlainRow], 1.0 / dMedian[ChainRow], 1.0 / dMedian[PlainRow]);
        std::printf("codec (%s) %.4f, %.1f%% of the engine; engine less codec / chain %.2f\n",
                    iMode == PcmMode ? "libFLAC decoding the source and encoding the output at level 8"
                                     : "libFLAC decoding the source",
                    dMedian[CodecRow], 100.0 * dMedian[CodecRow] / dMedian[EngineRow],
                    (dMedian[EngineRow] - dMedian[CodecRow]) / dMedian[ChainRow]);
        if (iMode == DsdMode)
            PrintHeld();
    }
}
}  // namespace

int main(int argc, char **argv)
{
    // The switches the window sets before it creates the engine.
    for (const char *cpName : {"DSP_SDM_NOPIPE", "DSP_SDM_CLIP", "TARVANEL_CLIP", "TARVANEL_VANTOR"})
        setenv(cpName, "1", 1);
    setenv("TARVANEL_NOCHMAP", "1", 0);
    setenv("TARVANEL_COREPINNING", "0", 0);
    setenv("TARVANEL_RESERVED_CORES", "0", 0);
    benchmark::Initialize(&argc, argv);
    if (!MakeSource())
    {
        std::fprintf(stderr, "sox could not make the source\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    std::printf("\nchain: with the DSP switches the engine wrote (%s); plain: without them\n",
                PoolSwitches().c_str());
    std::filesystem::remove_all(strSourceFolder);
    benchmark::Shutdown();
    return 0;
}
