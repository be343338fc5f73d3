// Reading a WAV file through the playlist against reading it with the same
// reader directly, on the same page-cached sox-made file: the ratio shows the
// playlist's forwarding cost (one lock and one virtual call per block).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/clTimeReporter.h"
#include "playlist/clPlaylist.h"
#include "sources/clReadWAV.h"

namespace
{

// A 20 s stereo 16-bit noise file at 44100 Hz, made by sox.
const std::string &File()
{
    static const std::string strPath = [] {
        const std::string strFile = "/tmp/tarvanel_bench_playlist.wav";
        const std::string strCommand = "sox -n -r 44100 -e signed -b 16 -c 2 " + strFile + " synth 20 whitenoise vol 0.5";
        return std::system(strCommand.c_str()) == 0 ? strFile : std::string();
    }();
    return strPath;
}

// The adding seam: one entry for the file.
class BenchPlaylist : public clPlaylist
{
public:
    void Add(const std::string &strPath)
    {
        AppendEntry(clPlaylistEntry(TRANSPORT_WAV, strPath.c_str(), nullptr, 0.0, clTrackInfo(), false, false, false,
                                    nullptr));
    }
};

// Reads every block from the start of the track, once per iteration.
void ReadThrough(benchmark::State &State, clAudioTransport &Source)
{
    std::vector<unsigned char> Out(Source.GetBlockSize());
    const uint64_t uBlockSamples = Source.GetBlockSamples();
    for (auto _ : State)
    {
        Source.SeekTo(0);
        while (Source.Read(Out.data(), 1) == uBlockSamples)
            benchmark::DoNotOptimize(Out.data());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * 44100 * 20 * 2 * 2);
}

void ReaderRead(benchmark::State &State)
{
    clReadWAV Reader;
    if (File().empty() || !Reader.Open(File().c_str(), false) || !Reader.SetTrack(1))
    {
        State.SkipWithError("no test file");
        return;
    }
    ReadThrough(State, Reader);
}

void PlaylistRead(benchmark::State &State)
{
    BenchPlaylist List;
    List.Add(File());
    if (File().empty() || !List.SetTrack(1))
    {
        State.SkipWithError("no test file");
        return;
    }
    ReadThrough(State, List);
}

const clTimeReporter::RatioRow Rows[] = {
    {"16-bit stereo WAV", "ReaderRead", "PlaylistRead"},
};

}  // namespace

BENCHMARK(ReaderRead)->Unit(benchmark::kMillisecond);
BENCHMARK(PlaylistRead)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatios("Reading through the playlist, its speed over the reader's own Read (above 1: we are faster):",
                         Rows);
    benchmark::Shutdown();
    std::remove(File().c_str());
    return 0;
}
