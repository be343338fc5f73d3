// Decoding WAVE files to doubles: clWaveIO against libsndfile on the same
// file (page-cached), 4096 frames a call, for 16-, 24- and 32-bit stereo.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/clTimeReporter.h"
#include "formats/clWaveIO.h"
#include "net/stream/clStreamReaderFile.h"

namespace
{

// Measures how fast two decoders turn the same WAVE file into doubles. FileFor makes the noise
// files on its first call and hands out their paths; OurDecode and SndfileDecode read a file to
// its end in each iteration, in equal blocks, and SetBytes gives both the same throughput base.
// main prints the ratios from the collected times and deletes the files last, since the decoders
// reopen them in each iteration.
constexpr uint32_t kChannels = 2;
constexpr uint32_t kFrames = 96000 * 10;
constexpr uint32_t kBlock = 4096;

// A 10 s noise file at 96 kHz of that width, written once per width.
std::string TestFile(uint32_t uBits)
{
    const std::string strPath = "/tmp/tarvanel_bench_wave_" + std::to_string(uBits) + ".wav";
    clWaveIO Wave;
    Wave.Create(strPath.c_str(), 96000, uBits, kChannels, false, clTrackInfo());
    // The fixed seed restarts for each file, so the three widths are made from the same 32-bit
    // samples and repeated runs decode the same data.
    std::mt19937 Gen(1);
    std::vector<int32_t> Block(kBlock * kChannels);
    for (uint32_t f = 0; f < kFrames; f += kBlock)
    {
        for (int32_t &x : Block)
            x = int32_t(Gen());
        Wave.Write(Block.data(), Block.size());
    }
    Wave.Close();
    return strPath;
}

const std::string &FileFor(uint32_t uBits)
{
    // The first call writes all three files. The decoders call this ahead of their timed loops, so
    // the writing is not measured.
    static const std::string Files[3] = {TestFile(16), TestFile(24), TestFile(32)};
    return Files[uBits == 16 ? 0 : uBits == 24 ? 1 : 2];
}

void SetBytes(benchmark::State &State, uint32_t uBits)
{
    // Counts the stored samples, 2, 3 or 4 bytes each, not the 8-byte doubles produced.
    State.SetBytesProcessed(int64_t(State.iterations()) * kFrames * kChannels * (uBits / 8));
}

void OurDecode(benchmark::State &State)
{
    const uint32_t uBits = uint32_t(State.range(0));
    const std::string &strPath = FileFor(uBits);
    std::vector<double> Out(kBlock * kChannels);
    for (auto _ : State)
    {
        clWaveIO Wave;
        // Opening is timed along with the decoding, as sf_open() is for libsndfile. Out.size() is
        // 8192 values, the same 4096 stereo frames that SndfileDecode requests by frame count.
        Wave.Open(new clStreamReaderFile(strPath.c_str(), false));
        while (Wave.Read(Out.data(), Out.size()) != 0)
            benchmark::DoNotOptimize(Out.data());
    }
    SetBytes(State, uBits);
}

void SndfileDecode(benchmark::State &State)
{
    const uint32_t uBits = uint32_t(State.range(0));
    const std::string &strPath = FileFor(uBits);
    std::vector<double> Out(kBlock * kChannels);
    for (auto _ : State)
    {
        SF_INFO Info{};
        SNDFILE *pFile = sf_open(strPath.c_str(), SFM_READ, &Info);
        if (pFile == nullptr)
        {
            State.SkipWithError("sf_open failed");
            return;
        }
        while (sf_readf_double(pFile, Out.data(), kBlock) != 0)
            benchmark::DoNotOptimize(Out.data());
        sf_close(pFile);
    }
    SetBytes(State, uBits);
}

// The library's benchmark comes before ours in each row. Both strings must equal the registered
// names, function and argument.
const clTimeReporter::RatioRow Rows[] = {
    {"16-bit", "SndfileDecode/16", "OurDecode/16"},
    {"24-bit", "SndfileDecode/24", "OurDecode/24"},
    {"32-bit", "SndfileDecode/32", "OurDecode/32"},
};

}  // namespace

BENCHMARK(OurDecode)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(SndfileDecode)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatios("Decoding to doubles, our speed over libsndfile's (above 1: we are faster):", Rows);
    benchmark::Shutdown();
    for (uint32_t uBits : {16u, 24u, 32u})
        std::remove(FileFor(uBits).c_str());
    return 0;
}
